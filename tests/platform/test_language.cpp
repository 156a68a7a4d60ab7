// Which language the window's texts take: the user's languages walked in
// order, the first with texts (Russian, the program's own, or English)
// winning, English where none has texts; C and POSIX keep the Russian.
// Each environment case states all four variables, so the machine's own do
// not count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/language.h"

namespace {

using platform::TextLanguage;
constexpr TextLanguage kRu = TextLanguage::Russian;
constexpr TextLanguage kEn = TextLanguage::English;

struct EnvCase {
  const char *lcAll, *lcMessages, *lang, *language;  // nullptr: unset
  TextLanguage expected;
};

const EnvCase kEnvCases[] = {
    {nullptr, nullptr, "en_US.UTF-8", nullptr, kEn},
    {nullptr, nullptr, "ru_RU.UTF-8", nullptr, kRu},
    {nullptr, nullptr, "de_DE.UTF-8", nullptr, kEn},  // no German texts: English
    {nullptr, nullptr, "ps_AF.UTF-8", nullptr, kEn},
    {nullptr, nullptr, "eo", nullptr, kEn},            // "eo" is not "en", but has no texts
    {nullptr, nullptr, "rue_UA.UTF-8", nullptr, kEn},  // "rue" is not "ru"
    {nullptr, nullptr, "de_DE.UTF-8", "de:en", kEn},   // the whole list is walked
    {nullptr, nullptr, "de_DE.UTF-8", "de:ru:en", kRu},
    {nullptr, nullptr, "en_US.UTF-8", "fr_FR:ru_RU", kRu},  // LANGUAGE before the locale
    {nullptr, nullptr, "ru_RU.UTF-8", "fr:de", kEn},        // ... which it replaces
    {nullptr, nullptr, "ru_RU.UTF-8", "::", kRu},           // no entries: the locale
    {"en_AU.UTF-8", nullptr, "ru_RU.UTF-8", nullptr, kEn},  // LC_ALL first
    {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", nullptr, kRu},  // then LC_MESSAGES
    {"", "", "en_NZ.UTF-8", nullptr, kEn},                  // empty counts as unset
    {nullptr, nullptr, nullptr, nullptr, kRu},              // nothing set: C
    {nullptr, nullptr, nullptr, "en", kRu},                 // C, so LANGUAGE is not read
    {nullptr, nullptr, "C", nullptr, kRu},
    {nullptr, nullptr, "C.UTF-8", "en_US", kRu},
    {"POSIX", nullptr, "en_US.UTF-8", nullptr, kRu},
};

void Set(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");  // an empty value unsets it there
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

TEST(TextLanguage, FromTheEnvironmentAsGettextReadsIt) {
  for (const EnvCase& c : kEnvCases) {
    Set("LC_ALL", c.lcAll);
    Set("LC_MESSAGES", c.lcMessages);
    Set("LANG", c.lang);
    Set("LANGUAGE", c.language);
    EXPECT_EQ(platform::TextLanguageFromEnvironment(), c.expected)
        << "LC_ALL=" << (c.lcAll ? c.lcAll : "-")
        << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "-")
        << " LANG=" << (c.lang ? c.lang : "-") << " LANGUAGE=" << (c.language ? c.language : "-");
  }
}

// Windows gives its UI languages as tags, most wanted first.
TEST(TextLanguage, FromATagList) {
  const std::pair<std::vector<std::string>, TextLanguage> cases[] = {
      {{"ru-RU"}, kRu},
      {{"en-US"}, kEn},
      {{"de-DE", "ru-RU", "en-US"}, kRu},
      {{"uk-UA", "en-GB", "ru-RU"}, kEn},
      {{"de-DE", "fr-FR"}, kEn},
      {{}, kEn},
      {{"RU-ru"}, kRu},  // tags are not case-sensitive
  };
  for (const auto& [tags, expected] : cases) {
    std::string shown;
    for (const std::string& t : tags) shown += t + " ";
    EXPECT_EQ(platform::ChooseTextLanguage(tags), expected) << shown;
  }
}

TEST(TextLanguage, LanguagePart) {
  EXPECT_EQ(platform::LanguageOf("en_GB.UTF-8@euro"), "en");
  EXPECT_EQ(platform::LanguageOf("zh-Hant-TW"), "zh");
  EXPECT_EQ(platform::LanguageOf("sr@latin"), "sr");
  EXPECT_EQ(platform::LanguageOf(""), "");
}

}  // namespace
