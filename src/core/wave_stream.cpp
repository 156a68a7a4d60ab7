#include "core/wave_stream.h"

#include <algorithm>
#include <cassert>
#include <numeric>

#include "core/samples.h"

namespace core {
namespace {

// How the samples after the first put are cut: `chunk` samples a put, and
// whether the buffer holds the same samples for every put (true when the
// chunk is whole periods).
struct ChunkPlan {
  std::size_t chunk;
  bool fillOnce;
};

ChunkPlan PlanChunks(std::size_t period, std::size_t bufferBytes) {
  const std::size_t pagesAndPeriods = std::lcm(period, kStreamAlignBytes);
  if (pagesAndPeriods <= bufferBytes) {
    return {bufferBytes / pagesAndPeriods * pagesAndPeriods, true};
  }
  if (period <= bufferBytes) return {bufferBytes / period * period, true};
  if (bufferBytes >= kStreamAlignBytes) {
    return {bufferBytes / kStreamAlignBytes * kStreamAlignBytes, false};
  }
  return {bufferBytes, false};
}

}  // namespace

std::size_t StreamBufferBytes(const WaveLayout& layout, std::size_t maxBytes) {
  return std::max<std::size_t>(1, std::min(maxBytes, static_cast<std::size_t>(layout.dataSize)));
}

bool StreamPulseWave(const WaveLayout& layout, unsigned char* buffer, std::size_t bufferBytes,
                     WaveSink* sink) {
  assert(buffer != nullptr && bufferBytes >= 1 && sink != nullptr);
  const auto total = static_cast<std::size_t>(layout.dataSize);

  // The header and the first samples, up to the first page boundary.
  unsigned char head[kStreamAlignBytes];
  WriteWaveHeader(head, layout.dataSize, layout.sampleRate);
  const std::size_t lead = std::min(total, sizeof head - kWaveHeaderBytes);
  FillTrainSamples(layout.shape, 0, head + kWaveHeaderBytes, lead);
  if (!sink->Put(head, kWaveHeaderBytes + lead)) return false;

  const ChunkPlan plan = PlanChunks(static_cast<std::size_t>(layout.shape.period), bufferBytes);
  // Whole periods per chunk: every chunk starts at the phase of `lead`.
  if (plan.fillOnce) {
    FillTrainSamples(layout.shape, static_cast<std::int64_t>(lead), buffer,
                     std::min(plan.chunk, total - lead));
  }
  for (std::size_t first = lead; first < total;) {
    const std::size_t count = std::min(plan.chunk, total - first);
    if (!plan.fillOnce) {
      FillTrainSamples(layout.shape, static_cast<std::int64_t>(first), buffer, count);
    }
    if (!sink->Put(buffer, count)) return false;
    first += count;
  }
  return true;
}

}  // namespace core
