// Win32 errors as errno values, so that messages read as on POSIX.
//
// Threads: any thread.
#pragma once

#include <windows.h>

namespace platform {

// The nearest errno value of a Win32 error code (EIO for one with none).
int ErrnoFromWin32(DWORD error);

// ErrnoFromWin32(GetLastError()).
int LastErrno();

}  // namespace platform
