// pulsegen-wav: writes the WAV image that the window's Start would play for
// the given settings, for scripts and headless use. See `pulsegen-wav
// --help` and pulsegen-wav(1).
//
// The image is streamed: the 46-byte header, then the samples from a buffer
// of at most kStreamBufferBytes, so memory stays small for any length and
// any period. Exit codes: 0 written, 1 write error, 2 refused run or bad
// usage. What a closed pipe on the output does is the output service's
// (platform/output.h).
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/play.h"
#include "cli/quote.h"
#include "cli/system_help.h"
#include "core/train.h"
#include "core/wave.h"
#include "core/wave_stream.h"
#include "platform/fault.h"
#include "platform/memory.h"
#include "platform/output.h"

namespace {

// 1 MiB: large writes at disk speed, far below the 16 MB the process may use.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

void ReportCorrection(const char* field, bool corrected, std::int32_t from, std::int32_t to) {
  if (corrected) cli::Say(stderr, "corrected: %s %d -> %d\n", field, from, to);
}

// The train as it will sound: whole samples per period, so the realised
// frequency is rate / period, not always the readout.
void ReportTrain(const core::TrainPlan& plan) {
  cli::Say(stderr, "period %d samples (%d high) at %d Hz = %.2f Hz; readout f=%d Hz\n", plan.period,
           plan.highCount, plan.job.sampleRate, plan.realisedHz, plan.job.frequencyHz);
}

// The file is written all the same: the window plays such a rate too.
void WarnAbovePlayersRate(std::int32_t sampleRate) {
  if (sampleRate <= cli::kPlayersMaxRate) return;
  cli::Say(stderr,
           "pulsegen-wav: warning: the rate of %d Hz is above %d Hz: common players will "
           "refuse the file\n",
           sampleRate, cli::kPlayersMaxRate);
}

int Refuse(const char* reason) {
  cli::Say(stderr, "pulsegen-wav: refused: %s\n", reason);
  return cli::kExitRefused;
}

// Writes every byte to the output, keeping the first error.
class OutputSink final : public core::WaveSink {
 public:
  explicit OutputSink(platform::Output* output) : output_(output) {}

  bool Put(const unsigned char* bytes, std::size_t count) override {
    error_ = output_->Write(bytes, count);
    return error_ == 0;
  }

  int error() const { return error_; }

