#include "core/train.h"

#include <cmath>

#include "core/wave.h"

namespace core {
namespace {

// Why no frequency of at least 1 Hz came out of pause + pulse.
TrainStatus FrequencyStatus(std::int32_t pauseUs, std::int32_t pulseUs) {
  const double sum = static_cast<double>(pauseUs) + static_cast<double>(pulseUs);
  if (sum == 0.0) return TrainStatus::ZeroSum;
  if (sum < 0.0) return TrainStatus::NegativeSum;
  return TrainStatus::BelowOneHertz;
}

// The run's status for PlanWave's answer on its job.
TrainStatus StatusOf(WaveStatus wave, const PulseJob& job, std::int32_t pauseUs,
                     std::int32_t pulseUs) {
  switch (wave) {
    case WaveStatus::Ok:
    case WaveStatus::TooLarge:
      if (FrequencyAboveRateBound(job.frequencyHz, job.sampleRate)) {
        return TrainStatus::AboveRateBound;
      }
      return wave == WaveStatus::Ok ? TrainStatus::Ok : TrainStatus::TooLarge;
    case WaveStatus::NoPeriod:
    case WaveStatus::BadJob:  // a negative rate stays uncorrected only below 1 Hz
      if (job.frequencyHz < 1) return FrequencyStatus(pauseUs, pulseUs);
      // A period of 0 samples: the frequency is above the rate, so above
      // the worker's bound as well.
      if (wave == WaveStatus::NoPeriod) return TrainStatus::AboveRateBound;
      break;
    case WaveStatus::NoMemory:
    case WaveStatus::Abandoned:
      break;
  }
  return TrainStatus::NoPeriod;
}

}  // namespace

std::int32_t TrainPeriod(std::int32_t frequencyHz, std::int32_t sampleRate) {
  if (frequencyHz < 1 || sampleRate < 0) return 0;
  return sampleRate / frequencyHz;
}

std::int32_t TrainHighCount(std::int32_t period, double dutyDivisor) {
  // The quotient must be rounded to a 64-bit double before it is rounded to
  // an integer: an extended-precision 6 / 1.3333333333333333 is a little
  // above 4.5 and would give 5 instead of 4. The volatile store forces it.
  volatile double quotient = static_cast<double>(period) / dutyDivisor;
  const double rounded = std::nearbyint(quotient);  // default mode: halves to even
  if (!(rounded > 0.0)) return 0;                   // also NaN
  if (rounded >= static_cast<double>(period)) return period;
  return static_cast<std::int32_t>(rounded);
}

const char* TrainRefusalReason(TrainStatus status) {
  switch (status) {
    case TrainStatus::Ok:
      return nullptr;
    case TrainStatus::AboveRateBound:
      return "the frequency is above 0.6 x the sample rate";
    case TrainStatus::TooLarge:
      return WaveStatusReason(WaveStatus::TooLarge);
    case TrainStatus::ZeroSum:
    case TrainStatus::NegativeSum:
    case TrainStatus::BelowOneHertz:
    case TrainStatus::NoPeriod:
      break;
  }
  return WaveStatusReason(WaveStatus::NoPeriod);
}

TrainPlan PlanTrain(std::int32_t pauseUs, std::int32_t pulseUs, std::int32_t durationMs,
                    std::int32_t sampleRate) {
  TrainPlan plan;
  plan.run = CorrectRunSettings(pauseUs, pulseUs, durationMs, sampleRate);
  plan.job = MakeJob(plan.run);
  plan.dutyDivisor = DutyDivisor(plan.run.pauseUs, plan.run.pulseUs);
  const WaveStatus wave = PlanWave(plan.job, plan.dutyDivisor, &plan.layout);
  plan.status = StatusOf(wave, plan.job, pauseUs, pulseUs);
  if (plan.status == TrainStatus::Ok || plan.status == TrainStatus::TooLarge) {
    plan.period = plan.layout.shape.period;
    plan.highCount = plan.layout.shape.highCount;
    plan.dataSize = WaveDataSize(plan.job.durationMs, plan.job.sampleRate);
    plan.realisedHz = static_cast<double>(plan.job.sampleRate) / plan.period;
  }
  if (plan.status != TrainStatus::Ok) plan.layout = WaveLayout{};
  return plan;
}

}  // namespace core
