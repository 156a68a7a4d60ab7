/*
 * Picks the language of the window's texts from the environment. It takes the first set locale
 * variable and reduces it to its lower-case language part, keeping Russian for an unset, C or
 * POSIX locale. Otherwise it walks LANGUAGE's entries, or the locale alone, for the first that is
 * Russian or English.
 */
#include "platform/base/language.h"

#include <cstdlib>

namespace platform {
namespace {

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Empty entries are dropped: "de::en:" gives {"de", "en"}.
std::vector<std::string> SplitColons(std::string_view list) {
  std::vector<std::string> parts;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view part = list.substr(0, colon);
    if (!part.empty()) parts.emplace_back(part);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return parts;
}

}  // namespace

std::string LanguageOf(std::string_view localeOrTag) {
  // The cut is made at the first separator: "C.UTF-8" gives "c", which is why it counts as C
  // below.
  std::string language(localeOrTag.substr(0, localeOrTag.find_first_of("_-.@:")));
  for (char& c : language) {
    // ASCII-only lowering, so the result does not depend on the current locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return language;
}

TextLanguage ChooseTextLanguage(const std::vector<std::string>& preferred) {
  for (const std::string& entry : preferred) {
    const std::string language = LanguageOf(entry);
    if (language == "ru") return TextLanguage::Russian;
    if (language == "en") return TextLanguage::English;
  }
  // English also covers an empty list.
  return TextLanguage::English;
}

TextLanguage TextLanguageFromEnvironment() {
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Env(name);
    if (!locale.empty()) break;
  }
  const std::string language = LanguageOf(locale);
  if (language.empty() || language == "c" || language == "posix") return TextLanguage::Russian;
  const std::vector<std::string> listed = SplitColons(Env("LANGUAGE"));
  // The locale alone is used when LANGUAGE is unset or holds only colons.
  return ChooseTextLanguage(listed.empty() ? std::vector<std::string>{std::string(locale)}
                                           : listed);
}

}  // namespace platform
