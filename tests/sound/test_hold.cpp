// The sample-and-hold conversion (platform/sound/hold.h) against its
// definition: output frame j repeats the sound's frame floor(j × in / out),
// counted on through the loop when looping, computed here directly in
// 128-bit arithmetic for every j, whatever pieces the output is asked in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sound/hold.h"

namespace {

__extension__ using Wide = __int128;

using platform::HoldAtEnd;
using platform::HoldCursor;
using platform::HoldFill;
using platform::HoldPlan;

// The sound's frame that output frame j repeats.
std::int64_t Source(std::int64_t j, int in, int out, std::int64_t loop, bool looped) {
  const auto index = static_cast<std::int64_t>(static_cast<Wide>(j) * in / out);
  return looped ? index % loop : index;
}

std::vector<std::uint8_t> Ramp(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>(k * 7 % 251 + 2);
  return out;
}

std::int16_t Widened(std::uint8_t x) { return static_cast<std::int16_t>((x - 128) * 256); }

// Fills `count` output frames in pieces of `piece` frames.
std::vector<std::int16_t> FillInPieces(const HoldPlan& plan, const std::vector<std::uint8_t>& in,
                                       bool looped, std::size_t count, std::size_t piece) {
  std::vector<std::int16_t> out(count * static_cast<std::size_t>(plan.channels));
  HoldCursor cursor;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = HoldFill(plan, in.data(), plan.frames, looped, &cursor,
                                   reinterpret_cast<unsigned char*>(
                                       out.data() + done * static_cast<std::size_t>(plan.channels)),
                                   std::min(piece, count - done));
    if (n == 0) break;
    done += n;
  }
  out.resize(done * static_cast<std::size_t>(plan.channels));
  return out;
}

struct RateCase {
  int in, out;
};

class HoldRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(HoldRates, OnceMatchesTheDefinitionToTheEnd) {
  const auto [in, out] = GetParam();
  const std::vector<std::uint8_t> sound = Ramp(1000);
  const HoldPlan plan{in, out, 1, true, 1000, 1000};
  // The last output frame is the last j with floor(j × in / out) < 1000.
  const auto frames = static_cast<std::int64_t>((static_cast<Wide>(1000) * out + in - 1) / in);
  for (std::size_t piece : {1u, 7u, 4096u}) {
    SCOPED_TRACE(piece);
    const std::vector<std::int16_t> got =
        FillInPieces(plan, sound, false, static_cast<std::size_t>(frames) + 100, piece);
    ASSERT_EQ(static_cast<std::int64_t>(got.size()), frames);
    for (std::int64_t j = 0; j < frames; ++j) {
      ASSERT_EQ(got[j], Widened(sound[Source(j, in, out, 1000, false)])) << "frame " << j;
    }
  }
}

TEST_P(HoldRates, LoopMatchesTheDefinitionAcrossTheSeam) {
  const auto [in, out] = GetParam();
  const std::vector<std::uint8_t> sound = Ramp(1000);
  const HoldPlan plan{in, out, 1, true, 1000, 264};
  const std::size_t count = 50'000;
  const std::vector<std::int16_t> got = FillInPieces(plan, sound, true, count, 333);
  ASSERT_EQ(got.size(), count) << "a loop never ends";
  for (std::size_t j = 0; j < count; ++j) {
    ASSERT_EQ(got[j], Widened(sound[Source(static_cast<std::int64_t>(j), in, out, 264, true)]))
        << "frame " << j;
  }
}

