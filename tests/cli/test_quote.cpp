// Names quoted as the GNU tools quote them in messages ("shell-escape-always"):
// expected strings as `ls --quoting-style=shell-escape-always` prints them.
#include <clocale>
#include <ostream>
#include <string>

#include "cli/quote.h"
#include "gtest/gtest.h"

namespace cli {
namespace {

// Each case's name becomes its test name through the generator lambda below, so names must stay
// unique and use only letters, digits or underscores.
struct QuoteCase {
  const char* name;
  const char* text;
  const char* quoted;
};

// Prints only the name, so a failing case is reported by name and not as a dump of its raw bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteUtf8 : public testing::TestWithParam<QuoteCase> {
 protected:
  // UTF-8 character handling lets valid multibyte sequences such as the "utf8" case stay inside
  // the quotes; the test stops here if the system lacks that locale.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  // Puts LC_CTYPE back to "C" so the UTF-8 setting does not carry into later tests.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(QuoteUtf8, AsTheGnuTools) { EXPECT_EQ(Quote(GetParam().text), GetParam().quoted); }

// A byte that cannot be printed leaves the single quotes for a $'...' part: "a\nb" gives 'a', then
// $'\n', then 'b', and a text that starts with such a byte begins with an empty ''.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuoteUtf8,
    testing::Values(QuoteCase{"plain", "out.wav", "'out.wav'"}, QuoteCase{"empty", "", "''"},
                    QuoteCase{"space", "a b", "'a b'"},
                    // A single quote and nothing a shell would expand: double quotes.
                    QuoteCase{"singleQuote", "it's", "\"it's\""},
                    QuoteCase{"singleQuoteAlone", "'", "\"'\""},
                    QuoteCase{"singleQuoteAt", "it's@", "\"it's@\""},
                    QuoteCase{"singleQuoteDollar", "it's $HOME", "'it'\\''s $HOME'"},
                    QuoteCase{"singleQuoteQuestion", "it's?", "'it'\\''s?'"},
                    QuoteCase{"newline", "a\nb", "'a'$'\\n''b'"},
                    QuoteCase{"twoNewlines", "\n\n", "''$'\\n\\n'"},
                    QuoteCase{"controlByte", "\x01", "''$'\\001'"},
                    QuoteCase{"delete", "\x7f", "''$'\\177'"}, QuoteCase{"hashFirst", "#x", "'#x'"},
                    QuoteCase{"brace", "{a", "'{a'"}, QuoteCase{"utf8", "\xc3\xa9", "'\xc3\xa9'"},
                    QuoteCase{"invalidUtf8", "a\xff", "'a'$'\\377'"},
                    QuoteCase{"cutUtf8", "\xc3", "''$'\\303'"}),
    [](const testing::TestParamInfo<QuoteCase>& tested) { return std::string(tested.param.name); });

TEST(QuoteC, BytesAbove127AreOctalInTheCLocale) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  // In the C locale each of the two bytes 0xc3 0xa9 is escaped on its own, as \303 and \251.
  EXPECT_EQ(Quote("\xc3\xa9"), "''$'\\303\\251'");
}

}  // namespace
}  // namespace cli
