/*
 * Holds the run settings that the rest of the program reads. UpdateFrequencyReadout reads only
 * pause and pulse to refresh the readout. PrepareRun reads all four fields, has core correct them,
 * stores the corrected values, writes them back into the fields that changed and builds the job
 * from them.
 */
#include "gui/settings.h"

#include <string>

#include "gui/controls.h"
#include "platform/window.h"

namespace gui {

// Each store below converts an int32 field value to double.
std::atomic<double> pauseUs{0.0};
std::atomic<double> pulseUs{0.0};
std::int32_t frequencyHz = 0;
std::int32_t durationMs = 0;
std::int32_t sampleRate = 0;

std::int32_t ReadFieldInteger(int control) {
  std::string text;
  platform::ControlGetText(control, &text);
  return core::ParseFieldInteger(text);
}

std::string ReadoutText(std::int32_t hz) { return "f=" + std::to_string(hz) + " Hz"; }

void UpdateFrequencyReadout() {
  pauseUs = ReadFieldInteger(gui::FieldPause);
  pulseUs = ReadFieldInteger(gui::FieldPulse);
  frequencyHz = core::ComputeFrequency(pauseUs, pulseUs);
  platform::ControlSetText(gui::LabelFrequency, ReadoutText(frequencyHz));
}

core::PulseJob PrepareRun(core::TrainStatus* status) {
  const std::int32_t pause = ReadFieldInteger(gui::FieldPause);
  const std::int32_t pulse = ReadFieldInteger(gui::FieldPulse);
  const std::int32_t size = ReadFieldInteger(gui::FieldSize);
  const std::int32_t rate = ReadFieldInteger(gui::FieldRate);
  const core::RunSettings run = core::CorrectRunSettings(pause, pulse, size, rate);
  // PlanTrain gets the values as typed, not the corrected ones, so the status names what was wrong
  // with the fields, while the job returned below is built from the corrected run.
  if (status != nullptr) *status = core::PlanTrain(pause, pulse, size, rate).status;

  pauseUs = run.pauseUs;
  pulseUs = run.pulseUs;
  frequencyHz = run.frequencyHz;
  durationMs = run.durationMs;
  sampleRate = run.sampleRate;
  if (run.pauseCorrected) platform::ControlSetText(gui::FieldPause, std::to_string(run.pauseUs));
  if (run.pulseCorrected) platform::ControlSetText(gui::FieldPulse, std::to_string(run.pulseUs));
  if (run.sizeCorrected) platform::ControlSetText(gui::FieldSize, std::to_string(run.durationMs));
  if (run.rateCorrected) platform::ControlSetText(gui::FieldRate, std::to_string(run.sampleRate));

  return core::MakeJob(run);
}

}  // namespace gui
