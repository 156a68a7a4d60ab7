#include "gui/worker.h"

#include <mutex>
#include <new>

#include "core/wave.h"
#include "gui/controls.h"
#include "gui/last_run.h"
#include "gui/main_window.h"
#include "gui/settings.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace gui {

std::atomic<std::int32_t> stopRequested{0};

namespace {

std::atomic<std::uint32_t> newestRun{0};   // the run the last Start began
std::atomic<std::uint32_t> stoppedRun{0};  // runs up to this number were stopped

// Orders a worker's load and play of the slot against Stop's stop and free,
// so a run stopped while its image was being built can never start playing.
// Held by a worker only around its load and play (no call waits for the main
// thread meanwhile), so the main thread waits at most for one load.
std::mutex slotMutex;

bool RunWasStopped(std::uint32_t run) { return stoppedRun.load() >= run; }
bool RunIsLive(std::uint32_t run) { return newestRun.load() == run && !RunWasStopped(run); }

// The image builder's check: a run stopped or overtaken, or a worker ended,
// gives up its build at once (a 2 GiB build would otherwise go on for a
// second or more, holding its memory, while the controls are idle again).
bool KeepBuilding(const void* run) {
  return RunIsLive(*static_cast<const std::uint32_t*>(run)) && !platform::ThreadWasEnded();
}

// An image being built while it plays: held by the worker until it is
// filled (or given up) and by the sound layer from a successful load until
// it releases it; the last holder frees it. `filled` counts the final bytes
// from the image's start (header included), which the layer never passes.
struct SharedImage {
  std::atomic<int> holders{1};
  unsigned char* block = nullptr;  // MemAlloc'd
  std::atomic<std::size_t> filled{0};
};

// Lets go of one hold (any thread: the layer's release calls it too).
void DropImage(void* share) {
  auto* image = static_cast<SharedImage*>(share);
  if (image->holders.fetch_sub(1) != 1) return;
  platform::MemFree(image->block);
  delete image;
}

enum class Played { Nothing, Once, Looped };

// Loads the image into the slot and starts it, looped if the loop box is
// checked now, unless the run was stopped or a newer one began. A looped
// sound repeats whole periods only, so the train stays periodic across the
// seam. The sound plays from `image` as far as it is filled; a successful
// load gives the layer a hold on it. A failed load plays nothing new; a
// failed play leaves the slot empty. None of these calls waits for the
// sound server, so Stop never waits long for slotMutex.
Played LoadAndPlay(SharedImage* image, const core::PulseWave& wave, const char* name,
                   std::uint32_t run) {
  std::lock_guard lock(slotMutex);
  // An ended worker (shutdown) must leave the slot alone too.
  if (!RunIsLive(run) || platform::ThreadWasEnded()) return Played::Nothing;
  platform::SoundSource source;
  source.image = image->block;
  source.bytes = wave.imageBytes;
  source.loopFrames = core::SeamlessLoopFrames(wave);
  source.release = DropImage;
  source.releaseContext = image;
  source.filledBytes = &image->filled;
  source.mediaName = name;
  image->holders.fetch_add(1);
  if (!platform::SoundLoadOwned(kSoundSlot, source)) {
    image->holders.fetch_sub(1);  // the worker's hold is still there
    return Played::Nothing;
  }
  const bool looped = platform::ControlIsChecked(CheckLoop) != 0;
  if (!platform::SoundPlay(kSoundSlot, looped ? 1 : 0)) {
    // A sound that cannot play is of no use in the slot, and Stop (disabled
    // once the run hands back) could not free it.
    platform::SoundFree(kSoundSlot);
    return Played::Nothing;
  }
  return looped ? Played::Looped : Played::Once;
}

// Samples in the first piece of an image: 1.5 s at 44100 Hz.
constexpr std::size_t kFirstPieceBytes = std::size_t{64} << 10;

// Builds the run's image piece by piece (core::kWaveBuildPieceBytes, the
// first one smaller), and starts it playing once the first piece is filled, so that Start does not
// wait for a long image: the sound layer plays only filled bytes, and the
// builder stays far ahead of it. A run stopped or overtaken, or a worker
// ended, gives the build up within one piece. *build keeps the numbers and
// the pattern; the block is the shared image's, freed by its last holder.
core::WaveStatus BuildAndPlay(const WorkerOrder& order, double dutyDivisor, core::WaveBuild* build,
                              Played* played) {
  const core::PulseJob& job = order.job;
  const std::uint32_t run = order.run;
  core::WaveStatus status = core::BeginPulseWave(job, dutyDivisor, build);
  if (status != core::WaveStatus::Ok) return status;
  auto* image = new (std::nothrow) SharedImage;
  if (image == nullptr) {
    core::FreeWaveImage(&build->wave);
    core::FreeWavePattern(&build->wave);
    return core::WaveStatus::NoMemory;
  }
  image->block = build->wave.block;
  image->filled.store(core::kWaveHeaderBytes);
  bool started = false;
  for (;;) {
    if (!KeepBuilding(&run)) {
      status = core::WaveStatus::Abandoned;
      break;
    }
    // A small first piece: the sound starts after microseconds of filling
    // (an 8 MiB piece costs milliseconds of first page touches).
    const std::size_t piece =
        core::FillWavePiece(build, started ? core::kWaveBuildPieceBytes : kFirstPieceBytes);
    image->filled.store(core::kWaveHeaderBytes + build->filled, std::memory_order_release);
    if (!started) {
      started = true;
      *played = LoadAndPlay(image, build->wave, order.mediaName, run);
    }
    if (piece == 0) break;
  }
  build->wave.block = nullptr;  // the shared image's
  build->wave.imageBytes = 0;
  DropImage(image);
  return status;
}

// True when the run's sound is gone although nobody stopped or replaced it:
// the sound server refused it or went away (the sound layer then wakes the
// sleepers). Stop frees the slot too, but marks the run stopped first.
bool SoundLost(std::uint32_t run) {
  return newestRun.load() == run && !RunWasStopped(run) && platform::SoundLoaded(kSoundSlot) == 0;
}

// Keeps a looped play's looping as the loop box is, while the run is the
// newest and not stopped: unticked, the loop plays the pass being heard to
// the end of the image and stops; ticked again before that end, it loops
// on. Under slotMutex, so that it never reaches a newer run's sound.
void FollowLoopBox(std::uint32_t run, bool checked, bool* looping) {
  if (checked == *looping) return;
  std::lock_guard lock(slotMutex);
  if (!RunIsLive(run)) return;
  platform::SoundSetLooping(kSoundSlot, checked ? 1 : 0);
  *looping = checked;
}

// Waits until (the run's length has passed or a stop was asked for) and the
// loop box is not checked, and then, for a loop, until its sound has ended:
// a loop whose box was unticked plays on to the end of its image, and Stop
// stays enabled meanwhile. A stop of this very run counts too, so a stopped
// run's worker does not linger for its whole length when a later Start has
// cleared stopRequested. A sound lost with the sound server ends the wait
// at once, whatever the loop box says: nothing plays any more (*lost says
// so). The thread sleeps until the length is up or until Stop, a toggle of
// the loop box, a lost or ended sound or its own end wakes it: no polling.
// A full wait lasts at least runMs ms. Returns false if the thread was
// ended.
bool WaitOutRun(std::int32_t runMs, std::uint32_t run, bool looped, bool* lost) {
  const std::int64_t due = platform::ThreadClockNs() + std::int64_t{runMs} * 1'000'000;
  bool looping = looped;
  for (;;) {
    const std::uint64_t ticket = platform::ThreadWakeTicket();
    if (platform::ThreadWasEnded()) return false;
    if (SoundLost(run)) {
      *lost = true;
      return true;
    }
    const bool checked = platform::ControlIsChecked(CheckLoop) != 0;
    if (looped) FollowLoopBox(run, checked, &looping);
    const bool timeUp = platform::ThreadClockNs() >= due;
    // stopRequested is read only while the length has not passed; the loop
    // box in every pass, so that a looped sound learns at once that it was
    // unticked.
    if ((timeUp || stopRequested.load() == 1 || RunWasStopped(run)) && !checked) {
      const bool sounding = looped && RunIsLive(run) && platform::SoundPlaying(kSoundSlot) == 1;
      if (!sounding) return true;
    }
    platform::ThreadSleepUntil(timeUp ? platform::kThreadNoDeadline : due, ticket);
  }
}

struct HandBack {
  std::uint32_t run;
  core::WaveStatus build;  // what became of the run's image
  bool sounded;            // its sound started and was not lost
};

// Why the newest run played nothing: said once on standard error when its
// image could not be built (a stopped or overtaken run's was given up), kept
// for the readout's tip and shown there at once. A sound that failed has had
// its line from the sound layer already.
void RecordOutcome(const HandBack& back) {
  switch (back.build) {
    case core::WaveStatus::Ok:
      if (!back.sounded && !RunWasStopped(back.run)) RecordLastRun(LastRun::NoSound);
      return;
    case core::WaveStatus::Abandoned:
      return;
    case core::WaveStatus::TooLarge:
      RecordLastRun(LastRun::NoTrain, core::TrainStatus::TooLarge);
      break;
    case core::WaveStatus::NoMemory:
      RecordLastRun(LastRun::NoMemory);
      break;
    case core::WaveStatus::NoPeriod:
    case core::WaveStatus::BadJob:
      RecordLastRun(LastRun::NoTrain, core::TrainStatus::NoPeriod);
      break;
  }
  ReportRefusal(core::WaveStatusReason(back.build));
}

// On the main thread, so that no Start can come between the test of the
// newest run and the changes: only the newest run's worker returns the
// controls to idle, says what became of the run, and sets stopRequested.
// An older run's worker leaves the newer run alone.
int HandBackOnMain(void* argument) {
  const auto& back = *static_cast<const HandBack*>(argument);
  if (newestRun.load() != back.run) return 0;
  if (platform::WindowExists(MainWindow)) SetIdleControls();
  RecordOutcome(back);
  if (back.build == core::WaveStatus::Ok) stopRequested.store(1);
  return 1;
}

}  // namespace

