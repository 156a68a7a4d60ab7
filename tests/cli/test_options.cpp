// pulsegen-wav's options as a user types them: both getopt_long forms, `--`,
// repeats, unknown options, strict numbers and --field-text, --help and
// --version. Written files are compared against the plain model.
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"
#include "model.h"

namespace clitest {
namespace {

// One row of a table: the options as typed, the exit status they must give, and either the
// expected file or the expected first line of standard error.
struct OptionCase {
  const char* name;
  const char* args;  // run in $OUT; a written file is out.wav there
  // Expected exit status of the shell command: 0 when the run writes out.wav, 2 for every refused
  // row in these tables.
  int status;
  // status 0: the values the model reads (pause, pulse, size, rate);
  // otherwise the first line of standard error.
  model::Train train;
  // Read only when status is nonzero, because building a std::string from it would need a real
  // string; the rows that succeed pass nullptr.
  const char* errLine;
  bool oneLine;  // the whole of standard error is that one line
};

// Lets googletest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class WaveCliOptions : public WaveCli, public testing::WithParamInterface<OptionCase> {};

TEST_P(WaveCliOptions, ReadAsGetoptLongReadsThem) {
  const OptionCase& c = GetParam();
  // The args are pasted unquoted, so shell quoting in the tables ('' or $'5\t') reaches the
  // program as the intended words. cd puts a relative out.wav in $OUT, and standard error goes to
  // $ERR for Err().
  EXPECT_EQ(Shell("cd \"$OUT\" && \"$BIN\" " + std::string(c.args) + " 2>\"$ERR\""), c.status)
      << Err();
  if (c.status == 0) {
    // Exactly one entry, so no temporary or second file may be left next to out.wav.
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.wav"});
    // DiffFromModel gives an empty string when the bytes equal the model's image of the expected
    // train.
    EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "out.wav"), c.train), "");
    return;
  }
  const std::string err = Err();
  const std::string line = std::string(c.errLine) + "\n";
  // Compares a prefix. For example, repeatedRate passes only if standard error begins with
  // "pulsegen-wav: --rate is given more than once\n". A shorter error text yields a shorter
  // substring, and the comparison fails.
  EXPECT_EQ(err.substr(0, line.size()), line);
  // The Numbers rows demand this single line. The Forms rows allow more text to follow the first
  // line.
  if (c.oneLine) {
    EXPECT_EQ(err, line);
  }
  // A refused run must leave $OUT empty.
  EXPECT_TRUE(OutEntries().empty()) << "a refused command wrote a file";
}

// The expected train for --field-text rows: each text goes through model::ReadField, as the window
// reads it, before StartRun applies its corrections. For example, "4294966296" wraps to -1000.
model::Train Field(const char* pause, const char* pulse, const char* size, const char* rate) {
  return model::StartRun(model::ReadField(pause), model::ReadField(pulse), model::ReadField(size),
                         model::ReadField(rate));
}

// Refused rows never reach the model comparison, so their train is left default-built.
const model::Train kNone{};