// Where a stream stands, worked out at once, against the fill itself run
// frame by frame: a loop from `startIn`, turned to once at the start of
// pass `onceAt` (0: never), as the layer does when a loop is turned off.
TEST_P(HoldRates, CursorAtAndNextPassMatchTheFill) {
  const auto [in, out] = GetParam();
  const std::vector<std::uint8_t> sound = Ramp(300);
  const HoldPlan plan{in, out, 1, true, 300, 264};
  std::int16_t frame = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&frame);
  for (const std::int64_t startIn : {std::int64_t{0}, std::int64_t{100}}) {
    for (const std::int64_t onceAt : {std::int64_t{0}, std::int64_t{2}}) {
      SCOPED_TRACE(testing::Message() << "start " << startIn << ", once at pass " << onceAt);
      HoldCursor cursor{startIn, 0};
      platform::HoldStart start{startIn, platform::kHoldNoWrapCap};
      std::int64_t passes = 0;  // passes begun after the first
      // Room for three passes and the tail at any rate (7.4 M frames at 7 to 48000 Hz).
      const std::int64_t limit = (3 * 264 + 300) * std::int64_t{out} / in + 10;
      std::int64_t n = 0;
      for (; n < limit; ++n) {
        // A new pass begins where the fill wraps: with output frame n + 1.
        HoldCursor next = cursor;
        const bool looped = start.wrapCap == platform::kHoldNoWrapCap;
        if (HoldFill(plan, sound.data(), 300, looped, &next, bytes, 1) == 0) break;
        if (looped && next.in < cursor.in) {
          ++passes;
          // Everything up to here: the next pass found from any earlier frame.
          for (std::int64_t earliest : {n, n + 1}) {
            std::int64_t pass = 0;
            ASSERT_EQ(platform::HoldNextPassStart(plan, start, earliest, &pass), n + 1) << earliest;
            EXPECT_EQ(pass, passes);
          }
          if (passes == onceAt) {
            start.wrapCap = passes - 1;  // turned to once: this pass plays on to the end
            next = cursor;
            ASSERT_EQ(HoldFill(plan, sound.data(), 300, false, &next, bytes, 1), 1u);
          }
        }
        const HoldCursor at = platform::HoldCursorAt(plan, start, n);
        ASSERT_EQ(at.in, cursor.in) << "output frame " << n;
        ASSERT_EQ(at.phase, cursor.phase) << "output frame " << n;
        cursor = next;
      }
      if (onceAt > 0) {
        EXPECT_EQ(passes, onceAt) << "the loop wrapped after it was turned to once";
        EXPECT_LT(n, limit) << "the once-play never ended";
        EXPECT_TRUE(HoldAtEnd(plan, false, platform::HoldCursorAt(plan, start, n)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, HoldRates,
                         ::testing::Values(RateCase{44100, 44100}, RateCase{44100, 48000},
                                           RateCase{48000, 44100}, RateCase{22050, 48000},
                                           RateCase{384000, 44100}, RateCase{7, 48000}),
                         [](const auto& tested) {
                           return std::to_string(tested.param.in) + "to" +
                                  std::to_string(tested.param.out);
                         });

// 16-bit stereo frames go out as they are (no widening), two samples each.
TEST(Hold, SixteenBitStereoFramesPassUnchanged) {
  const std::vector<std::int16_t> sound{1, -1, 300, -300, 32767, -32768};
  const HoldPlan plan{44100, 44100, 2, false, 3, 3};
  std::vector<std::int16_t> out(6, 0);
  HoldCursor cursor;
  ASSERT_EQ(HoldFill(plan, reinterpret_cast<const unsigned char*>(sound.data()), 3, false, &cursor,
                     reinterpret_cast<unsigned char*>(out.data()), 10),
            3u);
  EXPECT_EQ(out, sound);
  EXPECT_TRUE(HoldAtEnd(plan, false, cursor));
}

// Frames not yet ready are never read; the fill goes on once they are.
TEST(Hold, StopsBeforeFramesNotYetReady) {
  const std::vector<std::uint8_t> sound = Ramp(100);
  const HoldPlan plan{44100, 48000, 1, true, 100, 100};
  std::vector<std::int16_t> out(200, 0);
  HoldCursor cursor;
  const std::size_t first = HoldFill(plan, sound.data(), 40, false, &cursor,
                                     reinterpret_cast<unsigned char*>(out.data()), 200);
  EXPECT_EQ(cursor.in, 40) << "waits at the first frame not ready";
  EXPECT_FALSE(HoldAtEnd(plan, false, cursor));
  EXPECT_EQ(HoldFill(plan, sound.data(), 40, false, &cursor,
                     reinterpret_cast<unsigned char*>(out.data() + first), 200 - first),
            0u);
  const std::size_t rest =
      HoldFill(plan, sound.data(), 100, false, &cursor,
               reinterpret_cast<unsigned char*>(out.data() + first), 200 - first);
  ASSERT_EQ(first + rest, 109u);  // ceil(100 × 48000 / 44100)
  for (std::size_t j = 0; j < 109; ++j) {
    ASSERT_EQ(out[j],
              Widened(sound[Source(static_cast<std::int64_t>(j), 44100, 48000, 100, false)]));
  }
}

// A loop turned to once finishes the pass it is in and plays on past the
// loop frames to the end of the whole sound.
TEST(Hold, LoopTurnedOffPlaysOnToTheEnd) {
  const std::vector<std::uint8_t> sound = Ramp(10);
  const HoldPlan plan{44100, 44100, 1, true, 10, 6};
  std::vector<std::int16_t> out(64, 0);
  HoldCursor cursor;
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  ASSERT_EQ(HoldFill(plan, sound.data(), 10, true, &cursor, bytes, 8), 8u);  // 0..5, 0, 1
  const std::size_t tail = HoldFill(plan, sound.data(), 10, false, &cursor, bytes + 16, 56);
  ASSERT_EQ(tail, 8u);  // 2..9
  const std::vector<std::uint8_t> heard{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (std::size_t j = 0; j < heard.size(); ++j) EXPECT_EQ(out[j], Widened(sound[heard[j]]));
  EXPECT_TRUE(HoldAtEnd(plan, false, cursor));
}

// A stream that goes on from another's output frame n (after a move)
// repeats, frame for frame, what the first would have repeated from n on:
// across the seam, the loop's wraps and a loop already turned to once.
TEST(Hold, ContinuedStreamRepeatsWhatTheFirstWouldHave) {
  const HoldPlan plan{44100, 44100, 1, true, 10, 6};
  for (const platform::HoldStart first :
       {platform::HoldStart{0, platform::kHoldNoWrapCap}, platform::HoldStart{0, 2},
        platform::HoldStart{0, 0}, platform::HoldStart{4, 1}}) {
    for (std::int64_t n : {0, 3, 6, 11, 13, 17}) {
      SCOPED_TRACE(testing::Message() << "from " << first.startIn << " cap " << first.wrapCap
                                      << ", continued at " << n);
      const platform::HoldStart next = platform::HoldContinueFrom(plan, first, n);
      for (std::int64_t m = 0; m < 30; ++m) {
        ASSERT_EQ(platform::HoldCursorAt(plan, next, m).in,
                  platform::HoldCursorAt(plan, first, n + m).in)
            << m;
      }
    }
  }
}

TEST(Hold, EmptySoundIsAtItsEndEvenLooped) {
  const HoldPlan plan{44100, 48000, 1, true, 0, 0};
  HoldCursor cursor;
  std::int16_t out[4] = {};
  EXPECT_EQ(HoldFill(plan, nullptr, 0, true, &cursor, reinterpret_cast<unsigned char*>(out), 4),
            0u);
  EXPECT_TRUE(HoldAtEnd(plan, true, cursor));
}

TEST(Hold, LoopLengthTakesAProperPartOrTheWhole) {
  EXPECT_EQ(platform::LoopLength(100, 88), 88);
  EXPECT_EQ(platform::LoopLength(100, 1), 1);
  for (long long whole : {0LL, -5LL, 100LL, 101LL})
    EXPECT_EQ(platform::LoopLength(100, whole), 100);
}

}  // namespace
