// A plain model of a run, written sample by sample from the rules as they
// are stated, for tests to compare the program against. It shares no code
// with src/: each rule is spelt out here the slow, obvious way (64-bit
// integers for the 32-bit wrap-around, floor and a comparison for rounding
// halves to even, a modulo per sample).
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace model {

// A field's text as the window reads it: blanks (32) and tabs (9) skipped,
// an optional '-' or '+', decimal digits up to the first other character,
// value × 10 + digit modulo 2^32, seen as a signed 32-bit number.
std::int32_t ReadField(std::string_view text);

// A strict TEXT: an optional sign and one or more digits, nothing else,
// within the signed 32-bit range; nothing otherwise.
std::optional<std::int32_t> ReadStrict(std::string_view text);

// `value` rounded to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);

// round(1000000 / (pause + pulse)) in doubles; INT32_MIN when the quotient
// is infinite or does not fit 32 bits.
std::int32_t Frequency(std::int32_t pauseUs, std::int32_t pulseUs);

// Start's corrections, and which of them applied.
struct Settings {
  std::int32_t pauseUs, pulseUs, frequencyHz, durationMs, sampleRate;
  bool pauseCorrected, pulseCorrected, sizeCorrected, rateCorrected;
};
Settings Correct(std::int32_t pauseUs, std::int32_t pulseUs, std::int32_t durationMs,
                 std::int32_t sampleRate);

// pause / pulse, plus 1 when that quotient is at most 1.
double DutyDivisor(double pauseUs, double pulseUs);

// Why a run writes nothing, or Image.
enum class Outcome { Image, NoPeriod, AboveRateBound, TooLarge };

// The train of one run, and its bytes.
struct Train {
  Outcome outcome = Outcome::NoPeriod;
  std::int32_t sampleRate = 0;
  std::int32_t period = 0;     // samples
  std::int32_t highCount = 0;  // samples
  std::int64_t dataSize = 0;   // samples
  unsigned char high = 254;

  // The 46 header bytes, written field by field.
  std::array<unsigned char, 46> Header() const;
  // Sample k (0 <= k < dataSize).
  unsigned char Sample(std::int64_t k) const;
  // Header and samples: the whole file (for short trains).
  std::vector<unsigned char> Bytes() const;
};

// The run that Start and the worker make of four values read from the
// fields (amplitude 127).
Train StartRun(std::int32_t pauseUs, std::int32_t pulseUs, std::int32_t durationMs,
               std::int32_t sampleRate);

// The image of one job as the worker builds it, without Start's
// corrections or the rate bound (for the image builder's own cases).
Train Job(std::int32_t frequencyHz, std::int32_t durationMs, std::int32_t amplitude,
          std::int32_t sampleRate, double pauseUs, double pulseUs);

}  // namespace model