// Option syntax and usage errors. Every failing row exits 2. After `--`, even "--size" counts as
// an operand.
INSTANTIATE_TEST_SUITE_P(
    Forms, WaveCliOptions,
    testing::Values(OptionCase{"equalsForm",
                               "--pause=500 --pulse=250 --size=2 --rate=8000 --output=out.wav", 0,
                               StrictRun("500", "250", "2", "8000"), nullptr, false},
                    OptionCase{"spaceForm",
                               "--pause 500 --pulse 250 --size 2 --rate 8000 -o out.wav", 0,
                               StrictRun("500", "250", "2", "8000"), nullptr, false},
                    OptionCase{"shortJoined", "-oout.wav --size 2 --rate 8000", 0,
                               StrictRun(nullptr, nullptr, "2", "8000"), nullptr, false},
                    // A value that starts with '-' is still the option's value.
                    OptionCase{"negativeValue", "--pause -7 --size 2 --rate 8000 -o out.wav", 0,
                               StrictRun("-7", nullptr, "2", "8000"), nullptr, false},
                    OptionCase{"doubleDashAtEnd", "--size 2 --rate 8000 -o out.wav --", 0,
                               StrictRun(nullptr, nullptr, "2", "8000"), nullptr, false},
                    OptionCase{"optionAfterDoubleDash", "-o out.wav -- --size 2", 2, kNone,
                               "pulsegen-wav: unexpected argument '--size'", false},
                    OptionCase{"operand", "extra -o out.wav", 2, kNone,
                               "pulsegen-wav: unexpected argument 'extra'", false},
                    OptionCase{"repeatedRate", "--rate 8000 --rate=8000 -o out.wav", 2, kNone,
                               "pulsegen-wav: --rate is given more than once", false},
                    OptionCase{"repeatedOutput", "-o out.wav --output other.wav", 2, kNone,
                               "pulsegen-wav: -o/--output is given more than once", false},
                    OptionCase{"repeatedFieldText", "--field-text --field-text -o out.wav", 2,
                               kNone, "pulsegen-wav: --field-text is given more than once", false},
                    OptionCase{"unknownLong", "--bogus -o out.wav", 2, kNone,
                               "pulsegen-wav: unknown or ambiguous option '--bogus'", false},
                    OptionCase{"ambiguous", "--p 5 -o out.wav", 2, kNone,
                               "pulsegen-wav: unknown or ambiguous option '--p'", false},
                    OptionCase{"unknownShort", "-x -o out.wav", 2, kNone,
                               "pulsegen-wav: unknown option '-x'", false},
                    OptionCase{"missingValue", "-o out.wav --rate", 2, kNone,
                               "pulsegen-wav: option '--rate' needs a value", false},
                    OptionCase{"valueToSwitch", "--field-text=1 -o out.wav", 2, kNone,
                               "pulsegen-wav: option '--field-text' takes no value", false},
                    OptionCase{"emptyOutput", "-o ''", 2, kNone,
                               "pulsegen-wav: -o/--output needs a file name", false},
                    // Playing goes with no file; looping and an output only with playing.
                    OptionCase{"playAndOutput", "--play -o out.wav", 2, kNone,
                               "pulsegen-wav: --play and -o/--output exclude each other", false},
                    OptionCase{"loopWithoutPlay", "--loop -o out.wav", 2, kNone,
                               "pulsegen-wav: --loop goes with --play only", false},
                    OptionCase{"deviceWithoutPlay", "--device sink -o out.wav", 2, kNone,
                               "pulsegen-wav: --device goes with --play only", false},
                    OptionCase{"emptyDevice", "--play --device ''", 2, kNone,
                               "pulsegen-wav: --device needs an output's name", false},
                    OptionCase{"repeatedPlay", "--play --play", 2, kNone,
                               "pulsegen-wav: --play is given more than once", false}),
    [](const testing::TestParamInfo<OptionCase>& tested) {
      // Each test is named after its row, so row names must be unique and valid googletest names.
      return std::string(tested.param.name);
    });

