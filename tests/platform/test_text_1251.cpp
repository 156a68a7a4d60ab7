// The window's Windows-1251 texts and UTF-8: every byte of the code page
// has its character (0x98, which has none, gives U+FFFD), and back; what
// the code page lacks, and bytes that are not UTF-8, become one '?' a
// character. The expected bytes are the code page's published table.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text_1251.h"

namespace {

using platform::Utf8From1251;
using platform::Utf8To1251;

struct Pair {
  std::string_view cp1251, utf8;
};

TEST(Text1251, EachByteHasItsCharacter) {
  const Pair pairs[] = {
      {"", ""},
      {"f=500 Hz", "f=500 Hz"},
      {"\xCF\xF3\xF1\xEA", "Пуск"},
      {"\xD1\xF2\xEE\xEF", "Стоп"},
      {"\x80", "\u0402"},  // Ђ
      {"\x88", "€"},
      {"\xA0", "\u00A0"},  // no-break space
      {"\xA8\xB8", "Ёё"},
      {"\xB9", "№"},
      {"\xC0\xFF", "Ая"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(Utf8From1251(p.cp1251), p.utf8) << p.utf8;
    EXPECT_EQ(Utf8To1251(p.utf8), p.cp1251) << p.utf8;
  }
}

// The code page's upper half, 0x80 to 0xFF, as code points (0x98: none).
constexpr char32_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF8
};

// UTF-8 of a code point below U+10000.
std::string Utf8Of(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) {
    return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

TEST(Text1251, EveryByteGoesAndAllButTheUndefinedOneComeBack) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Utf8Of(b < 0x80 ? static_cast<char32_t>(b) : kUpperHalf[b - 0x80]);
    EXPECT_EQ(Utf8From1251(byte), utf8) << b;
    EXPECT_EQ(Utf8To1251(utf8), b == 0x98 ? "?" : byte) << b;
  }
}

TEST(Text1251, WhatTheCodePageLacksBecomesOneQuestionMark) {
  const Pair cases[] = {
      {"?", "é"},
      {"a?b", "a😀b"},     // four bytes, one character
      {"?", "\u0098"},    // the undefined byte's code point
      {"?", "\xFF"},      // never UTF-8
      {"?", "\x80"},      // a continuation byte alone
      {"A?", "A\xD0"},    // cut off at the end
      {"?", "\xE2\x82"},  // cut off after two of three bytes
      {"?A",
       "\xD0"
       "A"},                      // cut off by the next character
      {"?", "\xC0\x80"},          // an overlong form
      {"?", "\xED\xA0\x80"},      // a surrogate
      {"?", "\xF4\x90\x80\x80"},  // above U+10FFFF
      {"??", "\xC3\xA9\xC3\xA9"},
  };
  for (const Pair& c : cases) EXPECT_EQ(Utf8To1251(c.utf8), c.cp1251) << c.utf8;
}

}  // namespace
