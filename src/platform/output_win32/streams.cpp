// The standard streams of a command on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/output.h"

namespace platform {

// Binary: the C library's text mode would turn each 0x0A of what goes to
// standard output into 0x0D 0x0A. The image itself is written to the
// output's handle with WriteFile, past the C library; this keeps the texts
// printed there (--help) byte for byte as on POSIX. Standard error stays
// text, as the console expects. A process started without standard output
// has nothing to set; writing to it fails later, where it can be said.
bool OutputStreamsInit() {
  const int fd = _fileno(stdout);
  if (fd >= 0) _setmode(fd, _O_BINARY);
  return true;
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace platform
