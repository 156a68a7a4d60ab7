// A playing stream moved by the user to an output at another rate, and back:
// the layer goes on there at that output's rate by its own sample-and-hold,
// from where it was in the sound. Two pipe sinks of a private PulseAudio
// (A: u8 mono 44100 Hz, the default; B: s16le stereo 48000 Hz), each
// recorded from its FIFO, both running all the time (no suspend), so that
// the two recordings keep the sinks' clocks. What reaches each sink is
// judged against the train itself: only its two levels, and the train
// going on from a point close after where the other sink left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "private_server.h"
#include "wav_builder.h"

namespace {

using namespace soundtest;
using namespace std::chrono_literals;

constexpr int kRateA = 44100, kRateB = 48000;
constexpr std::int64_t kLoop = 501 * 88;  // whole periods of the defaults' train
// The server plays a moved stream at the new output until the layer has
// paused it, a few milliseconds (0 in most runs; up to 8 ms under two CPU
// hogs): the burst of its resampling let through here, in generous measure.
constexpr int kBurstMs = 50;

// The defaults' train: 44 samples of 254, 44 of 1.
std::uint8_t TrainAt(std::int64_t k) { return k % 88 < 44 ? 254 : 1; }

Bytes Train(std::size_t samples) {
  Bytes out(samples);
  for (std::size_t k = 0; k < samples; ++k) out[k] = TrainAt(static_cast<std::int64_t>(k));
  return out;
}

// The sound's frame an output frame repeats, counted on through the loop.
std::int64_t Frame(std::int64_t from, std::int64_t outFrame, int outRate, bool looped,
                   std::int64_t length) {
  const std::int64_t k = from + outFrame * kRateA / outRate;
  return looped ? k % kLoop : std::min(k, length);
}

// The index of the sink-input the layer plays slot 0 in ("sound 0"), or -1.
int SlotStream() {
  std::istringstream listing(Output("pactl list sink-inputs 2>/dev/null"));
  int index = -1;
  for (std::string line; std::getline(listing, line);) {
    if (line.rfind("Sink Input #", 0) == 0) index = std::stoi(line.substr(12));
    if (line.find("media.name = \"sound 0\"") != std::string::npos) return index;
  }
  return -1;
}

bool Move(const char* sink) {
  const int index = SlotStream();
  return index >= 0 && RunQuietly({"pactl", "move-sink-input", std::to_string(index), sink}) == 0;
}

// One sink's recording as levels (channel 0), with 0 for silence.
struct Recording {
  std::vector<int> levels;
  int rate = 0;
};

Recording FromU8(const std::vector<std::uint8_t>& raw) {
  Recording r{{}, kRateA};
  for (std::uint8_t b : raw) r.levels.push_back(b == 128 ? 0 : b == 254 ? 1 : b == 1 ? -1 : 99);
  return r;
}

Recording FromS16Stereo(const std::vector<std::uint8_t>& raw) {
  Recording r{{}, kRateB};
  for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
    const auto v = static_cast<std::int16_t>(raw[i] | raw[i + 1] << 8);
    r.levels.push_back(v == 0 ? 0 : v == 32256 ? 1 : v == -32512 ? -1 : 99);
  }
  return r;
}

// A stretch of sound in a recording: [begin, end) in the sink's samples.
struct Part {
  std::size_t begin = 0, end = 0;
  std::size_t Length() const { return end - begin; }
};

bool Sounds(const Recording& r, std::size_t i) { return r.levels[i] != 0; }

// Some sound, then 200 ms of silence.
bool EndsInSilence(const Recording& r) {
  const auto last = std::find_if(r.levels.rbegin(), r.levels.rend(), [](int v) { return v != 0; });
  return last != r.levels.rbegin() && last != r.levels.rend() &&
         static_cast<std::size_t>(last - r.levels.rbegin()) >= static_cast<std::size_t>(r.rate / 5);
}

