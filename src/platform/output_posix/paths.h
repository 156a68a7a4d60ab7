// What an output path names, found by following it one symbolic link at a
// time, so that a link to one of our own descriptors (/dev/stdout ->
// /proc/self/fd/1) is seen as that descriptor and not as the file behind it.
//
// Threads: any thread.
#pragma once

#include <string>

namespace platform {

struct ResolvedPath {
  enum class Kind {
    Descriptor,  // one of this process's descriptors, in `descriptor`
    Missing,     // nothing there yet: a new file at `path`
    Regular,     // an existing regular file at `path`
    Other,       // a FIFO, a device, a directory, a socket at `path`
  };
  Kind kind = Kind::Missing;
  int descriptor = -1;
  std::string path;  // after every symbolic link was followed
};

// 0, or ELOOP after 40 links, or the errno of lstat() or readlink() other
// than a missing last component.
int ResolveOutputPath(const std::string& name, ResolvedPath* resolved);

// The directory part of `path`: "." for a bare name, "/" for "/x".
std::string DirectoryOf(const std::string& path);

}  // namespace platform
