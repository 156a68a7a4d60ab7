// WAV images parsed straight from memory with libsndfile's virtual I/O.
// Unsigned 8-bit data, the program's own format, plays where it lies in the
// image: libsndfile checks the header and finds the data, but no decoded
// copy is made.
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "platform/sound/wav.h"

namespace platform {
namespace {

// A read-only WAV image seen as a file by libsndfile.
struct MemoryImage {
  const unsigned char* data;
  sf_count_t size;          // bytes
  sf_count_t position = 0;  // bytes from the start; may lie past the end
};

MemoryImage& Image(void* user) { return *static_cast<MemoryImage*>(user); }

sf_count_t ImageLength(void* user) { return Image(user).size; }

sf_count_t ImageSeek(sf_count_t offset, int whence, void* user) {
  MemoryImage& image = Image(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) {
    base = image.position;
  } else if (whence == SEEK_END) {
    base = image.size;
  } else if (whence != SEEK_SET) {
    return -1;
  }
  // A damaged header can ask for any offset: refuse what would wrap around.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  if (base + offset < 0) return -1;
  image.position = base + offset;
  return image.position;
}

sf_count_t ImageRead(void* destination, sf_count_t count, void* user) {
  MemoryImage& image = Image(user);
  if (count <= 0 || image.position >= image.size) return 0;
  const sf_count_t n = std::min(count, image.size - image.position);
  std::memcpy(destination, image.data + image.position, static_cast<std::size_t>(n));
  image.position += n;
  return n;
}

sf_count_t RefuseWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t ImageTell(void* user) { return Image(user).position; }

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

bool IsWavContainer(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// Bytes one sample takes in the image, or 0 for an encoding we refuse
// (floating point, compressed).
int PcmSampleBytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
      return 4;
    default:
      return 0;
  }
}

// Unsigned 8-bit samples in place: libsndfile has positioned the image at
// the first sample once its header is read; seeking to frame 0 tells where.
bool PointAtSamples(SNDFILE* file, const MemoryImage& memory, sf_count_t frames, int channels,
                    WavSamples& samples) {
  if (sf_seek(file, 0, SEEK_SET) != 0) return false;
  const sf_count_t offset = memory.position;
  if (offset < 0 || offset > memory.size) return false;
  // A header may claim more than follows it: keep the whole frames present.
  const sf_count_t held = std::min(frames, (memory.size - offset) / channels);
  if (held == 0 && frames > 0) return false;
  samples.offset = static_cast<std::size_t>(offset);
  samples.data = memory.data + offset;
  samples.frames = held;
  return true;
}

// Any other integer width, decoded to 16-bit; a short read keeps what was
// read, nothing read of a non-empty sound is a failure.
bool Decode16(SNDFILE* file, sf_count_t frames, int channels, WavSamples& samples) {
  sf_count_t got = 0;
  try {
    samples.converted.resize(static_cast<std::size_t>(frames * channels));
    got = std::max<sf_count_t>(0, sf_readf_short(file, samples.converted.data(), frames));
    samples.converted.resize(static_cast<std::size_t>(got * channels));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (got == 0 && frames > 0) return false;
  samples.data = reinterpret_cast<const unsigned char*>(samples.converted.data());
  samples.frames = got;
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
  if (bytes > static_cast<std::size_t>(INT64_MAX)) return refuse("the image is too large");
  MemoryImage memory{static_cast<const unsigned char*>(image), static_cast<sf_count_t>(bytes)};
  SF_VIRTUAL_IO io{ImageLength, ImageSeek, ImageRead, RefuseWrite, ImageTell};
  SF_INFO info{};  // format 0: let libsndfile read it from the header
  SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file) return refuse("the image is not a readable WAV file");

  const int sampleBytes = PcmSampleBytes(info.format);
  const bool unsigned8 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8;
  if (!IsWavContainer(info.format) || sampleBytes == 0) {
    return refuse("the image is not integer PCM in a WAV file");
  }
  if (info.channels < 1 || info.channels > 2)
    return refuse("the image has neither 1 nor 2 channels");
  if (info.samplerate < minRate || info.samplerate > maxRate) {
    return refuse("the image's sample rate is outside 1..384000 Hz");
  }
  if (info.frames < 0) return refuse("the image's header is damaged");

  // A header may claim more frames than the image holds: count what is present.
  const sf_count_t present = static_cast<sf_count_t>(bytes) / (info.channels * sampleBytes);
  const sf_count_t frames = std::min(info.frames, present);

  WavSamples samples;
  samples.rate = info.samplerate;
  samples.channels = info.channels;
  samples.eightBit = unsigned8;
  const bool read = unsigned8 ? PointAtSamples(file.get(), memory, frames, info.channels, samples)
                              : Decode16(file.get(), frames, info.channels, samples);
  if (!read) return refuse("the image's samples cannot be read (or no memory to decode them)");
  return samples;
}

}  // namespace platform
