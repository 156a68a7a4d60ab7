// The image under an address-space limit (setrlimit, in a child process):
// failed allocations give NoMemory and leak nothing. POSIX only; part of
// core_wave there.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/wave.h"
#include "gtest/gtest.h"

namespace core {
namespace {

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// Lets this process map only `headroom` more bytes than it has mapped now.
void LimitAddressSpace(std::size_t headroom) {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
  const rlimit lim{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(10);
}

// With 256 MB to spare: a 1 GB image fails, a 150 MB image whose 150 MB
// pattern fails must give its block back, and a 200 MB image then still
// fits (it would not if the 150 MB block had leaked).
int BuildUnderMemoryLimit() {
  LimitAddressSpace(std::size_t{256} << 20);
  PulseWave wave;
  if (BuildPulseWave({500, 1000000000, 127, 1000}, 2.0, &wave) != WaveStatus::NoMemory) return 1;
  if (wave.block != nullptr || wave.pattern != nullptr) return 2;
  if (BuildPulseWave({1, 1000, 127, 150000000}, 2.0, &wave) != WaveStatus::NoMemory) return 3;
  if (wave.block != nullptr || wave.pattern != nullptr) return 4;
  if (BuildPulseWave({500, 200000000, 127, 1000}, 2.0, &wave) != WaveStatus::Ok) return 5;
  FreeWaveImage(&wave);
  FreeWavePattern(&wave);
  return 0;
}

TEST(WaveMemory, FailedAllocationsGiveNoMemoryAndLeakNothing) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(std::_Exit(BuildUnderMemoryLimit()), testing::ExitedWithCode(0), "");
}

// 2 ms at 2147483647 Hz with a 1 Hz train: a 4 MB image of one unfinished
// period. Its pattern table must follow the image, not the 2 GB period, so
// it builds with 256 MB to spare.
int BuildLongPeriodUnderMemoryLimit() {
  LimitAddressSpace(std::size_t{256} << 20);
  PulseWave wave;
  if (BuildPulseWave({1, 2, 127, INT32_MAX}, DutyDivisor(999999, 1), &wave) != WaveStatus::Ok) {
    return 1;
  }
  // 2147483647 / 999999 = 2147.48...: 2147 high samples, then 1s.
  int result = wave.dataSize == 4294967 && wave.highCount == 2147 ? 0 : 2;
  for (std::int32_t k = 0; k < wave.dataSize && result == 0; ++k) {
    if (wave.block[46 + k] != (k < 2147 ? 254 : 1)) result = 3;
  }
  FreeWaveImage(&wave);
  FreeWavePattern(&wave);
  return result;
}

TEST(WaveMemory, PatternFollowsTheImageNotThePeriod) {
  if (kSanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(std::_Exit(BuildLongPeriodUnderMemoryLimit()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace core
