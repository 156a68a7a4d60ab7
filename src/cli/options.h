// pulsegen-wav's command line: options as getopt_long reads them, the help
// and version texts, and how each TEXT becomes a number.
//
// Threads: the main thread only (getopt_long keeps global state).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// Exit statuses of pulsegen-wav.
inline constexpr int kExitWritten = 0;
inline constexpr int kExitWriteError = 1;
inline constexpr int kExitRefused = 2;  // also bad usage

// The highest sample rate common players accept, in Hz (PulseAudio's limit,
// and the highest rate sound cards commonly offer): above it pulsegen-wav
// warns that the file it still writes will be refused.
inline constexpr std::int32_t kPlayersMaxRate = 384000;

struct Options {
  std::string pause;   // µs, as given (defaults: the window's initial texts)
  std::string pulse;   // µs
  std::string size;    // ms
  std::string rate;    // Hz
  std::string output;  // "-" is standard output
  bool fieldText = false;
  // --play: the image goes to the sound server instead of a file; --loop
  // repeats its whole periods until interrupted; --device names the output.
  bool play = false;
  bool loop = false;
  std::string device;  // "" for the default output
};

enum class ParseOutcome { Run, Help, Version, ListDevices, BadUsage };

// Reads argv (argc >= 1). --help, --version and --list-devices answer at
// once, whatever follows them. Each option may be given once; `--` ends the
// options and no operands are taken. --play goes with no -o, --loop and
// --device only with --play. On BadUsage one line naming the problem and a
// short usage have been written to standard error.
ParseOutcome ParseOptions(int argc, char** argv, Options* options);

// The --help text (to standard output) and the --version line.
void PrintHelp(std::FILE* to);
void PrintVersion(std::FILE* to);

// A TEXT read strictly: an optional '+' or '-', then one or more decimal
// digits, nothing else, within -2147483648..2147483647.
enum class WholeNumber { Ok, NotWhole, OutOfRange };
WholeNumber ReadWholeNumber(std::string_view text, std::int32_t* value);

// The four values in µs, µs, ms and Hz, read strictly or, with
// --field-text, as the window reads its fields. False after one line on
// standard error (naming the option and its text) for a TEXT that is not a
// whole number in strict mode.
struct FieldValues {
  std::int32_t pause = 0, pulse = 0, size = 0, rate = 0;
};
bool ReadFieldValues(const Options& options, FieldValues* values);

}  // namespace cli
