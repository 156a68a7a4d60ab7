// Inside the sound backend: the frames a stream sends, taken from a sound's
// frames at the sink's rate by sample-and-hold. Output frame j repeats the
// sound's frame floor(j × inRate / outRate) (counted on through the loop
// when looping), in exact integer arithmetic, so each edge lands within one
// output frame after its true time and a loop of any length stays periodic.
// With equal rates the frames are copied unchanged. Unsigned 8-bit frames
// go out as signed 16-bit ((x - 128) × 256, exact both ways: 254 and 1
// become +32256 and -32512), so that the silence a server adds around a
// stream (0 bytes) is silence and not full negative scale.
//
// Threads: none of its own; a cursor belongs to one stream, used under the
// sound layer's lock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct HoldPlan {
  int inRate = 0;   // the sound's rate, Hz (> 0)
  int outRate = 0;  // the stream's rate, Hz (> 0)
  int channels = 1;
  bool eightBit = false;        // the sound's samples: unsigned 8-bit, else signed 16-bit
  std::int64_t frames = 0;      // the sound's length
  std::int64_t loopFrames = 0;  // what a loop repeats, 1..frames (0 only for an empty sound)
};

struct HoldCursor {
  std::int64_t in = 0;     // the sound's frame the next output frame repeats
  std::int64_t phase = 0;  // (output frames so far × inRate) mod outRate, 0..outRate-1
};

// How a stream's output frames map onto the sound, so that the layer can
// tell which frame any output frame of the stream repeats (where to rewrite
// a loop's end, where to go on after a move) without replaying the stream.
// The stream began at the sound's frame `startIn` with phase 0; a looped
// play wraps at loopFrames at most `wrapCap` times and then plays on once,
// past loopFrames to the sound's end. A play once from the start has
// wrapCap 0; a loop that has not been turned to once, kHoldNoWrapCap.
inline constexpr std::int64_t kHoldNoWrapCap = INT64_MAX;
struct HoldStart {
  std::int64_t startIn = 0;
  std::int64_t wrapCap = kHoldNoWrapCap;
};

// The cursor HoldFill reaches after `outFrames` output frames (every frame
// ready) of a stream that `start` describes: what output frame `outFrames`
// repeats. Exact integer arithmetic for any length.
HoldCursor HoldCursorAt(const HoldPlan& plan, const HoldStart& start, std::int64_t outFrames);

// The loop's wraps made by output frame `outFrames`: floor(unwrapped frame
// / loopFrames), at most start.wrapCap.
std::int64_t HoldWraps(const HoldPlan& plan, const HoldStart& start, std::int64_t outFrames);

// How a new stream goes on from output frame `outFrames` of this one (after
// a move to an output at another rate, say): it begins at the frame that
// output frame repeats, with the wraps left.
HoldStart HoldContinueFrom(const HoldPlan& plan, const HoldStart& start, std::int64_t outFrames);

// The first output frame at or after `earliest` at which the loop begins a
// new pass (its first frame repeats a frame of the sound's count k ×
// loopFrames or later, counted on through the loop), and that pass's number
// k >= 1 in *pass. Only for a stream that loops without a cap.
std::int64_t HoldNextPassStart(const HoldPlan& plan, const HoldStart& start, std::int64_t earliest,
                               std::int64_t* pass);

// Frames [0, loopFrames) that a looped play of `frames` frames repeats:
// `loopFrames` when in 1..frames-1, else the whole sound.
std::int64_t LoopLength(std::int64_t frames, long long loopFrames);

// Bytes of one output frame (signed 16-bit samples).
inline std::size_t HoldOutFrameBytes(const HoldPlan& plan) {
  return static_cast<std::size_t>(plan.channels) * 2;
}

// Writes at most `maxOut` output frames to `out` (aligned for 16-bit
// samples) from `samples` (the sound's
// frames, of which the first `ready` may be read), advancing `cursor`.
// Looped, the cursor wraps at plan.loopFrames; once, it stops at the sound's
// end. It also stops before a frame not yet ready. Returns the frames
// written. A bad plan (a rate <= 0, loopFrames outside 1..frames for a
// sound with frames) is a caller's bug (assert).
std::size_t HoldFill(const HoldPlan& plan, const unsigned char* samples, std::int64_t ready,
                     bool looped, HoldCursor* cursor, unsigned char* out, std::size_t maxOut);

// True once a play of the sound has sent its last frame (never while
// looping a sound that has frames).
bool HoldAtEnd(const HoldPlan& plan, bool looped, const HoldCursor& cursor);

}  // namespace platform
