#include "cli/play.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli/options.h"
#include "cli/quote.h"
#include "cli/system_help.h"
#include "core/samples.h"
#include "core/wave.h"
#include "platform/interrupt.h"
#include "platform/sound.h"
#include "platform/thread.h"

namespace cli {
namespace {

// Who the sound is in the desktop's mixer: the command, with the window
// program's icon. The server remembers an output chosen for it apart from
// the window program's.
constexpr platform::SoundIdentity kIdentity{"pulsegen-wav", "io.github.pulsegen.pulsegen",
                                            "io.github.pulsegen.pulsegen-wav"};
constexpr int kSlot = 0;

// The first piece of a played-once image filled before the sound starts, in
// samples (1.5 s at 44100 Hz): it starts after microseconds of filling.
constexpr std::size_t kFirstPieceBytes = std::size_t{64} << 10;

// What the mixer calls the sound: the train as heard, "501.14 Hz".
std::string MediaName(const core::TrainPlan& plan) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, plan.realisedHz, std::chars_format::fixed, 2);
  if (error != std::errc{}) return "pulse train";
  return std::string(text, end) + " Hz";
}

// The loop's image: whole periods of the train, about a second of them and
// at least one. The train is periodic, so repeating them is the same
// seamless loop as repeating the whole image's periods.
bool BuildLoopImage(const core::TrainPlan& plan, std::vector<unsigned char>* image) {
  const core::TrainShape& shape = plan.layout.shape;
  const std::int64_t periods = std::max<std::int64_t>(
      1, (std::int64_t{plan.job.sampleRate} + shape.period - 1) / shape.period);
  const auto samples = static_cast<std::size_t>(periods * shape.period);
  try {
    image->assign(core::kWaveHeaderBytes + samples, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  core::WriteWaveHeader(image->data(), static_cast<std::int32_t>(samples), plan.job.sampleRate);
  core::FillTrainSamples(shape, 0, image->data() + core::kWaveHeaderBytes, samples);
  return true;
}

// Waits until the sound has been played out, is lost, or an interrupt
// comes (which silences it). The sound layer wakes the sleeper on each.
int WaitForTheEnd() {
  for (;;) {
    const std::uint64_t ticket = platform::ThreadWakeTicket();
    if (platform::InterruptsSeen() != 0) {
      platform::SoundStop(kSlot);
      return kExitWritten;
    }
    if (platform::SoundLoaded(kSlot) == 0) return kExitWriteError;  // lost: said why
    if (platform::SoundPlaying(kSlot) == 0) return kExitWritten;    // played out
    platform::ThreadSleepUntil(platform::kThreadNoDeadline, ticket);
  }
}

void SayWhatPlays(bool loop, const std::string& device) {
  const std::string where = device.empty() ? "the default output" : "the output " + Quote(device);
  if (loop) {
    Say(stderr, "playing its whole periods in a loop on %s, until interrupted (Ctrl-C)\n",
        where.c_str());
  } else {
    Say(stderr, "playing it once on %s\n", where.c_str());
  }
}

// Loads and plays the source; false when the sound layer refused (it said
// why).
bool Start(platform::SoundSource source, const std::string& name, const std::string& device,
           bool loop) {
  source.mediaName = name.c_str();
  source.device = device.empty() ? nullptr : device.c_str();
  return platform::SoundLoadOwned(kSlot, source) == 1 &&
         platform::SoundPlay(kSlot, loop ? 1 : 0) == 1;
}

int PlayLooped(const core::TrainPlan& plan, const std::string& device) {
  std::vector<unsigned char> image;
  if (!BuildLoopImage(plan, &image)) {
    Say(stderr, "pulsegen-wav: refused: %s\n", core::WaveStatusReason(core::WaveStatus::NoMemory));
    return kExitRefused;
  }
  platform::SoundSource source;
  source.image = image.data();
  source.bytes = image.size();
  int exit = kExitWriteError;
  if (Start(source, MediaName(plan), device, true)) {
    SayWhatPlays(true, device);
    exit = WaitForTheEnd();
  }
  platform::SoundLayerEnd();  // the layer lets go of the image
  return exit;
}

int PlayOnce(const core::TrainPlan& plan, const std::string& device) {
  core::WaveBuild build;
  const core::WaveStatus status = core::BeginPulseWave(plan.job, plan.dutyDivisor, &build);
  if (status != core::WaveStatus::Ok) {
    Say(stderr, "pulsegen-wav: refused: %s\n", core::WaveStatusReason(status));
    return kExitRefused;
  }
  // Plays from its first piece while the rest is filled: the layer never
  // plays a byte past `filled`.
  std::atomic<std::size_t> filled{core::kWaveHeaderBytes};
  core::FillWavePiece(&build, kFirstPieceBytes);
  filled.store(core::kWaveHeaderBytes + build.filled, std::memory_order_release);
  platform::SoundSource source;
  source.image = build.wave.block;
  source.bytes = build.wave.imageBytes;
  source.filledBytes = &filled;
  int exit = kExitWriteError;
  if (Start(source, MediaName(plan), device, false)) {
    SayWhatPlays(false, device);
    while (platform::InterruptsSeen() == 0 && core::FillWavePiece(&build) > 0) {
      filled.store(core::kWaveHeaderBytes + build.filled, std::memory_order_release);
    }
    exit = WaitForTheEnd();
  }
  platform::SoundLayerEnd();  // the layer lets go of the image
  core::FreeWaveImage(&build.wave);
  core::FreeWavePattern(&build.wave);
  return exit;
}

}  // namespace

int PlayTrain(const core::TrainPlan& plan, bool loop, const std::string& device) {
  platform::InterruptsCatch();
  if (platform::SoundLayerInit(&kIdentity) == 0) return kExitWriteError;
  return loop ? PlayLooped(plan, device) : PlayOnce(plan, device);
}

int ListDevices() {
  std::vector<platform::SoundOutputName> outputs;
  std::string error;
  if (!platform::SoundListOutputs(&outputs, &error)) {
    Say(stderr, "pulsegen-wav: sound: %s\n", error.c_str());
    return kExitWriteError;
  }
  for (const platform::SoundOutputName& output : outputs) {
    Say(stdout, "%s\t%s\n", output.name.c_str(), output.description.c_str());
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitWritten : kExitWriteError;
}

}  // namespace cli
