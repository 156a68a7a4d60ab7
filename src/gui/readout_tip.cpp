#include "gui/readout_tip.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/train.h"
#include "gui/controls.h"
#include "gui/settings.h"
#include "platform/sound.h"

namespace gui {
namespace {

// Windows-1251 texts; the UTF-8 form stands above each.
// "период"
constexpr const char* kPeriod = "\xef\xe5\xf0\xe8\xee\xe4";
// "отсчёт", "отсчёта", "отсчётов"
constexpr const char* kSampleOne = "\xee\xf2\xf1\xf7\xb8\xf2";
constexpr const char* kSampleFew = "\xee\xf2\xf1\xf7\xb8\xf2\xe0";
constexpr const char* kSampleMany = "\xee\xf2\xf1\xf7\xb8\xf2\xee\xe2";
// "высокий", "высоких"
constexpr const char* kHighOne = "\xe2\xfb\xf1\xee\xea\xe8\xe9";
constexpr const char* kHighMany = "\xe2\xfb\xf1\xee\xea\xe8\xf5";
// "при"
constexpr const char* kAt = "\xef\xf0\xe8";
// "Гц", "мкс", "мс"
constexpr const char* kHz = "\xc3\xf6";
constexpr const char* kUs = "\xec\xea\xf1";
constexpr const char* kMs = "\xec\xf1";
// "Пуск заменит:"
constexpr const char* kCorrects = "\xcf\xf3\xf1\xea \xe7\xe0\xec\xe5\xed\xe8\xf2:";
// "паузу", "импульс", "размер", "битрейт" (as the objects of "заменит")
constexpr const char* kPause = "\xef\xe0\xf3\xe7\xf3";
constexpr const char* kPulse = "\xe8\xec\xef\xf3\xeb\xfc\xf1";
constexpr const char* kSize = "\xf0\xe0\xe7\xec\xe5\xf0";
constexpr const char* kRate = "\xe1\xe8\xf2\xf0\xe5\xe9\xf2";
// "на"
constexpr const char* kBy = "\xed\xe0";
// "Импульсов не будет:"
constexpr const char* kNoTrain =
    "\xc8\xec\xef\xf3\xeb\xfc\xf1\xee\xe2 \xed\xe5 \xe1\xf3\xe4\xe5\xf2:";
// "пауза + импульс = 0"
constexpr const char* kZeroSum = "\xef\xe0\xf3\xe7\xe0 + \xe8\xec\xef\xf3\xeb\xfc\xf1 = 0";
// "пауза + импульс меньше 0"
constexpr const char* kNegativeSum =
    "\xef\xe0\xf3\xe7\xe0 + \xe8\xec\xef\xf3\xeb\xfc\xf1 \xec\xe5\xed\xfc\xf8\xe5 0";
// "частота ниже 1 Гц (пауза + импульс от 2000000 мкс)"
constexpr const char* kBelowOneHertz =
    "\xf7\xe0\xf1\xf2\xee\xf2\xe0 \xed\xe8\xe6\xe5 1 \xc3\xf6 (\xef\xe0\xf3\xe7\xe0 + "
    "\xe8\xec\xef\xf3\xeb\xfc\xf1 \xee\xf2 2000000 \xec\xea\xf1)";
// "частота выше 0,6 битрейта"
constexpr const char* kAboveRateBound =
    "\xf7\xe0\xf1\xf2\xee\xf2\xe0 \xe2\xfb\xf8\xe5 0,6 \xe1\xe8\xf2\xf0\xe5\xe9\xf2\xe0";
// "период короче одного отсчёта"
constexpr const char* kNoPeriod =
    "\xef\xe5\xf0\xe8\xee\xe4 \xea\xee\xf0\xee\xf7\xe5 \xee\xe4\xed\xee\xe3\xee "
    "\xee\xf2\xf1\xf7\xb8\xf2\xe0";
// "Звук не построить: больше 2 ГиБ; уменьшите размер или битрейт"
constexpr const char* kTooLarge =
    "\xc7\xe2\xf3\xea \xed\xe5 \xef\xee\xf1\xf2\xf0\xee\xe8\xf2\xfc: \xe1\xee\xeb\xfc\xf8\xe5 2 "
    "\xc3\xe8\xc1; \xf3\xec\xe5\xed\xfc\xf8\xe8\xf2\xe5 \xf0\xe0\xe7\xec\xe5\xf0 \xe8\xeb\xe8 "
    "\xe1\xe8\xf2\xf0\xe5\xe9\xf2";
// "Вывод звука не примет битрейт выше"
constexpr const char* kRateTooHigh =
    "\xc2\xfb\xe2\xee\xe4 \xe7\xe2\xf3\xea\xe0 \xed\xe5 \xef\xf0\xe8\xec\xe5\xf2 "
    "\xe1\xe8\xf2\xf0\xe5\xe9\xf2 \xe2\xfb\xf8\xe5";

// Russian counts: 1, 21, 101 take the singular; 2-4, 22-24 the "few" form;
// the rest, 11-14 included, the "many" form.
const char* CountForm(std::int64_t n, const char* one, const char* few, const char* many) {
  const std::int64_t tens = n % 100, units = n % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (units == 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}

// Two decimals with a decimal comma: "501,14", whatever the user's locale
// (std::to_chars never looks at it; printf would write its decimal point).
std::string Decimal2(double value) {
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  if (error != std::errc{}) return "?";
  std::string result(text, end);
  for (char& c : result) {
    if (c == '.') c = ',';
  }
  return result;
}

std::string TrainLine(const core::TrainPlan& plan) {
  // Adjectives after 2-4 take the genitive plural as after 5 and more.
  return std::string(kPeriod) + " " + std::to_string(plan.period) + " " +
         CountForm(plan.period, kSampleOne, kSampleFew, kSampleMany) + " (" +
         std::to_string(plan.highCount) + " " +
         CountForm(plan.highCount, kHighOne, kHighMany, kHighMany) + ") " + kAt + " " +
         std::to_string(plan.job.sampleRate) + " " + kHz + " = " + Decimal2(plan.realisedHz) + " " +
         kHz;
}

const char* NoTrainReason(core::TrainStatus status) {
  switch (status) {
    case core::TrainStatus::ZeroSum:
      return kZeroSum;
    case core::TrainStatus::NegativeSum:
      return kNegativeSum;
    case core::TrainStatus::BelowOneHertz:
      return kBelowOneHertz;
    case core::TrainStatus::AboveRateBound:
      return kAboveRateBound;
    case core::TrainStatus::NoPeriod:
    case core::TrainStatus::Ok:
    case core::TrainStatus::TooLarge:
      break;
  }
  return kNoPeriod;
}

// "Пуск заменит: паузу 0 на 1000 мкс, ...", or empty when nothing changes.
std::string CorrectionsLine(const core::TrainPlan& plan, std::int32_t pause, std::int32_t pulse,
                            std::int32_t size, std::int32_t rate) {
  std::vector<std::string> parts;
  const auto add = [&parts](bool corrected, const char* what, std::int32_t from, std::int32_t to,
                            const char* unit) {
    if (corrected) {
      parts.push_back(std::string(what) + " " + std::to_string(from) + " " + kBy + " " +
                      std::to_string(to) + " " + unit);
    }
  };
  const core::RunSettings& run = plan.run;
  add(run.pauseCorrected, kPause, pause, run.pauseUs, kUs);
  add(run.pulseCorrected, kPulse, pulse, run.pulseUs, kUs);
  add(run.sizeCorrected, kSize, size, run.durationMs, kMs);
  add(run.rateCorrected, kRate, rate, run.sampleRate, kHz);
  if (parts.empty()) return {};
  std::string line = kCorrects;
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? " " : ", ") + parts[i];
  return line;
}

}  // namespace

std::string ReadoutTipText() {
  const std::int32_t pause = ReadFieldInteger(FieldPause);
  const std::int32_t pulse = ReadFieldInteger(FieldPulse);
  const std::int32_t size = ReadFieldInteger(FieldSize);
  const std::int32_t rate = ReadFieldInteger(FieldRate);
  const core::TrainPlan plan = core::PlanTrain(pause, pulse, size, rate);

  std::vector<std::string> lines;
  if (plan.status == core::TrainStatus::Ok) {
    lines.push_back(TrainLine(plan));
    if (plan.job.sampleRate > platform::kMaxSoundRate) {
      lines.push_back(std::string(kRateTooHigh) + " " + std::to_string(platform::kMaxSoundRate) +
                      " " + kHz);
    }
  } else if (plan.status == core::TrainStatus::TooLarge) {
    lines.push_back(kTooLarge);
  } else {
    lines.push_back(std::string(kNoTrain) + " " + NoTrainReason(plan.status));
  }
  if (std::string corrections = CorrectionsLine(plan, pause, pulse, size, rate);
      !corrections.empty()) {
    lines.push_back(std::move(corrections));
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

}  // namespace gui
