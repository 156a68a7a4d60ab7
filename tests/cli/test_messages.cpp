// What pulsegen-wav says, and where: never into the file it writes (even
// with standard descriptors closed), names quoted so that any name shows on
// one line, and a warning for rates that players refuse.
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"
#include "model.h"

namespace clitest {
namespace {

struct ClosedCase {
  const char* name;
  const char* script;  // leaves $OUT/k.wav
  int status;
  bool small;  // k.wav must be the image of 2 ms at 8000 Hz; else of 1 s at 44100 Hz
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class WaveCliClosed : public WaveCli, public testing::WithParamInterface<ClosedCase> {};

// A closed descriptor 0, 1 or 2 must not become the file: the image stays
// exactly the model's and no message lands inside it.
TEST_P(WaveCliClosed, MessagesNeverLandInTheFile) {
  const ClosedCase& c = GetParam();
  EXPECT_EQ(Shell(c.script), c.status) << Err();
  const model::Train train =
      c.small ? model::StartRun(1000, 1000, 2, 8000) : model::StartRun(1000, 1000, 1000, 44100);
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "k.wav"), train), "");
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"k.wav"});
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, WaveCliClosed,
    testing::Values(
        // The report's own steps: 100 KiB allowed, 2.6 MB to write.
        ClosedCase{"stderrClosedOldFileKept",
                   R"(cd "$OUT"; "$BIN" --size 1000 -o k.wav 2>/dev/null;)"
                   R"( (ulimit -f 100; exec "$BIN" --size 60000 -o k.wav 2>&-))",
                   1, false},
        // Written in place after a warning that must not go into the file.
        ClosedCase{"stderrClosedInPlace",
                   R"sh(chmod 755 "$(dirname "$OUT")" "$OUT"; echo old >"$OUT/k.wav";)sh"
                   R"( chown nobody "$OUT/k.wav"; setpriv --reuid=nobody --regid=nogroup)"
                   R"( --clear-groups "$BIN" --size 2 --rate 8000 -o "$OUT/k.wav" 2>&-)",
                   0, true},
        ClosedCase{"allClosed", R"("$BIN" --size 2 --rate 8000 -o "$OUT/k.wav" <&- >&- 2>&-)", 0,
                   true}),
    [](const testing::TestParamInfo<ClosedCase>& tested) {
      return std::string(tested.param.name);
    });

TEST_F(WaveCli, ClosedStandardOutputIsAWriteError) {
  EXPECT_EQ(Shell(R"("$BIN" --size 2 --rate 8000 >&- 2>"$ERR")"), 1);
  EXPECT_NE(Err().find("pulsegen-wav: cannot write standard output: Bad file descriptor\n"),
            std::string::npos)
      << Err();
}

// A terminal on standard output (script(1) gives the command a pseudo-
// terminal) is refused before anything is written, whether standard output
// is the default or named "-"; a pipe there is still written.
TEST_F(WaveCli, RefusesToWriteIntoATerminal) {
  const std::string refusal =
      "pulsegen-wav: refused: standard output is a terminal; write the image to a file with "
      "-o FILE, or into a pipe\n";
  for (const char* output : {"", " -o -"}) {
    SCOPED_TRACE(output);
    const std::string command = std::string("\"$BIN\" --size 2 --rate 8000") + output;
    EXPECT_EQ(Shell("script -qec '" + command + " 2>\"$ERR\"' /dev/null >\"$OUT/screen\""), 2);
    EXPECT_EQ(Err(), refusal);
    const Bytes screen = ReadBytes(out_ / "screen");
    EXPECT_EQ(std::string(screen.begin(), screen.end()).find("RIFF"), std::string::npos);
  }
  ASSERT_EQ(Shell(R"("$BIN" --size 2 --rate 8000 2>"$ERR" | cat >"$OUT/piped.wav")"), 0) << Err();
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "piped.wav"), model::StartRun(1000, 1000, 2, 8000)), "");
}

// 1 + 1 µs is 500 kHz: the rate is corrected to 1 MHz, which PulseAudio and
// most players refuse; 384 kHz itself is still accepted.
TEST_F(WaveCli, RatesAbovePlayersLimitAreWrittenWithAWarning) {
  const char* const warning =
      "pulsegen-wav: warning: the rate of 1000000 Hz is above 384000 Hz: "
      "common players will refuse the file\n";
  ASSERT_EQ(Shell(R"("$BIN" --pause 1 --pulse 1 --size 2 -o "$OUT/out.wav" 2>"$ERR")"), 0);
  EXPECT_NE(Err().find("corrected: rate 44100 -> 1000000\n"), std::string::npos) << Err();
  EXPECT_NE(Err().find(warning), std::string::npos) << Err();
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "out.wav"), model::StartRun(1, 1, 2, 44100)), "");

  ASSERT_EQ(Shell(R"("$BIN" --rate 384000 --size 2 -o "$OUT/out.wav" 2>"$ERR")"), 0);
  EXPECT_EQ(Err().find("warning"), std::string::npos) << Err();
  // A refused run is not warned about: nothing is written.
  EXPECT_EQ(Shell(R"("$BIN" --pause 1 --pulse 1 --size 48700000 -o "$OUT/x.wav" 2>"$ERR")"), 2);
  EXPECT_EQ(Err().find("warning"), std::string::npos) << Err();
}

struct NameCase {
  const char* name;
  const char* locale;
  const char* directory;  // a missing directory under $OUT, as bash's $'...' writes it
  const char* shown;      // how the message shows "$OUT/" + directory
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class WaveCliNames : public WaveCli, public testing::WithParamInterface<NameCase> {};

// The message stays one line and names the file so that it can be pasted
// back into a shell.
TEST_P(WaveCliNames, AreQuotedInMessages) {
  const NameCase& c = GetParam();
  EXPECT_EQ(Shell(std::string("LC_ALL=") + c.locale + " \"$BIN\" -o \"$OUT/\"" + c.directory +
                  "/x.wav 2>\"$ERR\""),
            1);
  const std::string out = out_.string();
  const std::string line =
      "pulsegen-wav: cannot write '" + out + "/" + c.shown + "/x.wav': No such file or directory\n";
  EXPECT_NE(Err().find(line), std::string::npos) << Err() << "\nwanted:\n" << line;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WaveCliNames,
    testing::Values(NameCase{"space", "C.UTF-8", "$'a b'", "a b"},
                    NameCase{"newline", "C.UTF-8", "$'a\\nb'", "a'$'\\n''b"},
                    NameCase{"singleQuote", "C.UTF-8", "$'it\\'s $x'", "it'\\''s $x"},
                    NameCase{"utf8", "C.UTF-8", "$'\\xc3\\xa9'", "\xc3\xa9"},
                    NameCase{"utf8InC", "C", "$'\\xc3\\xa9'", "'$'\\303\\251''"},
                    NameCase{"invalidUtf8", "C.UTF-8", "$'\\xff'", "'$'\\377''"}),
    [](const testing::TestParamInfo<NameCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace clitest
