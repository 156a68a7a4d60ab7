// pulsegen-wav's words for Windows: the audio outputs by their friendly
// names, the console's keys, files and the NUL device; a console gets the
// messages as UTF-16.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "cli/system_help.h"
#include "platform/base_win32/utf16.h"

namespace cli {

// Built once, on the first call; the strings fill SystemHelp's fields by position, in the struct's
// declaration order.
const SystemHelp& ThisSystemHelp() {
  static const SystemHelp help{
      "NAME",
      "                     on the default sound output instead of writing it:\n"
      "                     the exact train, held sample by sample at the\n"
      "                     output's rate\n",
      "      --loop         with --play: repeat the train's whole periods until\n"
      "                     interrupted (Ctrl+C, Ctrl+Break, closing the console),\n"
      "                     whatever --size\n",
      "      --device=NAME  with --play: the output to play on, by its name as\n"
      "                     --list-devices shows it (in any case), or its id\n",
      "      --list-devices list the sound outputs, one a line: the name\n"
      "                     --device takes, a tab, its id\n",
      "A FILE is replaced only once it is complete; NUL, a pipe or a device is\n"
      "written in place.\n",
      "  pulsegen-wav --pause 3000 --pulse 1000 --size 60000 -o train.wav\n"
      "  pulsegen-wav --pause 3000 --pulse 1000 --play --loop\n"
      "  pulsegen-wav --list-devices\n"
      "  pulsegen-wav --play --device \"Speakers\"\n"};
  return help;
}

void Say(std::FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The first vsnprintf consumes `arguments`, so a copy made before it feeds the second pass.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  // A negative length, from a format error, leaves the text empty. For "%d Hz" with 500 the length
  // is 6, and the size of 7 passed below leaves room for vsnprintf's closing null.
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  // Flushed first, so that text already buffered in the stream comes out before this line goes
  // straight to the handle.
  std::fflush(stream);
  // Any stream other than stdout goes to the standard error handle. When this write does not take
  // the text, the UTF-8 bytes go through the C stream instead.
  if (platform::WriteConsoleUtf8(
          GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), text)) {
    return;
  }
  std::fputs(text.c_str(), stream);
}

}  // namespace cli
