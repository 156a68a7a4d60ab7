// Signals that end pulsegen-wav while it writes a named file leave no
// temporary file and the old file as it was: SIGKILL with unnamed files,
// every catchable signal with the named temporary file (the build that
// never uses unnamed files, as on file systems without them).
#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"

namespace clitest {
namespace {

// Starts $B on the largest image (2 GiB) into $OUT/out.wav, waits until
// 1 MiB of it is in a file the process holds (named or not), then sends
// each of $SIGNALS, 50 ms apart, and exits with the command's status. Job
// control keeps SIGINT from being ignored by the background command.
constexpr const char* kKillMidWrite = R"(
set -m
"$B" --size 48695773 -o "$OUT/out.wav" 2>"$ERR" & pid=$!
for i in $(seq 2000); do
  for f in /proc/$pid/fd/*; do
    size=$(stat -L -c %s "$f" 2>/dev/null || echo 0)
    [ "$size" -ge 1048576 ] && break 2
  done
  sleep 0.01
done
for s in $SIGNALS; do kill -s "$s" $pid; sleep 0.05; done
wait $pid
)";

struct SignalCase {
  const char* name;
  const char* bin;      // $BIN or $BIN_NAMED
  const char* prepare;  // shell code before the start (an old file, a trap)
  const char* signals;
  int status;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class WaveCliSignals : public WaveCli, public testing::WithParamInterface<SignalCase> {};

TEST_P(WaveCliSignals, LeaveNothingBehind) {
  const SignalCase& c = GetParam();
  setenv("SIGNALS", c.signals, 1);
  const std::string script = std::string("B=\"") + c.bin + "\"; " + c.prepare + kKillMidWrite;
  EXPECT_EQ(Shell(script), c.status) << Err();
  const bool hadOld = std::string(c.prepare).find("echo old") != std::string::npos;
  EXPECT_EQ(OutEntries(),
            hadOld ? std::vector<std::string>{"out.wav"} : std::vector<std::string>{});
  if (hadOld) {
    EXPECT_EQ(ReadBytes(out_ / "out.wav"), (Bytes{'o', 'l', 'd', '\n'}));
  }
}

#define OLD "echo old >\"$OUT/out.wav\";"

INSTANTIATE_TEST_SUITE_P(
    MidWrite, WaveCliSignals,
    testing::Values(SignalCase{"killUnnamedNew", "$BIN", "", "KILL", 128 + SIGKILL},
                    SignalCase{"killUnnamedOld", "$BIN", OLD, "KILL", 128 + SIGKILL},
                    SignalCase{"termUnnamed", "$BIN", OLD, "TERM", 128 + SIGTERM},
                    SignalCase{"usr1Named", "$BIN_NAMED", OLD, "USR1", 128 + SIGUSR1},
                    SignalCase{"alrmNamed", "$BIN_NAMED", OLD, "ALRM", 128 + SIGALRM},
                    SignalCase{"xcpuNamed", "$BIN_NAMED", OLD, "XCPU", 128 + SIGXCPU},
                    SignalCase{"termNamed", "$BIN_NAMED", "", "TERM", 128 + SIGTERM},
                    SignalCase{"intNamed", "$BIN_NAMED", OLD, "INT", 128 + SIGINT},
                    SignalCase{"hupNamed", "$BIN_NAMED", OLD, "HUP", 128 + SIGHUP},
                    SignalCase{"rtminNamed", "$BIN_NAMED", OLD, "RTMIN", 128 + SIGRTMIN},
                    // Ignored at start (as under nohup): SIGUSR1 stays ignored, so
                    // the command lives on until SIGTERM.
                    SignalCase{"usr1IgnoredNamed", "$BIN_NAMED", OLD "trap '' USR1;", "USR1 TERM",
                               128 + SIGTERM}),
    [](const testing::TestParamInfo<SignalCase>& tested) {
      return std::string(tested.param.name);
    });

#undef OLD

}  // namespace
}  // namespace clitest
