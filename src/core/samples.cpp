#include "core/samples.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/rules.h"

namespace core {
namespace {

// Format of every image: PCM, one channel, 8 bits per sample.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 8;
constexpr std::uint32_t kFmtChunkBytes = 18;  // the form with the extra-bytes size field

// Once at least this many bytes of whole periods are in place (less than
// twice this, unless one period is longer), the rest is copied from them:
// the source stays in the CPU cache, so each sample byte is written once and
// never read back from memory.
constexpr std::size_t kCopyChunkBytes = std::size_t{32} << 10;

void PutU16(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFFu);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFFu);
}

void PutU32(unsigned char* at, std::uint32_t value) {
  PutU16(at, value & 0xFFFFu);
  PutU16(at + 2, value >> 16);
}

void PutTag(unsigned char* at, const char (&tag)[5]) { std::memcpy(at, tag, 4); }

// Writes `count` samples starting at position `phase` of a period, as runs
// of equal bytes (H = high, 1 = low):
//
//   H +-----------+
//     |           |
//   1 |           +-----------+
//     0       highCount     period
void PutRuns(const TrainShape& shape, std::int32_t phase, unsigned char* out, std::size_t count) {
  while (count > 0) {
    const bool high = phase < shape.highCount;
    const std::int32_t runEnd = high ? shape.highCount : shape.period;
    const std::size_t run = std::min(static_cast<std::size_t>(runEnd - phase), count);
    std::memset(out, high ? shape.high : kLowSample, run);
    out += run;
    count -= run;
    phase = runEnd == shape.period ? 0 : runEnd;
  }
}

}  // namespace

unsigned char HighSample(std::int32_t amplitude) {
  const std::int32_t a = amplitude < 0 || amplitude > 127 ? kJobAmplitude : amplitude;
  return static_cast<unsigned char>(a * 2.0);  // 0..254, truncated
}

void WriteWaveHeader(unsigned char* header, std::int32_t dataSize, std::int32_t sampleRate) {
  assert(dataSize >= 0);
  // truncate(channels × bits / 8.0) = 1 byte per frame.
  const auto blockAlign = static_cast<std::uint32_t>(kChannels * kBitsPerSample / 8.0);
  const auto size = static_cast<std::uint32_t>(dataSize);
  const auto rate = static_cast<std::uint32_t>(sampleRate);
  PutTag(header + 0, "RIFF");
  PutU32(header + 4, size + 38);
  PutTag(header + 8, "WAVE");
  PutTag(header + 12, "fmt ");
  PutU32(header + 16, kFmtChunkBytes);
  PutU16(header + 20, kFormatPcm);
  PutU16(header + 22, kChannels);
  PutU32(header + 24, rate);
  PutU32(header + 28, rate * blockAlign);
  PutU16(header + 32, blockAlign);
  PutU16(header + 34, kBitsPerSample);
  PutU16(header + 36, 0);  // no extra format bytes
  PutTag(header + 38, "data");
  PutU32(header + 42, size);
}

void FillTrainSamples(const TrainShape& shape, std::int64_t first, unsigned char* out,
                      std::size_t count) {
  assert(shape.period >= 1 && shape.highCount >= 0 && shape.highCount <= shape.period);
  assert(first >= 0);
  const auto period = static_cast<std::size_t>(shape.period);
  const auto phase = static_cast<std::int32_t>(first % shape.period);
  // One period from `phase` on; out[i + period] == out[i] from here, so
  // copying whole periods from the start keeps every sample in place.
  std::size_t filled = std::min(period, count);
  PutRuns(shape, phase, out, filled);
  while (filled < count && filled < kCopyChunkBytes) {
    const std::size_t n = std::min(filled, count - filled);
    std::memcpy(out + filled, out, n);
    filled += n;
  }
  const std::size_t chunk = filled;  // whole periods, unless the buffer ended first
  while (filled < count) {
    const std::size_t n = std::min(chunk, count - filled);
    std::memcpy(out + filled, out, n);
    filled += n;
  }
}

}  // namespace core
