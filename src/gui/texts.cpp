/*
 * Fills numbered placeholders in the window's texts and splits a number into its whole part and
 * its hundredths, so that the two can be filled into those texts.
 */
#include "gui/texts.h"

#include <charconv>
#include <system_error>

namespace gui {

std::string Fill(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const std::size_t index = static_cast<std::size_t>(next - '1');
    // A %N past the end of the list, or %0, stays in the text as written: "%3" with two arguments
    // comes out as "%3".
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
      out += *(args.begin() + index);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::pair<std::string, std::string> Decimal2(double value) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  if (error != std::errc{}) return {"?", "??"};
  const std::string number(text, end);
  const std::size_t point = number.find('.');
  // Fixed notation with two decimals always has a point, so find does not miss: 501.136 gives
  // "501.14", which splits into {"501", "14"}.
  return {number.substr(0, point), number.substr(point + 1)};
}

}  // namespace gui
