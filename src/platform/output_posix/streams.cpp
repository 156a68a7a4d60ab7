// The standard streams of a command on POSIX.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/output.h"

namespace platform {
namespace {

// Opens /dev/null on each of descriptors 0-2 that is closed, before any
// other file is opened: otherwise the first file opened would take the free
// number, and a message meant for standard error would land in it. Opened
// against the usual direction (stdin for writing, stdout and stderr for
// reading), so that using one that was closed fails visibly instead of
// vanishing into /dev/null. False when one cannot be held.
bool HoldStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (held == fd) continue;
    if (held >= 0) close(held);
    return false;
  }
  return true;
}

}  // namespace

bool OutputStreamsInit() {
  if (!HoldStandardDescriptors()) return false;
  // An exceeded file-size limit must come back from write() as an error the
  // caller reports (and cleans up after), not end the process halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace platform
