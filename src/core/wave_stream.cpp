#include "core/wave_stream.h"

#include <algorithm>
#include <cassert>

#include "core/samples.h"

namespace core {

std::size_t StreamBufferBytes(const WaveLayout& layout, std::size_t maxBytes) {
  return std::max<std::size_t>(1, std::min(maxBytes, static_cast<std::size_t>(layout.dataSize)));
}

bool StreamPulseWave(const WaveLayout& layout, unsigned char* buffer, std::size_t bufferBytes,
                     WaveSink* sink) {
  assert(buffer != nullptr && bufferBytes >= 1 && sink != nullptr);
  unsigned char header[kWaveHeaderBytes];
  WriteWaveHeader(header, layout.dataSize, layout.sampleRate);
  if (!sink->Put(header, sizeof header)) return false;

  const auto total = static_cast<std::size_t>(layout.dataSize);
  const auto period = static_cast<std::size_t>(layout.shape.period);
  const bool periodFits = period <= bufferBytes;
  const std::size_t chunk = periodFits ? bufferBytes / period * period : bufferBytes;
  if (periodFits) FillTrainSamples(layout.shape, 0, buffer, std::min(chunk, total));
  for (std::size_t first = 0; first < total;) {
    const std::size_t count = std::min(chunk, total - first);
    if (!periodFits) {
      FillTrainSamples(layout.shape, static_cast<std::int64_t>(first), buffer, count);
    }
    if (!sink->Put(buffer, count)) return false;
    first += count;
  }
  return true;
}

}  // namespace core
