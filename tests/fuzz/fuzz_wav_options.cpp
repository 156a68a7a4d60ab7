// Fuzz target: pulsegen-wav's option handling, the whole command in
// process. The input is an argument vector, its arguments separated by NUL
// bytes; the output always goes to /dev/null.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "core/train.h"

namespace {

// Images above this many samples are parsed and planned, not written, to
// keep one input fast.
constexpr std::int64_t kMaxWrittenSamples = std::int64_t{1} << 20;

// The output option in any form (-o, -oFILE, a cluster such as -ho, --output
// and its abbreviations): it must stay /dev/null.
bool NamesOutput(const std::string& arg) {
  if (arg.rfind("--o", 0) == 0) return true;
  return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg.find('o') != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"pulsegen-wav", "-o", "/dev/null"};
  std::string current;
  for (std::size_t i = 0; i <= size && args.size() < 20; ++i) {
    if (i == size || data[i] == '\0') {
      if (!NamesOutput(current)) args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  cli::Options options;
  const cli::ParseOutcome outcome = cli::ParseOptions(argc, argv.data(), &options);
  // --list-devices asks the sound server: not option handling.
  if (outcome == cli::ParseOutcome::ListDevices) return 0;
  if (outcome == cli::ParseOutcome::Run) {
    cli::FieldValues values;
    if (cli::ReadFieldValues(options, &values) &&
        core::PlanTrain(values.pause, values.pulse, values.size, values.rate).dataSize >
            kMaxWrittenSamples) {
      return 0;
    }
  }
  const int status = cli::Main(argc, argv.data());
  if (status != cli::kExitWritten && status != cli::kExitWriteError &&
      status != cli::kExitRefused) {
    __builtin_trap();  // no other exit status exists
  }
  return 0;
}
