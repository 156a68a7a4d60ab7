// Removal of a named temporary file when a signal ends the process, for
// file systems without unnamed files. Covers every signal whose default
// action ends the process and that can be caught; a signal ignored at start
// (nohup) stays ignored, and one with a handler of someone else's (a
// sanitizer's) keeps it.
//
// Threads: the main thread only; the removal itself runs in the handler.
#pragma once

#include <signal.h>

namespace platform {

// From now on a terminating signal removes `path` (which must stay valid
// until DisarmTemporaryRemoval) before it ends the process as it would have.
void ArmTemporaryRemoval(const char* path);

// The file is gone or renamed: signals end the process as before.
void DisarmTemporaryRemoval();

// Blocks every signal that can be blocked while it lives, so that a rename
// and the disarming that follows it cannot be cut apart.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace platform
