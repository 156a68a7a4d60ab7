/*
 * Runs pulsegen-wav through bash in child processes and checks what it writes, for the CLI tests.
 * RunShell forks, execs bash and reaps the child with wait4 to get both its status and its peak
 * memory. DiffFromModel reports the first byte where a written file departs from the model's
 * header or samples. WaveCli gives each test a fresh temporary directory and exports its paths as
 * $OUT and $ERR, so SetUp must run before any script that uses them.
 */
#include "cli_test.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace clitest {

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ShellResult RunShell(const std::string& script) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Reaching _exit(127) means bash could not be started; _exit skips the parent's atexit
    // handlers and stdio flushes, which the child shares copies of.
    execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ShellResult result;
  int status = 0;
  rusage usage{};
  // A failed fork or wait returns the defaults, status -1 and peakRssKiB -1.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return result;
  // A death by signal maps as bash reports it: SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakRssKiB = usage.ru_maxrss;
  return result;
}

std::string DiffFromModel(const Bytes& bytes, const model::Train& train) {
  std::ostringstream why;
  if (train.outcome != model::Outcome::Image) return "the model writes no image here";
  // The image is a 46-byte prefix and then dataSize one-byte samples, so dataSize 16 needs 62
  // bytes and sample k sits at byte 46 + k.
  const auto want = static_cast<std::size_t>(46 + train.dataSize);
  if (bytes.size() != want) {
    why << bytes.size() << " bytes instead of " << want;
    return why.str();
  }
  const auto header = train.Header();
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (bytes[i] != header[i]) {
      why << "header byte " << i << " is " << int{bytes[i]} << ", not " << int{header[i]};
      return why.str();
    }
  }
  for (std::int64_t k = 0; k < train.dataSize; ++k) {
    const unsigned char got = bytes[static_cast<std::size_t>(46 + k)];
    if (got != train.Sample(k)) {
      why << "sample " << k << " is " << int{got} << ", not " << int{train.Sample(k)} << " (period "
          << train.period << ", " << train.highCount << " high)";
      return why.str();
    }
  }
  return "";
}

model::Train StrictRun(const char* pause, const char* pulse, const char* size, const char* rate) {
  const auto read = [](const char* text, std::int32_t byDefault) {
    return text == nullptr ? byDefault : model::ReadStrict(text).value();
  };
  // Omitted texts fall back to pause 1000, pulse 1000, size 1000 and rate 44100.
  return model::StartRun(read(pause, 1000), read(pulse, 1000), read(size, 1000), read(rate, 44100));
}

void WaveCli::SetUp() {
  std::string dir = testing::TempDir() + "pulsegen-wav-XXXXXX";
  // mkdtemp overwrites the XXXXXX inside dir's own buffer, so dir holds the created name
  // afterwards.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  root_ = dir;
  out_ = root_ / "out";
  fs::create_directory(out_);
  setenv("BIN", PULSEGEN_WAV_PATH, 1);
  setenv("BIN_NAMED", PULSEGEN_WAV_NAMED_PATH, 1);
  setenv("OUT", out_.c_str(), 1);
  setenv("ERR", (root_ / "stderr").c_str(), 1);
}

void WaveCli::TearDown() {
  // A test may leave a directory it made unwritable.
  std::error_code ignored;
  // The error_code overloads keep cleanup from throwing; owner permissions are restored so
  // remove_all can delete inside each directory.
  for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    if (entry.is_directory(ignored))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_);
}

std::string WaveCli::Err() const {
  const Bytes bytes = ReadBytes(root_ / "stderr");
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> WaveCli::OutEntries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename());
  // Sorting makes the result independent of the order the directory lists its entries.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace clitest
