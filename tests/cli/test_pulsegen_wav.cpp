// pulsegen-wav run as a process: what it writes opens as the 8-bit mono WAV
// a player sees and equals the plain model's file; refusals and write errors
// exit with their codes and leave no file behind.
#include <sndfile.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"
#include "model.h"

namespace clitest {
namespace {

struct WriteCase {
  const char* name;
  bool fieldText;     // --field-text: the texts are read as the window reads them
  const char* pause;  // nullptr: option not given
  const char* pulse;
  const char* size;
  const char* rate;
  int sampleRate;
  sf_count_t frames;
  std::vector<std::string> stderrLines;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WaveCliWrites : public WaveCli, public testing::WithParamInterface<WriteCase> {};

TEST_P(WaveCliWrites, FileOpensAsMonoU8WavAndEqualsTheImage) {
  const WriteCase& c = GetParam();
  std::string args;
  const auto option = [&args](const char* name, const char* text) {
    if (text != nullptr) args += std::string(" ") + name + " '" + text + "'";
  };
  option("--pause", c.pause);
  option("--pulse", c.pulse);
  option("--size", c.size);
  option("--rate", c.rate);
  if (c.fieldText) args += " --field-text";
  ASSERT_EQ(Shell("\"$BIN\"" + args + " -o \"$OUT/out.wav\" 2>\"$ERR\""), 0) << Err();

  SF_INFO info{};
  SNDFILE* file = sf_open((out_ / "out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, c.sampleRate);
  EXPECT_EQ(info.frames, c.frames);
  sf_close(file);

  const auto read = [&c](const char* text, const char* byDefault) {
    const char* t = text != nullptr ? text : byDefault;
    return c.fieldText ? model::ReadField(t) : model::ReadStrict(t).value();
  };
  const model::Train train = model::StartRun(read(c.pause, "1000"), read(c.pulse, "1000"),
                                             read(c.size, "1000"), read(c.rate, "44100"));
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "out.wav"), train), "");
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.wav"});  // no temporary file left
  for (const std::string& line : c.stderrLines) {
    EXPECT_NE(Err().find(line + "\n"), std::string::npos) << line << "\nin:\n" << Err();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WaveCliWrites,
    testing::Values(
        WriteCase{"defaults",
                  false,
                  nullptr,
                  nullptr,
                  nullptr,
                  nullptr,
                  44100,
                  44100,
                  {"period 88 samples (44 high) at 44100 Hz = 501.14 Hz; readout f=500 Hz"}},
        // -7 + 25 = 18 µs: 55556 Hz read before the pause is corrected.
        WriteCase{"signsAndLetters",
                  true,
                  "-7",
                  " +25x",
                  nullptr,
                  nullptr,
                  111112,
                  111112,
                  {"corrected: pause -7 -> 1000", "corrected: rate 44100 -> 111112",
                   "period 2 samples (0 high) at 111112 Hz = 55556.00 Hz; readout f=55556 Hz"}},
        // Ten digits wrap to -1000: 500 Hz, then the pause becomes 1000.
        WriteCase{"wrapAround",
                  true,
                  "4294966296",
                  "3000",
                  nullptr,
                  nullptr,
                  44100,
                  44100,
                  {"corrected: pause -1000 -> 1000",
                   "period 88 samples (66 high) at 44100 Hz = 501.14 Hz; readout f=500 Hz"}},
        WriteCase{"size1",
                  false,
                  nullptr,
                  nullptr,
                  "1",
                  "8000",
                  8000,
                  8000,
                  {"corrected: size 1 -> 1000"}},
        WriteCase{"size2",
                  false,
                  nullptr,
                  nullptr,
                  "2",
                  "8000",
                  8000,
                  16,
                  {"period 16 samples (8 high) at 8000 Hz = 500.00 Hz; readout f=500 Hz"}},
        WriteCase{"emptyImage",
                  false,
                  "1000000",
                  "1",
                  "2",
                  "2",
                  2,
                  0,
                  {"period 2 samples (0 high) at 2 Hz = 1.00 Hz; readout f=1 Hz"}}),
    [](const testing::TestParamInfo<WriteCase>& tested) { return std::string(tested.param.name); });

TEST_F(WaveCli, StandardOutputGetsTheSameImage) {
  const model::Train train = model::StartRun(1000, 1000, 1000, 44100);
  ASSERT_EQ(Shell("\"$BIN\" -o - >\"$OUT/dash.wav\" 2>\"$ERR\""), 0) << Err();
  ASSERT_EQ(Shell("\"$BIN\" >\"$OUT/plain.wav\" 2>\"$ERR\""), 0) << Err();
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "dash.wav"), train), "");
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "plain.wav"), train), "");
}