// Strict parsing accepts only an optional sign and decimal digits within the int32 range. For
// example, "+0012" reads as 12, and "-2147483648" is accepted. With --field-text, the same odd
// texts are read leniently and the run succeeds.
INSTANTIATE_TEST_SUITE_P(
    Numbers, WaveCliOptions,
    testing::Values(
        OptionCase{"decimalRate", "--rate 44.1k -o out.wav", 2, kNone,
                   "pulsegen-wav: --rate: '44.1k' is not a whole number", true},
        OptionCase{"exponent", "--pause 1e3 -o out.wav", 2, kNone,
                   "pulsegen-wav: --pause: '1e3' is not a whole number", true},
        OptionCase{"leadingBlank", "--size ' 5' -o out.wav", 2, kNone,
                   "pulsegen-wav: --size: ' 5' is not a whole number", true},
        OptionCase{"emptyText", "--pulse '' -o out.wav", 2, kNone,
                   "pulsegen-wav: --pulse: '' is not a whole number", true},
        OptionCase{"signAlone", "--rate + -o out.wav", 2, kNone,
                   "pulsegen-wav: --rate: '+' is not a whole number", true},
        OptionCase{"controlByte", "--size $'5\\t' -o out.wav", 2, kNone,
                   "pulsegen-wav: --size: '5'$'\\t' is not a whole number", true},
        OptionCase{"digitsThenLetter", "--rate 99999999999x -o out.wav", 2, kNone,
                   "pulsegen-wav: --rate: '99999999999x' is not a whole number", true},
        OptionCase{"aboveRange", "--size 2147483648 -o out.wav", 2, kNone,
                   "pulsegen-wav: --size: '2147483648' is out of range "
                   "(-2147483648..2147483647)",
                   true},
        OptionCase{"belowRange", "--pause -2147483649 -o out.wav", 2, kNone,
                   "pulsegen-wav: --pause: '-2147483649' is out of range "
                   "(-2147483648..2147483647)",
                   true},
        OptionCase{"signAndZeros", "--size +0012 --rate 8000 -o out.wav", 0,
                   StrictRun(nullptr, nullptr, "12", "8000"), nullptr, false},
        // The corrections stay: a size of INT32_MIN becomes 1000 ms.
        OptionCase{"lowestValue", "--size -2147483648 --rate 8000 -o out.wav", 0,
                   StrictRun(nullptr, nullptr, "-2147483648", "8000"), nullptr, false},
        OptionCase{"fieldTextLetters",
                   "--field-text --pause ' +25x' --rate 44.1k --size 2 -o out.wav", 0,
                   Field(" +25x", "1000", "2", "44.1k"), nullptr, false},
        OptionCase{"fieldTextWrap",
                   "--pause 4294966296 --pulse 3000 --size 1e3 --rate 8000 --field-text -o out.wav",
                   0, Field("4294966296", "3000", "1e3", "8000"), nullptr, false},
        OptionCase{"fieldTextEmpty", "--field-text --pause '' --size 2 --rate 8000 -o out.wav", 0,
                   Field("", "1000", "2", "8000"), nullptr, false}),
    [](const testing::TestParamInfo<OptionCase>& tested) {
      return std::string(tested.param.name);
    });

// --help wins over other options: --size 2 given before it still yields exit 0.
TEST_F(WaveCli, HelpShowsEveryOptionDefaultsExitCodesAndExamples) {
  // Help goes to ../help, which is root_, so that $OUT can be checked as empty below.
  ASSERT_EQ(Shell("cd \"$OUT\" && \"$BIN\" --size 2 --help >../help 2>\"$ERR\""), 0);
  const Bytes bytes = ReadBytes(root_ / "help");
  const std::string help(bytes.begin(), bytes.end());
  // Each fragment must appear somewhere in the help text. Their order is not checked.
  for (const char* part :
       {"usage: pulsegen-wav",
        "--pause=TEXT       pause between pulses in microseconds (default 1000)",
        "--pulse=TEXT       pulse length in microseconds (default 1000)",
        "--size=TEXT        length of the sound in milliseconds (default 1000)",
        "--rate=TEXT        sample rate in Hz (default 44100)",
        "-o, --output=FILE",
        "(default -)",
        "a pause of 0 or less becomes 1000",
        "pulse of 0 or less becomes 1000",
        "a size of 1 or less becomes 1000",
        "above 384000 Hz",
        "--field-text",
        "-h, --help",
        "--version",
        "--play",
        "--loop",
        "--device=SINK",
        "--list-devices",
        "`pactl list short sinks`",
        "Exit status: 0 written (or played out, or interrupted, or listed), 1 write\n"
        "error (or the sound could not be played or the outputs listed), 2 refused\n"
        "run or bad usage.",
        "-o train.wav\n",
        "| paplay\n",
        "--play --loop\n",
        "--play --device SINK\n"}) {
    // On failure, the missing fragment is printed.
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(Err(), "");
  EXPECT_TRUE(OutEntries().empty());
  // /dev/full makes every write fail with "No space left on device". Losing the help text must
  // give exit 1, not 0.
  EXPECT_EQ(Shell("\"$BIN\" --help >/dev/full"), 1) << "a lost help text is a write error";
}

TEST_F(WaveCli, VersionIsTheProjectVersion) {
  // The version text goes to $OUT/v, and standard error must stay empty.
  ASSERT_EQ(Shell("\"$BIN\" --version >\"$OUT/v\" 2>\"$ERR\""), 0);
  const Bytes bytes = ReadBytes(out_ / "v");
  // PULSEGEN_VERSION is concatenated at compile time, so the whole output must match exactly,
  // newline included.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "pulsegen-wav " PULSEGEN_VERSION "\n");
  EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace clitest
