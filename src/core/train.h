// The train a run would play, worked out from the four values read from the
// fields: Start's corrections, the worker's refusal rule and the shape of one
// period. The window's readout tooltip and pulsegen-wav's report both come
// from PlanTrain, so they always agree with each other and with the image.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstdint>

#include "core/rules.h"
#include "core/wave.h"

namespace core {

// Why a run plays no train, or Ok.
enum class TrainStatus {
  Ok,
  ZeroSum,         // pause + pulse = 0: no frequency at all
  NegativeSum,     // pause + pulse < 0: a negative frequency
  BelowOneHertz,   // pause + pulse >= 2,000,000 µs: the frequency rounds to 0 Hz
  AboveRateBound,  // the worker refuses: frequency > round(0.6 × rate)
  NoPeriod,        // rate / frequency is 0 samples
  TooLarge,        // the image would exceed kMaxWaveDataSize samples
};

// Samples per period: sampleRate / frequencyHz, truncated; 0 for a
// frequency below 1 Hz or a negative rate.
std::int32_t TrainPeriod(std::int32_t frequencyHz, std::int32_t sampleRate);

// High samples at the start of each period: round(period / dutyDivisor)
// with the quotient held as a 64-bit double (halves to even), then held
// within 0..period (a NaN or negative quotient gives 0).
std::int32_t TrainHighCount(std::int32_t period, double dutyDivisor);

struct TrainPlan {
  RunSettings run;           // the values after Start's corrections
  PulseJob job{};            // what Start hands the worker
  double dutyDivisor = 0.0;  // from the corrected pause and pulse
  TrainStatus status = TrainStatus::Ok;
  // The image to write or build when status is Ok (PlanWave's layout);
  // empty otherwise.
  WaveLayout layout;
  // Valid when status is Ok or TooLarge:
  std::int32_t period = 0;     // samples
  std::int32_t highCount = 0;  // samples
  std::int64_t dataSize = 0;   // samples in the image
  double realisedHz = 0.0;     // sampleRate / period: what really plays
};

// Why a run of `status` plays nothing, in one line of English (the words
// pulsegen-wav refuses with, and the window program on standard error);
// nullptr for Ok.
const char* TrainRefusalReason(TrainStatus status);

// The plan for values read from the pause, pulse, size and rate fields. The
// image's refusals are PlanWave's, checked in its order; this adds only
// which one of them a run meets (a frequency below 1 Hz is told apart by
// the sum of pause and pulse) and the worker's rate bound, which refuses an
// image PlanWave would lay out.
TrainPlan PlanTrain(std::int32_t pauseUs, std::int32_t pulseUs, std::int32_t durationMs,
                    std::int32_t sampleRate);

}  // namespace core
