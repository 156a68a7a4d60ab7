// What reaches the sink, recorded from a private PulseAudio's pipe sink in
// the sink's own format: the exact samples on a u8 mono 44100 Hz sink, full
// level on an s16le stereo sink, sample-and-hold to a 48000 Hz sink, the
// loop's seam, Stop, and the image played in place (no copy). A silent
// sound loops in slot 3 meanwhile, so that the sink runs and the recording
// holds every sample from before the sound under test starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "private_server.h"
#include "wav_builder.h"

namespace {

using namespace soundtest;

constexpr int kClockSlot = 3;

// The defaults' train at 44100 Hz: 44 samples of 254, 44 of 1.
Bytes Train(std::size_t samples) {
  Bytes out(samples);
  for (std::size_t k = 0; k < samples; ++k) out[k] = k % 88 < 44 ? 254 : 1;
  return out;
}

class SinkOutput : public ::testing::Test {
 protected:
  // Starts a server with `sink`, the layer, the silent loop and the recorder.
  void Begin(const SinkSpec& sink) {
    ASSERT_EQ(server_.Start(sink), "");
    ASSERT_EQ(platform::SoundLayerInit(), 1);
    ASSERT_EQ(platform::SoundLayerConnected(10'000), 1);
    ASSERT_EQ(platform::SoundLoad(kClockSlot, silence_.data(), silence_.size(), 0), 1);
    ASSERT_EQ(platform::SoundPlay(kClockSlot, 1), 1);
    ASSERT_EQ(recorder_.Start(server_), "");
    recordingSince_ = std::chrono::steady_clock::now();
  }
  // For a failure's message: the samples recorded against those the sink's
  // clock gave in that time (a u8 mono sink at 44100 Hz): far fewer means
  // the recording lost some on its way, not the sink.
  std::string RecordingReport() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingSince_).count();
    return "recorded " + std::to_string(recorder_.Bytes()) + " samples in " +
           std::to_string(seconds) + " s, about " +
           std::to_string(static_cast<long>(seconds * 44100)) + " at the sink's clock";
  }
  // Ends the recording after the sound under test has ended.
  std::vector<std::uint8_t> Finish() {
    EXPECT_TRUE(WaitUntil([] { return platform::SoundPlaying(0) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a silent tail
    auto bytes = recorder_.Stop();
    platform::SoundLayerEnd();
    if (const char* dump = std::getenv("SOUND_TEST_DUMP")) {
      std::ofstream(dump, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    return bytes;
  }
  void TearDown() override {
    recorder_.Stop();
    platform::SoundLayerEnd();
    server_.Stop();
  }
  // Plays `image` in slot 0, kept here: the layer plays it in place.
  int Play(Bytes image, long long loopFrames, int looped) {
    image_ = std::move(image);
    if (platform::SoundLoad(0, image_.data(), image_.size(), loopFrames) != 1) return 0;
    return platform::SoundPlay(0, looped);
  }

  PrivateServer server_;
  MonitorRecorder recorder_;
  std::chrono::steady_clock::time_point recordingSince_;
  Bytes image_;
  const Bytes silence_ = Wav8(Bytes(4410, 128));
};

// The sound's samples as recorded on a u8 mono sink, from the first
// non-silent one on, up to the last one.
Bytes Sounding(const std::vector<std::uint8_t>& recorded) {
  const auto first =
      std::find_if(recorded.begin(), recorded.end(), [](auto b) { return b != 128; });
  const auto last =
      std::find_if(recorded.rbegin(), recorded.rend(), [](auto b) { return b != 128; });
  if (first == recorded.end()) return {};
  return Bytes(first, last.base());
}

// For a failure's message: where `heard` first leaves the train, and the
// samples from a period before that on.
std::string FirstDeparture(const Bytes& heard) {
  const Bytes train = Train(heard.size());
  const auto at = static_cast<std::size_t>(
      std::mismatch(heard.begin(), heard.end(), train.begin()).first - heard.begin());
  if (at == heard.size()) return "the train throughout";
  std::string out = "leaves the train at sample " + std::to_string(at) + " of " +
                    std::to_string(heard.size()) + ":";
  for (std::size_t k = at > 88 ? at - 88 : 0; k < std::min(heard.size(), at + 88); ++k) {
    out += ' ' + std::to_string(heard[k]);
  }
  return out;
}

TEST_F(SinkOutput, U8MonoSinkGetsTheExactSamples) {
  Begin({"u8", 1, 44100});
  const Bytes samples = Train(44100);
  ASSERT_EQ(Play(Wav8(samples), 0, 0), 1);
  const Bytes heard = Sounding(Finish());
  ASSERT_EQ(heard.size(), samples.size());
  EXPECT_TRUE(heard == samples) << "the samples were changed on the way";
}

// Signed 16-bit samples of channel `channel` of an interleaved s16le recording.
std::vector<std::int16_t> Channel(const std::vector<std::uint8_t>& recorded, int channels,
                                  int channel) {
  std::vector<std::int16_t> out;
  for (std::size_t i = static_cast<std::size_t>(channel) * 2; i + 1 < recorded.size();
       i += static_cast<std::size_t>(channels) * 2) {
    out.push_back(static_cast<std::int16_t>(recorded[i] | (recorded[i + 1] << 8)));
  }
  return out;
}

// Lengths of the runs of equal non-zero samples, the first and last run
// included, and the levels seen.
struct Runs {
  std::vector<std::size_t> lengths;
  std::map<std::int16_t, std::size_t> levels;
};
Runs RunsOf(const std::vector<std::int16_t>& samples) {
  Runs runs;
  std::size_t n = 0;
  std::int16_t previous = 0;
  for (std::int16_t s : samples) {
    if (s == 0) continue;  // silence before and after
    ++runs.levels[s];
    if (n > 0 && s != previous) {
      runs.lengths.push_back(n);
      n = 0;
    }
    previous = s;
    ++n;
  }
  if (n > 0) runs.lengths.push_back(n);
  return runs;
}

TEST_F(SinkOutput, StereoS16SinkGetsFullLevelOnBothChannels) {
  Begin({"s16le", 2, 44100});
  ASSERT_EQ(Play(Wav8(Train(44100)), 0, 0), 1);
  const std::vector<std::uint8_t> recorded = Finish();
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    const Runs runs = RunsOf(Channel(recorded, 2, channel));
    const std::map<std::int16_t, std::size_t> expected{{-32512, 501 * 44}, {32256, 501 * 44 + 12}};
    EXPECT_EQ(runs.levels, expected) << "only +32256 and -32512, at full level";
    ASSERT_EQ(runs.lengths.size(), 1003u);
    EXPECT_TRUE(std::all_of(runs.lengths.begin(), runs.lengths.end() - 1,
                            [](std::size_t n) { return n == 44; }));
    EXPECT_EQ(runs.lengths.back(), 12u);
  }
}

// 44 samples at 44100 Hz last 47.89 samples at 48000 Hz: each run is 47 or
// 48 samples, each edge within one sink sample of its true time
// (k × 44 × 48000 / 44100), 10 s give exactly 5011 whole periods + 32
// samples, and nothing but the two levels arrives.
TEST_F(SinkOutput, SinkAtAnotherRateGetsARectangularTrain) {
  Begin({"s16le", 1, 48000});
  const Bytes samples = Train(441000);  // 10 s
  ASSERT_EQ(Play(Wav8(samples), 0, 0), 1);
  const Runs runs = RunsOf(Channel(Finish(), 1, 0));
  ASSERT_EQ(runs.levels.size(), 2u) << "no ringing, no overshoot";
  EXPECT_EQ(runs.levels.begin()->first, -32512);
  EXPECT_EQ(runs.levels.rbegin()->first, 32256);
  // 441000 = 5011 × 88 + 32: 10022 full runs of 44 and a last run of 32.
  ASSERT_EQ(runs.lengths.size(), 10023u);
  std::size_t edge = 0;  // sink samples from the start to the end of run k
  for (std::size_t k = 0; k + 1 < runs.lengths.size(); ++k) {
    edge += runs.lengths[k];
    const double trueEdge = static_cast<double>((k + 1) * 44) * 48000.0 / 44100.0;
    ASSERT_GE(static_cast<double>(edge), trueEdge) << "run " << k;
    ASSERT_LT(static_cast<double>(edge), trueEdge + 1.0) << "run " << k;
  }
  EXPECT_EQ(edge + runs.lengths.back(), 480000u) << "10 s at 48000 Hz";
}

// A loop of whole periods, turned to once: every period of the recording
// is 44 + 44 samples (no seam shows), and the sound then plays to its own
// end (the 12-sample tail of the whole image past the loop frames).
TEST_F(SinkOutput, LoopIsSeamlessAndTurnedOffPlaysToTheEnd) {
  Begin({"u8", 1, 44100});
  const Bytes samples = Train(4412);  // 50 periods + 12 samples
  ASSERT_EQ(Play(Wav8(samples), 50 * 88, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(platform::SoundSetLooping(0, 0), 1);
  const Bytes heard = Sounding(Finish());
  ASSERT_GT(heard.size(), 4412u * 3) << "several passes";
  ASSERT_EQ((heard.size() - 12) % 88, 0u) << "whole periods, then the tail";
  EXPECT_TRUE(heard == Train(heard.size())) << "a seam or the tail changed the train";
}

// A loop turned to once ends within one image length of the change, at the
// sink, although the server holds seconds of it queued: the pass being heard
// plays on, then the image's own end, seamlessly. The sink's position at the
// change is what the recorder had received by then.
TEST_F(SinkOutput, LoopTurnedOffEndsWithinOneImageAtTheSink) {
  Begin({"u8", 1, 44100});
  struct Case {
    std::size_t samples;  // the image, whole periods and a tail
    int heardMs;          // how long the loop plays before it is turned off
  };
  for (const Case c : {Case{8820, 1300}, Case{132300, 700}}) {  // 200 ms and 3 s
    SCOPED_TRACE(c.samples);
    const std::size_t loopFrames = c.samples / 88 * 88;
    ASSERT_EQ(Play(Wav8(Train(c.samples)), static_cast<long long>(loopFrames), 1), 1);
    const std::size_t before = recorder_.Bytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.heardMs));
    const std::size_t atChange = recorder_.Bytes();
    ASSERT_EQ(platform::SoundSetLooping(0, 0), 1);
    ASSERT_TRUE(WaitUntil([] { return platform::SoundPlaying(0) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<std::uint8_t> recorded = recorder_.SoFar();
    const std::vector<std::uint8_t> since(recorded.begin() + static_cast<long>(before),
                                          recorded.end());
    const Bytes heard = Sounding(since);
    ASSERT_FALSE(heard.empty());
    const auto last =
        std::find_if(recorded.rbegin(), recorded.rend(), [](auto b) { return b != 128; });
    const std::size_t silenceAt = static_cast<std::size_t>(recorded.rend() - last);
    const double tailMs = (static_cast<double>(silenceAt) - static_cast<double>(atChange)) / 44.1;
    std::printf("image %zu samples: silence %.1f ms after the change\n", c.samples, tailMs);
    EXPECT_LE(tailMs, static_cast<double>(c.samples) / 44.1 + 100.0);
    EXPECT_EQ((heard.size() - c.samples % 88) % 88, 0u)
        << "whole periods, then the tail; " << RecordingReport();
    EXPECT_TRUE(heard == Train(heard.size()))
        << "a seam or the end changed the train: " << FirstDeparture(heard);
  }
}

// Turned to once and at once back to looped, the loop goes on; turned back
// only after its end was written, it ends as once, with the image's end.
TEST_F(SinkOutput, LoopTurnedBackOnGoesOnUntilItsEndIsWritten) {
  Begin({"u8", 1, 44100});
  const Bytes samples = Train(44100);  // 501 periods and a tail of 12: 1 s
  ASSERT_EQ(Play(Wav8(samples), 501 * 88, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The server is stopped between the two, so that the end cannot be
  // written before the loop is turned back on, however long a busy machine
  // holds this thread up between them.
  server_.Freeze();
  ASSERT_EQ(platform::SoundSetLooping(0, 0), 1);
  ASSERT_EQ(platform::SoundSetLooping(0, 1), 1);
  server_.Thaw();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(platform::SoundPlaying(0), 1) << "the loop ended although it was turned back on";
  ASSERT_EQ(platform::SoundSetLooping(0, 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its end is written by now
  ASSERT_EQ(platform::SoundSetLooping(0, 1), 1);
  const Bytes heard = Sounding(Finish());
  ASSERT_GT(heard.size(), samples.size() * 2) << heard.size();
  EXPECT_EQ((heard.size() - 12) % 88, 0u) << "whole periods, then the tail";
  EXPECT_TRUE(heard == Train(heard.size()));
}

// Stop ends the stream: the sink gets silence from then on, and the
// recording holds no more of the sound than was heard before the Stop.
TEST_F(SinkOutput, StopSilencesAtOnce) {
  Begin({"u8", 1, 44100});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Play(Wav8(Train(441000)), 0, 1), 1);
  ASSERT_TRUE(WaitUntil([&] { return Sounding(recorder_.SoFar()).size() > 4410; }))
      << "the sound never came";
  ASSERT_EQ(platform::SoundStop(0), 1);
  const double playedS =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(platform::SoundPlaying(0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Bytes heard = Sounding(Finish());
  // The server held 5 s queued: had Stop let them play, the recording would
  // hold them beyond the time the sound was playing.
  ASSERT_FALSE(heard.empty());
  EXPECT_LT(static_cast<double>(heard.size()), (playedS + 0.5) * 44100)
      << "the queued samples still played after Stop";
  EXPECT_TRUE(heard == Train(heard.size()));
}

// The sound plays from the caller's image: a change made to its samples
// after the load is heard, so no copy was taken.
TEST_F(SinkOutput, PlaysFromTheCallersImage) {
  Begin({"u8", 1, 44100});
  Bytes image = Wav8(Train(4410));
  ASSERT_EQ(platform::SoundLoad(0, image.data(), image.size(), 0), 1);
  std::fill(image.begin() + 46, image.end(), 77);
  ASSERT_EQ(platform::SoundPlay(0, 0), 1);
  EXPECT_EQ(Sounding(Finish()), Bytes(4410, 77));
}

// An image still being filled: the sound plays what is final and waits for
// the rest, never a byte past the mark (the unfilled bytes here are 0, which
// the recording would show). Heard without the wait's silence, it is the
// whole train.
TEST_F(SinkOutput, PlaysAnImageWhileItIsFilledNeverAheadOfIt) {
  Begin({"u8", 1, 44100});
  const Bytes train = Train(22050);
  Bytes image = Wav8(Bytes(train.size(), 0));
  std::copy(train.begin(), train.begin() + 4410, image.begin() + 46);
  std::atomic<std::size_t> filled{46 + 4410};
  platform::SoundSource source;
  source.image = image.data();
  source.bytes = image.size();
  source.filledBytes = &filled;
  ASSERT_EQ(platform::SoundLoadOwned(0, source), 1);
  ASSERT_EQ(platform::SoundPlay(0, 0), 1);
  ASSERT_TRUE(WaitUntil([&] { return Sounding(recorder_.SoFar()).size() >= 4410; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(platform::SoundPlaying(0), 1) << "waiting for the rest";
  std::copy(train.begin() + 4410, train.end(), image.begin() + 46 + 4410);
  filled.store(image.size());
  Bytes heard = Sounding(Finish());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), 0) << "an unfilled byte was played";
  heard.erase(std::remove(heard.begin(), heard.end(), 128), heard.end());
  EXPECT_TRUE(heard == train);
}

}  // namespace
