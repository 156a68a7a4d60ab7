/*
 * Works out, one rule at a time, what a run produces from the values read from the fields. Field
 * text becomes 32-bit numbers, Correct replaces settings that are out of range, and StartRun or
 * Job turns the settings into a Train. Shape is the step both share: it sets period, highCount and
 * dataSize. Header, Sample and Bytes only read those fields. Sample divides by period, so it is
 * only meant for trains whose period Shape left nonzero. All rounding goes through RoundHalfEven.
 */
#include "model.h"

#include <cmath>
#include <limits>

namespace model {
namespace {

constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;
// Shape compares dataSize with this. For example, 48700000 ms at 44100 samples per second gives
// 2147670000 samples, which is above it, so the outcome is TooLarge.
constexpr std::int64_t kLargestDataSize = 2147483647 - 48;  // samples, so the block fits 32 bits

// A number modulo 2^32, seen as a signed 32-bit number.
std::int32_t Wrap32(std::int64_t value) {
  // The % operator keeps the sign of value, so a negative remainder is first lifted into 0..2^32.
  // The upper half then maps to negatives: 2^31 becomes INT32_MIN.
  std::int64_t r = value % kTwoTo32;
  if (r < 0) r += kTwoTo32;
  if (r >= kTwoTo32 / 2) r -= kTwoTo32;
  return static_cast<std::int32_t>(r);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PutLe(std::array<unsigned char, 46>& h, int at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) h[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

void PutTag(std::array<unsigned char, 46>& h, int at, const char* tag) {
  for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(tag[i]);
}

// highCount = round(period / divisor), held within 0..period.
std::int32_t HighCount(std::int32_t period, double divisor) {
  // For example, period 176 and divisor 3 give 58.67, which rounds to 59.
  const double quotient = static_cast<double>(period) / divisor;
  const double rounded = RoundHalfEven(quotient);
  // A NaN or non-positive quotient gives no high samples. A quotient at or past period gives all
  // of them, so highCount stays within 0..period.
  if (std::isnan(rounded) || rounded <= 0) return 0;
  if (rounded >= period) return period;
  return static_cast<std::int32_t>(rounded);
}

// Fills in period, highCount and dataSize for a job whose frequency is at
// least 1 Hz; Outcome::NoPeriod when rate / frequency is 0.
Train Shape(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t sampleRate,
            double divisor, unsigned char high) {
  Train t;
  t.sampleRate = sampleRate;
  t.high = high;
  // This is integer division. A rate below the frequency gives period 0, and the train comes back
  // with its default NoPeriod outcome and with zero highCount and dataSize.
  t.period = sampleRate / frequencyHz;
  if (t.period == 0) return t;
  t.highCount = HighCount(t.period, divisor);
  // This is worked in doubles so that duration × rate cannot overflow 32 bits, and is then
  // truncated: 1001 ms at 44100 gives 44144.1, hence 44144 samples.
  t.dataSize = static_cast<std::int64_t>(static_cast<double>(durationMs) * sampleRate / 1000.0);
  t.outcome = t.dataSize > kLargestDataSize ? Outcome::TooLarge : Outcome::Image;
  return t;
}

}  // namespace

std::int32_t ReadField(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // Only the first character after the blanks may be a sign. A second sign stops the digits, so
  // the value is 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    value = (value * 10 + (text[i] - '0')) % kTwoTo32;
  return Wrap32(negative ? -value : value);
}

std::optional<std::int32_t> ReadStrict(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) negative = text[i++] == '-';
  // An empty text or a lone sign is rejected here.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // This also keeps the next value × 10 + digit within 64 bits.
    if (value > kTwoTo32) return std::nullopt;  // far out of range already
  }
  if (negative) value = -value;
  // The range check comes after the sign is applied, so -2147483648 is accepted while 2147483648
  // is not.
  if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

double RoundHalfEven(double value) {
  // Infinities and NaN come back unchanged.
  if (!std::isfinite(value)) return value;
  const double below = std::floor(value);
  const double fraction = value - below;  // exact for doubles
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  // An exact half keeps the even neighbour. For -2.5, below is -3 and fmod gives -1, so the result
  // is -2.
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

std::int32_t Frequency(std::int32_t pauseUs, std::int32_t pulseUs) {
  // Adding in doubles avoids overflow: two INT32_MAX values sum to about 4.29e9, and the quotient
  // rounds to 0.
  const double sum = static_cast<double>(pauseUs) + static_cast<double>(pulseUs);
  if (sum == 0) return std::numeric_limits<std::int32_t>::min();
  const double rounded = RoundHalfEven(1000000.0 / sum);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

Settings Correct(std::int32_t pauseUs, std::int32_t pulseUs, std::int32_t durationMs,
                 std::int32_t sampleRate) {
  // frequencyHz comes from the uncorrected pause and pulse, before the corrections below. So
  // Correct(0, 1000, ...) keeps frequency 1000, even though pause is then set to 1000.
  Settings s{pauseUs, pulseUs, Frequency(pauseUs, pulseUs), durationMs, sampleRate, false, false,
             false,   false};
  if (s.pauseUs <= 0) {
    s.pauseUs = 1000;
    s.pauseCorrected = true;
  }
  if (s.pulseUs <= 0) {
    s.pulseUs = 1000;
    s.pulseCorrected = true;
  }
  // A duration of exactly 1 ms is corrected as well.
  if (s.durationMs <= 1) {
    s.durationMs = 1000;
    s.sizeCorrected = true;
  }
  // Doubling in 64 bits and then wrapping keeps the product defined for any frequency, and
  // INT32_MIN doubles to 0. For example, 50000 Hz needs a rate of at least 100000.
  const std::int32_t twice = Wrap32(std::int64_t{s.frequencyHz} * 2);
  if (s.sampleRate < twice) {
    s.sampleRate = twice;
    s.rateCorrected = true;
  }
  return s;
}

double DutyDivisor(double pauseUs, double pulseUs) {
  // Equal pause and pulse give 1 + 1 = 2, so half of each period is high. A pause three times the
  // pulse gives 3.
  const double quotient = pauseUs / pulseUs;
  return quotient <= 1.0 ? quotient + 1.0 : quotient;
}

std::array<unsigned char, 46> Train::Header() const {
  std::array<unsigned char, 46> h{};
  const auto size = static_cast<std::uint32_t>(dataSize);
  const auto rate = static_cast<std::uint32_t>(sampleRate);
  PutTag(h, 0, "RIFF");
  // This is the 38 header bytes after this field plus the data, for example 44100 + 38 = 44138.
  PutLe(h, 4, size + 38, 4);
  PutTag(h, 8, "WAVE");
  PutTag(h, 12, "fmt ");
  PutLe(h, 16, 18, 4);    // format chunk size
  PutLe(h, 20, 1, 2);     // PCM
  PutLe(h, 22, 1, 2);     // one channel
  PutLe(h, 24, rate, 4);  // samples per second
  PutLe(h, 28, rate, 4);  // bytes per second: one byte per sample
  PutLe(h, 32, 1, 2);     // block align
  PutLe(h, 34, 8, 2);     // bits per sample
  PutLe(h, 36, 0, 2);     // no extra format bytes
  PutTag(h, 38, "data");
  PutLe(h, 42, size, 4);
  return h;
}

// Within each period, the first highCount samples take high and the rest take 1.
unsigned char Train::Sample(std::int64_t k) const { return k % period < highCount ? high : 1; }

std::vector<unsigned char> Train::Bytes() const {
  const std::array<unsigned char, 46> h = Header();
  std::vector<unsigned char> bytes(h.begin(), h.end());
  // One push per sample, so for dataSize 0 only the header comes back.
  for (std::int64_t k = 0; k < dataSize; ++k) bytes.push_back(Sample(k));
  return bytes;
}

Train StartRun(std::int32_t pauseUs, std::int32_t pulseUs, std::int32_t durationMs,
               std::int32_t sampleRate) {
  const Settings s = Correct(pauseUs, pulseUs, durationMs, sampleRate);
  // Frequencies below 1, including Frequency's INT32_MIN, give the default Train, whose outcome is
  // NoPeriod.
  if (s.frequencyHz < 1) return Train{};
  // The bound uses the corrected rate. For example, 50000 Hz at 100000 samples per second is below
  // round(60000).
  if (s.frequencyHz > RoundHalfEven(0.6 * s.sampleRate)) {
    Train t;
    t.outcome = Outcome::AboveRateBound;
    return t;
  }
  return Shape(s.frequencyHz, s.durationMs, s.sampleRate, DutyDivisor(s.pauseUs, s.pulseUs), 254);
}

Train Job(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t amplitude,
          std::int32_t sampleRate, double pauseUs, double pulseUs) {
  // A rejected job gives the default Train, with outcome NoPeriod.
  if (frequencyHz < 1 || durationMs < 0 || sampleRate < 0) return Train{};
  // Amplitudes outside 0..127 become 127, and doubling maps 0..127 onto 0..254, so amplitude 100
  // gives 200.
  const std::int32_t a = amplitude < 0 || amplitude > 127 ? 127 : amplitude;
  const auto high = static_cast<unsigned char>(static_cast<int>(a * 2.0));
  return Shape(frequencyHz, durationMs, sampleRate, DutyDivisor(pauseUs, pulseUs), high);
}

}  // namespace model
