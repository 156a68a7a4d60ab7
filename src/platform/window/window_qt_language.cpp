// The user's language: which catalogue the window's texts are looked up in,
// and the look-ups. The program's own texts are Russian; the catalogues are
// Qt translation files built in as resources (:/i18n/pulsegen_<lang>.qm),
// keyed by the Russian text as UTF-8.
#include <QTranslator>
#include <cassert>
#include <cstdlib>
#include <string_view>

#include "platform/text_1251.h"
#include "platform/window/window_qt_layer.h"

namespace platform {
namespace qt {
namespace {

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The language part of a locale name: "en" of "en_GB.UTF-8@euro".
std::string_view LanguageOf(std::string_view locale) {
  return locale.substr(0, locale.find_first_of("_.@:"));
}

}  // namespace

// As gettext chooses the language of messages: the locale of messages from
// LC_ALL, LC_MESSAGES, LANG (the first set); LANGUAGE's first entry goes
// before it, unless that locale is C or POSIX.
std::string UserLanguage() {
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = Env(name);
    if (!locale.empty()) break;
  }
  const std::string_view language = LanguageOf(locale);
  if (language.empty() || language == "C" || language == "POSIX") return "C";
  const std::string_view preferred = LanguageOf(Env("LANGUAGE"));
  return std::string(preferred.empty() ? language : preferred);
}

void LoadCatalogue() {
  Layer& l = L();
  delete l.translator;
  l.translator = nullptr;
  // Only English has a catalogue; every other language keeps the Russian.
  if (UserLanguage() != "en") return;
  auto* translator = new QTranslator;
  if (translator->load(QStringLiteral(":/i18n/pulsegen_en.qm"))) {
    l.translator = translator;
  } else {
    delete translator;
  }
}

void UnloadCatalogue() {
  Layer& l = L();
  delete l.translator;
  l.translator = nullptr;
}

}  // namespace qt

std::string TextTranslate(const char* context, const std::string& text1251) {
  assert(qt::L().app == nullptr || qt::OnMainThread());
  const QTranslator* translator = qt::L().translator;
  if (translator == nullptr) return text1251;
  const std::string source = Utf8From1251(text1251);
  const QString found = translator->translate(context, source.c_str());
  return found.isEmpty() ? text1251 : qt::FromQt(found);
}

std::string TextTranslateCount(const char* context, const std::string& text1251, int count) {
  assert(qt::L().app == nullptr || qt::OnMainThread());
  const QTranslator* translator = qt::L().translator;
  if (translator == nullptr) return {};
  const std::string source = Utf8From1251(text1251);
  QString found = translator->translate(context, source.c_str(), nullptr, count);
  found.replace(QLatin1String("%n"), QString::number(count));
  return qt::FromQt(found);
}

}  // namespace platform
