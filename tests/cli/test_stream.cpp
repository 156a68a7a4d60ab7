// The streamed image as a process writes it, against the plain model: to a
// file and through a pipe, across the chunk edges of its 1 MiB buffer, with
// a few fixed byte strings; and the memory it needs, which follows the
// buffer, not the length or the period.
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"
#include "model.h"

namespace clitest {
namespace {

struct StreamCase {
  const char* name;
  const char* pause;  // nullptr: the default
  const char* pulse;
  const char* size;
  const char* rate;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class WaveCliStream : public WaveCli, public testing::WithParamInterface<StreamCase> {};

TEST_P(WaveCliStream, FileAndPipeEqualTheModel) {
  const StreamCase& c = GetParam();
  std::string args;
  for (const auto& [option, text] : {std::pair{"--pause", c.pause}, std::pair{"--pulse", c.pulse},
                                     std::pair{"--size", c.size}, std::pair{"--rate", c.rate}}) {
    if (text != nullptr) args += std::string(" ") + option + "=" + text;
  }
  ASSERT_EQ(Shell("\"$BIN\"" + args + " -o \"$OUT/file.wav\" 2>\"$ERR\""), 0) << Err();
  // cat reads in pieces smaller than the writes: partial writes to a pipe.
  ASSERT_EQ(Shell("set -o pipefail; \"$BIN\"" + args + " 2>\"$ERR\" | cat >\"$OUT/pipe.wav\""), 0)
      << Err();
  const model::Train train = StrictRun(c.pause, c.pulse, c.size, c.rate);
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "file.wav"), train), "");
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "pipe.wav"), train), "");
}

INSTANTIATE_TEST_SUITE_P(
    Trains, WaveCliStream,
    testing::Values(StreamCase{"defaults", nullptr, nullptr, nullptr, nullptr},
                    StreamCase{"emptyImage", "1000000", "1", "2", "2"},
                    StreamCase{"noHigh", "1000000", "1", nullptr, nullptr},
                    StreamCase{"allHigh", "1000", "3000", nullptr, "500"},
                    StreamCase{"half4", "1000", "3000", nullptr, "1500"},
                    StreamCase{"truncated44144", nullptr, nullptr, "1001", nullptr},
                    // 60 s: 2,646,000 samples in 88-sample periods, three chunks, the
                    // last one ending inside a period.
                    StreamCase{"severalChunks", nullptr, nullptr, "60000", nullptr},
                    // 1 Hz trains whose period is the buffer, one sample more, and 2 GiB.
                    StreamCase{"periodIsTheBuffer", "999999", "1", "3000", "1048576"},
                    StreamCase{"periodAboveTheBuffer", "999999", "1", "2500", "1048577"},
                    StreamCase{"periodOf2GiB", "999999", "1", "2", "2147483647"}),
    [](const testing::TestParamInfo<StreamCase>& tested) {
      return std::string(tested.param.name);
    });

TEST_F(WaveCli, FixedFiles) {
  struct Case {
    const char* args;
    std::vector<unsigned char> bytes;
  };
  const std::vector<unsigned char> header16 = {
      'R', 'I', 'F', 'F', 54, 0, 0,   0,   'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
      18,  0,   0,   0,   1,  0, 1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,   0,
      1,   0,   8,   0,   0,  0, 'd', 'a', 't',  'a',  16,  0,   0,    0};
  std::vector<unsigned char> size2 = header16;
  for (int k = 0; k < 16; ++k) size2.push_back(k < 8 ? 254 : 1);
  const std::vector<unsigned char> empty = {'R', 'I', 'F', 'F', 38,  0,   0, 0, 'W', 'A', 'V', 'E',
                                            'f', 'm', 't', ' ', 18,  0,   0, 0, 1,   0,   1,   0,
                                            2,   0,   0,   0,   2,   0,   0, 0, 1,   0,   8,   0,
                                            0,   0,   'd', 'a', 't', 'a', 0, 0, 0,   0};
  for (const Case& c : {Case{"--size 2 --rate 8000", size2},
                        Case{"--pause 1000000 --pulse 1 --size 2 --rate 2", empty}}) {
    ASSERT_EQ(Shell("\"$BIN\" " + std::string(c.args) + " >\"$OUT/f\" 2>\"$ERR\""), 0) << Err();
    EXPECT_EQ(ReadBytes(out_ / "f"), c.bytes) << c.args;
  }
}

struct MemoryCase {
  const char* name;
  const char* script;  // `exec`s the command, so the peak is the command's
  bool compareFile;    // $OUT/out.wav against the model for `args`
  StreamCase args;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class WaveCliMemory : public WaveCli, public testing::WithParamInterface<MemoryCase> {};

// At most 16 MiB resident at any length and period, and no address space
// beyond what a small buffer needs.
TEST_P(WaveCliMemory, FollowsTheBufferNotTheImage) {
  if (kSanitized) GTEST_SKIP() << "sanitizers map far more memory than the program does";
  const MemoryCase& c = GetParam();
  const ShellResult result = RunShell(c.script);
  ASSERT_EQ(result.status, 0) << Err();
  EXPECT_LE(result.peakRssKiB, 16 * 1024);
  if (c.compareFile) {
    const StreamCase& a = c.args;
    EXPECT_EQ(
        DiffFromModel(ReadBytes(out_ / "out.wav"), StrictRun(a.pause, a.pulse, a.size, a.rate)),
        "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WaveCliMemory,
    testing::Values(
        // The largest image, 2,147,483,583 bytes, and a 2 GiB period just below it.
        MemoryCase{"largestImage",
                   R"(exec "$BIN" --size 48695773 --rate 44100 -o /dev/null 2>"$ERR")",
                   false,
                   {}},
        MemoryCase{"largestPeriod",
                   R"(exec "$BIN" --pause 999999 --pulse 1 --size 999 --rate 2147483647 )"
                   R"(-o /dev/null 2>"$ERR")",
                   false,
                   {}},
        // A 4 MB file of a 2 GiB period, and an 882 MB image, under a
        // 1 GB and a 300 MB limit of address space.
        MemoryCase{"longPeriodUnderLimit",
                   R"(ulimit -v 1000000; exec "$BIN" --pause 999999 --pulse 1 --size 2 )"
                   R"(--rate 2147483647 -o "$OUT/out.wav" 2>"$ERR")",
                   true,
                   {"longPeriod", "999999", "1", "2", "2147483647"}},
        MemoryCase{"longImageUnderLimit",
                   R"(ulimit -v 300000; exec "$BIN" --size 20000000 -o /dev/null 2>"$ERR")",
                   false,
                   {}}),
    [](const testing::TestParamInfo<MemoryCase>& tested) {
      return std::string(tested.param.name);
    });

}  // namespace
}  // namespace clitest
