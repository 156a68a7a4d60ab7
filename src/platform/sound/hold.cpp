#include "platform/sound/hold.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace platform {
namespace {

// Output frames [0, n) from the sound's frames starting at `in`, one for one.
void Emit(const HoldPlan& plan, const unsigned char* samples, std::int64_t in, std::int16_t* out,
          std::size_t n) {
  const std::size_t count = n * static_cast<std::size_t>(plan.channels);
  const std::size_t first = static_cast<std::size_t>(in) * static_cast<std::size_t>(plan.channels);
  if (plan.eightBit) {
    for (std::size_t k = 0; k < count; ++k) {
      out[k] = static_cast<std::int16_t>((samples[first + k] - 128) * 256);
    }
  } else {
    std::memcpy(out, samples + first * 2, count * 2);
  }
}

// Equal rates: runs of frames taken as they are.
std::size_t CopyFill(const HoldPlan& plan, const unsigned char* samples, std::int64_t ready,
                     bool looped, HoldCursor* cursor, std::int16_t* out, std::size_t maxOut) {
  std::size_t written = 0;
  while (written < maxOut) {
    const std::int64_t end = std::min(looped ? plan.loopFrames : plan.frames, ready);
    const std::int64_t run =
        std::min<std::int64_t>(end - cursor->in, static_cast<std::int64_t>(maxOut - written));
    if (run <= 0) break;
    Emit(plan, samples, cursor->in, out + written * static_cast<std::size_t>(plan.channels),
         static_cast<std::size_t>(run));
    written += static_cast<std::size_t>(run);
    cursor->in += run;
    if (looped && cursor->in >= plan.loopFrames) cursor->in = 0;
  }
  return written;
}

}  // namespace

std::int64_t LoopLength(std::int64_t frames, long long loopFrames) {
  return loopFrames > 0 && loopFrames < frames ? loopFrames : frames;
}

std::size_t HoldFill(const HoldPlan& plan, const unsigned char* samples, std::int64_t ready,
                     bool looped, HoldCursor* cursor, unsigned char* outBytes, std::size_t maxOut) {
  assert(plan.inRate > 0 && plan.outRate > 0);
  auto* out = reinterpret_cast<std::int16_t*>(outBytes);
  assert(plan.frames == 0 || (plan.loopFrames >= 1 && plan.loopFrames <= plan.frames));
  if (plan.frames == 0) return 0;
  ready = std::min(ready, plan.frames);
  if (plan.inRate == plan.outRate) {
    return CopyFill(plan, samples, ready, looped, cursor, out, maxOut);
  }
  std::size_t written = 0;
  const std::int64_t end = looped ? plan.loopFrames : plan.frames;
  while (written < maxOut && cursor->in < end && cursor->in < ready) {
    Emit(plan, samples, cursor->in, out + written * static_cast<std::size_t>(plan.channels), 1);
    ++written;
    cursor->phase += plan.inRate;
    cursor->in += cursor->phase / plan.outRate;
    cursor->phase %= plan.outRate;
    if (looped && cursor->in >= plan.loopFrames) cursor->in %= plan.loopFrames;
  }
  return written;
}

bool HoldAtEnd(const HoldPlan& plan, bool looped, const HoldCursor& cursor) {
  if (plan.frames == 0) return true;
  return !looped && cursor.in >= plan.frames;
}

}  // namespace platform
