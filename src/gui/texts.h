// The window's own texts, as Windows-1251 bytes (text_1251_literal.h), in the
// Russian they are written in (English is a translation); Tr gives the user's language's form.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "gui/text_1251_literal.h"
#include "platform/window.h"

namespace gui {

inline constexpr auto kTextCaption = PULSEGEN_TEXT("pulsegen", "Прямоугольные импульсы");
inline constexpr auto kTextLabelPause = PULSEGEN_TEXT("pulsegen", "Пауза, мкс.");
inline constexpr auto kTextLabelPulse = PULSEGEN_TEXT("pulsegen", "Импульс, мкс.");
inline constexpr auto kTextLabelSize = PULSEGEN_TEXT("pulsegen", "Размер, мс.");
// The field under it holds the sample rate, in samples per second.
inline constexpr auto kTextLabelRate = PULSEGEN_TEXT("pulsegen", "Битрейт, бит/с");
inline constexpr auto kTextButtonStart = PULSEGEN_TEXT("pulsegen", "Пуск");
inline constexpr auto kTextButtonStop = PULSEGEN_TEXT("pulsegen", "Стоп");
inline constexpr auto kTextCheckLoop = PULSEGEN_TEXT("pulsegen", "Зациклить");
inline constexpr auto kTextErrorCaption = PULSEGEN_TEXT("pulsegen", "Ошибка!");
inline constexpr auto kTextNoSound = PULSEGEN_TEXT("pulsegen", "Играть нечем");
// What the desktop's mixer calls a run's sound: the train's frequency as
// heard, whole Hz and hundredths.
inline constexpr auto kTextStreamName = PULSEGEN_TEXT("pulsegen", "%1,%2 Гц");

// `pattern` with %1, %2, ... replaced by `args` in order (up to 9).
std::string Fill(const std::string& pattern, std::initializer_list<std::string> args);

// Whole and hundredths of `value`, rounded to two decimals whatever the
// user's locale (std::to_chars never looks at it): {"501", "14"}.
std::pair<std::string, std::string> Decimal2(double value);

// `text1251` in the user's language (platform::TextTranslate): English where
// English comes before Russian in the user's languages, or neither is
// there; the text itself otherwise. Main thread, while the window layer runs.
inline std::string Tr(const char* text1251) {
  return platform::TextTranslate("pulsegen", text1251);
}

}  // namespace gui
