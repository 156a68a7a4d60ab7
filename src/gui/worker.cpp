#include "gui/worker.h"

#include <charconv>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "core/wave.h"
#include "gui/controls.h"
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

// What the mixer calls the stream: the train's frequency as heard, in the
// Russian of the window's own texts whatever the language (the worker
// cannot reach the translations, which belong to the main thread), and
// written without the user's locale (std::to_chars never looks at it):
// "501,14 Гц" for 88 samples at 44100 Hz.
std::string MediaName(const core::PulseWave& wave, std::int32_t sampleRate) {
  if (wave.period <= 0) return "";
  const double hz = static_cast<double>(sampleRate) / wave.period;
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, hz, std::chars_format::fixed, 2);
  if (error != std::errc{}) return "";
  std::string name(text, end);
  const std::size_t point = name.find('.');
  if (point != std::string::npos) name[point] = ',';
  return name + " \xd0\x93\xd1\x86";  // "Гц" in UTF-8
}

enum class Played { Nothing, Once, Looped };

// Loads the image into the slot and starts it, looped if the loop box is
// checked now, unless the run was stopped or a newer one began. A looped
// sound repeats whole periods only, so the train stays periodic across the
// seam. The sound plays from `image` as far as it is filled; a successful
// load gives the layer a hold on it. A failed load plays nothing new; a
// failed play leaves the slot empty. None of these calls waits for the
// sound server, so Stop never waits long for slotMutex.
Played LoadAndPlay(SharedImage* image, const core::PulseWave& wave, std::int32_t sampleRate,
                   std::uint32_t run) {
  std::lock_guard lock(slotMutex);
  // An ended worker (shutdown) must leave the slot alone too.
  if (!RunIsLive(run) || platform::ThreadWasEnded()) return Played::Nothing;
  const std::string name = MediaName(wave, sampleRate);
  platform::SoundSource source;
  source.image = image->block;
  source.bytes = wave.imageBytes;
  source.loopFrames = core::SeamlessLoopFrames(wave);
  source.release = DropImage;
  source.releaseContext = image;
  source.filledBytes = &image->filled;
  source.mediaName = name.c_str();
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
core::WaveStatus BuildAndPlay(const core::PulseJob& job, double dutyDivisor, std::uint32_t run,
                              core::WaveBuild* build, Played* played) {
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
      *played = LoadAndPlay(image, build->wave, job.sampleRate, run);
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

// Waits until (the run's length has passed or a stop was asked for) and the
// loop box is not checked. A stop of this very run counts too, so a stopped
// run's worker does not linger for its whole length when a later Start has
// cleared stopRequested. A sound lost with the sound server ends the wait
// at once, whatever the loop box says: nothing plays any more. The thread
// sleeps until the length is up or until Stop, a toggle of the loop box, a
// lost sound or its own end wakes it: no polling. A full wait lasts at least
// runMs ms. Returns false if the thread was ended.
bool WaitOutRun(std::int32_t runMs, std::uint32_t run) {
  const std::int64_t due = platform::ThreadClockNs() + std::int64_t{runMs} * 1'000'000;
  for (;;) {
    const std::uint64_t ticket = platform::ThreadWakeTicket();
    if (platform::ThreadWasEnded()) return false;
    if (SoundLost(run)) return true;
    const bool timeUp = platform::ThreadClockNs() >= due;
    // stopRequested is read only while the length has not passed, the loop
    // box only once the first half of the test holds.
    if ((timeUp || stopRequested.load() == 1 || RunWasStopped(run)) &&
        !platform::ControlIsChecked(CheckLoop)) {
      return true;
    }
    platform::ThreadSleepUntil(timeUp ? platform::kThreadNoDeadline : due, ticket);
  }
}

struct HandBack {
  std::uint32_t run;
  bool looped;    // the run's sound was started looped
  bool setsStop;  // the run built its image
};

// On the main thread, so that no Start can come between the test of the
// newest run and the changes: only the newest run's worker returns the
// controls to idle, lets its loop finish the pass it is in, and sets
// stopRequested. An older run's worker leaves the newer run alone.
int HandBackOnMain(void* argument) {
  const auto& back = *static_cast<const HandBack*>(argument);
  if (newestRun.load() != back.run) return 0;
  if (platform::WindowExists(MainWindow)) SetIdleControls();
  if (back.looped) platform::SoundSetLooping(kSoundSlot, 0);
  if (back.setsStop) stopRequested.store(1);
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
  const core::WaveStatus status = BuildAndPlay(run, dutyDivisor, copy.run, &build, &played);
  bool ended = platform::ThreadWasEnded();
  // A run whose sound could not start hands back at once: the controls must
  // never say "playing" over silence.
  if (status == core::WaveStatus::Ok && !ended && played != Played::Nothing) {
    ended = !WaitOutRun(run.durationMs, copy.run);
  }
  // From here on the order and the controls are ours only if nobody ended us.
  if (ended || !platform::ThreadBeginFinal()) {
    core::FreeWaveImage(&wave);
    core::FreeWavePattern(&wave);
    return 0;
  }
  HandBack back{copy.run, played == Played::Looped, status == core::WaveStatus::Ok};
  platform::WindowCallOnMain(HandBackOnMain, &back);
  core::FreeWaveImage(&wave);
  platform::MemFree(order);
  core::FreeWavePattern(&wave);
  return 1;
}

}  // namespace gui
