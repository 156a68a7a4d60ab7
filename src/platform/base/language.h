// Which language the window's texts are shown in: a rule shared by every
// window backend, with no toolkit in it. The program's own texts are
// Russian; English has a catalogue. As gettext does, the user's languages
// are walked in order and the first one we have texts for wins; where none
// of them has texts, the texts are shown in English, the language most
// users of other languages read.
//
// Threads: any; both functions are pure but for the environment read by
// TextLanguageFromEnvironment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TextLanguage { Russian, English };

// The language part of a locale name or language tag, lower case: "en" of
// "en_GB.UTF-8@euro" and of "en-GB"; "" for "".
std::string LanguageOf(std::string_view localeOrTag);

// The first of `preferred` (most wanted first: POSIX locale names such as
// "de_DE.UTF-8" or tags such as "de-DE") that we have texts for; English
// when there is none.
TextLanguage ChooseTextLanguage(const std::vector<std::string>& preferred);

// As gettext reads the language of messages from the environment: the
// locale is the first set of LC_ALL, LC_MESSAGES and LANG (an empty one
// counts as unset). Unset, C or POSIX (C.UTF-8 too) keep the program's own
// Russian texts, whatever LANGUAGE says. Otherwise LANGUAGE's entries
// (separated by ':') are the user's languages in order when it is set, else
// the locale alone, and ChooseTextLanguage picks among them.
TextLanguage TextLanguageFromEnvironment();

}  // namespace platform