// Where a part begins and what its first levels are, for a failure's message.
std::string Describe(const Recording& r, const Part& part) {
  std::string text = "part [" + std::to_string(part.begin) + ", " + std::to_string(part.end) +
                     ") at " + std::to_string(r.rate) + " Hz, first levels";
  for (std::size_t i = part.begin; i < std::min(part.end, part.begin + 12); ++i) {
    text += " " + std::to_string(r.levels[i]);
  }
  return text;
}

// The first sound at or after `from`, or the end.
std::size_t NextSound(const Recording& r, std::size_t from) {
  while (from < r.levels.size() && !Sounds(r, from)) ++from;
  return from;
}

// What a move brought to a sink from `from` on: the train, which may follow
// a short burst of the server's own resampling (played before the layer
// could pause the moved stream) in the burst's first `burstMs` ms, up to
// where 10 ms of silence begin. *burst counts the samples of that burst that
// are no level of the train.
Part Arrival(const Recording& r, std::size_t from, int burstMs, std::size_t* burst) {
  const std::size_t begin = NextSound(r, from);
  const std::size_t window =
      std::min(r.levels.size(), begin + static_cast<std::size_t>(r.rate * burstMs / 1000));
  std::size_t trainFrom = begin;
  *burst = 0;
  for (std::size_t i = begin; i < window; ++i) {
    if (r.levels[i] == 99) {
      ++*burst;
      trainFrom = i + 1;
    }
  }
  Part part{NextSound(r, trainFrom), 0};
  const std::size_t quiet = static_cast<std::size_t>(r.rate / 100);
  std::size_t silent = 0;
  for (std::size_t i = part.begin; i < r.levels.size() && silent < quiet; ++i) {
    silent = Sounds(r, i) ? 0 : silent + 1;
    if (silent == 0) part.end = i + 1;
  }
  return part;
}

int Level(std::int64_t frame) { return TrainAt(frame) == 254 ? 1 : -1; }

// The sound's frame the part begins at: the first `from` in [earliest,
// earliest + 1 s) from which the whole part is the train (held at the sink's
// rate); -1 if there is none.
std::int64_t Origin(const Recording& r, const Part& part, std::int64_t earliest, bool looped,
                    std::int64_t length) {
  for (std::int64_t from = earliest; from < earliest + kRateA; ++from) {
    bool whole = true;
    for (std::size_t i = part.begin; i < part.end && whole; ++i) {
      const auto j = static_cast<std::int64_t>(i - part.begin);
      whole = r.levels[i] == Level(Frame(looped ? from % kLoop : from, j, r.rate, looped, length));
    }
    if (whole) return looped ? from % kLoop : from;
  }
  return -1;
}

