/*
 * Plans, builds and frees the pulse-train image of wave.h. PlanWave is the one check of a job's
 * refusals and the source of its layout. BeginPulseWave allocates the block and the pattern from
 * that layout and writes the header, then FillWavePiece writes the samples in order.
 * BuildPulseWave runs both steps in one call with an optional stop check. The two Free functions
 * release what a build owns but keep its numbers for SeamlessLoopFrames.
 */
#include "core/wave.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "core/train.h"
#include "platform/memory.h"

namespace core {
namespace {

// PulsePattern, n + 2 entries for n = min(period, dataSize): the first n
// samples of a period, then entry n as the n-th entry of a full table would
// be (high below highCount, else 1); entry n + 1 stays 0.
void FillPattern(const TrainShape& shape, std::size_t n, unsigned char* pattern) {
  FillTrainSamples(shape, 0, pattern, n);
  // Entry n continues the period past the table: with period 6, highCount 4 and only 3 samples, n
  // is 3 and 3 < 4, so entry 3 is the high byte.
  const bool high = n < static_cast<std::size_t>(shape.highCount);
  pattern[n] = high ? shape.high : kLowSample;
}

}  // namespace

double DutyDivisor(double pauseUs, double pulseUs) {
  const double quotient = pauseUs / pulseUs;
  // Keeps the divisor above 1 for short pauses: 1000/3000 is 0.333 and becomes 1.333, so a period
  // of 6 gets round(4.5) = 4 high samples; 3000/1000 stays 3.
  return quotient <= 1.0 ? quotient + 1.0 : quotient;
}

std::int64_t WaveDataSize(std::int32_t durationMs, std::int32_t sampleRate) {
  // Both factors are below 2^31, so the product is below 2^62: it rounds only
  // where the result is far beyond kMaxWaveDataSize anyway.
  const double samples = static_cast<double>(durationMs) * static_cast<double>(sampleRate) / 1000.0;
  return static_cast<std::int64_t>(samples);  // truncates toward zero
}

bool FrequencyAboveRateBound(std::int32_t frequencyHz, std::int32_t sampleRate) {
  // At 44100 Hz the bound is 26460, so 26461 Hz is refused and 26460 Hz is not.
  const double bound = std::nearbyint(0.6 * static_cast<double>(sampleRate));
  return static_cast<double>(frequencyHz) > bound;
}

WaveStatus PlanWave(const PulseJob& job, double dutyDivisor, WaveLayout* layout) {
  *layout = WaveLayout{};
  if (job.durationMs < 0 || job.sampleRate < 0) return WaveStatus::BadJob;
  if (job.frequencyHz < 1) return WaveStatus::NoPeriod;
  const std::int32_t period = TrainPeriod(job.frequencyHz, job.sampleRate);
  // A frequency above the rate also ends here, since the truncated quotient is 0: 50000 Hz at
  // 44100 Hz gives 0.
  if (period == 0) return WaveStatus::NoPeriod;
  layout->sampleRate = job.sampleRate;
  layout->shape =
      TrainShape{period, TrainHighCount(period, dutyDivisor), HighSample(job.amplitude)};
  const std::int64_t dataSize = WaveDataSize(job.durationMs, job.sampleRate);
  // The shape is set before this check, so a TooLarge plan can still report its period and high
  // count.
  if (dataSize > kMaxWaveDataSize) return WaveStatus::TooLarge;  // dataSize stays 0
  layout->dataSize = static_cast<std::int32_t>(dataSize);
  return WaveStatus::Ok;
}

WaveStatus BeginPulseWave(const PulseJob& job, double dutyDivisor, WaveBuild* build) {
  assert(build != nullptr && build->wave.block == nullptr && build->wave.pattern == nullptr);
  *build = WaveBuild{};
  WaveLayout layout;
  const WaveStatus status = PlanWave(job, dutyDivisor, &layout);
  if (status != WaveStatus::Ok) return status;

  const auto samples = static_cast<std::size_t>(layout.dataSize);
  const std::size_t patternSamples =
      std::min(static_cast<std::size_t>(layout.shape.period), samples);
  auto* block =
      static_cast<unsigned char*>(platform::MemAlloc(samples + kWaveHeaderBytes + kWaveSlackBytes));
  auto* pattern = static_cast<unsigned char*>(platform::MemAlloc(patternSamples + 2));
  // Either allocation may fail on its own, so both pointers are freed before NoMemory, and nothing
  // stays allocated.
  if (block == nullptr || pattern == nullptr) {
    platform::MemFree(block);
    platform::MemFree(pattern);
    return WaveStatus::NoMemory;
  }

  WriteWaveHeader(block, layout.dataSize, layout.sampleRate);
  FillPattern(layout.shape, patternSamples, pattern);
  build->wave.block = block;
  build->wave.imageBytes = samples + kWaveHeaderBytes;
  build->wave.pattern = pattern;
  build->wave.dataSize = layout.dataSize;
  build->wave.period = layout.shape.period;
  build->wave.highCount = layout.shape.highCount;
  build->shape = layout.shape;
  build->samples = samples;
  return WaveStatus::Ok;
}

std::size_t FillWavePiece(WaveBuild* build, std::size_t maxSamples) {
  assert(maxSamples > 0);
  // Each piece starts at its own phase of the period.
  const std::size_t piece = std::min(maxSamples, build->samples - build->filled);
  if (piece == 0) return 0;
  FillTrainSamples(build->shape, static_cast<std::int64_t>(build->filled),
                   build->wave.block + kWaveHeaderBytes + build->filled, piece);
  build->filled += piece;
  return piece;
}

WaveStatus BuildPulseWave(const PulseJob& job, double dutyDivisor, PulseWave* wave,
                          KeepBuilding keepBuilding, const void* context) {
  assert(wave != nullptr && wave->block == nullptr && wave->pattern == nullptr);
  *wave = PulseWave{};
  WaveBuild build;
  const WaveStatus status = BeginPulseWave(job, dutyDivisor, &build);
  if (status != WaveStatus::Ok) return status;
  // The check comes before every piece, the first one included, so a build that is stopped at once
  // has allocated but writes no samples before freeing.
  while (build.filled < build.samples) {
    if (keepBuilding != nullptr && !keepBuilding(context)) {
      FreeWaveImage(&build.wave);
      FreeWavePattern(&build.wave);
      return WaveStatus::Abandoned;
    }
    FillWavePiece(&build);
  }
  *wave = build.wave;
  return WaveStatus::Ok;
}

void FreeWaveImage(PulseWave* wave) {
  platform::MemFree(wave->block);
  wave->block = nullptr;
  wave->imageBytes = 0;
}

void FreeWavePattern(PulseWave* wave) {
  platform::MemFree(wave->pattern);
  wave->pattern = nullptr;
}

const char* WaveStatusReason(WaveStatus status) {
  switch (status) {
    case WaveStatus::Ok:
      return "the image was built";
    case WaveStatus::NoPeriod:
      return "no pulse period can be formed: 1000000 / (pause + pulse) must give at least 1 Hz "
             "and at most the sample rate";
    case WaveStatus::TooLarge:
      return "the image would exceed 2 GiB: lower the size (ms) or the sample rate";
    case WaveStatus::NoMemory:
      return "not enough memory for the image: lower the size (ms) or the sample rate";
    case WaveStatus::BadJob:
      return "the size and the sample rate must not be negative";
    case WaveStatus::Abandoned:
      return "the image was no longer wanted";
  }
  return "unknown image status";
}

std::int64_t SeamlessLoopFrames(const PulseWave& wave) {
  if (wave.period <= 0 || wave.dataSize < wave.period) return wave.dataSize;
  // Example: a dataSize of 100 and a period of 44 give 88 frames, which drops the partial period
  // that would break the loop's seam.
  return std::int64_t{wave.period} * (wave.dataSize / wave.period);
}

}  // namespace core
