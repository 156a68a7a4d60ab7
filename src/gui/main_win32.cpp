// pulsegen on Windows: the wide-character entry point, so that every
// argument arrives whole, as UTF-8.
#include "gui/command_line.h"
#include "platform/base_win32/utf16.h"

int wmain(int argc, wchar_t** argv) {
  platform::Utf8Arguments arguments(argc, argv);
  return gui::Main(arguments.argc(), arguments.argv());
}
