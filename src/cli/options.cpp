#include "cli/options.h"

#include <getopt.h>

#include <cstring>

#include "cli/quote.h"
#include "cli/system_help.h"
#include "core/rules.h"

#ifndef PULSEGEN_VERSION
#error "PULSEGEN_VERSION must come from the build"
#endif

namespace cli {
namespace {

enum OptionId : int {
  kHelp = 'h',
  kOutput = 'o',
  kPause = 256,
  kPulse,
  kSize,
  kRate,
  kFieldText,
  kPlay,
  kLoop,
  kDevice,
  kListDevices,
  kVersion,
};

constexpr option kLongOptions[] = {
    {"pause", required_argument, nullptr, kPause},
    {"pulse", required_argument, nullptr, kPulse},
    {"size", required_argument, nullptr, kSize},
    {"rate", required_argument, nullptr, kRate},
    {"output", required_argument, nullptr, kOutput},
    {"field-text", no_argument, nullptr, kFieldText},
    {"play", no_argument, nullptr, kPlay},
    {"loop", no_argument, nullptr, kLoop},
    {"device", required_argument, nullptr, kDevice},
    {"list-devices", no_argument, nullptr, kListDevices},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Leading ':' : a missing value comes back as ':', not '?'; '+' is left out
// so that GNU permutation still finds options after a stray operand.
constexpr const char* kShortOptions = ":ho:";

// The usage lines, with the system's word for an output.
std::string UsageLines() {
  return std::string(
             "usage: pulsegen-wav [--pause TEXT] [--pulse TEXT] [--size TEXT] [--rate TEXT]\n"
             "                    [--field-text] [-o FILE | --play [--loop] [--device ") +
         ThisSystemHelp().deviceWord +
         "]]\n"
         "       pulsegen-wav --list-devices\n";
}

// The help text; the defaults and corrections it names are the core's own
// constants, filled in by PrintHelp in this order: the pause, pulse, size
// and rate defaults (texts), then the corrected pause, pulse and size
// (numbers), then the rate above which players refuse a file. What differs
// between systems (sound, signals, files) comes from ThisSystemHelp.
constexpr const char* kHelpOptions =
    "Writes the unsigned 8-bit mono WAV image of a rectangular pulse train: the\n"
    "image the pulsegen window plays for the same four settings.\n"
    "\n"
    "  --pause=TEXT       pause between pulses in microseconds (default %s)\n"
    "  --pulse=TEXT       pulse length in microseconds (default %s)\n"
    "  --size=TEXT        length of the sound in milliseconds (default %s)\n"
    "  --rate=TEXT        sample rate in Hz (default %s)\n"
    "  -o, --output=FILE  where to write; \"-\" is standard output (default -),\n"
    "                     which must not be a terminal\n"
    "      --field-text   read each TEXT as the window reads its field: leading\n"
    "                     blanks skipped, anything after the digits ignored,\n"
    "                     32-bit wrap-around, no digits read as 0\n"
    "      --play         play the image\n";

constexpr const char* kHelpRules =
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Without --field-text each TEXT must be an optional sign and decimal digits\n"
    "within -2147483648..2147483647. The corrections of the window's Start apply\n"
    "and are reported on standard error: a pause of 0 or less becomes %d, a\n"
    "pulse of 0 or less becomes %d, a size of 1 or less becomes %d, a rate\n"
    "below twice the frequency becomes twice the frequency. The train is\n"
    "reported there as well, and a warning when the rate is above %d Hz,\n"
    "which common players refuse (the file is still written).\n"
    "\n";

constexpr const char* kHelpStatus =
    "\n"
    "Exit status: 0 written (or played out, or interrupted, or listed), 1 write\n"
    "error (or the sound could not be played or the outputs listed), 2 refused\n"
    "run or bad usage.\n"
    "\n"
    "Examples:\n";

// Display name of an option for messages.
std::string OptionName(int id) {
  if (id == kOutput) return "-o/--output";
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
  }
  return "?";
}

std::string* TextSlot(int id, Options* options) {
  switch (id) {
    case kPause:
      return &options->pause;
    case kPulse:
      return &options->pulse;
    case kSize:
      return &options->size;
    case kRate:
      return &options->rate;
    case kOutput:
      return &options->output;
    case kDevice:
      return &options->device;
    default:
      return nullptr;
  }
}

ParseOutcome BadUsage(const std::string& message) {
  Say(stderr, "pulsegen-wav: %s\n%sTry 'pulsegen-wav --help' for more information.\n",
      message.c_str(), UsageLines().c_str());
  return ParseOutcome::BadUsage;
}

// The message for getopt_long's '?': an unknown or ambiguous option, or a
// value given to one that takes none. `arg` is the element it stopped at.
std::string UnknownOptionMessage(const char* arg, int shortOption) {
  if (std::strncmp(arg, "--", 2) != 0) {
    return "unknown option " + Quote(std::string{'-', static_cast<char>(shortOption)});
  }
  const char* equals = std::strchr(arg, '=');
  if (equals != nullptr) {
    const std::string_view name(arg + 2, static_cast<std::size_t>(equals - arg - 2));
    for (const option& o : kLongOptions) {
      if (o.name != nullptr && o.has_arg == no_argument && name == o.name) {
        return "option " + Quote(std::string("--") + o.name) + " takes no value";
      }
    }
  }
  return "unknown or ambiguous option " + Quote(arg);
}

// The message for getopt_long's ':'. glibc gives it for an option that
// lacks its value only; MinGW-w64's getopt_long (BSD's) also for a value
// given to an option that takes none, which is said as glibc's '?' says it.
std::string MissingValueMessage(const char* arg) {
  if (std::strncmp(arg, "--", 2) == 0 && std::strchr(arg, '=') != nullptr) {
    return UnknownOptionMessage(arg, 0);
  }
  return "option " + Quote(arg) + " needs a value";
}

bool ReadOne(const char* name, const std::string& text, bool fieldText, std::int32_t* value) {
  if (fieldText) {
    *value = core::ParseFieldInteger(text);
    return true;
  }
  switch (ReadWholeNumber(text, value)) {
    case WholeNumber::Ok:
      return true;
    case WholeNumber::NotWhole:
      Say(stderr, "pulsegen-wav: --%s: %s is not a whole number\n", name, Quote(text).c_str());
      return false;
    case WholeNumber::OutOfRange:
      Say(stderr, "pulsegen-wav: --%s: %s is out of range (-2147483648..2147483647)\n", name,
          Quote(text).c_str());
      return false;
  }
  return false;
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv, Options* options) {
  *options = Options{};
  options->pause = core::kDefaultPauseText;
  options->pulse = core::kDefaultPulseText;
  options->size = core::kDefaultSizeText;
  options->rate = core::kDefaultRateText;
  options->output = "-";
  bool seen[kVersion + 1] = {};
  opterr = 0;  // our own messages
  optind = 0;  // glibc: scan afresh, so that a second call starts over
  for (;;) {
    const int id = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (id == -1) break;
    if (id == '?') return BadUsage(UnknownOptionMessage(argv[optind - 1], optopt));
    if (id == ':') return BadUsage(MissingValueMessage(argv[optind - 1]));
    if (id == kHelp) return ParseOutcome::Help;
    if (id == kVersion) return ParseOutcome::Version;
    if (id == kListDevices) return ParseOutcome::ListDevices;
    if (seen[id]) return BadUsage(OptionName(id) + " is given more than once");
    seen[id] = true;
    if (id == kFieldText) {
      options->fieldText = true;
    } else if (id == kPlay) {
      options->play = true;
    } else if (id == kLoop) {
      options->loop = true;
    } else if (std::string* slot = TextSlot(id, options)) {
      *slot = optarg;  // taken as is, even when it starts with '-'
    }
  }
  if (optind < argc) return BadUsage("unexpected argument " + Quote(argv[optind]));
  if (options->output.empty()) return BadUsage("-o/--output needs a file name");
  if (options->play && seen[kOutput]) return BadUsage("--play and -o/--output exclude each other");
  if (!options->play && (options->loop || seen[kDevice])) {
    return BadUsage(std::string(options->loop ? "--loop" : "--device") + " goes with --play only");
  }
  if (seen[kDevice] && options->device.empty()) return BadUsage("--device needs an output's name");
  return ParseOutcome::Run;
}

void PrintHelp(std::FILE* to) {
  const SystemHelp& system = ThisSystemHelp();
  std::fputs(UsageLines().c_str(), to);
  std::fprintf(to, kHelpOptions, core::kDefaultPauseText, core::kDefaultPulseText,
               core::kDefaultSizeText, core::kDefaultRateText);
  std::fputs(system.play, to);
  std::fputs(system.loop, to);
  std::fputs(system.device, to);
  std::fputs(system.listDevices, to);
  std::fprintf(to, kHelpRules, core::kCorrectedPauseUs, core::kCorrectedPulseUs,
               core::kCorrectedDurationMs, kPlayersMaxRate);
  std::fputs(system.files, to);
  std::fputs(kHelpStatus, to);
  std::fputs(system.examples, to);
}

void PrintVersion(std::FILE* to) { std::fputs("pulsegen-wav " PULSEGEN_VERSION "\n", to); }

WholeNumber ReadWholeNumber(std::string_view text, std::int32_t* value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size()) return WholeNumber::NotWhole;
  // Up to 2^31 fits the magnitude of every 32-bit value; beyond it the
  // digits are still checked, so "99999999999x" is not a whole number.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return WholeNumber::NotWhole;
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (magnitude > (negative ? kLimit : kLimit - 1)) return WholeNumber::OutOfRange;
  *value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return WholeNumber::Ok;
}

bool ReadFieldValues(const Options& options, FieldValues* values) {
  return ReadOne("pause", options.pause, options.fieldText, &values->pause) &&
         ReadOne("pulse", options.pulse, options.fieldText, &values->pulse) &&
         ReadOne("size", options.size, options.fieldText, &values->size) &&
         ReadOne("rate", options.rate, options.fieldText, &values->rate);
}

}  // namespace cli
