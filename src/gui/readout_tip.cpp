#include "gui/readout_tip.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/train.h"
#include "gui/controls.h"
#include "gui/last_run.h"
#include "gui/settings.h"
#include "gui/texts.h"
#include "gui/worker.h"
#include "platform/sound.h"
#include "platform/text_1251.h"

namespace gui {
namespace {

// Windows-1251 texts (text_1251_literal.h); Tr gives the user's language's
// form. %1, %2, ... are filled in by Fill.
constexpr auto kTrainLine = PULSEGEN_TEXT("pulsegen", "период %1 (%2) при %3 Гц = %4,%5 Гц");
// Counts: the catalogue keys on the "many" form; Russian picks its own form.
constexpr auto kSamplesMany = PULSEGEN_TEXT_N("pulsegen", "%n отсчётов");
constexpr auto kSamplesOne = Text1251("%n отсчёт");
constexpr auto kSamplesFew = Text1251("%n отсчёта");
constexpr auto kHighMany = PULSEGEN_TEXT_N("pulsegen", "%n высоких");
constexpr auto kHighOne = Text1251("%n высокий");
constexpr auto kCorrects = PULSEGEN_TEXT("pulsegen", "Пуск заменит:");
constexpr auto kPause = PULSEGEN_TEXT("pulsegen", "паузу %1 на %2 мкс");
constexpr auto kPulse = PULSEGEN_TEXT("pulsegen", "импульс %1 на %2 мкс");
constexpr auto kSize = PULSEGEN_TEXT("pulsegen", "размер %1 на %2 мс");
constexpr auto kRate = PULSEGEN_TEXT("pulsegen", "битрейт %1 на %2 Гц");
constexpr auto kNoTrain = PULSEGEN_TEXT("pulsegen", "Импульсов не будет:");
constexpr auto kZeroSum = PULSEGEN_TEXT("pulsegen", "пауза + импульс = 0");
constexpr auto kNegativeSum = PULSEGEN_TEXT("pulsegen", "пауза + импульс меньше 0");
constexpr auto kBelowOneHertz =
    PULSEGEN_TEXT("pulsegen", "частота ниже 1 Гц (пауза + импульс от 2000000 мкс)");
constexpr auto kAboveRateBound = PULSEGEN_TEXT("pulsegen", "частота выше 0,6 битрейта");
constexpr auto kNoPeriod = PULSEGEN_TEXT("pulsegen", "период короче одного отсчёта");
constexpr auto kTooLarge =
    PULSEGEN_TEXT("pulsegen", "Звук не построить: больше 2 ГиБ; уменьшите размер или битрейт");
constexpr auto kRateTooHigh = PULSEGEN_TEXT("pulsegen", "Вывод звука не примет битрейт выше %1 Гц");
// A constant train: its duty leaves no low, or no high, sample in a period.
constexpr auto kAllHigh = PULSEGEN_TEXT("pulsegen", "Тона не будет: все отсчёты высокие");
constexpr auto kAllLow = PULSEGEN_TEXT("pulsegen", "Тона не будет: все отсчёты низкие");
// The last Start played nothing, and why.
constexpr auto kLastRunSilent = PULSEGEN_TEXT("pulsegen", "Последний пуск не прозвучал:");
constexpr auto kWhyTooLarge = PULSEGEN_TEXT("pulsegen", "звук больше 2 ГиБ");
constexpr auto kWhyNoMemory = PULSEGEN_TEXT("pulsegen", "не хватило памяти для звука");
constexpr auto kWhyNoThread = PULSEGEN_TEXT("pulsegen", "не запустился поток воспроизведения");
constexpr auto kWhyNoSound = PULSEGEN_TEXT("pulsegen", "вывод звука отказал");
// The sound server's output ran at another rate than the train's on the
// last play, and the sound layer converted by sample-and-hold.
constexpr auto kOutputAt =
    PULSEGEN_TEXT("pulsegen", "Выход работает на %1 Гц: пересчёт с удержанием отсчётов");

std::string Number(std::int64_t n) { return std::to_string(n); }

// Russian counts: 1, 21, 101 take the singular; 2-4, 22-24 the "few" form;
// the rest, 11-14 included, the "many" form. The catalogue's own forms when
// it has them.
std::string Count(std::int64_t n, const char* one, const char* few, const char* many) {
  std::string text = platform::TextTranslateCount("pulsegen", many, static_cast<int>(n));
  if (!text.empty()) return text;
  const std::int64_t tens = n % 100, units = n % 10;
  const char* form = many;
  if (tens < 11 || tens > 14) {
    if (units == 1) form = one;
    if (units >= 2 && units <= 4) form = few;
  }
  text = form;
  text.replace(text.find("%n"), 2, Number(n));  // every form has its %n
  return text;
}

std::string TrainLine(const core::TrainPlan& plan) {
  // Adjectives after 2-4 take the genitive plural as after 5 and more.
  const auto [whole, hundredths] = Decimal2(plan.realisedHz);
  return Fill(Tr(kTrainLine), {Count(plan.period, kSamplesOne, kSamplesFew, kSamplesMany),
                               Count(plan.highCount, kHighOne, kHighMany, kHighMany),
                               Number(plan.job.sampleRate), whole, hundredths});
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

// Why the last Start played nothing, or "" when it plays or played.
std::string LastRunLine() {
  core::TrainStatus why = core::TrainStatus::Ok;
  const char* reason = nullptr;
  switch (LastRunOutcome(&why)) {
    case LastRun::Plays:
      return {};
    case LastRun::NoTrain:
      reason = why == core::TrainStatus::TooLarge ? kWhyTooLarge : NoTrainReason(why);
      break;
    case LastRun::NoMemory:
      reason = kWhyNoMemory;
      break;
    case LastRun::NoThread:
      reason = kWhyNoThread;
      break;
    case LastRun::NoSound: {
      // The sound layer's own words follow, as it gave them (English).
      const std::string layer = platform::SoundLastFailure();
      const std::string line = Tr(kLastRunSilent) + " " + Tr(kWhyNoSound);
      return layer.empty() ? line : line + ": " + platform::Utf8To1251(layer);
    }
  }
  return Tr(kLastRunSilent) + " " + Tr(reason);
}

// "Пуск заменит: паузу 0 на 1000 мкс, ...", or empty when nothing changes.
std::string CorrectionsLine(const core::TrainPlan& plan, std::int32_t pause, std::int32_t pulse,
                            std::int32_t size, std::int32_t rate) {
  std::vector<std::string> parts;
  const auto add = [&parts](bool corrected, const char* what, std::int32_t from, std::int32_t to) {
    if (corrected) parts.push_back(Fill(Tr(what), {Number(from), Number(to)}));
  };
  const core::RunSettings& run = plan.run;
  add(run.pauseCorrected, kPause, pause, run.pauseUs);
  add(run.pulseCorrected, kPulse, pulse, run.pulseUs);
  add(run.sizeCorrected, kSize, size, run.durationMs);
  add(run.rateCorrected, kRate, rate, run.sampleRate);
  if (parts.empty()) return {};
  std::string line = Tr(kCorrects);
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
    if (plan.highCount == plan.period) lines.push_back(Tr(kAllHigh));
    if (plan.highCount == 0) lines.push_back(Tr(kAllLow));
    if (plan.job.sampleRate > platform::kMaxSoundRate) {
      lines.push_back(Fill(Tr(kRateTooHigh), {Number(platform::kMaxSoundRate)}));
    }
    const int outputRate = platform::SoundOutputRate(kSoundSlot);
    if (outputRate != 0 && outputRate != plan.job.sampleRate) {
      lines.push_back(Fill(Tr(kOutputAt), {Number(outputRate)}));
    }
  } else if (plan.status == core::TrainStatus::TooLarge) {
    lines.push_back(Tr(kTooLarge));
  } else {
    lines.push_back(Tr(kNoTrain) + " " + Tr(NoTrainReason(plan.status)));
  }
  if (std::string corrections = CorrectionsLine(plan, pause, pulse, size, rate);
      !corrections.empty()) {
    lines.push_back(std::move(corrections));
  }
  if (std::string last = LastRunLine(); !last.empty()) lines.push_back(std::move(last));
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

}  // namespace gui
