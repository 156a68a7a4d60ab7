// Inside the sound backend: a WAV image in memory, checked by libsndfile and
// seen as frames a stream can carry. Not a service of its own.
//
// Threads: any thread; nothing is shared.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct WavSamples {
  int rate = 0;           // Hz
  int channels = 0;       // 1 or 2
  bool eightBit = false;  // unsigned 8-bit samples; else signed 16-bit, native order
  std::int64_t frames = 0;
  // Byte offset of the first sample in the image, for 8-bit data.
  std::size_t offset = 0;
  // The samples: inside the caller's image for 8-bit data (no copy is made),
  // else in `converted`, decoded to 16-bit. Valid as long as the image is.
  const unsigned char* data = nullptr;
  std::vector<std::int16_t> converted;

  std::size_t FrameBytes() const { return static_cast<std::size_t>(channels) * (eightBit ? 1 : 2); }
};

// The samples of a WAV image of integer PCM, 1 or 2 channels, at a rate in
// minRate..maxRate; nothing for anything else (a null or empty image, not a
// RIFF/WAVE file, floating point or compressed data, a bad header, no
// memory for a conversion), with a one-line reason in *why. A header that
// claims more frames than the image holds gives the frames the image holds.
// 8-bit data is not read at all, only located, so an image whose samples
// are still being written may be passed once its header is final.
std::optional<WavSamples> ReadWavSamples(const void* image, std::size_t bytes, int minRate,
                                         int maxRate, const char** why);

// The frames of `s` that may be played: all, or, for an image still being
// written (`filledBytes` non-null: the bytes of the image written so far,
// published with release order), as far as its samples are final.
inline std::int64_t FramesReady(const WavSamples& s, const std::atomic<std::size_t>* filledBytes) {
  if (filledBytes == nullptr) return s.frames;
  const std::size_t filled = filledBytes->load(std::memory_order_acquire);
  if (filled <= s.offset) return 0;
  return std::min<std::int64_t>(s.frames,
                                static_cast<std::int64_t>((filled - s.offset) / s.FrameBytes()));
}

}  // namespace platform
