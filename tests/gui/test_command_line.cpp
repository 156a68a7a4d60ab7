// The window program's command line: which words are Qt's and go on to it,
// which answer at once, which are refused; and that Qt obeys what it gets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <string>
#include <vector>

#include "gui/command_line.h"
#include "platform/window.h"

namespace {

using gui::CommandLine;
using Action = CommandLine::Action;

struct LineCase {
  std::vector<const char*> words;  // after the program name
  Action action;
  std::vector<std::string> toolkit;  // for Action::Run
  const char* error;                 // for Action::Usage
};

const LineCase kLineCases[] = {
    {{}, Action::Run, {}, ""},
    {{"--help"}, Action::Help, {}, ""},
    {{"-h"}, Action::Help, {}, ""},
    {{"--version"}, Action::Version, {}, ""},
    // --help and --version decide wherever they stand, over errors too.
    {{"-style", "Fusion", "--nonsense", "--help"}, Action::Help, {}, ""},
    {{"--nonsense", "--version"}, Action::Version, {}, ""},
    // Qt's options with their values, one and two dashes, Qt's "=" forms.
    {{"-platform", "offscreen", "--style", "Fusion"},
     Action::Run,
     {"-platform", "offscreen", "--style", "Fusion"},
     ""},
    {{"-style=Fusion", "-reverse", "-display", ":3"},
     Action::Run,
     {"-style=Fusion", "-reverse", "-display", ":3"},
     ""},
    // A value that looks like an option is still the value.
    {{"-qwindowtitle", "--help-me"}, Action::Run, {"-qwindowtitle", "--help-me"}, ""},
    {{"--bogus"}, Action::Usage, {}, "unknown option '--bogus'"},
    {{"-"}, Action::Usage, {}, "unexpected argument '-'"},
    {{"sound.wav"}, Action::Usage, {}, "unexpected argument 'sound.wav'"},
    {{"-style"}, Action::Usage, {}, "option '-style' needs a value"},
    {{"-reverse", "-platform"}, Action::Usage, {}, "option '-platform' needs a value"},
    // Qt reads "=" only for a few options; elsewhere it would be ignored.
    {{"-platform=xcb"}, Action::Usage, {}, "unknown option '-platform=xcb'"},
    {{"-reverse=1"}, Action::Usage, {}, "unknown option '-reverse=1'"},
};

TEST(CommandLine, WordsAreQtsAnswersOrErrors) {
  for (const LineCase& c : kLineCases) {
    std::vector<const char*> argv = {"pulsegen"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    std::string trace;
    for (const char* w : c.words) trace += std::string(w) + " ";
    SCOPED_TRACE(trace);
    const CommandLine line = gui::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.toolkitOptions,
              c.action == Action::Run ? c.toolkit : std::vector<std::string>{});
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(CommandLine, HelpAndVersionTexts) {
  EXPECT_EQ(gui::VersionText(), "pulsegen 0.1\n");
  const std::string help = gui::HelpText();
  EXPECT_EQ(help.rfind("Usage: pulsegen [QT-OPTION...]\n", 0), 0u) << help;
  for (const char* word : {"--help", "--version", "-platform", "-style"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

// The options reach Qt: the style asked for is the one in use.
TEST(CommandLine, QtOptionsReachTheToolkit) {
  ASSERT_TRUE(platform::WindowLayerInit(nullptr, {"-style", "Fusion"}));
  EXPECT_EQ(QApplication::style()->name(), "fusion");
  platform::WindowLayerEnd();
  ASSERT_TRUE(platform::WindowLayerInit(nullptr, {"-style=Windows"}));
  EXPECT_EQ(QApplication::style()->name(), "windows");
  platform::WindowLayerEnd();
}

}  // namespace
