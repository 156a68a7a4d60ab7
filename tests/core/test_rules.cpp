// The numbers of a run: field reading, the frequency rule and Start's
// corrections, including the wrap-arounds of ten-digit texts.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/rules.h"
#include "gtest/gtest.h"

namespace core {
namespace {

// The expected values show leading spaces and tabs are skipped but a newline is not ("\n5" gives
// 0). At most one sign is read, then digits up to the first non-digit, and anything else gives 0.
// The value wraps modulo 2^32: "2147483648" gives INT32_MIN, "4294967296" gives 0, "4294966296"
// (2^32 minus 1000) gives -1000, and 99999999999 minus 23 times 2^32 leaves 1215752191.
TEST(Rules, ParseFieldIntegerReadsAsTheWindowDoes) {
  struct Case {
    std::string_view text;
    std::int32_t value;
  };
  for (const Case& c :
       {Case{"1000", 1000}, Case{"", 0}, Case{"x", 0}, Case{"+", 0}, Case{"-", 0},
        Case{" \t 42", 42}, Case{"\n5", 0}, Case{" +25x", 25}, Case{"-7", -7}, Case{"--7", 0},
        Case{"+-7", 0}, Case{"007", 7}, Case{"12 34", 12}, Case{"2147483647", INT32_MAX},
        Case{"2147483648", INT32_MIN}, Case{"-2147483648", INT32_MIN}, Case{"4294967296", 0},
        Case{"4294966296", -1000}, Case{"99999999999", 1215752191}}) {
    EXPECT_EQ(ParseFieldInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

// The expected values follow 1,000,000 divided by pause plus pulse, rounded half to even.
// 1,000,000 / 80,000 = 12.5 gives 12, and 1,000,000 / 3 gives 333333. A sum of 2,000,000 or more
// gives 0, a negative sum gives a negative frequency, and a sum of zero gives INT32_MIN.
TEST(Rules, ComputeFrequencyRoundsHalvesToEven) {
  struct Case {
    double pauseUs, pulseUs;
    std::int32_t frequencyHz;
  };
  for (const Case& c :
       {Case{1000, 1000, 500}, Case{40000, 40000, 12}, Case{400000, 0, 2}, Case{1, 2, 333333},
        Case{0, 1000, 1000}, Case{1, 0, 1000000}, Case{1000000, 1, 1}, Case{1000000, 1000000, 0},
        Case{2147483647, 2147483647, 0}, Case{-2000, 1000, -1000}, Case{-1000, 0, -1000},
        Case{0, 0, INT32_MIN}, Case{-1, 1, INT32_MIN}}) {
    EXPECT_EQ(ComputeFrequency(c.pauseUs, c.pulseUs), c.frequencyHz)
        << c.pauseUs << " + " << c.pulseUs;
  }
}

struct StartCase {
  const char* name;
  std::int32_t pause, pulse, size, rate;  // as read from the fields
  RunSettings want;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class RulesStart : public testing::TestWithParam<StartCase> {};

TEST_P(RulesStart, CorrectsAsStartDoesAndMakesTheJob) {
  const StartCase& c = GetParam();
  // In the cases, a pause of 0 or a negative pulse becomes 1000 and a size below 2 becomes 1000. A
  // rate below twice the frequency becomes exactly twice it: 10 + 10 µs gives 50000 Hz and a rate
  // of 100000, while 250 Hz at 500 stays. The frequency comes from the uncorrected values, so a
  // pulse of -7 gives 1,000,000 / 993, which is 1007.
  const RunSettings s = CorrectRunSettings(c.pause, c.pulse, c.size, c.rate);
  const RunSettings& w = c.want;
  EXPECT_EQ(s.pauseUs, w.pauseUs);
  EXPECT_EQ(s.pulseUs, w.pulseUs);
  EXPECT_EQ(s.frequencyHz, w.frequencyHz);
  EXPECT_EQ(s.durationMs, w.durationMs);
  EXPECT_EQ(s.sampleRate, w.sampleRate);
  EXPECT_EQ(s.pauseCorrected, w.pauseCorrected);
  EXPECT_EQ(s.pulseCorrected, w.pulseCorrected);
  EXPECT_EQ(s.sizeCorrected, w.sizeCorrected);
  EXPECT_EQ(s.rateCorrected, w.rateCorrected);

  // The job takes frequency, duration and rate from the corrected settings, and every case expects
  // an amplitude of 127.
  const PulseJob job = MakeJob(s);
  EXPECT_EQ(job.frequencyHz, w.frequencyHz);
  EXPECT_EQ(job.durationMs, w.durationMs);
  EXPECT_EQ(job.amplitude, 127);
  EXPECT_EQ(job.sampleRate, w.sampleRate);
}

// RunSettings: pause, pulse, frequency, size, rate, then which were corrected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulesStart,
    testing::Values(
        StartCase{"defaults", 1000, 1000, 1000, 44100, {1000, 1000, 500, 1000, 44100}},
        // The frequency comes from the values as read, before the corrections.
        StartCase{"pause0", 0, 1000, 1000, 44100, {1000, 1000, 1000, 1000, 44100, true}},
        StartCase{
            "pulseNegative", 1000, -7, 1000, 44100, {1000, 1000, 1007, 1000, 44100, false, true}},
        StartCase{
            "size1", 1000, 1000, 1, 44100, {1000, 1000, 500, 1000, 44100, false, false, true}},
        StartCase{
            "size0", 1000, 1000, 0, 44100, {1000, 1000, 500, 1000, 44100, false, false, true}},
        StartCase{"size2", 1000, 1000, 2, 44100, {1000, 1000, 500, 2, 44100}},
        StartCase{"rateRaised",
                  10,
                  10,
                  1000,
                  44100,
                  {10, 10, 50000, 1000, 100000, false, false, false, true}},
        StartCase{"rateAtTwiceStays", 1000, 3000, 1000, 500, {1000, 3000, 250, 1000, 500}},
        StartCase{"rateNegative",
                  1000,
                  1000,
                  1000,
                  -5,
                  {1000, 1000, 500, 1000, 1000, false, false, false, true}},
        // INT32_MIN doubled wraps to 0 in 32 bits: a rate of 0 or more stays.
        StartCase{"zeroSum", 0, 0, 1000, 44100, {1000, 1000, INT32_MIN, 1000, 44100, true, true}},
        StartCase{"negativeHz",
                  -2000,
                  1000,
                  1000,
                  -5000,
                  {1000, 1000, -1000, 1000, -2000, true, false, false, true}},
        StartCase{"megahertz",
                  1,
                  0,
                  1000,
                  44100,
                  {1, 1000, 1000000, 1000, 2000000, false, true, false, true}}),
    [](const testing::TestParamInfo<StartCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace core
