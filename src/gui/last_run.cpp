#include "gui/last_run.h"

#include <cstdio>

#include "gui/controls.h"
#include "platform/window.h"

namespace gui {
namespace {

LastRun lastOutcome = LastRun::Plays;
core::TrainStatus lastWhy = core::TrainStatus::Ok;

}  // namespace

void RecordLastRun(LastRun outcome, core::TrainStatus why) {
  lastOutcome = outcome;
  lastWhy = why;
}

LastRun LastRunOutcome(core::TrainStatus* why) {
  *why = lastWhy;
  return lastOutcome;
}

void ShowLastRunReason() { platform::ControlShowTip(LabelFrequency, kReasonShownMs); }

void ReportRefusal(const char* reason) { std::fprintf(stderr, "pulsegen: refused: %s\n", reason); }

}  // namespace gui
