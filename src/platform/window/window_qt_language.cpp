// The user's language: which catalogue the window's texts are looked up in,
// and the look-ups. The program's own texts are Russian; the catalogues are
// Qt translation files built in as resources (:/i18n/pulsegen_<lang>.qm),
// keyed by the Russian text as UTF-8.
#include <QTranslator>
#include <cassert>

#include "platform/base/language.h"
#include "platform/text_1251.h"
#include "platform/window/window_qt_layer.h"

namespace platform {
namespace qt {

void LoadCatalogue() {
  Layer& l = L();
  delete l.translator;
  l.translator = nullptr;
  // The Russian texts are the program's own; only English has a catalogue.
  if (TextLanguageFromEnvironment() != TextLanguage::English) return;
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