class SoundMove : public ::testing::TestWithParam<bool> {  // looped or once
 protected:
  void SetUp() override {
    ASSERT_EQ(server_.Start({"u8", 1, kRateA}), "");
    ASSERT_EQ(server_.AddSink("B", {"s16le", 2, kRateB}), "");
    ASSERT_EQ(recorderA_.Start(server_), "");
    ASSERT_EQ(recorderB_.Start(server_, "B.fifo"), "");
    ASSERT_EQ(platform::SoundLayerInit(), 1);
    ASSERT_EQ(platform::SoundLayerConnected(10'000), 1);
  }
  void TearDown() override {
    platform::SoundLayerEnd();
    recorderA_.Stop();
    recorderB_.Stop();
    server_.Stop();
  }

  PrivateServer server_;
  MonitorRecorder recorderA_, recorderB_;
};

// A to B and back to A: at each sink only the train's two levels, the train
// going on from close after where it left the other sink, and, played
// once, on to the sound's very end.
TEST_P(SoundMove, GoesOnExactlyAtTheNewOutputsRate) {
  const bool looped = GetParam();
  const std::int64_t length = 6 * kRateA;  // 6 s: still playing at the second move
  const Bytes image = Wav8(Train(static_cast<std::size_t>(length)));
  ASSERT_EQ(platform::SoundLoad(0, image.data(), image.size(), kLoop), 1);
  ASSERT_EQ(platform::SoundPlay(0, looped ? 1 : 0), 1);
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(Move("B"));
  ASSERT_TRUE(WaitUntil([] { return platform::SoundOutputRate(0) == kRateB; }))
      << "the layer did not go on at B's rate";
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(Move("pulsegen_test"));
  ASSERT_TRUE(WaitUntil([] { return platform::SoundOutputRate(0) == kRateA; }));
  if (looped) {
    std::this_thread::sleep_for(700ms);
    platform::SoundStop(0);
  }
  ASSERT_TRUE(WaitUntil([] { return platform::SoundPlaying(0) == 0; }));
  // Everything the sinks played is read from their FIFOs: both end in
  // 200 ms of silence.
  ASSERT_TRUE(WaitUntil([&] { return EndsInSilence(FromU8(recorderA_.SoFar())); }));
  ASSERT_TRUE(WaitUntil([&] { return EndsInSilence(FromS16Stereo(recorderB_.SoFar())); }));
  const Recording a = FromU8(recorderA_.Stop());
  const Recording b = FromS16Stereo(recorderB_.Stop());

  // A burst of the server's resampling right at each move is let through
  // (counted and printed, see kBurstMs), nothing else but the train's two
  // levels.
  std::size_t burstA = 0, burstB = 0, before = 0;
  const Part firstA = Arrival(a, 0, 0, &before);
  ASSERT_GT(firstA.Length(), 0u) << "A: nothing before the move";
  const Part onB = Arrival(b, 0, kBurstMs, &burstB);
  const Part backOnA = Arrival(a, firstA.end, kBurstMs, &burstA);
  ASSERT_GT(onB.Length(), 0u) << "B: nothing after the move";
  ASSERT_GT(backOnA.Length(), 0u) << "A: nothing after the move back";
  EXPECT_EQ(NextSound(a, backOnA.end), a.levels.size()) << "A: sound after the last stretch";
  EXPECT_EQ(NextSound(b, onB.end), b.levels.size()) << "B: sound after its stretch";
  // Each stretch is the train from where the last one left it, give or
  // take what the moved stream was read for before the layer paused it.
  ASSERT_EQ(Origin(a, firstA, 0, looped, length), 0) << "A: from the start";
  const auto fromB = Origin(b, onB, static_cast<std::int64_t>(firstA.Length()), looped, length);
  ASSERT_GE(fromB, 0) << "B does not hold the train going on from where A left it ("
                      << firstA.Length() << " frames): " << Describe(b, onB) << "; burst "
                      << burstB;
  const std::int64_t leftB = fromB + static_cast<std::int64_t>(onB.Length()) * kRateA / kRateB;
  const std::int64_t backA = Origin(a, backOnA, leftB, looped, length);
  ASSERT_GE(backA, 0) << "A does not hold the train going on from where B left it (" << leftB
                      << "): " << Describe(a, backOnA) << "; burst " << burstA;
  const auto skipped = [looped](std::int64_t from, std::int64_t left) {
    return looped ? ((from - left) % kLoop + kLoop) % kLoop : from - left;
  };
  std::printf("frames skipped at the moves: %lld, %lld; resampled samples let through: %zu, %zu\n",
              static_cast<long long>(skipped(fromB, static_cast<std::int64_t>(firstA.Length()))),
              static_cast<long long>(skipped(backA, leftB)), burstB, burstA);
  if (!looped) {
    // The train repeats every 88 frames, so Origin finds the first match
    // from leftB on, which is where the stretch begins only up to whole
    // periods (the server may have read on at B before the layer paused
    // it). Played once, the stretch must end at the sound's very end: that
    // fixes where it begins, and it must not begin before B left off.
    const std::int64_t endOrigin = length - static_cast<std::int64_t>(backOnA.Length());
    EXPECT_EQ(Origin(a, backOnA, endOrigin, false, length), endOrigin)
        << "played once, the sound goes on to its end: " << Describe(a, backOnA);
    EXPECT_GE(endOrigin, leftB - 2) << "A went back in the sound";
    std::printf("played once: frames skipped at the move back: %lld\n",
                static_cast<long long>(endOrigin - leftB));
  }
}

INSTANTIATE_TEST_SUITE_P(Plays, SoundMove, ::testing::Values(true, false),
                         [](const auto& tested) { return tested.param ? "Looped" : "Once"; });

}  // namespace
