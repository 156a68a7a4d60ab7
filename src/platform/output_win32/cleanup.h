// Removal of the temporary file when the console ends the process: Ctrl+C,
// Ctrl+Break, the console window's close, logoff and shutdown. Ctrl+C that
// the process was started to ignore stays ignored (the system then calls no
// handler for it).
//
// Threads: the main thread arms and disarms; the removal runs on the thread
// the system starts for the console's event.
#pragma once

namespace platform {

// From now on a console event removes `path` (which must stay valid until
// DisarmTemporaryRemoval) before the process ends as it would have. The file
// must be open with FILE_SHARE_DELETE: it goes when its last handle closes.
void ArmTemporaryRemoval(const wchar_t* path);

// The file is gone or renamed: events end the process as before.
void DisarmTemporaryRemoval();

// Holds off the removal while it lives, so that a rename and the disarming
// that follows it cannot be cut apart.
class RemovalHeld {
 public:
  RemovalHeld();
  ~RemovalHeld();
  RemovalHeld(const RemovalHeld&) = delete;
  RemovalHeld& operator=(const RemovalHeld&) = delete;
};

}  // namespace platform
