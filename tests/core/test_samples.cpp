// The one description of the train's bytes: the header, any window of
// samples, and the stream against the in-memory image, all against the
// plain model.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/samples.h"
#include "core/wave.h"
#include "core/wave_stream.h"
#include "gtest/gtest.h"
#include "model.h"

namespace core {
namespace {

using Bytes = std::vector<unsigned char>;

model::Train ModelOf(const TrainShape& shape, std::int64_t dataSize, std::int32_t rate) {
  model::Train t;
  t.outcome = model::Outcome::Image;
  t.period = shape.period;
  t.highCount = shape.highCount;
  t.high = shape.high;
  t.dataSize = dataSize;
  t.sampleRate = rate;
  return t;
}

TEST(Samples, HeaderMatchesTheModel) {
  struct Case {
    std::int32_t dataSize, rate;
  };
  for (const Case& c : {Case{0, 2}, Case{16, 8000}, Case{44144, 44100},
                        Case{INT32_MAX - 48, INT32_MAX}, Case{4294967, -5}}) {
    unsigned char header[kWaveHeaderBytes];
    WriteWaveHeader(header, c.dataSize, c.rate);
    const auto want = ModelOf({2, 1, 254}, c.dataSize, c.rate).Header();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), header)) << c.dataSize << " at " << c.rate;
  }
}

TEST(Samples, HighSampleTruncatesTwiceTheAmplitude) {
  EXPECT_EQ(HighSample(127), 254);
  EXPECT_EQ(HighSample(100), 200);
  EXPECT_EQ(HighSample(0), 0);
  EXPECT_EQ(HighSample(128), 254);
  EXPECT_EQ(HighSample(-1), 254);
}

// Windows of every kind: from the start, mid-period, on and around period
// ends, far along, shorter and longer than a period and than the fill's
// internal 32 KiB copy chunk. A guard byte after the window must stay.
TEST(Samples, AnyWindowEqualsTheModel) {
  const TrainShape shapes[] = {{1, 0, 254},       {1, 1, 254},         {2, 0, 254},
                               {2, 2, 200},       {88, 44, 254},       {176, 59, 254},
                               {3675, 1838, 254}, {100003, 11111, 254}};
  for (const TrainShape& shape : shapes) {
    const model::Train want = ModelOf(shape, 0, 1);
    const std::int64_t p = shape.period;
    for (const std::int64_t first : {std::int64_t{0}, std::int64_t{1}, p - 1, p, p + 1, 3 * p + 7,
                                     (std::int64_t{1} << 31) + 5}) {
      for (const std::size_t count :
           {std::size_t{0}, std::size_t{1}, static_cast<std::size_t>(p + 1), std::size_t{70001},
            std::size_t{230000}}) {
        Bytes out(count + 1, 0xAA);
        FillTrainSamples(shape, first, out.data(), count);
        std::size_t bad = count;
        for (std::size_t i = 0; i < count && bad == count; ++i) {
          if (out[i] != want.Sample(first + static_cast<std::int64_t>(i))) bad = i;
        }
        EXPECT_EQ(bad, count) << "period " << p << ", high " << shape.highCount << ", first "
                              << first << ", count " << count << ": first wrong sample";
        EXPECT_EQ(out[count], 0xAA) << "wrote past the window: period " << p << ", count " << count;
      }
    }
  }
}

// Collects what the stream puts; may refuse from a given call on.
class VectorSink final : public WaveSink {
 public:
  explicit VectorSink(int failAt = -1) : failAt_(failAt) {}
  bool Put(const unsigned char* bytes, std::size_t count) override {
    if (calls_++ == failAt_) return false;
    EXPECT_GE(count, 1u);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    sizes_.push_back(count);
    return true;
  }
  Bytes bytes_;
  std::vector<std::size_t> sizes_;
  int calls_ = 0;

 private:
  int failAt_;
};

