// Helpers for running pulsegen-wav as a process: a fresh directory per
// test, a shell with $BIN, $BIN_NAMED, $OUT and $ERR, and a comparison of
// what was written against the plain model.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "model.h"

namespace clitest {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

inline constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

Bytes ReadBytes(const fs::path& path);

struct ShellResult {
  int status = -1;       // exit status, or 128 + signal when killed
  long peakRssKiB = -1;  // the shell's process (use `exec` to make it the command)
};

// Runs `bash -c script` and waits for it.
ShellResult RunShell(const std::string& script);
inline int Shell(const std::string& script) { return RunShell(script).status; }

// "" when `bytes` is exactly the model's file for `train`, else where and
// how it differs first.
std::string DiffFromModel(const Bytes& bytes, const model::Train& train);

// The model's train for four TEXTs read strictly (nullptr: the default).
model::Train StrictRun(const char* pause, const char* pulse, const char* size, const char* rate);

// Each test gets a fresh directory; scripts find the command in $BIN, the
// build that never uses unnamed files in $BIN_NAMED, the directory for
// output in $OUT (empty at start) and the stderr capture in $ERR.
class WaveCli : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Err() const;
  std::vector<std::string> OutEntries() const;  // names in $OUT, sorted

  fs::path root_, out_;
};

}  // namespace clitest
