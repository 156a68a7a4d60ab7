// The model itself against values worked out by hand from the rules, so a
// slip in it cannot hide the same slip in the program.
#include <cstdint>
#include <vector>

#include "gtest/gtest.h"
#include "model.h"

namespace model {
namespace {

TEST(Model, ReadsFieldsAndStrictTexts) {
  EXPECT_EQ(ReadField(" +25x"), 25);
  EXPECT_EQ(ReadField("-7"), -7);
  // 2^32 reduces to 0, 2^31 wraps to INT32_MIN, and 4294966296 is 2^32 - 1000.
  EXPECT_EQ(ReadField("4294967296"), 0);
  EXPECT_EQ(ReadField("2147483648"), INT32_MIN);
  EXPECT_EQ(ReadField("4294966296"), -1000);
  EXPECT_EQ(ReadField("\t"), 0);
  EXPECT_EQ(ReadStrict("-2147483648"), INT32_MIN);
  EXPECT_EQ(ReadStrict("+007"), 7);
  EXPECT_EQ(ReadStrict("2147483648"), std::nullopt);
  // ReadStrict skips no blanks, so a leading blank rejects the text.
  EXPECT_EQ(ReadStrict(" 5"), std::nullopt);
  EXPECT_EQ(ReadStrict("-"), std::nullopt);
}

TEST(Model, RoundsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1837.5), 1838);
  // -2.5 floors to -3, which is odd, so the tie goes up to -2.
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(58.67), 59);
  // 1000000 / 80000 = 12.5, a tie, which rounds to 12.
  EXPECT_EQ(Frequency(40000, 40000), 12);
  EXPECT_EQ(Frequency(1, 2), 333333);
  EXPECT_EQ(Frequency(2147483647, 2147483647), 0);
  EXPECT_EQ(Frequency(0, 0), INT32_MIN);
}

TEST(Model, CorrectsAsStartDoes) {
  // 1000000 / 20 = 50000 Hz, so the rate rises to 100000, and the 1 ms duration is corrected to
  // 1000.
  const Settings s = Correct(10, 10, 1, 44100);
  EXPECT_EQ(s.frequencyHz, 50000);
  EXPECT_EQ(s.sampleRate, 100000);
  EXPECT_EQ(s.durationMs, 1000);
  EXPECT_TRUE(s.rateCorrected && s.sizeCorrected && !s.pauseCorrected);
  EXPECT_EQ(Correct(0, 1000, 2, 44100).pauseUs, 1000);
  EXPECT_EQ(Correct(0, 1000, 2, 44100).frequencyHz, 1000);
}

TEST(Model, KnownTrains) {
  // 500 Hz at 44100 gives period 88, and divisor 2 gives 44 high samples.
  const Train defaults = StartRun(1000, 1000, 1000, 44100);
  EXPECT_EQ(defaults.period, 88);
  EXPECT_EQ(defaults.highCount, 44);
  EXPECT_EQ(defaults.dataSize, 44100);
  const std::vector<unsigned char> header = {
      0x52, 0x49, 0x46, 0x46, 0x6A, 0xAC, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,
      0x66, 0x6D, 0x74, 0x20, 0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
      0x44, 0xAC, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,
      0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0x44, 0xAC, 0x00, 0x00};
  const auto h = defaults.Header();
  EXPECT_EQ(std::vector<unsigned char>(h.begin(), h.end()), header);
  EXPECT_EQ(StartRun(1000, 3000, 1000, 1500).highCount, 4);  // 6 / 1.333... = 4.5 in doubles
  // Frequency 250 gives period 176; with divisor 3, 58.67 rounds to 59.
  EXPECT_EQ(StartRun(3000, 1000, 1000, 44100).highCount, 59);
  // Period 2 / 1.333... = 1.5, a tie, which rounds to the even 2.
  EXPECT_EQ(StartRun(1000, 3000, 1000, 500).highCount, 2);
  // The frequency rounds to 1, so period is 44100, and 44100 / 1000000 rounds to 0.
  EXPECT_EQ(StartRun(1000000, 1, 1000, 44100).highCount, 0);
  // 2 ms at 2 samples per second gives 0.004 samples, truncated to 0.
  EXPECT_EQ(StartRun(1000000, 1, 2, 2).dataSize, 0);
  EXPECT_EQ(StartRun(1000, 1000, 1001, 44100).dataSize, 44144);
  EXPECT_EQ(StartRun(1000, 1000, 48700000, 44100).outcome, Outcome::TooLarge);
  // 0.5 Hz rounds, half to even, to 0, which is below 1.
  EXPECT_EQ(StartRun(2000000, 0, 1000, 44100).outcome, Outcome::NoPeriod);
  // The raw sum of -1000 gives -1000 Hz, even though pause is later corrected.
  EXPECT_EQ(StartRun(-2000, 1000, 1000, 44100).outcome, Outcome::NoPeriod);
  EXPECT_EQ(Job(500, 1000, 100, 44100, 1000, 1000).high, 200);
  // 500 Hz at 8000 gives period 16 with 8 high samples, and 16 samples follow the 46 header bytes.
  const std::vector<unsigned char> size2 = StartRun(1000, 1000, 2, 8000).Bytes();
  ASSERT_EQ(size2.size(), 62u);
  EXPECT_EQ(
      std::vector<unsigned char>(size2.begin() + 46, size2.end()),
      std::vector<unsigned char>({254, 254, 254, 254, 254, 254, 254, 254, 1, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace model
