// Conversion with the system's code page 1251 (MultiByteToWideChar,
// WideCharToMultiByte). UTF-8 is decoded here, one character at a time, so
// that a sequence that is not UTF-8 is skipped as text_1251.h says, whatever
// the system's own decoder would make of it.
#include <windows.h>

#include <cstddef>

#include "platform/text_1251.h"

namespace platform {
namespace {

constexpr UINT kCodePage1251 = 1251;
constexpr unsigned char kUndefined1251 = 0x98;  // the one byte with no character
constexpr wchar_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One character read from the start of UTF-8 text: its code point, or -1
// when the bytes are not UTF-8; `length` bytes are consumed either way. An
// invalid sequence spans its lead byte and the continuation bytes after it,
// as many as the lead byte announces.
struct Decoded {
  long codePoint;
  std::size_t length;
};

Decoded DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < announced && length < text.size() &&
         IsContinuation(static_cast<unsigned char>(text[length]))) {
    ++length;
  }
  if (announced == 1 || length < announced || lead > 0xF4) return {-1, length};
  long codePoint = lead & (0x7F >> announced);
  for (std::size_t i = 1; i < length; ++i) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};  // below: an overlong form
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < kSmallest[announced] || surrogate || codePoint > 0x10FFFF) return {-1, length};
  return {codePoint, length};
}

// The Windows-1251 byte of a code point, or '?' when it has none. The
// system's table gives U+0098 to the undefined byte 0x98; that is no
// character of the code page here either.
char To1251(long codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  if (codePoint > 0xFFFF || codePoint == kUndefined1251) return '?';
  const wchar_t wide = static_cast<wchar_t>(codePoint);
  char out = '?';
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kCodePage1251, WC_NO_BEST_FIT_CHARS, &wide, 1, &out, 1, "?",
                                    &usedDefault);
  return n == 1 && !usedDefault ? out : '?';
}

}  // namespace

std::string Utf8From1251(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  std::wstring wide(text.size(), L'\0');
  if (MultiByteToWideChar(kCodePage1251, 0, text.data(), length, wide.data(), length) != length) {
    return {};
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == kUndefined1251) wide[i] = kReplacement;
  }
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string Utf8To1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded d = DecodeUtf8(text);
    out += d.codePoint < 0 ? '?' : To1251(d.codePoint);
    text.remove_prefix(d.length);
  }
  return out;
}

}  // namespace platform
