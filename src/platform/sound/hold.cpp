/*
 * Maps a stream's output frames onto a sound's frames by sample-and-hold, both step by step and in
 * closed form. HoldFill advances a HoldCursor one output frame at a time, or hands equal rates to
 * CopyFill for whole runs; the cursor's phase carries the remainder of inRate over outRate.
 * HoldCursorAt, HoldWraps and HoldContinueFrom work out the same cursor directly from a HoldStart
 * and an output frame count, so no replay is needed. HoldNextPassStart inverts that mapping, and
 * all of them rely on MulDivFloor and MulDivCeil to keep products in range.
 */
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
      // The unsigned byte promotes to int, so the subtraction is signed: 200 becomes 72 × 256 =
      // 18432.
      out[k] = static_cast<std::int16_t>((samples[first + k] - 128) * 256);
    }
  } else {
    // Samples are two bytes each, so frame `in` begins at byte first × 2.
    std::memcpy(out, samples + first * 2, count * 2);
  }
}

// Equal rates: runs of frames taken as they are.
std::size_t CopyFill(const HoldPlan& plan, const unsigned char* samples, std::int64_t ready,
                     bool looped, HoldCursor* cursor, std::int16_t* out, std::size_t maxOut) {
  std::size_t written = 0;
  while (written < maxOut) {
    // A looped run stops at the loop's end and never passes the ready frames; run <= 0 ends the
    // fill until more frames are ready.
    const std::int64_t end = std::min(looped ? plan.loopFrames : plan.frames, ready);
    const std::int64_t run =
        std::min<std::int64_t>(end - cursor->in, static_cast<std::int64_t>(maxOut - written));
    if (run <= 0) break;
    Emit(plan, samples, cursor->in, out + written * static_cast<std::size_t>(plan.channels),
         static_cast<std::size_t>(run));
    written += static_cast<std::size_t>(run);
    cursor->in += run;
    // Looped, `end` is at most loopFrames, so the cursor reaches it exactly and restarts at frame
    // 0.
    if (looped && cursor->in >= plan.loopFrames) cursor->in = 0;
  }
  return written;
}

// floor(a × b / c) and ceil(a × b / c) for a >= 0, 0 < b, c <= 2^31,
// without overflow for any a that fits.
std::int64_t MulDivFloor(std::int64_t a, std::int64_t b, std::int64_t c) {
  // With a = q × c + r, the result is q × b + r × b / c, where r × b stays below 2^62. For a=10,
  // b=3, c=4: 6 + 6/4 = 7 = floor(30/4).
  return a / c * b + a % c * b / c;
}
std::int64_t MulDivCeil(std::int64_t a, std::int64_t b, std::int64_t c) {
  // Same split, rounded up: 6 + (6+3)/4 = 8 = ceil(7.5).
  return a / c * b + (a % c * b + c - 1) / c;
}

// The sound's frame counted on through every wrap: what output frame n
// repeats if the loop never ended.
std::int64_t Unwrapped(const HoldPlan& plan, const HoldStart& start, std::int64_t n) {
  return start.startIn + MulDivFloor(n, plan.inRate, plan.outRate);
}

}  // namespace

std::int64_t HoldWraps(const HoldPlan& plan, const HoldStart& start, std::int64_t outFrames) {
  assert(plan.inRate > 0 && plan.outRate > 0 && outFrames >= 0);
  if (plan.loopFrames <= 0) return 0;
  // Once wrapCap wraps are made, the play runs on past loopFrames instead of wrapping again.
  return std::min(Unwrapped(plan, start, outFrames) / plan.loopFrames, start.wrapCap);
}

HoldCursor HoldCursorAt(const HoldPlan& plan, const HoldStart& start, std::int64_t outFrames) {
  HoldCursor cursor;
  cursor.in =
      Unwrapped(plan, start, outFrames) - HoldWraps(plan, start, outFrames) * plan.loopFrames;
  // outFrames is reduced mod outRate first to avoid overflow. For in 44100, out 48000, outFrames
  // 3: 132300 mod 48000 = 36300, which is where HoldFill's phase stands.
  cursor.phase = outFrames % plan.outRate * plan.inRate % plan.outRate;
  return cursor;
}

HoldStart HoldContinueFrom(const HoldPlan& plan, const HoldStart& start, std::int64_t outFrames) {
  HoldStart next;
  next.startIn = HoldCursorAt(plan, start, outFrames).in;
  // The wraps already made are spent; an uncapped loop stays uncapped.
  next.wrapCap = start.wrapCap == kHoldNoWrapCap
                     ? kHoldNoWrapCap
                     : start.wrapCap - HoldWraps(plan, start, outFrames);
  return next;
}

std::int64_t HoldNextPassStart(const HoldPlan& plan, const HoldStart& start, std::int64_t earliest,
                               std::int64_t* pass) {
  assert(plan.loopFrames > 0 && start.wrapCap == kHoldNoWrapCap && earliest >= 0);
  // k starts at the passes completed by `earliest`; pass 0 begins at output 0 and is not counted.
  std::int64_t k = std::max<std::int64_t>(1, Unwrapped(plan, start, earliest) / plan.loopFrames);
  // Pass k begins at the first n with startIn + floor(n × in / out) >= k × loopFrames.
  const auto begins = [&](std::int64_t k2) {
    const std::int64_t frames = k2 * plan.loopFrames - start.startIn;
    // MulDivCeil gives the smallest n with floor(n × in / out) >= frames; frames <= 0 means
    // startIn is already past that boundary.
    return frames <= 0 ? 0 : MulDivCeil(frames, plan.outRate, plan.inRate);
  };
  if (begins(k) < earliest) ++k;  // pass k began before `earliest`: the next one
  *pass = k;
  return begins(k);
}

std::int64_t LoopLength(std::int64_t frames, long long loopFrames) {
  // For frames 1000, loopFrames 400 gives 400; 0, 1000 or -5 give 1000.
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
  // Each output frame adds inRate to phase and carries whole input frames: for 44100→48000, the
  // phase goes 44100 (in +0), then 88200 (in +1, phase 40200).
  while (written < maxOut && cursor->in < end && cursor->in < ready) {
    Emit(plan, samples, cursor->in, out + written * static_cast<std::size_t>(plan.channels), 1);
    ++written;
    cursor->phase += plan.inRate;
    cursor->in += cursor->phase / plan.outRate;
    cursor->phase %= plan.outRate;
    // With inRate above outRate a step can jump several frames, hence a remainder rather than a
    // reset to 0.
    if (looped && cursor->in >= plan.loopFrames) cursor->in %= plan.loopFrames;
  }
  return written;
}

bool HoldAtEnd(const HoldPlan& plan, bool looped, const HoldCursor& cursor) {
  if (plan.frames == 0) return true;
  // A looped play of a non-empty sound never ends here.
  return !looped && cursor.in >= plan.frames;
}

}  // namespace platform
