#include "gui/command_line.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "gui/program.h"

#ifndef PULSEGEN_VERSION
#error "PULSEGEN_VERSION must come from the build"
#endif

namespace gui {
namespace {

struct ToolkitOption {
  const char* name;  // without the leading dash
  bool takesValue;
  bool equalsForm;  // Qt also reads "-name=value"
};

// The options QApplication and its X11 and Wayland platforms read from the
// command line (Qt 6.4). They are handed on unchanged; Qt removes them.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"display", true, false},
    {"geometry", true, false},
    {"name", true, false},
    {"title", true, false},
    {"visual", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", true, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
    {"sync", false, false},
    {"testability", false, false},
};

// The option `word` names, with `inlineValue` set for "-name=value".
const ToolkitOption* FindToolkitOption(std::string_view word, bool* inlineValue) {
  *inlineValue = false;
  if (word.size() < 2 || word[0] != '-') return nullptr;
  word.remove_prefix(word[1] == '-' ? 2 : 1);
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals);
  for (const ToolkitOption& option : kToolkitOptions) {
    if (name != option.name) continue;
    if (equals == std::string_view::npos) return &option;
    if (!option.equalsForm) return nullptr;
    *inlineValue = true;
    return &option;
  }
  return nullptr;
}

CommandLine Refusal(std::string error) {
  return {CommandLine::Action::Usage, {}, std::move(error)};
}

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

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
    const ToolkitOption* option = FindToolkitOption(word, &inlineValue);
    if (option == nullptr) {
      const char* what =
          word.size() > 1 && word[0] == '-' ? "unknown option '" : "unexpected argument '";
      return Refusal(what + std::string(word) + "'");
    }
    line.toolkitOptions.emplace_back(word);
    if (!option->takesValue || inlineValue) continue;
    if (i + 1 >= argc) return Refusal("option '" + std::string(word) + "' needs a value");
    line.toolkitOptions.emplace_back(argv[++i]);
  }
  return line;
}

std::string HelpText() {
  return "Usage: pulsegen [QT-OPTION...]\n"
         "       pulsegen --help|--version\n"
         "Plays a train of rectangular pulses through the sound output; the window\n"
         "sets the pause and the pulse (us), the length (ms) and the sample rate.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "\n"
         "Qt's own options are passed on to it, for example -platform NAME,\n"
         "-style NAME, -display DISPLAY, -reverse. See pulsegen(1).\n";
}

std::string VersionText() { return "pulsegen " PULSEGEN_VERSION "\n"; }

int Main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case CommandLine::Action::Usage:
      std::fprintf(stderr, "pulsegen: %s (try 'pulsegen --help')\n", line.error.c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return RunProgram(line.toolkitOptions);
}

}  // namespace gui
