// UTF-8 and the UTF-16 of the Win32 API, for the Windows backends and entry
// points: the program's own strings are UTF-8 (names, arguments) or
// Windows-1251 (the window's texts, text_1251.h) on every system.
//
// Threads: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A sequence that is not UTF-8 becomes U+FFFD.
std::wstring Utf16FromUtf8(std::string_view text);

// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view text);

// Writes `text` (UTF-8) to `console` as UTF-16, so that every character
// shows whole whatever the console's code page. False, writing nothing, when
// `console` is no console (a file, a pipe, NUL, or no handle); false too
// when a write fails.
bool WriteConsoleUtf8(void* console, std::string_view text);

// The arguments of wmain (or of CommandLineToArgvW) as UTF-8, for the
// portable Main(int argc, char** argv) of each program. The pointers stay
// valid while the object lives; argv()[argc()] is null, as in main.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, const wchar_t* const* argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int argc() const { return static_cast<int>(strings_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

}  // namespace platform
