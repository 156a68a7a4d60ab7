// The window program's command line on Windows: no toolkit options, "/?"
// beside --help, and words outside the window where a Windows user sees
// them. A GUI-subsystem program has no console of its own: what it writes
// to the standard streams is lost unless its starter redirected them or it
// attaches to the console of the program that started it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base_win32/utf16.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform {
namespace {

// A handle the starter gave the program and that leads somewhere: a file or
// a pipe (`pulsegen.exe --help > help.txt`, or a script reading it).
bool IsRedirected(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool WriteBytes(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// The console this program has (Wine gives one to a program started from a
// terminal), else the console of the program that started it (cmd.exe,
// PowerShell), written as UTF-16 so that every character shows whole. A
// shell that started a GUI program has not waited for it and has shown its
// prompt already: the text then begins on a new line.
bool WriteToAConsole(HANDLE handle, const std::string& utf8) {
  if (WriteConsoleUtf8(handle, utf8)) return true;
  static const bool attached =
      AttachConsole(ATTACH_PARENT_PROCESS) != 0 || GetLastError() == ERROR_ACCESS_DENIED;
  if (!attached) return false;
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteConsoleUtf8(console, "\n" + utf8);
  CloseHandle(console);
  return ok;
}

}  // namespace

const CommandLineConventions& WindowCommandLine() {
  static const CommandLineConventions conventions{
      {},
      "",
      "/?",
      "",
      "the pulsegen manual (pulsegen.html beside the program, or in the Start menu)",
      '"'};
  return conventions;
}

bool TellUser(NoticeKind kind, const std::string& caption, const std::string& utf8) {
  HANDLE handle = GetStdHandle(kind == NoticeKind::Answer ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (IsRedirected(handle)) {
    std::fflush(kind == NoticeKind::Answer ? stdout : stderr);
    return WriteBytes(handle, utf8);
  }
  if (WriteToAConsole(handle, utf8)) return true;
  const UINT icon = kind == NoticeKind::Error ? MB_ICONERROR : MB_ICONINFORMATION;
  return win32::ShowBox(Utf16FromUtf8(caption), Utf16FromUtf8(utf8), icon) != 0;
}

}  // namespace platform
