// Output service: the standard streams of a command and the file it writes,
// chosen so that no user data is lost and no temporary file is left behind.
// Names are UTF-8 (on POSIX, bytes as the system takes them).
//
//  - "-" is standard output, written as it was opened (so `>>` appends);
//  - a regular file (or a missing one) is written into a new file beside it,
//    flushed to disk, and given its name only when complete, replacing the
//    old file in one step; until then the old file keeps its contents, and
//    a failed or interrupted run leaves no new file under any name;
//  - a place that is not a regular file (a FIFO, a device, a pipe) is
//    opened and written in place;
//  - a writable file in a directory where no file may be created is written
//    in place (see InPlaceBecause), as the shell's `>` would write it.
//
// POSIX (output_posix/): descriptors named by path (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, through symbolic links too) are written through that
// descriptor; the new file is unnamed (O_TMPFILE) where the file system
// allows, else a hidden temporary file removed on every catchable signal
// that was not ignored at start; a replaced file keeps its permission bits
// (and, where the system allows, its owner). A closed pipe ends the process
// by SIGPIPE, quietly (unless SIGPIPE was ignored at start: then EPIPE is a
// write error).
//
// Windows (output_win32/): names are converted to UTF-16; the temporary
// file beside the target is removed on Ctrl+C, Ctrl+Break and the console's
// close, logoff and shutdown events; the new file replaces the old with
// MoveFileExW and takes its hidden, system and archive attributes. A closed
// pipe is a write error (EPIPE). Standard output is binary: no byte of the
// image is translated.
//
// Errors are errno values (Windows errors are mapped to the nearest one), so
// that the caller's messages read the same on every system.
//
// Threads: the main thread only; the temporary file's removal runs in a
// signal handler (POSIX) or the console's control handler thread (Windows).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// Readies the standard streams, before any file is opened. POSIX: each of
// descriptors 0-2 that is closed is held on /dev/null (so that a message
// meant for standard error never lands in a file opened later), and an
// exceeded file-size limit comes back from a write as an error instead of
// ending the process. Windows: standard output is put in binary mode. False
// when a stream cannot be readied; nothing can be said then.
bool OutputStreamsInit();

// True when standard output is a terminal (on Windows: a console).
bool StandardOutputIsTerminal();

class Output {
 public:
  Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Discards a file that was not committed: nothing new stays under any
  // name, and an old file keeps its contents.
  ~Output();

  // Opens the place `name` names ("-" is standard output). 0, or the errno
  // of the step that failed. Called once.
  int Open(const std::string& name);

  // Set by Open, successful or not, when no file could be created in the
  // target's directory while the target itself exists and may be written:
  // the errno of that refusal (EACCES, EPERM; ENOENT where the file system
  // makes no new files there, as in /proc). The target is then written in
  // place, truncated first, with no protection against a failed run; the
  // caller should say so. 0 otherwise.
  int InPlaceBecause() const;
  // The regular file Open chose (links followed) and its directory, for
  // that message.
  const std::string& Target() const;
  const std::string& Directory() const;

  // Writes every byte (after a successful Open). 0, or the errno of the
  // failed write (EIO for a write that wrote nothing and said nothing).
  int Write(const void* bytes, std::size_t count);

  // After the last byte: flushes a new file to disk, gives it its name
  // (replacing the old file) and closes what Open opened. 0, or the errno
  // of the step that failed; on failure nothing new stays under any name.
  int Commit();

  class Impl;  // the backend's state

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
