#include "platform/output_win32/cleanup.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

// The file to remove, read by the event's thread.
std::atomic<const wchar_t*> pathToRemove{nullptr};
// Held by the event's thread while it removes, and by RemovalHeld.
SRWLOCK removalLock = SRWLOCK_INIT;

// Removes the file, then lets the next handler (the system's: ExitProcess)
// end the process as it would have.
BOOL WINAPI RemoveOnEvent(DWORD /*event*/) {
  AcquireSRWLockExclusive(&removalLock);
  if (const wchar_t* path = pathToRemove.load()) DeleteFileW(path);
  ReleaseSRWLockExclusive(&removalLock);
  return FALSE;
}

}  // namespace

void ArmTemporaryRemoval(const wchar_t* path) {
  static bool installed = false;
  pathToRemove.store(path);
  if (installed) return;
  installed = true;
  SetConsoleCtrlHandler(RemoveOnEvent, TRUE);
}

void DisarmTemporaryRemoval() { pathToRemove.store(nullptr); }

RemovalHeld::RemovalHeld() { AcquireSRWLockExclusive(&removalLock); }

RemovalHeld::~RemovalHeld() { ReleaseSRWLockExclusive(&removalLock); }

}  // namespace platform
