/*
 * Counts the calls of each fault kind and fails the armed call once when built with
 * PULSEGEN_FAULT_INJECTION. Without that build, nothing is counted and no call fails.
 */
#include "platform/fault.h"

#include <array>
#include <atomic>

namespace platform {

// The counter array has kFaultKinds slots, so FileRename must stay the last kind.
static_assert(static_cast<int>(FaultKind::FileRename) + 1 == kFaultKinds,
              "kFaultKinds counts every kind");

#ifdef PULSEGEN_FAULT_INJECTION

namespace {

struct FaultCounter {
  std::atomic<int> calls{0};
  std::atomic<int> failAt{0};  // 0: disarmed
};

std::array<FaultCounter, kFaultKinds>& Counters() {
  static std::array<FaultCounter, kFaultKinds> counters;
  return counters;
}

FaultCounter& Counter(FaultKind kind) { return Counters()[static_cast<int>(kind)]; }

}  // namespace

// Disarms before resetting the count, so that a call made in between cannot match the old number
// against the new count; a negative nth disarms.
void FaultFailNth(FaultKind kind, int nth) {
  FaultCounter& c = Counter(kind);
  c.failAt.store(0);
  c.calls.store(0);
  c.failAt.store(nth < 0 ? 0 : nth);
}

int FaultCalls(FaultKind kind) { return Counter(kind).calls.load(); }

bool FaultInjected(FaultKind kind) {
  FaultCounter& c = Counter(kind);
  // Armed at 3, the third call finds 3 and sets failAt to 0, so later calls pass until the kind is
  // armed again.
  const int call = c.calls.fetch_add(1) + 1;
  int expected = call;
  // Exactly one call fails: the one that finds its number armed.
  return c.failAt.compare_exchange_strong(expected, 0);
}

#else

void FaultFailNth(FaultKind, int) {}
int FaultCalls(FaultKind) { return 0; }
bool FaultInjected(FaultKind) { return false; }

#endif

}  // namespace platform
