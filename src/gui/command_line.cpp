/*
 * Turns the command line into one action and runs it. A first pass looks for a help or version
 * switch anywhere, so either one wins over every other word, even a bad one. A second pass accepts
 * only the window toolkit options the platform lists, keeping each word and any value it takes, in
 * order, for RunProgram. Main then answers help and version, reports a refusal, or starts the
 * program.
 */
#include "gui/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "gui/program.h"
#include "platform/window.h"

#ifndef PULSEGEN_VERSION
#error "PULSEGEN_VERSION must come from the build"
#endif

namespace gui {
namespace {

// The option `word` names, with `inlineValue` set for "-name=value".
const platform::ToolkitOption* FindToolkitOption(std::string_view word, bool* inlineValue) {
  *inlineValue = false;
  if (word.size() < 2 || word[0] != '-') return nullptr;
  // One dash and two dashes are both stripped, so "-name" and "--name" reach the same option.
  word.remove_prefix(word[1] == '-' ? 2 : 1);
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  for (const platform::ToolkitOption& option : platform::WindowCommandLine().toolkitOptions) {
    if (name != option.name) continue;
    if (equals == std::string_view::npos) return &option;
    // The "-name=value" form is accepted only for options that allow it; otherwise the word counts
    // as unknown.
    if (!option.equalsForm) return nullptr;
    *inlineValue = true;
    return &option;
  }
  return nullptr;
}

// A word of the command line in a message, in the system's quotes.
std::string Quoted(std::string_view word) {
  const char quote = platform::WindowCommandLine().quote;
  return quote + std::string(word) + quote;
}

CommandLine Refusal(std::string error) {
  return {CommandLine::Action::Usage, {}, std::move(error)};
}

bool IsHelp(std::string_view word) {
  const char* other = platform::WindowCommandLine().helpSwitch;
  return word == "--help" || word == "-h" || (other != nullptr && word == other);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) return {CommandLine::Action::Help, {}, {}};
    if (std::string_view(argv[i]) == "--version") return {CommandLine::Action::Version, {}, {}};
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    bool inlineValue = false;
    const platform::ToolkitOption* option = FindToolkitOption(word, &inlineValue);
    if (option == nullptr) {
      const char* what =
          word.size() > 1 && word[0] == '-' ? "unknown option " : "unexpected argument ";
      return Refusal(what + Quoted(word));
    }
    // The word is kept as typed, dashes and any inline value included, and is handed on to
    // RunProgram.
    line.toolkitOptions.emplace_back(word);
    if (!option->takesValue || inlineValue) continue;
    if (i + 1 >= argc) return Refusal("option " + Quoted(word) + " needs a value");
    // The next word is taken as the value even when it starts with a dash.
    line.toolkitOptions.emplace_back(argv[++i]);
  }
  return line;
}

std::string HelpText() {
  const platform::CommandLineConventions& system = platform::WindowCommandLine();
  const std::string other = system.helpSwitch != nullptr ? system.helpSwitch : "";
  // The option column, as wide as its widest entry; --version under --help.
  std::string helpWords = "-h, --help" + (other.empty() ? "" : ", " + other);
  std::string versionWords = "    --version";
  // Pads both entries to the wider one: with no other help switch, "-h, --help" (10 characters) is
  // padded to the 13 of "    --version".
  const std::size_t column = std::max(helpWords.size(), versionWords.size());
  helpWords.resize(column, ' ');
  versionWords.resize(column, ' ');
  return "Usage: pulsegen" + std::string(system.usageOperands) + "\n" + "       pulsegen --help|" +
         (other.empty() ? "" : other + "|") + "--version\n" +
         "Plays a train of rectangular pulses through the sound output; the window\n"
         "sets the pause and the pulse (us), the length (ms) and the sample rate.\n"
         "\n"
         "  " +
         helpWords + "  show this help and exit\n" + "  " + versionWords +
         "  show the version and exit\n" + "\n" + system.toolkitHelp + "See " + system.manual +
         ".\n";
}

// Relies on PULSEGEN_VERSION being a string literal, joined to the other literals at compile time.
std::string VersionText() { return "pulsegen " PULSEGEN_VERSION "\n"; }

int Main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  using platform::NoticeKind;
  switch (line.action) {
    case CommandLine::Action::Help:
      // The exit status is 0 when the answer reaches the user and 1 when TellUser fails.
      return platform::TellUser(NoticeKind::Answer, "pulsegen", HelpText()) ? 0 : 1;
    case CommandLine::Action::Version:
      return platform::TellUser(NoticeKind::Answer, "pulsegen", VersionText()) ? 0 : 1;
    case CommandLine::Action::Usage:
      platform::TellUser(NoticeKind::Error, "pulsegen",
                         "pulsegen: " + line.error + " (try 'pulsegen --help')\n");
      // A refusal exits with 2, whatever TellUser returns.
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return RunProgram(line.toolkitOptions);
}

}  // namespace gui
