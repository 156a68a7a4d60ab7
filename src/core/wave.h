// The pulse-train image a run plays: a complete RIFF/WAVE image in memory,
// one channel of unsigned 8-bit PCM, in which one period of high and low
// samples repeats for the whole length of the sound.
//
// Layout (little-endian; offsets in bytes):
//    0 "RIFF"   4 dataSize + 38   8 "WAVE"  12 "fmt "  16 18 (fmt chunk size)
//   20 1 (PCM) 22 1 (channel)    24 rate   28 rate (bytes/s)
//   32 1 (block align)           34 8 (bits/sample)    36 0 (extra bytes)
//   38 "data"  42 dataSize       46 samples, one byte each
// The image is dataSize + 46 bytes inside a zero-filled block of
// dataSize + 48 bytes; the two trailing zero bytes belong to no chunk.
//
// Threads: every function may be called from any thread; none keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rules.h"
#include "core/samples.h"

namespace core {

// Size of the slack after the last sample inside the block, in bytes (the
// header size, kWaveHeaderBytes, is in samples.h).
inline constexpr std::size_t kWaveSlackBytes = 2;

// Largest dataSize whose block (dataSize + 48 bytes) still has a signed
// 32-bit size, in samples (= bytes).
inline constexpr std::int64_t kMaxWaveDataSize = INT32_MAX - 48;

// Samples per period = highCount / dutyDivisor: pause / pulse, or
// pause / pulse + 1 when that quotient is <= 1 (so 3000/1000 gives 3,
// 1000/3000 gives 1.333..., equal values give 2). In 64-bit floating point;
// a zero or negative pulse gives an infinite, NaN or negative divisor, which
// BuildPulseWave accepts (see there).
double DutyDivisor(double pauseUs, double pulseUs);

// Number of samples in an image: truncate(durationMs × sampleRate / 1000.0),
// in 64-bit floating point so the product cannot overflow. Negative for a
// negative length or rate.
std::int64_t WaveDataSize(std::int32_t durationMs, std::int32_t sampleRate);

// The worker's refusal rule: true when frequencyHz > round(0.6 × sampleRate)
// (nearest, halves to even). Start's rate correction keeps every job with a
// frequency of at least 1 Hz within it.
bool FrequencyAboveRateBound(std::int32_t frequencyHz, std::int32_t sampleRate);

enum class WaveStatus {
  Ok,
  NoPeriod,   // frequency below 1 Hz, or above the rate (the period would be 0 samples)
  TooLarge,   // the block would not have a signed 32-bit size
  NoMemory,   // the block or the pattern could not be allocated
  BadJob,     // negative length or sample rate
  Abandoned,  // the caller's check asked to stop while the image was filled
};

// Everything an image of `job` is made of: its length, its rate and the
// shape of one period.
struct WaveLayout {
  std::int32_t dataSize = 0;    // samples (= bytes) after the header
  std::int32_t sampleRate = 0;  // Hz
  TrainShape shape;             // period and highCount in samples, the high byte
};

// The layout of the image for `job` with the given divisor, or why there is
// none: BadJob for a negative durationMs or sampleRate, NoPeriod for a
// frequency below 1 Hz or a period of 0 samples, TooLarge for a dataSize
// above kMaxWaveDataSize, checked in that order. This is the one place
// where an image's refusals are checked (PlanTrain and BuildPulseWave ask
// it). On BadJob and NoPeriod *layout is left empty; on TooLarge it holds
// the rate and the shape, with a dataSize of 0. An amplitude outside 0..127 is replaced by 127; the
// high sample is truncate(amplitude × 2.0), the low one 1. highCount is round(period / dutyDivisor)
// with the quotient held as a 64-bit double (halves to even), then held within 0..period: a NaN or
// negative quotient gives 0, one beyond the period gives the whole period.
WaveStatus PlanWave(const PulseJob& job, double dutyDivisor, WaveLayout* layout);

struct PulseWave {
  // MemAlloc'd, dataSize + 48 bytes; the image is its first imageBytes.
  unsigned char* block = nullptr;
  std::size_t imageBytes = 0;  // dataSize + 46
  // PulsePattern: the start of one period of sample bytes, MemAlloc'd with
  // n + 2 entries where n = min(period, dataSize), so the table is never
  // larger than the image. Entries 0..n are written (high bytes below
  // highCount, then 1s), entry n + 1 stays 0.
  unsigned char* pattern = nullptr;
  std::int32_t dataSize = 0;   // samples (= bytes) after the header
  std::int32_t period = 0;     // samples per period: sampleRate / frequencyHz, truncated
  std::int32_t highCount = 0;  // high samples at the start of each period, 0..period
};

// Asked by BuildPulseWave before each piece of kWaveBuildPieceBytes samples
// is filled, on the building thread; false abandons the build.
using KeepBuilding = bool (*)(const void* context);

// Samples filled between two calls of a KeepBuilding check: a few
// milliseconds of memory bandwidth, so that a build no longer wanted stops
// soon and frees its block, even a 2 GiB one.
inline constexpr std::size_t kWaveBuildPieceBytes = std::size_t{8} << 20;

// Builds the image and the pattern for `job` with the given divisor, laid
// out by PlanWave. Refusals: those of PlanWave, checked before anything is
// allocated, then NoMemory when an allocation fails, then Abandoned when
// `keepBuilding` (if given) returns false for `context`. On any status but
// Ok nothing stays allocated and *wave is left empty. `wave` must not hold
// blocks (assert).
WaveStatus BuildPulseWave(const PulseJob& job, double dutyDivisor, PulseWave* wave,
                          KeepBuilding keepBuilding = nullptr, const void* context = nullptr);

// An image filled piece by piece by its caller, for a sound that starts
// from the first pieces while the rest is filled (BuildPulseWave does the
// same in one call).
struct WaveBuild {
  PulseWave wave;           // block and pattern allocated, header written
  TrainShape shape;         // of one period
  std::size_t samples = 0;  // to fill, after the header
  std::size_t filled = 0;   // filled so far, from the first sample on
};

// Plans, allocates and writes the header and the pattern, leaving the
// samples zero: the refusals of BuildPulseWave but Abandoned. On any status
// but Ok nothing stays allocated. `build` must be fresh (assert).
WaveStatus BeginPulseWave(const PulseJob& job, double dutyDivisor, WaveBuild* build);

// Fills the next piece of at most `maxSamples` samples (1 or more; 0 is a
// caller's bug, assert), in order; returns how many (0 once all are
// filled). A caller that gives up frees build->wave as usual.
std::size_t FillWavePiece(WaveBuild* build, std::size_t maxSamples = kWaveBuildPieceBytes);

// Free the block / the pattern and clear their pointers (and imageBytes);
// the numbers stay for SeamlessLoopFrames. Each is safe to call twice.
void FreeWaveImage(PulseWave* wave);
void FreeWavePattern(PulseWave* wave);

// One line a user can act on, for logs and the command line.
const char* WaveStatusReason(WaveStatus status);

// Frames a looped play should repeat so the train stays periodic:
// period × floor(dataSize / period), or dataSize when the image is shorter
// than one period (or has no period).
std::int64_t SeamlessLoopFrames(const PulseWave& wave);

}  // namespace core