struct StreamCase {
  const char* name;
  PulseJob job;  // frequencyHz, durationMs, amplitude, sampleRate
  double pauseUs, pulseUs;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamAgainstImage : public testing::TestWithParam<StreamCase> {};

// Buffers shorter than one period, one period, one sample more, and large.
TEST_P(StreamAgainstImage, EveryBufferSizeGivesTheImage) {
  const StreamCase& c = GetParam();
  const double divisor = DutyDivisor(c.pauseUs, c.pulseUs);
  PulseWave wave;
  ASSERT_EQ(BuildPulseWave(c.job, divisor, &wave), WaveStatus::Ok);
  const Bytes image(wave.block, wave.block + wave.imageBytes);
  FreeWaveImage(&wave);
  FreeWavePattern(&wave);
  const model::Train train = model::Job(c.job.frequencyHz, c.job.durationMs, c.job.amplitude,
                                        c.job.sampleRate, c.pauseUs, c.pulseUs);
  ASSERT_EQ(train.outcome, model::Outcome::Image);
  EXPECT_TRUE(image == train.Bytes()) << "the image differs from the model";

  WaveLayout layout;
  ASSERT_EQ(PlanWave(c.job, divisor, &layout), WaveStatus::Ok);
  const auto period = static_cast<std::size_t>(layout.shape.period);
  for (const std::size_t bufferBytes :
       {std::size_t{1}, std::size_t{7}, period, period + 1, std::size_t{1} << 20}) {
    Bytes buffer(bufferBytes);
    VectorSink sink;
    ASSERT_TRUE(StreamPulseWave(layout, buffer.data(), bufferBytes, &sink));
    EXPECT_TRUE(sink.bytes_ == image)
        << "buffer of " << bufferBytes << " bytes: " << sink.bytes_.size() << " bytes streamed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trains, StreamAgainstImage,
    testing::Values(StreamCase{"defaults", {500, 1000, 127, 44100}, 1000, 1000},
                    StreamCase{"divisor3", {250, 1000, 127, 44100}, 3000, 1000},
                    StreamCase{"half4", {250, 1000, 127, 1500}, 1000, 3000},
                    StreamCase{"noHigh", {1, 1000, 127, 44100}, 1000000, 1},
                    StreamCase{"allHigh", {250, 1000, 127, 500}, 1000, 3000},
                    StreamCase{"empty", {1, 2, 127, 2}, 1000000, 1},
                    StreamCase{"size2", {500, 2, 127, 8000}, 1000, 1000},
                    StreamCase{"truncated44144", {500, 1001, 127, 44100}, 1000, 1000},
                    StreamCase{"amplitude100", {500, 1000, 100, 44100}, 1000, 1000},
                    StreamCase{"shorterThanPeriod", {1, 250, 127, 100003}, 9, 1},
                    // 2.3 periods of 1048583 samples: longer than the 1 MiB buffer.
                    StreamCase{"periodAboveBuffer", {1, 2300, 127, 1048583}, 3, 1}),
    [](const testing::TestParamInfo<StreamCase>& tested) {
      return std::string(tested.param.name);
    });

TEST(WaveStream, StopsAtTheFirstRefusedPut) {
  WaveLayout layout;
  ASSERT_EQ(PlanWave({500, 1000, 127, 44100}, 2.0, &layout), WaveStatus::Ok);
  Bytes buffer(100);
  for (const int failAt : {0, 1, 5}) {
    VectorSink sink(failAt);
    EXPECT_FALSE(StreamPulseWave(layout, buffer.data(), buffer.size(), &sink)) << failAt;
    EXPECT_EQ(sink.calls_, failAt + 1) << "no put after a refused one";
  }
}

// A file receives whole pages: the first put ends on a page boundary and
// every later one but the last is whole pages, where a chunk of whole pages
// and whole periods fits the buffer (88 samples: 45056 bytes).
TEST(WaveStream, PutsWholePagesWhenThePeriodAllows) {
  WaveLayout layout;
  ASSERT_EQ(PlanWave({500, 60000, 127, 44100}, 2.0, &layout), WaveStatus::Ok);
  Bytes buffer(std::size_t{1} << 20);
  VectorSink sink;
  ASSERT_TRUE(StreamPulseWave(layout, buffer.data(), buffer.size(), &sink));
  ASSERT_GE(sink.sizes_.size(), 3u);
  EXPECT_EQ(sink.sizes_.front(), 4096u);
  for (std::size_t i = 1; i + 1 < sink.sizes_.size(); ++i) {
    EXPECT_EQ(sink.sizes_[i] % 4096, 0u) << "put " << i;
    EXPECT_EQ(sink.sizes_[i] % 88, 0u) << "put " << i;
    EXPECT_GT(sink.sizes_[i], 900000u) << "put " << i << " leaves most of the buffer unused";
  }
}

TEST(WaveStream, BufferFollowsTheImageUpToTheLimit) {
  WaveLayout layout;
  for (const std::int32_t dataSize : {0, 16, 1 << 20, INT32_MAX - 48}) {
    layout.dataSize = dataSize;
    EXPECT_EQ(StreamBufferBytes(layout, 1 << 20), dataSize == 0 ? 1 : std::min(dataSize, 1 << 20));
  }
}

}  // namespace
}  // namespace core
