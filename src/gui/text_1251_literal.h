// The program's texts are Windows-1251 bytes. They are written in the source
// as readable UTF-8 literals and converted while compiling, so that the
// bytes and the text a translator sees (Qt's lupdate reads these literals)
// cannot drift apart. A character that Windows-1251 lacks stops the build.
//
// PULSEGEN_TEXT(context, "…") and PULSEGEN_TEXT_N(context, "…%n…") mark a
// text for translation (lupdate takes them as QT_TRANSLATE_NOOP and
// QT_TRANSLATE_N_NOOP); the context is for lupdate only.
#pragma once

#include <cstddef>

namespace gui {

// The Windows-1251 byte of Unicode code point `code`; throws (a compile
// error in a constant expression) for one it lacks.
consteval unsigned char Byte1251(unsigned code) {
  if (code < 0x80) return static_cast<unsigned char>(code);
  if (code >= 0x410 && code <= 0x44F) return static_cast<unsigned char>(code - 0x410 + 0xC0);
  switch (code) {
    case 0x401:
      return 0xA8;  // Ё
    case 0x451:
      return 0xB8;  // ё
    case 0xA0:
      return 0xA0;  // no-break space
    case 0xAB:
      return 0xAB;  // «
    case 0xBB:
      return 0xBB;  // »
    case 0xB5:
      return 0xB5;  // µ
    case 0x2014:
      return 0x97;  // —
    case 0x2116:
      return 0xB9;  // №
    default:
      break;
  }
  throw "character not in Windows-1251";
}

// A NUL-terminated Windows-1251 text made from a UTF-8 literal of N bytes
// (its terminator included); never longer than the literal.
template <std::size_t N>
struct Text1251 {
  char bytes[N] = {};

  consteval Text1251(const char (&utf8)[N]) {
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < N;) {
      const unsigned lead = static_cast<unsigned char>(utf8[i]);
      const auto next = [&](std::size_t k) {
        return static_cast<unsigned char>(utf8[i + k]) & 0x3Fu;
      };
      unsigned code = 0;
      if (lead < 0x80) {
        code = lead;
        i += 1;
      } else if ((lead & 0xE0u) == 0xC0u && i + 2 < N) {
        code = (lead & 0x1Fu) << 6 | next(1);
        i += 2;
      } else if ((lead & 0xF0u) == 0xE0u && i + 3 < N) {
        code = (lead & 0x0Fu) << 12 | next(1) << 6 | next(2);
        i += 3;
      } else {
        throw "not UTF-8, or not in Windows-1251";
      }
      bytes[out++] = static_cast<char>(Byte1251(code));
    }
  }

  constexpr const char* c_str() const { return bytes; }
  constexpr operator const char*() const { return bytes; }  // NOLINT: a text is a C string
};

}  // namespace gui

#define PULSEGEN_TEXT(context, utf8) ::gui::Text1251(utf8)
#define PULSEGEN_TEXT_N(context, utf8) ::gui::Text1251(utf8)
