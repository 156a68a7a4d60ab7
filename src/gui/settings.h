// The program-wide settings of the window program and the window-bound steps
// that read and write them: the frequency readout and the settings step of
// Start.
//
// Threads: main thread, except that a worker reads pauseUs and pulseUs once
// when it starts (hence atomics).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/rules.h"
#include "core/train.h"

namespace gui {

extern std::atomic<double> pauseUs;  // µs, as last read from FieldPause (corrected by Start)
extern std::atomic<double> pulseUs;  // µs, as last read from FieldPulse (corrected by Start)
extern std::int32_t frequencyHz;     // Hz, as last computed
extern std::int32_t durationMs;      // ms, read from FieldSize by Start
extern std::int32_t sampleRate;      // Hz, read from FieldRate by Start

// A control's text read with core::ParseFieldInteger; 0 for a missing control.
std::int32_t ReadFieldInteger(int control);

// The readout's text for a frequency: "f=<n> Hz", e.g. "f=500 Hz".
std::string ReadoutText(std::int32_t hz);

// Reads pause and pulse, recomputes frequencyHz and writes its ReadoutText
// into LabelFrequency.
void UpdateFrequencyReadout();

// The settings step of Start: reads the four fields, applies the
// corrections, writes corrected values back into their fields and returns
// the run's job (Start hands it to the worker inside a WorkerOrder).
// *status, when given, says whether the values as read give a train, and
// why not (core::PlanTrain).
core::PulseJob PrepareRun(core::TrainStatus* status = nullptr);

}  // namespace gui
