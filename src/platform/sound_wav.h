// Inside the OpenAL Soft sound backend: a WAV image in memory, checked by
// libsndfile and seen as samples OpenAL can take. Not a service of its own.
//
// Threads: any thread; nothing is shared.
#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct WavSamples {
  ALenum format = AL_NONE;  // AL_FORMAT_MONO8, _STEREO8, _MONO16 or _STEREO16
  ALsizei rate = 0;         // Hz
  ALsizei frames = 0;
  // The samples: inside the caller's image for 8-bit data (no copy is made),
  // else in `converted`, decoded to 16-bit. Valid as long as the image is.
  const void* data = nullptr;
  ALsizei bytes = 0;
  std::vector<std::int16_t> converted;
};

// The samples of a complete WAV image of integer PCM, 1 or 2 channels, at a
// rate in minRate..maxRate and at most 2^31 - 1 bytes once converted; nothing
// for anything else (a null or empty image, not a RIFF/WAVE file, floating
// point or compressed data, a bad header, no memory for a conversion). A
// header that claims more frames than the image holds gives the frames the
// image holds.
std::optional<WavSamples> ReadWavSamples(const void* image, std::size_t bytes, int minRate,
                                         int maxRate);

}  // namespace platform
