// The window program's command line: --help and --version answer on the
// terminal without a display; the toolkit's own options (-platform, -style,
// ...) are passed on to it; anything else is a usage error.
//
// Threads: main thread, before the window layer starts.
#pragma once

#include <string>
#include <vector>

namespace gui {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  // Action::Run: the toolkit's options, in their order, each option word
  // followed by its value where it takes one.
  std::vector<std::string> toolkitOptions;
  // Action::Usage: one line saying what is wrong, without the program name.
  std::string error;
};

// Reads argv[1..argc-1]. The first --help (or -h) or --version decides,
// wherever it stands; else the first word that is neither a toolkit option
// nor its value makes a usage error, as does a toolkit option that lacks its
// value. Toolkit options are Qt's (see ParseCommandLine's table), in their
// "-name", "--name" and, where Qt allows it, "-name=value" forms.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The texts for standard output: the help, and "pulsegen VERSION".
std::string HelpText();
std::string VersionText();

// The whole program: parses, answers --help and --version (exit 0), refuses
// an unknown word with one line on standard error (exit 2), and otherwise
// runs the window with the toolkit's options (RunProgram).
int Main(int argc, char** argv);

}  // namespace gui