std::uint32_t BeginRun() { return newestRun.fetch_add(1) + 1; }

void StopNewestRun() {
  stoppedRun.store(newestRun.load());
  platform::ThreadWakeAll();  // a waiting worker tests its end at once
  std::lock_guard lock(slotMutex);
  if (platform::SoundLoaded(kSoundSlot)) {
    platform::SoundStop(kSoundSlot);
    platform::SoundFree(kSoundSlot);
  }
}

int PulseWorker(void* argument) {
  auto* order = static_cast<WorkerOrder*>(argument);
  const double dutyDivisor = core::DutyDivisor(pauseUs.load(), pulseUs.load());
  // Ended before it could copy its order (a close right after Start): the
  // order is the ender's and may be gone already.
  WorkerOrder copy{};
  if (!platform::ThreadCopyArgument(&copy, order, sizeof copy)) return 0;
  const core::PulseJob& run = copy.job;

  if (core::FrequencyAboveRateBound(run.frequencyHz, run.sampleRate)) {
    if (platform::ThreadBeginFinal()) platform::MemFree(order);
    return 0;
  }

  core::WaveBuild build;
  core::PulseWave& wave = build.wave;
  Played played = Played::Nothing;
  const core::WaveStatus status = BuildAndPlay(copy, dutyDivisor, &build, &played);
  bool ended = platform::ThreadWasEnded();
  bool lost = false;
  // A run whose sound could not start hands back at once: the controls must
  // never say "playing" over silence.
  if (status == core::WaveStatus::Ok && !ended && played != Played::Nothing) {
    ended = !WaitOutRun(run.durationMs, copy.run, played == Played::Looped, &lost);
  }
  // From here on the order and the controls are ours only if nobody ended us.
  if (ended || !platform::ThreadBeginFinal()) {
    core::FreeWaveImage(&wave);
    core::FreeWavePattern(&wave);
    return 0;
  }
  HandBack back{copy.run, status, played != Played::Nothing && !lost};
  platform::WindowCallOnMain(HandBackOnMain, &back);
  core::FreeWaveImage(&wave);
  platform::MemFree(order);
  core::FreeWavePattern(&wave);
  return 1;
}

}  // namespace gui
