// The image of wave.h as a stream: the 46-byte header, then the samples in
// chunks of whole periods from a caller's buffer, handed to a sink in order.
// The image is never held, so memory follows the buffer, not the length or
// the period. The bytes equal BuildPulseWave's image for the same layout.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstddef>

#include "core/wave.h"

namespace core {

// Where the streamed bytes go, in order.
class WaveSink {
 public:
  // Takes `count` bytes (count >= 1); false stops the stream (a write error).
  virtual bool Put(const unsigned char* bytes, std::size_t count) = 0;

 protected:
  ~WaveSink() = default;
};

// The buffer StreamPulseWave needs for `layout`: min(maxBytes, dataSize),
// and at least 1 byte. A short image needs no more than itself.
std::size_t StreamBufferBytes(const WaveLayout& layout, std::size_t maxBytes);

// Puts the header, then the dataSize samples. When a period fits `buffer`
// (bufferBytes >= 1, assert), the buffer is filled once with as many whole
// periods as fit and put again and again (the last time cut short), so every
// chunk starts a period; a longer period is filled chunk by chunk. Returns
// false as soon as the sink does.
bool StreamPulseWave(const WaveLayout& layout, unsigned char* buffer, std::size_t bufferBytes,
                     WaveSink* sink);

}  // namespace core
