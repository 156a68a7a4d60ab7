// The plan of a run from the four field values: corrections, refusals and the
// shape of the train, against values worked out by hand from the rules.
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "core/train.h"
#include "gtest/gtest.h"

namespace core {
namespace {

struct PlanCase {
  const char* name;
  std::int32_t pause, pulse, size, rate;  // as read from the fields
  TrainStatus status;
  std::int32_t period, highCount;
  std::int64_t dataSize;
  double realisedHz;
  bool pauseCorrected, rateCorrected;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class Plan : public testing::TestWithParam<PlanCase> {};

TEST_P(Plan, GivesTheTrainStartWouldPlay) {
  const PlanCase& c = GetParam();
  const TrainPlan plan = PlanTrain(c.pause, c.pulse, c.size, c.rate);
  EXPECT_EQ(plan.status, c.status);
  EXPECT_EQ(plan.period, c.period);
  EXPECT_EQ(plan.highCount, c.highCount);
  EXPECT_EQ(plan.dataSize, c.dataSize);
  EXPECT_NEAR(plan.realisedHz, c.realisedHz, 0.005);
  EXPECT_EQ(plan.run.pauseCorrected, c.pauseCorrected);
  EXPECT_EQ(plan.run.rateCorrected, c.rateCorrected);
  // The layout to write is the plan's own, and only a train that plays has one.
  if (c.status == TrainStatus::Ok) {
    EXPECT_EQ(plan.layout.dataSize, c.dataSize);
    EXPECT_EQ(plan.layout.sampleRate, std::llround(c.realisedHz * c.period));
    EXPECT_EQ(plan.layout.shape.period, c.period);
    EXPECT_EQ(plan.layout.shape.highCount, c.highCount);
    EXPECT_EQ(plan.layout.shape.high, 254);
  } else {
    EXPECT_EQ(plan.layout.dataSize, 0);
    EXPECT_EQ(plan.layout.shape.period, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Plan,
    testing::Values(
        // 44100 / 500 = 88.2 truncates to 88: 501.14 Hz plays, not 500.
        PlanCase{"defaults", 1000, 1000, 1000, 44100, TrainStatus::Ok, 88, 44, 44100, 501.136,
                 false, false},
        PlanCase{"divisor3", 3000, 1000, 1000, 44100, TrainStatus::Ok, 176, 59, 44100, 250.568,
                 false, false},
        PlanCase{"half4", 1000, 3000, 1000, 1500, TrainStatus::Ok, 6, 4, 1500, 250.0, false, false},
        // The frequency is taken before the pause is corrected to 1000.
        PlanCase{"pauseCorrected", 0, 1000, 1000, 44100, TrainStatus::Ok, 44, 22, 44100, 1002.273,
                 true, false},
        PlanCase{"rateCorrected", 10, 10, 1000, 44100, TrainStatus::Ok, 2, 1, 100000, 50000.0,
                 false, true},
        PlanCase{"noHigh", 1000000, 1, 1000, 44100, TrainStatus::Ok, 44100, 0, 44100, 1.0, false,
                 false},
        PlanCase{"empty", 1000000, 1, 2, 2, TrainStatus::Ok, 2, 0, 0, 1.0, false, false},
        PlanCase{"zeroSum", 0, 0, 1000, 44100, TrainStatus::ZeroSum, 0, 0, 0, 0.0, true, false},
        PlanCase{"negativeSum", -2000, 1000, 1000, 44100, TrainStatus::NegativeSum, 0, 0, 0, 0.0,
                 true, false},
        PlanCase{"belowOneHertz", 2000000, 0, 1000, 44100, TrainStatus::BelowOneHertz, 0, 0, 0, 0.0,
                 false, false},
        // 48,700,000 ms at 44100 Hz: 2,147,670,000 samples, beyond a 32-bit block.
        PlanCase{"tooLarge", 1000, 1000, 48700000, 44100, TrainStatus::TooLarge, 88, 44, 2147670000,
                 501.136, false, false}),
    [](const testing::TestParamInfo<PlanCase>& tested) { return std::string(tested.param.name); });

TEST(Plan, PeriodAndHighCountHoldTheirEdges) {
  EXPECT_EQ(TrainPeriod(0, 44100), 0);
  EXPECT_EQ(TrainPeriod(-5, 44100), 0);
  EXPECT_EQ(TrainPeriod(44101, 44100), 0);
  EXPECT_EQ(TrainPeriod(1, 2147483647), 2147483647);
  EXPECT_EQ(TrainHighCount(88, 2.0), 44);
  EXPECT_EQ(TrainHighCount(3675, 2.0), 1838);  // 1837.5 to the even neighbour
  EXPECT_EQ(TrainHighCount(2, 1.0 / 3.0 + 1.0), 2);
  EXPECT_EQ(TrainHighCount(10, -1.0), 0);
  EXPECT_EQ(TrainHighCount(10, std::nan("")), 0);
  EXPECT_EQ(TrainHighCount(10, 0.5), 10);  // beyond the period
}

}  // namespace
}  // namespace core
