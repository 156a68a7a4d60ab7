// The thread layer: a thread ended before it copies its argument never reads
// it (the ender frees it at once, as shutdown does with a worker's job); one
// not ended copies it; the end is refused once the thread claims its final
// steps. The threads wait on atomics the test sets, so every order is forced.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/memory.h"
#include "platform/thread.h"

namespace {

struct Probe {
  std::atomic<int> go{0};
  std::atomic<int> copied{-1};  // ThreadCopyArgument's result
  std::atomic<std::int64_t> value{0};
  std::atomic<int> final{-1};  // ThreadBeginFinal's result
  std::int64_t* argument = nullptr;
};

int CopyWhenTold(void* p) {
  auto* probe = static_cast<Probe*>(p);
  while (probe->go.load() == 0) std::this_thread::yield();
  std::int64_t copy = 0;
  probe->copied.store(platform::ThreadCopyArgument(&copy, probe->argument, sizeof copy));
  probe->value.store(copy);
  probe->final.store(platform::ThreadBeginFinal());
  return 0;
}

// Waits (yielding) until the thread has returned; a hang fails by timeout.
void Join(int number) {
  while (platform::ThreadRunning(number)) std::this_thread::yield();
}

TEST(ThreadLayer, EndedBeforeItsCopyTheThreadLeavesTheArgumentAlone) {
  Probe probe;
  probe.argument = static_cast<std::int64_t*>(platform::MemAlloc(sizeof(std::int64_t)));
  *probe.argument = 42;
  const int number = platform::ThreadStart(CopyWhenTold, &probe);
  ASSERT_GE(number, 1);
  ASSERT_EQ(platform::ThreadEnd(number), 1);
  platform::MemFree(probe.argument);  // the ender's now: a read would be a use after free
  probe.go.store(1);
  Join(number);
  EXPECT_EQ(probe.copied.load(), 0);
  EXPECT_EQ(probe.value.load(), 0);
  EXPECT_EQ(probe.final.load(), 0);
  EXPECT_EQ(platform::ThreadEnd(number), 0);  // returned: nothing to end
}

TEST(ThreadLayer, NotEndedTheThreadCopiesAndThenCannotBeEnded) {
  Probe probe;
  std::int64_t argument = 7;
  probe.argument = &argument;
  const int number = platform::ThreadStart(CopyWhenTold, &probe);
  ASSERT_GE(number, 1);
  probe.go.store(1);
  Join(number);
  EXPECT_EQ(probe.copied.load(), 1);
  EXPECT_EQ(probe.value.load(), 7);
  EXPECT_EQ(probe.final.load(), 1);
  EXPECT_EQ(platform::ThreadEnd(number), 0);
}

TEST(ThreadLayer, NumbersGrowAndUnknownNumbersDoNothing) {
  Probe probe;
  std::int64_t argument = 1;
  probe.argument = &argument;
  probe.go.store(1);
  const int first = platform::ThreadStart(CopyWhenTold, &probe);
  Join(first);
  const int second = platform::ThreadStart(CopyWhenTold, &probe);
  Join(second);
  EXPECT_GT(second, first);
  EXPECT_EQ(platform::ThreadRunning(second + 100), 0);
  EXPECT_EQ(platform::ThreadEnd(second + 100), 0);
  EXPECT_EQ(platform::ThreadStart(nullptr, nullptr), 0);
}

int ReturnAtOnce(void*) { return 0; }

// A program starts a thread for every run; the layer must not keep anything
// of a thread that has returned, or a long session grows without end.
TEST(ThreadLayer, ReturnedThreadsLeaveNoRecord) {
  const int before = platform::ThreadRecordCount();
  int last = 0;
  for (int i = 0; i < 1000; ++i) {
    const int number = platform::ThreadStart(ReturnAtOnce, nullptr);
    ASSERT_GT(number, last) << "numbers grow and are never reused";
    last = number;
    Join(number);
  }
  // A returned thread drops its record right after it says it has returned.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (platform::ThreadRecordCount() > before && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  EXPECT_EQ(platform::ThreadRecordCount(), before);
  EXPECT_EQ(platform::ThreadRunning(last), 0);
  EXPECT_EQ(platform::ThreadEnd(last), 0);
}

// ---- Sleeping until woken ------------------------------------------------

constexpr std::int64_t kMs = 1'000'000;  // ns

TEST(ThreadWake, SleepLastsUntilTheDeadline) {
  const std::int64_t start = platform::ThreadClockNs();
  platform::ThreadSleepUntil(start + 30 * kMs, platform::ThreadWakeTicket());
  EXPECT_GE(platform::ThreadClockNs() - start, 30 * kMs);
  // A deadline already past returns at once (a sleep that took it as a
  // length, or missed it, would last seconds or for good).
  const std::int64_t again = platform::ThreadClockNs();
  platform::ThreadSleepUntil(start, platform::ThreadWakeTicket());
  EXPECT_LT(platform::ThreadClockNs() - again, 5'000 * kMs);
}

// A wake-up between taking the ticket and sleeping is not lost: the sleep
// returns at once instead of waiting for a deadline that never comes.
TEST(ThreadWake, WakeBeforeTheSleepIsNotLost) {
  const std::uint64_t ticket = platform::ThreadWakeTicket();
  platform::ThreadWakeAll();
  const std::int64_t start = platform::ThreadClockNs();
  platform::ThreadSleepUntil(start + 10'000 * kMs, ticket);  // a lost wake-up sleeps 10 s
  EXPECT_LT(platform::ThreadClockNs() - start, 5'000 * kMs);
}

struct Sleeper {
  std::atomic<int> stop{0};
  std::atomic<int> asleep{0};
  std::atomic<int> sawEnd{0};
};

// Sleeps without deadline until told to stop or ended, as a waiting worker.
int SleepUntilTold(void* p) {
  auto* sleeper = static_cast<Sleeper*>(p);
  for (;;) {
    const std::uint64_t ticket = platform::ThreadWakeTicket();
    if (platform::ThreadWasEnded()) {
      sleeper->sawEnd.store(1);
      return 0;
    }
    if (sleeper->stop.load() != 0) return 0;
    sleeper->asleep.store(1);
    platform::ThreadSleepUntil(platform::kThreadNoDeadline, ticket);
  }
}

TEST(ThreadWake, WakeAllAndThreadEndWakeASleeper) {
  Sleeper woken;
  const int first = platform::ThreadStart(SleepUntilTold, &woken);
  while (woken.asleep.load() == 0) std::this_thread::yield();
  woken.stop.store(1);
  platform::ThreadWakeAll();
  Join(first);

  Sleeper ended;
  const int second = platform::ThreadStart(SleepUntilTold, &ended);
  while (ended.asleep.load() == 0) std::this_thread::yield();
  ASSERT_EQ(platform::ThreadEnd(second), 1);
  Join(second);
  EXPECT_EQ(ended.sawEnd.load(), 1);
}

}  // namespace
