#include "platform/output_posix/cleanup.h"

#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

// The file to remove; read by the handler, so a lock-free atomic.
std::atomic<const char*> pathToRemove{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Signals whose default action ends the process and that can be caught.
// SIGXFSZ is not here: pulsegen-wav ignores it to see the failed write.
constexpr int kTerminating[] = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Removes the file, then ends the process by the same signal with its
// default action (SA_RESETHAND restored it; SA_NODEFER lets it through).
void RemoveAndResend(int signalNumber) {
  if (const char* path = pathToRemove.load()) unlink(path);
  raise(signalNumber);
}

// Installs the handler where the disposition is still the default one.
void InstallOnce(int signalNumber) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction handler {};
  handler.sa_handler = RemoveAndResend;
  handler.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&handler.sa_mask);
  sigaction(signalNumber, &handler, nullptr);
}

}  // namespace

void ArmTemporaryRemoval(const char* path) {
  static bool installed = false;
  pathToRemove.store(path);
  if (installed) return;
  installed = true;
  for (const int signalNumber : kTerminating) InstallOnce(signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    InstallOnce(signalNumber);
  }
}

void DisarmTemporaryRemoval() { pathToRemove.store(nullptr); }

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved_);
}

SignalsBlocked::~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace platform
