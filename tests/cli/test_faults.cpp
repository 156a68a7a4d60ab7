// The last steps of writing a file made to fail one by one (the sync, the
// link that names the file, the rename over the old one), in both ways of
// writing: each failure exits 1 with the reason, leaves an old file exactly
// as it was and leaves no temporary file, named or not. A build whose calls
// fail on request (PULSEGEN_WAV_FAULT=KIND:N) stands in for a failing disk.
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"
#include "model.h"

namespace clitest {
namespace {

struct FaultCase {
  const char* name;
  bool named;    // the build that writes a named temporary file
  bool oldFile;  // out.wav holds "old" at start
  const char* fault;
  int status;
  const char* reason;  // after "cannot write '$OUT/out.wav': "; status 1 only
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WaveCliFaults : public WaveCli, public testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    WaveCli::SetUp();
    setenv("BIN_FAULTS", PULSEGEN_WAV_FAULTS_PATH, 1);
    setenv("BIN_NAMED_FAULTS", PULSEGEN_WAV_NAMED_FAULTS_PATH, 1);
  }
};

TEST_P(WaveCliFaults, FailedFinishLeavesTheOldFileAndNoTemporary) {
  const FaultCase& c = GetParam();
  if (c.oldFile) {
    ASSERT_EQ(Shell(R"(printf old >"$OUT/out.wav")"), 0);
  }
  setenv("FAULT", c.fault, 1);
  const std::string bin = c.named ? "$BIN_NAMED_FAULTS" : "$BIN_FAULTS";
  EXPECT_EQ(Shell("PULSEGEN_WAV_FAULT=\"$FAULT\" \"" + bin +
                  "\" --size 2 --rate 8000 -o \"$OUT/out.wav\" 2>\"$ERR\""),
            c.status)
      << Err();
  if (c.status == 0) {
    EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "out.wav"), model::StartRun(1000, 1000, 2, 8000)), "");
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.wav"});
    return;
  }
  const std::string line =
      "pulsegen-wav: cannot write '" + (out_ / "out.wav").string() + "': " + c.reason + "\n";
  EXPECT_NE(Err().find(line), std::string::npos) << Err() << "\nwanted:\n" << line;
  if (c.oldFile) {
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.wav"});
    EXPECT_TRUE(ReadBytes(out_ / "out.wav") == (Bytes{'o', 'l', 'd'}));
  } else {
    EXPECT_TRUE(OutEntries().empty()) << OutEntries().front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Finish, WaveCliFaults,
    testing::Values(
        // An unnamed file: sync, then one link for a new name; an old file is
        // replaced through a link under a hidden name and a rename.
        FaultCase{"unnamedNewSync", false, false, "sync:1", 1, "Input/output error"},
        FaultCase{"unnamedNewLink", false, false, "link:1", 1, "No space left on device"},
        FaultCase{"unnamedOldSync", false, true, "sync:1", 1, "Input/output error"},
        FaultCase{"unnamedOldLink", false, true, "link:1", 1, "No space left on device"},
        FaultCase{"unnamedOldRename", false, true, "rename:1", 1, "Disk quota exceeded"},
        // One link and one rename only: a second would be a needless step.
        FaultCase{"unnamedOldSecondLink", false, true, "link:2", 0, nullptr},
        FaultCase{"unnamedOldSecondRename", false, true, "rename:2", 0, nullptr},
        // A named temporary file: sync, close, rename.
        FaultCase{"namedNewSync", true, false, "sync:1", 1, "Input/output error"},
        FaultCase{"namedNewRename", true, false, "rename:1", 1, "Disk quota exceeded"},
        FaultCase{"namedOldSync", true, true, "sync:1", 1, "Input/output error"},
        FaultCase{"namedOldRename", true, true, "rename:1", 1, "Disk quota exceeded"}),
    [](const testing::TestParamInfo<FaultCase>& tested) { return std::string(tested.param.name); });

// The stream's buffer cannot be had: refused before anything is opened.
TEST_F(WaveCli, NoMemoryForTheBufferIsARefusal) {
  setenv("BIN_FAULTS", PULSEGEN_WAV_FAULTS_PATH, 1);
  ASSERT_EQ(Shell(R"(printf old >"$OUT/out.wav")"), 0);
  EXPECT_EQ(Shell(R"(PULSEGEN_WAV_FAULT=memory:1 "$BIN_FAULTS" -o "$OUT/out.wav" 2>"$ERR")"), 2);
  EXPECT_NE(Err().find("pulsegen-wav: refused: not enough memory"), std::string::npos) << Err();
  EXPECT_TRUE(ReadBytes(out_ / "out.wav") == (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace clitest
