// The window program's command line under Qt: the options QApplication and
// its X11 and Wayland platforms read, and words outside the window on the
// standard streams, as on every POSIX terminal.
#include <cstdio>

#include "platform/window.h"

namespace platform {
namespace {

// Qt 6.4's options. They are handed on unchanged; Qt removes them.
constexpr ToolkitOption kQtOptions[] = {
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

}  // namespace

const CommandLineConventions& WindowCommandLine() {
  static const CommandLineConventions conventions{
      kQtOptions,
      " [QT-OPTION...]",
      nullptr,
      "Qt's own options are passed on to it, for example -platform NAME,\n"
      "-style NAME, -display DISPLAY, -reverse.\n",
      "pulsegen(1)",
      '\''};
  return conventions;
}

bool TellUser(NoticeKind kind, const std::string& /*caption*/, const std::string& utf8) {
  std::FILE* stream = kind == NoticeKind::Answer ? stdout : stderr;
  std::fputs(utf8.c_str(), stream);
  return std::fflush(stream) == 0 && !std::ferror(stream);
}

}  // namespace platform
