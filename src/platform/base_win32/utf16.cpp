/*
 * Converts between UTF-8 and UTF-16 with the system's MultiByteToWideChar and WideCharToMultiByte,
 * each measuring its output with a first call and filling it with a second. It also writes UTF-8
 * to a console as UTF-16 in chunks, and keeps wmain's arguments as UTF-8 strings with a null-ended
 * pointer array.
 */
#include "platform/base_win32/utf16.h"

#include <windows.h>

#include <algorithm>

namespace platform {

std::wstring Utf16FromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), units);
  return out;
}

bool WriteConsoleUtf8(void* console, std::string_view text) {
  DWORD mode = 0;
  // GetConsoleMode fails on a file or pipe handle, which is how a handle that is no console is
  // refused.
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    return false;
  }
  const std::wstring wide = Utf16FromUtf8(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
    // A short write moves `done` on by what was written and loops; a write of zero is taken as
    // failure so the loop cannot spin.
    if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

std::string Utf8FromUtf16(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

Utf8Arguments::Utf8Arguments(int argc, const wchar_t* const* argv) {
  strings_.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) strings_.push_back(Utf8FromUtf16(argv[i]));
  // The pointers are taken only once strings_ is complete, so no later push_back can move a
  // string's bytes out from under one.
  for (std::string& s : strings_) pointers_.push_back(s.data());
  pointers_.push_back(nullptr);
}

}  // namespace platform
