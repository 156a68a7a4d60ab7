#include "gui/last_run.h"

#include <cstdio>

#include "gui/controls.h"
#include "platform/window.h"

namespace gui {
namespace {

// How long the tip shows on its own, in ms: long enough to read its lines.
constexpr int kReasonShownMs = 6'000;

LastRun lastOutcome = LastRun::Plays;
core::TrainStatus lastWhy = core::TrainStatus::Ok;

}  // namespace

void RecordLastRun(LastRun outcome, core::TrainStatus why) {
  lastOutcome = outcome;
  lastWhy = why;
  if (outcome != LastRun::Plays) platform::ControlShowTip(LabelFrequency, kReasonShownMs);
}

LastRun LastRunOutcome(core::TrainStatus* why) {
  *why = lastWhy;
  return lastOutcome;
}

void ReportRefusal(const char* reason) { std::fprintf(stderr, "pulsegen: refused: %s\n", reason); }

}  // namespace gui