TEST_F(WaveCli, HelpAndBadUsage) {
  EXPECT_EQ(Shell("\"$BIN\" --help >\"$OUT/help\" 2>\"$ERR\""), 0);
  const Bytes help = ReadBytes(out_ / "help");
  EXPECT_NE(std::string(help.begin(), help.end()).find("usage: pulsegen-wav"), std::string::npos);
  for (const char* args : {"--bogus", "--rate", "extra", "-o", "-o ''"}) {
    EXPECT_EQ(Shell("\"$BIN\" " + std::string(args) + " >/dev/null 2>\"$ERR\""), 2) << args;
    EXPECT_NE(Err().find("usage: pulsegen-wav"), std::string::npos) << args;
  }
}

struct RefusedCase {
  const char* name;
  const char* script;  // runs $BIN with -o "$OUT/out.wav"
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class WaveCliRefuses : public WaveCli, public testing::WithParamInterface<RefusedCase> {};

TEST_P(WaveCliRefuses, ExitsTwoWithOneReasonAndNoFile) {
  const RefusedCase& c = GetParam();
  EXPECT_EQ(Shell(c.script), 2) << Err();
  const std::string err = Err();
  const std::size_t at = err.find("pulsegen-wav: refused: ");
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find('\n', at), err.size() - 1) << "one line, and the last: " << err;
  EXPECT_NE(err.find(c.reason, at), std::string::npos) << err;
  EXPECT_TRUE(OutEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WaveCliRefuses,
    testing::Values(
        RefusedCase{"zeroSum",
                    R"("$BIN" --field-text --pause 0 --pulse '' -o "$OUT/out.wav" 2>"$ERR")",
                    "no pulse period"},
        RefusedCase{"belowOneHertz", R"("$BIN" --pause 2000000 -o "$OUT/out.wav" 2>"$ERR")",
                    "no pulse period"},
        RefusedCase{"negativeHertz",
                    R"("$BIN" --pause -2000 --pulse 1000 -o "$OUT/out.wav" 2>"$ERR")",
                    "no pulse period"},
        // The negative sum is the reason, not the rate it drags below the bound.
        RefusedCase{"negativeSumAndRate",
                    R"("$BIN" --pause -2000 --rate -5000 -o "$OUT/out.wav" 2>"$ERR")",
                    "no pulse period"},
        RefusedCase{"tooLarge", R"("$BIN" --size 48700000 -o "$OUT/out.wav" 2>"$ERR")",
                    "exceed 2 GiB"}),
    [](const testing::TestParamInfo<RefusedCase>& tested) {
      return std::string(tested.param.name);
    });

struct WriteErrorCase {
  const char* name;
  const char* script;   // exits 77 when the system does not allow what it needs
  const char* message;  // the line on standard error names the target and the reason
};

void PrintTo(const WriteErrorCase& c, std::ostream* os) { *os << c.name; }

class WaveCliWriteErrors : public WaveCli, public testing::WithParamInterface<WriteErrorCase> {};

// OUT starts with an old out.wav; a failed write must leave it exactly so,
// and say why the kernel refused, not why a later step failed.
TEST_P(WaveCliWriteErrors, ExitOneWithTheRealReasonAndNoPartialFile) {
  std::ofstream(out_ / "out.wav") << "old";
  const int status = Shell(GetParam().script);
  if (status == 77) GTEST_SKIP() << "not allowed here: " << Err();
  EXPECT_EQ(status, 1) << Err();
  const std::string err = Err();
  const std::size_t line = err.find("pulsegen-wav: cannot write ");
  ASSERT_NE(line, std::string::npos) << err;
  EXPECT_NE(err.find(std::string(GetParam().message) + "\n", line), std::string::npos) << err;
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.wav"});
  EXPECT_TRUE(ReadBytes(out_ / "out.wav") == (Bytes{'o', 'l', 'd'}));
}

// Runs `command` (no single quotes in it) with $OUT seen read-only, through
// a bind mount in a mount namespace of its own: root's, or else one in a
// user namespace of its own where the kernel allows that; exits 77 where
// neither can be had.
#define WITH_READ_ONLY_OUT(command)                                                    \
  "ns='--mount'; unshare $ns true 2>/dev/null || ns='--user --map-root-user --mount';" \
  " unshare $ns true 2>/dev/null || exit 77; exec unshare $ns sh -c 'mount --bind "    \
  "\"$OUT\" \"$OUT\" && mount -o remount,bind,ro \"$OUT\" || exit 77; exec " command "'"

INSTANTIATE_TEST_SUITE_P(
    Targets, WaveCliWriteErrors,
    testing::Values(
        WriteErrorCase{"missingDirectory", R"("$BIN" -o "$OUT/missing/out.wav" 2>"$ERR")",
                       "out/missing/out.wav': No such file or directory"},
        WriteErrorCase{"directory", R"("$BIN" -o "$OUT" 2>"$ERR")", "out': Is a directory"},
        // Root may open it for writing; the kernel refuses the bytes.
        WriteErrorCase{"procVersion",
                       R"sh([ "$(id -u)" = 0 ] || exit 77; "$BIN" -o /proc/version 2>"$ERR")sh",
                       "'/proc/version': Input/output error"},
        WriteErrorCase{"procVersionAsUser",
                       R"(setpriv --reuid=nobody --regid=nogroup --clear-groups "$BIN" )"
                       R"(-o /proc/version 2>"$ERR")",
                       "'/proc/version': Permission denied"},
        WriteErrorCase{"sysFile", R"("$BIN" -o /sys/kernel/uevent_seqnum 2>"$ERR")",
                       "'/sys/kernel/uevent_seqnum': Permission denied"},
        WriteErrorCase{"readOnlyOld", WITH_READ_ONLY_OUT(R"("$BIN" -o "$OUT/out.wav" 2>"$ERR")"),
                       "out/out.wav': Read-only file system"},
        WriteErrorCase{"readOnlyNew", WITH_READ_ONLY_OUT(R"("$BIN" -o "$OUT/new.wav" 2>"$ERR")"),
                       "out/new.wav': Read-only file system"},
        WriteErrorCase{"readOnlyNamed",
                       WITH_READ_ONLY_OUT(R"("$BIN_NAMED" -o "$OUT/new.wav" 2>"$ERR")"),
                       "out/new.wav': Read-only file system"},
        WriteErrorCase{"deviceFull", R"("$BIN" -o /dev/full 2>"$ERR")",
                       "'/dev/full': No space left on device"},
        WriteErrorCase{"stdoutFull", R"("$BIN" >/dev/full 2>"$ERR")",
                       "standard output: No space left on device"},
        // With SIGPIPE ignored from the start, a closed pipe is a write error.
        WriteErrorCase{"closedPipeSigpipeIgnored",
                       R"(trap '' PIPE; "$BIN" --size 100000 2>"$ERR" | head -c 10 >/dev/null;)"
                       R"( exit ${PIPESTATUS[0]})",
                       "standard output: Broken pipe"},
        // 100 KiB allowed, 441 KB to write: the write fails halfway.
        WriteErrorCase{"fileSizeLimit",
                       R"((ulimit -f 100; exec "$BIN" --size 10000 -o "$OUT/out.wav" 2>"$ERR"))",
                       "out/out.wav': File too large"}),
    [](const testing::TestParamInfo<WriteErrorCase>& tested) {
      return std::string(tested.param.name);
    });

}  // namespace
}  // namespace clitest
