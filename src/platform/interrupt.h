// Interrupt service: ending a command-line program from outside while it
// waits, as a terminal user does (Ctrl-C) or a session does (SIGTERM,
// SIGHUP). On POSIX: SIGINT, SIGTERM and SIGHUP.
//
// The first interrupt is only counted, and wakes every thread sleeping in
// ThreadSleepUntil (thread.h), so that a waiter can end its work (silence a
// sound, say) and leave in order. The second ends the process at once, by
// the signal's default action, so that a program that hangs can still be
// ended. A signal ignored when InterruptsCatch is called stays ignored (as
// under nohup).
//
// Threads: InterruptsCatch on the main thread before any other thread is
// started (threads started later inherit what it sets up); InterruptsSeen
// from any thread.
#pragma once

namespace platform {

// Sets it up: a thread of its own takes the signals. Returns 1, or 0 when
// that thread cannot be started (interrupts then keep their default
// action). Calling it again changes nothing and returns 1.
int InterruptsCatch();

// How many interrupts have been counted: 0, or 1 once one has come.
int InterruptsSeen();

}  // namespace platform
