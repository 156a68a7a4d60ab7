// Interrupts on Windows: the console's Ctrl-C, Ctrl-Break and close events,
// which the system hands to a handler on a thread of its own (where waking
// the sleepers is allowed). The first is counted and taken; the second is
// left to the next handler, at last the system's, which ends the process.
// Ctrl-C disabled for the process (as a parent may start it) stays so.
#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"
#include "platform/thread.h"

namespace platform {
namespace {

std::atomic<int> seen{0};
std::atomic<bool> catching{false};

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
  if (seen.exchange(1) != 0) return FALSE;  // the second: the process ends
  ThreadWakeAll();
  return TRUE;
}

}  // namespace

int InterruptsCatch() {
  if (catching.exchange(true)) return 1;
  if (SetConsoleCtrlHandler(OnConsoleEvent, TRUE) == 0) {
    catching.store(false);
    return 0;
  }
  return 1;
}

int InterruptsSeen() { return seen.load(); }

}  // namespace platform