 private:
  platform::Output* output_;
  int error_ = 0;
};

int WriteError(const std::string& output, int error) {
  cli::Say(stderr, "pulsegen-wav: cannot write %s: %s\n",
           output == "-" ? "standard output" : cli::Quote(output).c_str(), std::strerror(error));
  return cli::kExitWriteError;
}

// A file that must be written in place has no protection against a failed
// run: the user is told before it is truncated.
void WarnIfInPlace(const platform::Output& output) {
  const int error = output.InPlaceBecause();
  if (error == 0) return;
  const char* reason =
      error == ENOENT ? "the file system makes no new files there" : std::strerror(error);
  cli::Say(stderr, "pulsegen-wav: warning: cannot create files in %s (%s); writing %s in place\n",
           cli::Quote(output.Directory()).c_str(), reason, cli::Quote(output.Target()).c_str());
}

struct MemFreer {
  void operator()(unsigned char* block) const { platform::MemFree(block); }
};

// A WAV image is binary: written into a terminal it garbles the screen and
// helps no one. Standard output is refused when it is one, as gzip and zstd
// refuse; a named file, a pipe or a redirection is written as asked.
bool WouldWriteToTerminal(const cli::Options& options) {
  return !options.play && options.output == "-" && platform::StandardOutputIsTerminal();
}

// Start's steps on the values, then the worker's refusal rule, then the write.
int Run(const cli::Options& options) {
  if (WouldWriteToTerminal(options)) {
    cli::Say(stderr,
             "pulsegen-wav: refused: standard output is a terminal; write the image to a "
             "file with -o FILE, or into a pipe\n");
    return cli::kExitRefused;
  }
  cli::FieldValues v;
  if (!cli::ReadFieldValues(options, &v)) return cli::kExitRefused;
  const core::TrainPlan plan = core::PlanTrain(v.pause, v.pulse, v.size, v.rate);
  const core::RunSettings& run = plan.run;
  ReportCorrection("pause", run.pauseCorrected, v.pause, run.pauseUs);
  ReportCorrection("pulse", run.pulseCorrected, v.pulse, run.pulseUs);
  ReportCorrection("size", run.sizeCorrected, v.size, run.durationMs);
  ReportCorrection("rate", run.rateCorrected, v.rate, run.sampleRate);
  if (const char* reason = core::TrainRefusalReason(plan.status)) return Refuse(reason);
  if (options.play) {
    ReportTrain(plan);
    return cli::PlayTrain(plan, options.loop, options.device);
  }
  WarnAbovePlayersRate(plan.job.sampleRate);

  const core::WaveLayout& layout = plan.layout;
  const std::size_t bufferBytes = core::StreamBufferBytes(layout, kStreamBufferBytes);
  const std::unique_ptr<unsigned char, MemFreer> buffer(
      static_cast<unsigned char*>(platform::MemAlloc(bufferBytes)));
  if (!buffer) return Refuse(core::WaveStatusReason(core::WaveStatus::NoMemory));
  ReportTrain(plan);

  platform::Output output;
  const int openError = output.Open(options.output);
  WarnIfInPlace(output);
  if (openError != 0) return WriteError(options.output, openError);
  OutputSink sink(&output);
  if (!core::StreamPulseWave(layout, buffer.get(), bufferBytes, &sink)) {
    return WriteError(options.output, sink.error());
  }
  if (const int error = output.Commit(); error != 0) return WriteError(options.output, error);
  return cli::kExitWritten;
}

#ifdef PULSEGEN_WAV_FAULTS_FROM_ENVIRONMENT
// A test build: PULSEGEN_WAV_FAULT=KIND:N makes the Nth call of KIND (sync,
// link, rename or memory) fail, so that a test can walk the failure paths of
// the process. Anything else is ignored.
void ArmFaultFromEnvironment() {
  const char* setting = std::getenv("PULSEGEN_WAV_FAULT");
  const char* colon = setting == nullptr ? nullptr : std::strchr(setting, ':');
  if (colon == nullptr) return;
  const std::string_view name(setting, static_cast<std::size_t>(colon - setting));
  struct Named {
    const char* name;
    platform::FaultKind kind;
  };
  constexpr Named kKinds[] = {{"sync", platform::FaultKind::FileSync},
                              {"link", platform::FaultKind::FileLink},
                              {"rename", platform::FaultKind::FileRename},
                              {"memory", platform::FaultKind::MemAlloc}};
  for (const Named& k : kKinds) {
    if (name == k.name) platform::FaultFailNth(k.kind, std::atoi(colon + 1));
  }
}
#else
void ArmFaultFromEnvironment() {}
#endif

}  // namespace

int cli::Main(int argc, char** argv) {
  // Nothing can be said when this fails: standard error may be the closed one.
  if (!platform::OutputStreamsInit()) return cli::kExitWriteError;
  // Names are quoted for the user's terminal: printable characters of the
  // user's character set stay readable, the rest is escaped.
  std::setlocale(LC_CTYPE, "");
  ArmFaultFromEnvironment();

  cli::Options options;
  switch (cli::ParseOptions(argc, argv, &options)) {
    case cli::ParseOutcome::BadUsage:
      return cli::kExitRefused;
    case cli::ParseOutcome::Help:
      cli::PrintHelp(stdout);
      return std::fflush(stdout) == 0 ? cli::kExitWritten : cli::kExitWriteError;
    case cli::ParseOutcome::Version:
      cli::PrintVersion(stdout);
      return std::fflush(stdout) == 0 ? cli::kExitWritten : cli::kExitWriteError;
    case cli::ParseOutcome::ListDevices:
      return cli::ListDevices();
    case cli::ParseOutcome::Run:
      break;
  }
  return Run(options);
}
