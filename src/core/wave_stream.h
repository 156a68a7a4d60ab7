// The image of wave.h as a stream: the header and the samples in chunks
// from a caller's buffer, handed to a sink in order. The image is never
// held, so memory follows the buffer, not the length or the period. The
// bytes equal BuildPulseWave's image for the same layout.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstddef>

#include "core/wave.h"

namespace core {

// Chunks after the first start at image offsets that are multiples of this
// many bytes where the period allows, so that a file receives whole pages:
// copying into the page cache costs about 8% more when every write starts
// mid-page.
inline constexpr std::size_t kStreamAlignBytes = 4096;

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

// Puts the header together with the samples up to image offset
// kStreamAlignBytes, then the rest in chunks of `buffer` (bufferBytes >= 1,
// assert). When whole periods fit the buffer, it is filled once and put
// again and again (the last time cut short): with a chunk of whole pages
// and whole periods where one fits, else of whole periods. A period longer
// than the buffer is filled chunk by chunk. Returns false as soon as the
// sink does.
bool StreamPulseWave(const WaveLayout& layout, unsigned char* buffer, std::size_t bufferBytes,
                     WaveSink* sink);

}  // namespace core
