// Numbered, detached std::threads with a cooperative end.
//
// Each thread has a record shared between the table and the thread itself,
// so the record outlives the table (ThreadLayerEnd) while the thread runs.
// Its state only moves forward:
//
//   Running --ThreadEnd--------> Ended     (the thread returns at its next check)
//   Running --ThreadBeginFinal-> Final     (ThreadEnd can no longer end it)
//   any     --procedure returns-> Returned
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/fault.h"
#include "platform/thread.h"

namespace platform {
namespace {

enum State : int { kRunning, kEnded, kFinal, kReturned };

struct ThreadRecord {
  std::atomic<int> state{kRunning};
  // Held by ThreadEnd and by ThreadCopyArgument: the thread's copy of its
  // argument and an ender freeing that argument never overlap.
  std::mutex endLock;
};

struct ThreadTable {
  std::mutex mutex;
  std::map<int, std::shared_ptr<ThreadRecord>> records;
  int lastNumber = 0;
};

// Never destroyed: detached threads may still call in while the process exits.
ThreadTable& Table() {
  static ThreadTable* table = new ThreadTable;
  return *table;
}

thread_local ThreadRecord* currentRecord = nullptr;

std::shared_ptr<ThreadRecord> FindRecord(int number) {
  ThreadTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.records.find(number);
  return it == table.records.end() ? nullptr : it->second;
}

// Drops the record of a thread that has returned: from then on its number
// answers as an unknown one does (not running, cannot be ended), which is
// what it would answer anyway, and the table does not grow with every thread.
void Forget(int number) {
  ThreadTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.records.erase(number);
}

}  // namespace

int ThreadLayerInit() { return 1; }

void ThreadLayerEnd() {
  ThreadTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.records.clear();
}

int ThreadStart(ThreadProc proc, void* argument) {
  if (proc == nullptr || FaultInjected(FaultKind::ThreadStart)) return 0;
  auto record = std::make_shared<ThreadRecord>();
  int number;
  {
    ThreadTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Numbers are never reused: after the last one there are no more.
    if (table.lastNumber == std::numeric_limits<int>::max()) return 0;
    number = ++table.lastNumber;
    table.records[number] = record;
  }
  try {
    std::thread([proc, argument, record, number] {
      currentRecord = record.get();
      proc(argument);
      record->state.store(kReturned, std::memory_order_release);
      currentRecord = nullptr;
      Forget(number);
    }).detach();
  } catch (const std::exception&) {  // no thread to be had, or no memory for one
    ThreadTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.records.erase(number);
    return 0;
  }
  return number;
}

int ThreadRecordCount() {
  ThreadTable& table = Table();
  std::lock_guard lock(table.mutex);
  return static_cast<int>(table.records.size());
}

int ThreadRunning(int number) {
  auto record = FindRecord(number);
  return record && record->state.load(std::memory_order_acquire) != kReturned ? 1 : 0;
}

int ThreadEnd(int number) {
  auto record = FindRecord(number);
  if (!record) return 0;
  int ended = 0;
  {
    std::lock_guard lock(record->endLock);
    int expected = kRunning;
    ended = record->state.compare_exchange_strong(expected, kEnded, std::memory_order_acq_rel);
  }
  if (ended) ThreadWakeAll();  // a sleeping thread sees its end at once
  return ended;
}

int ThreadCopyArgument(void* copy, const void* argument, std::size_t bytes) {
  if (currentRecord == nullptr) {
    std::memcpy(copy, argument, bytes);
    return 1;
  }
  std::lock_guard lock(currentRecord->endLock);
  if (currentRecord->state.load(std::memory_order_acquire) == kEnded) return 0;
  std::memcpy(copy, argument, bytes);
  return 1;
}

int ThreadWasEnded() {
  return currentRecord != nullptr && currentRecord->state.load(std::memory_order_acquire) == kEnded
             ? 1
             : 0;
}

int ThreadBeginFinal() {
  if (currentRecord == nullptr) return 1;
  int expected = kRunning;
  return currentRecord->state.compare_exchange_strong(expected, kFinal, std::memory_order_acq_rel)
             ? 1
             : 0;
}

namespace {

// The wake-up channel: a count of ThreadWakeAll calls, and the sleepers'
// condition variable. Never destroyed, like the table.
struct WakeChannel {
  std::mutex mutex;
  std::condition_variable wake;
  std::uint64_t count = 0;  // guarded by mutex
};

WakeChannel& Wake() {
  static WakeChannel* channel = new WakeChannel;
  return *channel;
}

}  // namespace

std::int64_t ThreadClockNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::uint64_t ThreadWakeTicket() {
  WakeChannel& w = Wake();
  std::lock_guard lock(w.mutex);
  return w.count;
}

void ThreadSleepUntil(std::int64_t deadlineNs, std::uint64_t ticket) {
  WakeChannel& w = Wake();
  std::unique_lock lock(w.mutex);
  const auto woken = [&] { return w.count != ticket; };
  if (deadlineNs == kThreadNoDeadline) {
    w.wake.wait(lock, woken);
    return;
  }
  // steady_clock is CLOCK_MONOTONIC, the clock of ThreadClockNs (on Windows
  // too: MinGW-w64's libstdc++ and ThreadClockNs both ask winpthreads).
  const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs));
  w.wake.wait_until(lock, due, woken);
}

void ThreadWakeAll() {
  WakeChannel& w = Wake();
  {
    std::lock_guard lock(w.mutex);
    ++w.count;
  }
  w.wake.notify_all();
}

}  // namespace platform
