// The pulse-train image: header bytes, period and duty arithmetic, the fast
// fill against a sample-by-sample fill, refusals (memory failures:
// test_wave_memory.cpp).
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/wave.h"
#include "gtest/gtest.h"
#include "model.h"

namespace core {
namespace {

// Assembles a little-endian 32-bit value. The top byte is widened to unsigned before the shift
// because an unsigned char promotes to int, and shifting a byte of 0x80 or more left by 24 would
// overflow int.
std::uint32_t U32At(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Assembles a little-endian 16-bit value. It returns uint32 so the checks can compare it with the
// same unsigned literals as U32At.
std::uint32_t U16At(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Owns a built wave so a failed assertion frees it too.
struct BuiltWave {
  // Declared before status, so the wave is constructed before the constructor's BuildPulseWave
  // call writes into it.
  PulseWave wave;
  WaveStatus status;
  BuiltWave(const PulseJob& job, double divisor) : status(BuildPulseWave(job, divisor, &wave)) {}
  // Frees both allocations whatever the status. The double-free test below shows that freeing an
  // already freed wave causes no error.
  ~BuiltWave() {
    FreeWaveImage(&wave);
    FreeWavePattern(&wave);
  }
};

TEST(WaveImage, DefaultsGiveTheKnownHeaderBytesAndTail) {
  // 500 Hz at 44100 gives a period of 44100 / 500 = 88. The divisor is 2.0 (see DutyDivisor's
  // rules test), so 88 / 2 = 44 samples are high.
  BuiltWave built({500, 1000, 127, 44100}, DutyDivisor(1000, 1000));
  ASSERT_EQ(built.status, WaveStatus::Ok);
  const unsigned char expected[46] = {0x52, 0x49, 0x46, 0x46, 0x6A, 0xAC, 0x00, 0x00, 0x57, 0x41,
                                      0x56, 0x45, 0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00,
                                      0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x44, 0xAC,
                                      0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x64, 0x61,
                                      0x74, 0x61, 0x44, 0xAC, 0x00, 0x00};
  // 44100 data samples plus the 46 header bytes.
  ASSERT_EQ(built.wave.imageBytes, 44146u);
  EXPECT_EQ(std::vector<unsigned char>(built.wave.block, built.wave.block + 46),
            std::vector<unsigned char>(expected, expected + 46));
  // 44100 = 501 × 88 + 12: the image ends inside a high run.
  const unsigned char* end = built.wave.block + built.wave.imageBytes;
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(end[-k], 254) << k;
  // Sample 44087 is the last one of period 500, at index 87. That is past the 44 high samples, so
  // it is low.
  EXPECT_EQ(end[-13], 1);
}

struct ImageCase {
  const char* name;
  PulseJob job;  // frequencyHz, durationMs, amplitude, sampleRate
  double pauseUs, pulseUs;
  // The expected results: the samples per period, how many of them are high, the image length and
  // the value of a high sample.
  std::int32_t period, highCount, dataSize;
  unsigned char high;
};

// Makes gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class WaveImageCase : public testing::TestWithParam<ImageCase> {};

// Every field of the header, the slack, the pattern table and every sample.
TEST_P(WaveImageCase, BuildsTheExactImage) {
  const ImageCase& c = GetParam();
  BuiltWave built(c.job, DutyDivisor(c.pauseUs, c.pulseUs));
  ASSERT_EQ(built.status, WaveStatus::Ok);
  const PulseWave& w = built.wave;
  EXPECT_EQ(w.period, c.period);
  EXPECT_EQ(w.highCount, c.highCount);
  ASSERT_EQ(w.dataSize, c.dataSize);
  ASSERT_EQ(w.imageBytes, static_cast<std::size_t>(c.dataSize) + 46);

  const unsigned char* h = w.block;
  // The first size field counts everything after its own eight bytes: 46 - 8 = 38 header bytes
  // plus the data.
  EXPECT_EQ(U32At(h + 4), static_cast<std::uint32_t>(c.dataSize) + 38);
  EXPECT_EQ(U32At(h + 16), 18u);
  EXPECT_EQ(U16At(h + 20), 1u);
  EXPECT_EQ(U16At(h + 22), 1u);
  // The same rate is stored twice. With the one channel and 8 bits checked at 22 and 34, bytes per
  // second equals samples per second.
  EXPECT_EQ(U32At(h + 24), static_cast<std::uint32_t>(c.job.sampleRate));
  EXPECT_EQ(U32At(h + 28), static_cast<std::uint32_t>(c.job.sampleRate));
  EXPECT_EQ(U16At(h + 32), 1u);
  EXPECT_EQ(U16At(h + 34), 8u);
  EXPECT_EQ(U16At(h + 36), 0u);
  EXPECT_EQ(U32At(h + 42), static_cast<std::uint32_t>(c.dataSize));
  // The block is two bytes longer than the image, so these reads stay inside it.
  EXPECT_EQ(h[w.imageBytes], 0);  // the two slack bytes of the block
  EXPECT_EQ(h[w.imageBytes + 1], 0);

  // The table holds n + 2 entries, n = min(period, dataSize): never more
  // than the image.
  const std::int32_t n = std::min(c.period, c.dataSize);
  for (std::int32_t j = 0; j < n + 2; ++j) {
    // Entries below highCount are high, entries up to n are 1, and entry n + 1 is 0. For
    // shorterThanPeriod, n = 25000 against a period of 100003, so the table stays 25002 entries
    // long.
    const int want = j < c.highCount ? c.high : j <= n ? 1 : 0;
    ASSERT_EQ(w.pattern[j], want) << "pattern entry " << j;
  }
  for (std::int32_t k = 0; k < c.dataSize; ++k) {
    // A sample is high exactly when its position within its period falls before highCount.
    const int want = k % c.period < c.highCount ? c.high : 1;
    ASSERT_EQ(h[46 + k], want) << "sample " << k;
  }
}

// The highCount values follow period / divisor rounded half to even. divisor3 gives 176 / 3 =
// 58.7, so 59. half1837 gives 3675 / 2 = 1837.5, which rounds to the even 1838. noHigh gives 44100
// / 1e6, which rounds to 0. In empty, 2 ms at rate 2 truncates to 0 samples. In the amplitude
// cases, 127 gives 254, 100 gives 200 and 0 gives 0, while the out-of-range 200 and -1 give 254 as
// well.
INSTANTIATE_TEST_SUITE_P(
    KnownTrains, WaveImageCase,
    testing::Values(
        ImageCase{"defaults", {500, 1000, 127, 44100}, 1000, 1000, 88, 44, 44100, 254},
        ImageCase{"divisor3", {250, 1000, 127, 44100}, 3000, 1000, 176, 59, 44100, 254},
        ImageCase{"divisor4thirds", {250, 1000, 127, 44100}, 1000, 3000, 176, 132, 44100, 254},
        // 6 / 1.3333333333333333 is exactly 4.5 in doubles: halves to even.
        ImageCase{"half4", {250, 1000, 127, 1500}, 1000, 3000, 6, 4, 1500, 254},
        ImageCase{"half1837", {12, 1000, 127, 44100}, 40000, 40000, 3675, 1838, 44100, 254},
        ImageCase{"period2", {50000, 1000, 127, 100000}, 10, 10, 2, 1, 100000, 254},
        ImageCase{"noHigh", {1, 1000, 127, 44100}, 1000000, 1, 44100, 0, 44100, 254},
        ImageCase{"allHigh", {250, 1000, 127, 500}, 1000, 3000, 2, 2, 500, 254},
        ImageCase{"empty", {1, 2, 127, 2}, 1000000, 1, 2, 0, 0, 254},
        ImageCase{"size2", {500, 2, 127, 8000}, 1000, 1000, 16, 8, 16, 254},
        // 250 ms of a 100003-sample period: the image ends inside its first period.
        ImageCase{"shorterThanPeriod", {1, 250, 127, 100003}, 9, 1, 100003, 11111, 25000, 254},
        ImageCase{"truncated44144", {500, 1001, 127, 44100}, 1000, 1000, 88, 44, 44144, 254},
        ImageCase{"amplitude200", {500, 1000, 200, 44100}, 1000, 1000, 88, 44, 44100, 254},
        ImageCase{"amplitudeMinus1", {500, 1000, -1, 44100}, 1000, 1000, 88, 44, 44100, 254},
        ImageCase{"amplitude100", {500, 1000, 100, 44100}, 1000, 1000, 88, 44, 44100, 200},
        ImageCase{"amplitude0", {500, 1000, 0, 44100}, 1000, 1000, 88, 44, 44100, 0}),
    [](const testing::TestParamInfo<ImageCase>& tested) { return std::string(tested.param.name); });

// A period of 1500 / 250 = 6 with 6 / 1.333… = 4.5 rounds to 4. Each period is therefore four high
// samples and two low ones.
TEST(WaveImage, HalfRoundsToEvenInDoublePrecision) {
  BuiltWave built({250, 1000, 127, 1500}, DutyDivisor(1000, 3000));
  ASSERT_EQ(built.status, WaveStatus::Ok);
  const unsigned char* s = built.wave.block + 46;
  EXPECT_EQ(std::vector<unsigned char>(s, s + 12),
            (std::vector<unsigned char>{254, 254, 254, 254, 1, 1, 254, 254, 254, 254, 1, 1}));
}

// The fill copies whole periods in large pieces; these periods and lengths
// straddle its internal chunk size and the end of the image. The expected
// samples are the plain model's, one by one.
struct FillCase {
  const char* name;
  PulseJob job;
  // Fed both to DutyDivisor for the build and, unchanged, to the model, so the two compute the
  // same divisor.
  double pauseUs, pulseUs;  // the duty divisor's inputs
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class WaveFill : public testing::TestWithParam<FillCase> {};

TEST_P(WaveFill, MatchesTheModelSampleBySample) {
  const FillCase& c = GetParam();
  BuiltWave built(c.job, DutyDivisor(c.pauseUs, c.pulseUs));
  ASSERT_EQ(built.status, WaveStatus::Ok);
  const PulseWave& w = built.wave;
  const model::Train train = model::Job(c.job.frequencyHz, c.job.durationMs, c.job.amplitude,
                                        c.job.sampleRate, c.pauseUs, c.pulseUs);
  // Only cases the model accepts as images are meaningful here; any other outcome stops the test
  // before the comparison.
  ASSERT_EQ(train.outcome, model::Outcome::Image);
  ASSERT_EQ(w.dataSize, train.dataSize);
  EXPECT_EQ(w.period, train.period);
  EXPECT_EQ(w.highCount, train.highCount);
  // The index is 64-bit so it matches the model's dataSize type.
  for (std::int64_t k = 0; k < train.dataSize; ++k) {
    ASSERT_EQ(w.block[46 + k], train.Sample(k))
        << "sample " << k << ", period " << train.period << ", " << train.highCount << " high";
  }
}

// Periods of 1, 3, 6, 142 and 66666 against lengths near 65536 and 131071 place period edges on
// either side of piece boundaries. Lengths of 250 ms and 3000 ms at 100003 Hz cover less than one
// period and exactly three.
INSTANTIATE_TEST_SUITE_P(
    ChunkEdges, WaveFill,
    testing::Values(FillCase{"period1", {1000, 65537, 127, 1000}, 1, 1},
                    FillCase{"period3", {333, 65536, 127, 1000}, 3, 1},
                    FillCase{"period6", {143, 131071, 127, 1000}, 1, 1},
                    FillCase{"period142", {7, 65535, 127, 1000}, 1, 2},
                    FillCase{"belowOnePeriod", {1, 250, 127, 100003}, 1, 1},
                    FillCase{"threePeriods", {1, 3000, 127, 100003}, 1, 1},
                    FillCase{"period66666", {3, 1000, 127, 200000}, 4, 1},
                    // The image is filled in pieces of 8 MiB: 88 does
                    // not divide 8 MiB, and a 20,000,000-sample period
                    // spans three pieces with its edge in the second.
                    FillCase{"piecesOfPeriod88", {500, 400000, 127, 44100}, 1, 1},
                    FillCase{"periodOverPieces", {1, 1000, 127, 20000000}, 1, 5}),
    [](const testing::TestParamInfo<FillCase>& tested) { return std::string(tested.param.name); });

// The check is asked before each 8 MiB piece; a refusal before any of them
// abandons the build and leaves nothing behind.
TEST(WaveBuild, CheckBeforeEachPieceAbandonsAtOnce) {
  // 400 s at 44100 Hz: 17,640,000 samples, so three pieces.
  const PulseJob job{500, 400000, 127, 44100};
  // Counts how often the build asks whether to go on.
  struct Check {
    int asked = 0;
    int refuseAt = 0;  // 1-based; 0 never refuses
  };
  // The context arrives as const void*, so the cast is needed to count the asks. The callback
  // returns false on the refuseAt-th ask and true otherwise.
  const auto keep = [](const void* context) {
    auto* check = const_cast<Check*>(static_cast<const Check*>(context));
    return ++check->asked != check->refuseAt;
  };
  // Refusing on the first, second or third ask each stops the build after exactly that many asks.
  for (int refuseAt : {1, 2, 3}) {
    Check check{0, refuseAt};
    PulseWave wave;
    EXPECT_EQ(BuildPulseWave(job, 2.0, &wave, keep, &check), WaveStatus::Abandoned) << refuseAt;
    EXPECT_EQ(check.asked, refuseAt);
    EXPECT_EQ(wave.block, nullptr);
    EXPECT_EQ(wave.pattern, nullptr);
    EXPECT_EQ(wave.imageBytes, 0u);
  }
  // With refuseAt 0 the pre-incremented count never matches, so every piece is built. 17,640,000
  // samples over 8 MiB pieces is 2.1, hence three asks.
  Check never;
  PulseWave wave;
  ASSERT_EQ(BuildPulseWave(job, 2.0, &wave, keep, &never), WaveStatus::Ok);
  EXPECT_EQ(never.asked, 3);
  EXPECT_EQ(wave.imageBytes, 17640046u);
  FreeWaveImage(&wave);
  FreeWavePattern(&wave);
}

struct RefusalCase {
  const char* name;
  PulseJob job;
  WaveStatus status;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WaveRefusal : public testing::TestWithParam<RefusalCase> {};

// Each case fails before any allocation. The pointers, lengths and period must all stay at their
// defaults.
TEST_P(WaveRefusal, AllocatesNothingAndLeavesTheWaveEmpty) {
  const RefusalCase& c = GetParam();
  PulseWave wave;
  EXPECT_EQ(BuildPulseWave(c.job, 2.0, &wave), c.status);
  EXPECT_EQ(wave.block, nullptr);
  EXPECT_EQ(wave.pattern, nullptr);
  EXPECT_EQ(wave.imageBytes, 0u);
  EXPECT_EQ(wave.dataSize, 0);
  EXPECT_EQ(wave.period, 0);
  // Every refusal has a reason text different from Ok's.
  EXPECT_NE(std::string(WaveStatusReason(c.status)), WaveStatusReason(WaveStatus::Ok));
}

// In negativeRate, -44100 / -500 would give a positive period of 88, so the signs alone must give
// BadJob. oneAboveLimit is one millisecond past the INT32_MAX - 48 that WaveDataSize maps to
// kMaxWaveDataSize. longAt44100 needs 2147670000 samples, which is above INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Faults, WaveRefusal,
    testing::Values(RefusalCase{"zeroHz", {0, 1000, 127, 44100}, WaveStatus::NoPeriod},
                    RefusalCase{"negativeHz", {-1000, 1000, 127, 44100}, WaveStatus::NoPeriod},
                    RefusalCase{"zeroSumHz", {INT32_MIN, 1000, 127, 44100}, WaveStatus::NoPeriod},
                    RefusalCase{"rateBelowHz", {1000, 1000, 127, 999}, WaveStatus::NoPeriod},
                    RefusalCase{"zeroRate", {500, 1000, 127, 0}, WaveStatus::NoPeriod},
                    RefusalCase{"negativeSize", {500, -1, 127, 44100}, WaveStatus::BadJob},
                    RefusalCase{"negativeRate", {-500, 1000, 127, -44100}, WaveStatus::BadJob},
                    RefusalCase{
                        "oneAboveLimit", {500, INT32_MAX - 47, 127, 1000}, WaveStatus::TooLarge},
                    RefusalCase{"longAt44100", {500, 48700000, 127, 44100}, WaveStatus::TooLarge},
                    RefusalCase{"largest", {1, INT32_MAX, 127, INT32_MAX}, WaveStatus::TooLarge}),
    [](const testing::TestParamInfo<RefusalCase>& tested) {
      return std::string(tested.param.name);
    });

// Freeing clears the pointers and imageBytes but keeps dataSize and period. The loop length is
// still 501 × 88 = 44088.
TEST(WaveImage, FreeingTwiceIsSafeAndKeepsTheNumbers) {
  PulseWave wave;
  ASSERT_EQ(BuildPulseWave({500, 1000, 127, 44100}, 2.0, &wave), WaveStatus::Ok);
  for (int i = 0; i < 2; ++i) {
    FreeWaveImage(&wave);
    FreeWavePattern(&wave);
  }
  EXPECT_EQ(wave.block, nullptr);
  EXPECT_EQ(wave.pattern, nullptr);
  EXPECT_EQ(wave.imageBytes, 0u);
  EXPECT_EQ(SeamlessLoopFrames(wave), 44088);
}

// The frames are dataSize cut down to whole periods, for example 2147483599 → 24403222 × 88 =
// 2147483536. A length shorter than one period is kept whole, and a zero period gives 0.
TEST(WaveLoop, SeamlessLoopFramesEndOnAWholePeriod) {
  struct Case {
    std::int32_t dataSize, period;
    std::int64_t frames;
  };
  for (const Case& c :
       {Case{44100, 88, 44088}, Case{176, 88, 176}, Case{16, 16, 16}, Case{10, 88, 10},
        Case{0, 2, 0}, Case{0, 0, 0}, Case{2147483599, 88, 2147483536},
        Case{2147483599, 2147483647, 2147483599}}) {
    PulseWave wave;
    wave.dataSize = c.dataSize;
    wave.period = c.period;
    EXPECT_EQ(SeamlessLoopFrames(wave), c.frames) << c.dataSize << " / " << c.period;
  }
}

// The divisor is pause / pulse. When that ratio is at most 1, one is added: 1000 / 1000 → 2, and
// 1000 / 3000 → 1.333…. A ratio of 1.001 stays as it is.
TEST(WaveRules, DutyDivisorAddsOneOnlyUpToEqualValues) {
  EXPECT_EQ(DutyDivisor(3000, 1000), 3.0);
  EXPECT_EQ(DutyDivisor(2000, 1000), 2.0);
  EXPECT_EQ(DutyDivisor(1000, 1000), 2.0);
  EXPECT_EQ(DutyDivisor(1001, 1000), 1.001);
  EXPECT_EQ(DutyDivisor(1000, 3000), 1.3333333333333333);
}

TEST(WaveRules, DataSizeTruncatesTheProductInFloatingPoint) {
  EXPECT_EQ(WaveDataSize(1000, 44100), 44100);
  EXPECT_EQ(WaveDataSize(1001, 44100), 44144);
  EXPECT_EQ(WaveDataSize(2, 2), 0);
  EXPECT_EQ(WaveDataSize(-1, 44100), -44);
  EXPECT_EQ(WaveDataSize(INT32_MAX - 48, 1000), kMaxWaveDataSize);
  EXPECT_EQ(WaveDataSize(48700000, 44100), 2147670000);
}

// The frequency is above the bound when it exceeds 0.6 × rate, rounded. 0.6 × 5 = 3 puts 4 above.
// 0.6 × 1 rounds to 1, so 1 Hz passes. A rate of -2000 gives a bound of -1200, which -1000
// exceeds.
TEST(WaveRules, RateBoundRoundsSixTenthsOfTheRate) {
  struct Case {
    std::int32_t frequencyHz, sampleRate;
    bool above;
  };
  for (const Case& c :
       {Case{26460, 44100, false}, Case{26461, 44100, true}, Case{3, 5, false}, Case{4, 5, true},
        Case{1, 1, false}, Case{1, 0, true}, Case{-1000, 44100, false}, Case{-1000, -2000, true},
        Case{INT32_MIN, 0, false}}) {
    EXPECT_EQ(FrequencyAboveRateBound(c.frequencyHz, c.sampleRate), c.above)
        << c.frequencyHz << " Hz at " << c.sampleRate;
  }
}

}  // namespace
}  // namespace core
