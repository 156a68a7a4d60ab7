#include "cli/quote.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace cli {
namespace {

// The letter of a control character the shell's $'...' knows, or 0.
char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

// Whether `c` may stand inside double quotes too: the shell expands nothing
// in it there, and C-style quoting escapes nothing in it.
bool SafeInDoubleQuotes(unsigned char c, std::size_t at, std::size_t length) {
  if (c == '{' || c == '}') return length == 1;
  if (c == '#' || c == '~') return at == 0;
  if (c == ' ' || c == '\'') return true;
  return std::strchr("%+,-./:]_", c) != nullptr || (c >= '0' && c <= '9') ||
         (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@';
}

// The length of the printable character at the start of `text`, or 0 when
// it is not one (a control byte, a byte that starts no character).
std::size_t PrintableLength(std::string_view text) {
  const auto first = static_cast<unsigned char>(text.front());
  if (first < 0x80) return (first >= 0x20 && first < 0x7F) ? 1 : 0;
  if (MB_CUR_MAX == 1) return 0;  // a single-byte locale (C): bytes above 127 print as octal
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t n = std::mbrtowc(&wide, text.data(), text.size(), &state);
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) return 0;
  return std::iswprint(static_cast<std::wint_t>(wide)) ? n : 0;
}

// Appends text between single quotes; escapes go inside $'...' pieces.
class SingleQuoted {
 public:
  void Plain(std::string_view bytes) {
    if (inEscape_) out_ += "''";  // ends $'...' and reopens '...'
    inEscape_ = false;
    out_ += bytes;
  }
  void SingleQuote() {
    out_ += "'\\''";
    inEscape_ = false;
  }
  void Escaped(unsigned char c) {
    if (!inEscape_) out_ += "'$'";
    inEscape_ = true;
    out_ += '\\';
    if (const char letter = EscapeLetter(c)) {
      out_ += letter;
    } else {
      out_ += static_cast<char>('0' + (c >> 6));
      out_ += static_cast<char>('0' + ((c >> 3) & 7));
      out_ += static_cast<char>('0' + (c & 7));
    }
  }
  std::string Finish() { return out_ + "'"; }

 private:
  std::string out_ = "'";
  bool inEscape_ = false;
};

}  // namespace

std::string Quote(std::string_view text) {
  SingleQuoted quoted;
  bool hasSingleQuote = false;
  bool allSafeInDoubleQuotes = true;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t printable = PrintableLength(text.substr(i));
    if (c == '\'') {
      hasSingleQuote = true;
      quoted.SingleQuote();
    } else if (printable > 0) {
      quoted.Plain(text.substr(i, printable));
    } else {
      quoted.Escaped(c);
    }
    const bool safe = c < 0x80 ? SafeInDoubleQuotes(c, i, text.size()) : printable > 0;
    allSafeInDoubleQuotes = allSafeInDoubleQuotes && safe;
    i += printable > 0 ? printable : 1;
  }
  if (hasSingleQuote && allSafeInDoubleQuotes) return "\"" + std::string(text) + "\"";
  return quoted.Finish();
}

}  // namespace cli
