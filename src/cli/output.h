// Where pulsegen-wav writes, chosen so that no user data is lost and no
// temporary file is left behind:
//
//  - "-" and any path that names one of this process's descriptors
//    (/dev/stdout, /dev/fd/N, /proc/self/fd/N, through symbolic links too)
//    are written through that descriptor, as the shell opened it (so `>>`
//    appends);
//  - a FIFO, a device or anything else that is not a regular file is opened
//    and written in place;
//  - a regular file (or a missing one) is written into an unnamed file in
//    its directory (O_TMPFILE), synced, and given its name only when
//    complete; an existing file keeps its permission bits (and, where the
//    system allows, its owner). Symbolic links are followed: their target is
//    written, and created if missing. A file the user may not write is
//    refused as the shell's `>` refuses it;
//  - where the file system has no unnamed files, a hidden temporary file
//    with a short name is used instead, removed on every catchable signal
//    that was not ignored at start;
//  - a writable file in a directory the user cannot write is written in
//    place after a warning on standard error, as the shell would write it.
//
// Threads: the main thread only; the temporary file's removal runs in a
// signal handler.
#pragma once

#include <string>

namespace cli {

class Output {
 public:
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Discards a file that was not committed: nothing new stays under any
  // name, and an old file keeps its contents.
  ~Output();

  // Opens the place `name` names ("-" is standard output). 0, or the errno
  // of the step that failed.
  int Open(const std::string& name);

  // The descriptor to write the image to (valid after a successful Open).
  int Descriptor() const { return fd_; }

  // After the last byte: syncs a new file, gives it its name (replacing the
  // old file) and closes what Open opened. 0, or the errno of the step that
  // failed; on failure nothing new stays under any name.
  int Commit();

 private:
  enum class Kind { None, Descriptor, InPlace, Unnamed, Named };

  int OpenRegular(const std::string& target);
  int OpenNamedTemporary();
  int TakeOldAttributes();
  int CommitUnnamed();
  void Discard();

  Kind kind_ = Kind::None;
  int fd_ = -1;
  std::string target_;     // the regular file to create or replace
  std::string directory_;  // its directory
  std::string temporary_;  // Kind::Named: the temporary file's path
  bool targetExists_ = false;
  int oldFd_ = -1;  // the existing target, opened for writing
};

}  // namespace cli
