// Interrupts on POSIX: the signals are blocked in every thread but one of
// ours, which waits for them with sigwait; so the first is taken in a plain
// thread, where waking the sleepers is allowed (a signal handler may not
// take a lock), and the second finds that thread unblocked with the
// default action restored, and ends the process.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/interrupt.h"
#include "platform/thread.h"

namespace platform {
namespace {

std::atomic<int> seen{0};
std::atomic<bool> catching{false};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals not ignored at start: those are left alone.
sigset_t Caught() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, signal);
  }
  return set;
}

void TakeSignals(sigset_t set) {
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  seen.store(1);
  ThreadWakeAll();
  // From now on the next one ends the process, here.
  for (int s : kSignals) {
    if (sigismember(&set, s) == 1) std::signal(s, SIG_DFL);
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) pause();
}

}  // namespace

int InterruptsCatch() {
  if (catching.exchange(true)) return 1;
  const sigset_t set = Caught();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &set, &previous);
  try {
    std::thread(TakeSignals, set).detach();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    catching.store(false);
    return 0;
  }
  return 1;
}

int InterruptsSeen() { return seen.load(); }

}  // namespace platform
