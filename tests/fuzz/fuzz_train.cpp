// Fuzz target: the numbers and the image. The input is up to four texts,
// one a line: what the pause, pulse, size and rate fields hold. They are
// read, corrected and built into the image by the core, and the result is
// compared sample by sample with a plain model of the same rules written
// here, apart from the core.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/rules.h"
#include "core/train.h"
#include "core/wave.h"

namespace {

// Keeps one input fast: images and periods above this many samples are
// planned and compared, but not built. 64 Ki samples still span the image
// builder's 32 KiB copy chunks.
constexpr std::int64_t kMaxBuiltSamples = std::int64_t{1} << 16;

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "fuzz_train: %s differs from the model\n", what);
  std::abort();
}

// ---- The model: the rules as they are written, one step at a time -------

std::int32_t ModelField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  std::uint64_t value = 0;  // kept modulo 2^32, as 32-bit arithmetic wraps
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = (value * 10 + static_cast<unsigned>(text[i++] - '0')) % 4294967296u;
  }
  if (sign < 0) value = (4294967296u - value) % 4294967296u;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Nearest integer, halves to the even neighbour, for a finite value.
double ModelRoundHalfEven(double x) {
  const double below = std::floor(x);
  const double rest = x - below;
  if (rest > 0.5) return below + 1;
  if (rest < 0.5) return below;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

std::int32_t ModelFrequency(std::int32_t pause, std::int32_t pulse) {
  const double quotient = 1000000.0 / (static_cast<double>(pause) + static_cast<double>(pulse));
  if (!std::isfinite(quotient)) return INT32_MIN;
  const double rounded = ModelRoundHalfEven(quotient);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return INT32_MIN;
  return static_cast<std::int32_t>(rounded);
}

struct ModelRun {
  std::int32_t pause, pulse, frequency, size, rate;
};

ModelRun ModelStart(std::int32_t pause, std::int32_t pulse, std::int32_t size, std::int32_t rate) {
  ModelRun r{pause, pulse, ModelFrequency(pause, pulse), size, rate};
  if (r.pause <= 0) r.pause = 1000;
  if (r.pulse <= 0) r.pulse = 1000;
  if (r.size <= 1) r.size = 1000;
  const auto twice = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.frequency) * 2u);
  if (r.rate < twice) r.rate = twice;
  return r;
}

std::int32_t ModelHighCount(std::int32_t period, std::int32_t pause, std::int32_t pulse) {
  double divisor = static_cast<double>(pause) / static_cast<double>(pulse);
  if (divisor <= 1.0) divisor = static_cast<double>(pause) / static_cast<double>(pulse) + 1.0;
  volatile double quotient = static_cast<double>(period) / divisor;  // a 64-bit double
  const double q = quotient;
  if (!std::isfinite(q)) return q > 0 ? period : 0;
  const double rounded = ModelRoundHalfEven(q);
  if (rounded <= 0) return 0;
  return rounded >= period ? period : static_cast<std::int32_t>(rounded);
}

void ModelHeader(std::uint8_t* h, std::uint32_t dataSize, std::uint32_t rate) {
  const auto put = [h](int at, std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) h[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  std::memcpy(h, "RIFF", 4);
  put(4, dataSize + 38, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put(16, 18, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, rate, 4);
  put(28, rate, 4);
  put(32, 1, 2);
  put(34, 8, 2);
  put(36, 0, 2);
  std::memcpy(h + 38, "data", 4);
  put(42, dataSize, 4);
}

// ---- The comparison -------------------------------------------------------

std::vector<std::string_view> Fields(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> fields(4);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (std::string_view& field : fields) {
    const std::size_t end = rest.find('\n');
    field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> text = Fields(data, size);
  std::int32_t read[4];
  for (int i = 0; i < 4; ++i) {
    read[i] = core::ParseFieldInteger(text[i]);
    if (read[i] != ModelField(text[i])) Mismatch("a field's reading");
  }
  const core::TrainPlan plan = core::PlanTrain(read[0], read[1], read[2], read[3]);
  const ModelRun run = ModelStart(read[0], read[1], read[2], read[3]);
  if (plan.job.frequencyHz != run.frequency || plan.job.durationMs != run.size ||
      plan.job.sampleRate != run.rate || plan.run.pauseUs != run.pause ||
      plan.run.pulseUs != run.pulse || plan.job.amplitude != 127) {
    Mismatch("the job");
  }
  if (run.frequency < 1) {
    if (plan.status == core::TrainStatus::Ok) Mismatch("a frequency below 1 Hz");
    return 0;
  }
  const bool refused =
      static_cast<double>(run.frequency) > ModelRoundHalfEven(0.6 * static_cast<double>(run.rate));
  if (refused != (plan.status == core::TrainStatus::AboveRateBound)) Mismatch("the rate bound");
  if (refused) return 0;
  const std::int32_t period = run.rate / run.frequency;
  if (period == 0) return 0;
  const std::int32_t high = ModelHighCount(period, run.pause, run.pulse);
  const auto samples = static_cast<std::int64_t>(static_cast<double>(run.size) *
                                                 static_cast<double>(run.rate) / 1000.0);
  if (plan.period != period || plan.highCount != high || plan.dataSize != samples) {
    Mismatch("the period, high samples or length");
  }
  if (plan.status != core::TrainStatus::Ok || samples > kMaxBuiltSamples ||
      period > kMaxBuiltSamples) {
    return 0;
  }

  core::PulseWave wave;
  if (core::BuildPulseWave(plan.job, plan.dutyDivisor, &wave) != core::WaveStatus::Ok) {
    Mismatch("the build's status");
  }
  std::uint8_t header[46];
  ModelHeader(header, static_cast<std::uint32_t>(samples), static_cast<std::uint32_t>(run.rate));
  if (wave.imageBytes != static_cast<std::size_t>(samples) + 46 ||
      std::memcmp(wave.block, header, 46) != 0) {
    Mismatch("the header");
  }
  for (std::int64_t k = 0; k < samples; ++k) {
    const std::uint8_t want = k % period < high ? 254 : 1;
    if (wave.block[46 + k] != want) Mismatch("a sample");
  }
  if (wave.block[46 + samples] != 0 || wave.block[47 + samples] != 0) Mismatch("the slack");
  core::FreeWaveImage(&wave);
  core::FreeWavePattern(&wave);
  return 0;
}
