// The one description of a pulse train's bytes: the 46-byte WAV header and
// the samples, as pure functions that fill a caller's buffer. The in-memory
// image (wave.h) and the streamed image (wave_stream.h) are both made of
// these, so the two cannot drift apart.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// Size of the header before the first sample, in bytes.
inline constexpr std::size_t kWaveHeaderBytes = 46;

// The low sample, every sample of a period after its high ones.
inline constexpr unsigned char kLowSample = 1;

// One period of the train: `highCount` samples of `high`, then
// period - highCount samples of kLowSample.
struct TrainShape {
  std::int32_t period = 0;     // samples, >= 1
  std::int32_t highCount = 0;  // samples, 0..period
  unsigned char high = 0;
};

// The high sample for a job's amplitude: truncate(amplitude × 2.0), with an
// amplitude outside 0..127 replaced by 127 (so 254).
unsigned char HighSample(std::int32_t amplitude);

// Writes the 46 header bytes (offsets 0 to 45, layout in wave.h) for
// `dataSize` samples at `sampleRate` Hz into `header`. dataSize must not be
// negative (assert); the rate is written as its 32-bit pattern.
void WriteWaveHeader(unsigned char* header, std::int32_t dataSize, std::int32_t sampleRate);

// Fills out[0 .. count) with samples first .. first + count - 1 of the
// train (sample k is high when k mod period < highCount). The shape must be
// valid and `first` not negative (assert). Runs in large memset/memcpy
// pieces: at most three runs for the first period, then whole periods
// copied from the buffer itself.
void FillTrainSamples(const TrainShape& shape, std::int64_t first, unsigned char* out,
                      std::size_t count);

}  // namespace core
