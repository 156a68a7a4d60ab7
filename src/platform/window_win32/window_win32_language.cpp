// The user's language on Windows: the user's preferred UI languages in
// order (GetUserPreferredUILanguages), chosen among by the shared rule of
// platform/base/language.h; and the look-ups in the generated English table.
#include <windows.h>

#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/language.h"
#include "platform/base_win32/utf16.h"
#include "platform/text_1251.h"
#include "platform/window_win32/window_win32_catalogue.h"
#include "platform/window_win32/window_win32_layer.h"

namespace platform {
namespace win32 {
namespace {

// The languages as language tags ("ru-RU", "en-US"), most wanted first.
std::vector<std::string> PreferredUiLanguages() {
  ULONG count = 0;
  ULONG chars = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &chars) || chars == 0) {
    return {};
  }
  std::wstring buffer(chars, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &chars)) return {};
  // A list of strings, each ended by a NUL, the list by one more.
  std::vector<std::string> tags;
  for (const wchar_t* p = buffer.c_str(); *p != L'\0'; p += wcslen(p) + 1) {
    tags.push_back(Utf8FromUtf16(p));
  }
  return tags;
}

const CatalogueEntry* Find(const char* context, const std::string& text1251) {
  if (!L().english) return nullptr;
  const std::string source = Utf8From1251(text1251);
  for (int i = 0; i < kCatalogueSize; ++i) {
    const CatalogueEntry& e = kCatalogue[i];
    if (std::strcmp(e.context, context) == 0 && source == e.source) return &e;
  }
  return nullptr;
}

}  // namespace

void ChooseCatalogue() {
  L().english = ChooseTextLanguage(PreferredUiLanguages()) == TextLanguage::English;
}

}  // namespace win32

std::string TextTranslate(const char* context, const std::string& text1251) {
  assert(!win32::L().initialised || win32::OnMainThread());
  const win32::CatalogueEntry* e = win32::Find(context, text1251);
  if (e == nullptr || e->formCount != 1 || e->forms[0][0] == '\0') return text1251;
  return Utf8To1251(e->forms[0]);
}

std::string TextTranslateCount(const char* context, const std::string& text1251, int count) {
  assert(!win32::L().initialised || win32::OnMainThread());
  const win32::CatalogueEntry* e = win32::Find(context, text1251);
  if (e == nullptr || e->formCount != 2) return {};
  // English: the singular for exactly one, the plural for any other count.
  std::string form = e->forms[count == 1 ? 0 : 1];
  const std::string number = std::to_string(count);
  for (std::size_t at = form.find("%n"); at != std::string::npos; at = form.find("%n", at)) {
    form.replace(at, 2, number);
    at += number.size();
  }
  return Utf8To1251(form);
}

}  // namespace platform
