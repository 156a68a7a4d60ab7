// pulsegen-wav: writes the WAV image that the window's Start would play for
// the given settings, for scripts and headless use. See `pulsegen-wav
// --help` and pulsegen-wav(1).
//
// The image is streamed: the 46-byte header, then the samples from a buffer
// of at most kStreamBufferBytes, so memory stays small for any length and
// any period. Exit codes: 0 written, 1 write error, 2 refused run or bad
// usage. A closed pipe on the output ends the process by SIGPIPE, quietly.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/play.h"
#include "cli/quote.h"
#include "core/train.h"
#include "core/wave.h"
#include "core/wave_stream.h"
#include "platform/fault.h"
#include "platform/memory.h"

namespace {

// 1 MiB: large writes at disk speed, far below the 16 MB the process may use.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

void ReportCorrection(const char* field, bool corrected, std::int32_t from, std::int32_t to) {
  if (corrected) std::fprintf(stderr, "corrected: %s %d -> %d\n", field, from, to);
}

// The train as it will sound: whole samples per period, so the realised
// frequency is rate / period, not always the readout.
void ReportTrain(const core::TrainPlan& plan) {
  std::fprintf(stderr, "period %d samples (%d high) at %d Hz = %.2f Hz; readout f=%d Hz\n",
               plan.period, plan.highCount, plan.job.sampleRate, plan.realisedHz,
               plan.job.frequencyHz);
}

// The file is written all the same: the window plays such a rate too.
void WarnAbovePlayersRate(std::int32_t sampleRate) {
  if (sampleRate <= cli::kPlayersMaxRate) return;
  std::fprintf(stderr,
               "pulsegen-wav: warning: the rate of %d Hz is above %d Hz: common players will "
               "refuse the file\n",
               sampleRate, cli::kPlayersMaxRate);
}

int Refuse(const char* reason) {
  std::fprintf(stderr, "pulsegen-wav: refused: %s\n", reason);
  return cli::kExitRefused;
}

// Writes every byte to a descriptor, keeping the first error. A pipe whose
// reader is gone raises SIGPIPE here, which ends the process quietly
// (unless SIGPIPE was ignored at start: then EPIPE is a write error).
class DescriptorSink final : public core::WaveSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}

  bool Put(const unsigned char* bytes, std::size_t count) override {
    while (count > 0) {
      const ssize_t n = write(fd_, bytes, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        return false;
      }
      bytes += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

int WriteError(const std::string& output, int error) {
  std::fprintf(stderr, "pulsegen-wav: cannot write %s: %s\n",
               output == "-" ? "standard output" : cli::Quote(output).c_str(),
               std::strerror(error));
  return cli::kExitWriteError;
}

struct MemFreer {
  void operator()(unsigned char* block) const { platform::MemFree(block); }
};

// A WAV image is binary: written into a terminal it garbles the screen and
// helps no one. Standard output is refused when it is one, as gzip and zstd
// refuse; a named file, a pipe or a redirection is written as asked.
bool WouldWriteToTerminal(const cli::Options& options) {
  return !options.play && options.output == "-" && isatty(STDOUT_FILENO) == 1;
}

// Start's steps on the values, then the worker's refusal rule, then the write.
int Run(const cli::Options& options) {
  if (WouldWriteToTerminal(options)) {
    std::fprintf(stderr,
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

  cli::Output output;
  if (const int error = output.Open(options.output); error != 0) {
    return WriteError(options.output, error);
  }
  DescriptorSink sink(output.Descriptor());
  if (!core::StreamPulseWave(layout, buffer.get(), bufferBytes, &sink)) {
    return WriteError(options.output, sink.error());
  }
  if (const int error = output.Commit(); error != 0) return WriteError(options.output, error);
  return cli::kExitWritten;
}

// Opens /dev/null on each of descriptors 0-2 that is closed, before any
// other file is opened: otherwise the first file opened would take the free
// number, and a message meant for standard error would land in it. Opened
// against the usual direction (stdin for writing, stdout and stderr for
// reading), so that using one that was closed fails visibly instead of
// vanishing into /dev/null. False when one cannot be held.
bool HoldStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held == fd) continue;
    if (held >= 0) close(held);
    return false;
  }
  return true;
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
  if (!HoldStandardDescriptors()) return cli::kExitWriteError;
  // Names are quoted for the user's terminal: printable characters of the
  // user's character set stay readable, the rest is escaped.
  std::setlocale(LC_CTYPE, "");
  ArmFaultFromEnvironment();
  // An exceeded file-size limit must come back from write() as an error we
  // report (and clean up after), not end the process halfway.
  std::signal(SIGXFSZ, SIG_IGN);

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
    case cli::ParseOutcome::Run:
      break;
  }
  return Run(options);
}
