// pulsegen-wav on Windows: the wide-character entry point, so that every
// argument (a file name in any script) arrives whole, as UTF-8.
#include "cli/command.h"
#include "platform/base_win32/utf16.h"

int wmain(int argc, wchar_t** argv) {
  platform::Utf8Arguments arguments(argc, argv);
  return cli::Main(arguments.argc(), arguments.argv());
}
