// WAV images parsed straight from memory, without a library: the RIFF
// chunks are walked to the format and the data. Unsigned 8-bit data, the
// program's own format, plays where it lies in the image (no copy is made,
// and its bytes are never read here, so an image still being filled may be
// parsed once its header is final); 16-, 24- and 32-bit data are decoded to
// 16-bit by keeping each sample's top 16 bits.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/sound/wav.h"

namespace platform {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of integer PCM in an extensible fmt chunk
// (KSDATAFORMAT_SUBTYPE_PCM): its first two bytes are the plain tag, the
// rest is fixed.
constexpr unsigned char kPcmSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Format {
  int channels = 0;
  std::uint32_t rate = 0;  // Hz
  int bits = 0;            // per sample: 8, 16, 24 or 32
};

// The fmt chunk's body: integer PCM (plain or extensible) or nothing.
bool ReadFormat(const unsigned char* body, std::size_t size, Format* format) {
  if (size < 16) return false;
  std::uint16_t tag = Le16(body);
  if (tag == kFormatExtensible) {
    // cbSize 22, then valid bits, channel mask and the sub-format GUID.
    if (size < 40 || Le16(body + 16) < 22) return false;
    if (std::memcmp(body + 26, kPcmSubformatTail, sizeof kPcmSubformatTail) != 0) return false;
    tag = Le16(body + 24);
  }
  if (tag != kFormatPcm) return false;
  format->channels = Le16(body + 2);
  format->rate = Le32(body + 4);
  format->bits = Le16(body + 14);
  return format->bits == 8 || format->bits == 16 || format->bits == 24 || format->bits == 32;
}

// Samples of `bytes` bytes each, little-endian signed (the top 16 bits
// kept), as 16-bit.
bool Decode16(const unsigned char* data, std::int64_t samples, int bytes, WavSamples* out) {
  try {
    out->converted.resize(static_cast<std::size_t>(samples));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int64_t k = 0; k < samples; ++k) {
    const unsigned char* top = data + k * bytes + bytes - 2;
    out->converted[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(Le16(top));
  }
  out->data = reinterpret_cast<const unsigned char*>(out->converted.data());
  return true;
}

}  // namespace

std::optional<WavSamples> ReadWavSamples(const void* image, std::size_t bytes, int minRate,
                                         int maxRate, const char** why) {
  const auto refuse = [why](const char* reason) {
    *why = reason;
    return std::optional<WavSamples>{};
  };
  if (image == nullptr || bytes == 0) return refuse("no image to load");
  const auto* p = static_cast<const unsigned char*>(image);
  if (bytes < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    return refuse("the image is not a readable WAV file");
  }
  Format format;
  bool haveFormat = false;
  std::size_t at = 12;
  // Chunks: a 4-byte id, a 4-byte size, the body, a pad byte after an odd size.
  while (at + 8 <= bytes) {
    const unsigned char* chunk = p + at;
    const std::size_t size = Le32(chunk + 4);
    const std::size_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size > bytes - body) return refuse("the image is not a readable WAV file");
      if (!ReadFormat(p + body, size, &format)) {
        return refuse("the image is not integer PCM in a WAV file");
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return refuse("the image is not a readable WAV file");
      if (format.channels < 1 || format.channels > 2)
        return refuse("the image has neither 1 nor 2 channels");
      if (format.rate < static_cast<std::uint32_t>(minRate) ||
          format.rate > static_cast<std::uint32_t>(maxRate)) {
        return refuse("the image's sample rate is outside 1..384000 Hz");
      }
      const int sampleBytes = format.bits / 8;
      const std::size_t frameBytes = static_cast<std::size_t>(format.channels * sampleBytes);
      // A header may claim more than follows it: the whole frames present.
      const std::size_t held = std::min(size, bytes - body);
      WavSamples samples;
      samples.rate = static_cast<int>(format.rate);
      samples.channels = format.channels;
      samples.eightBit = format.bits == 8;
      samples.offset = body;
      samples.frames = static_cast<std::int64_t>(held / frameBytes);
      if (samples.eightBit) {
        samples.data = p + body;
      } else if (!Decode16(p + body, samples.frames * format.channels, sampleBytes, &samples)) {
        return refuse("the image's samples cannot be read (or no memory to decode them)");
      }
      return samples;
    }
    if (size > bytes - body) break;
    at = body + size + (size & 1);
  }
  return refuse("the image is not a readable WAV file");
}

}  // namespace platform
