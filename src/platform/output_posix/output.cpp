#include "platform/output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fault.h"
#include "platform/output_posix/cleanup.h"
#include "platform/output_posix/paths.h"

namespace platform {
namespace {

#ifdef PULSEGEN_OUTPUT_NO_UNNAMED_FILES
// A test build: the named temporary file on every file system.
constexpr bool kUseUnnamedFiles = false;
#else
constexpr bool kUseUnnamedFiles = true;
#endif

// Hidden temporary names are short, whatever the length of the target's
// name, so a 255-byte name still leaves room for them.
constexpr const char* kTemporaryPrefix = ".pulsegen-wav.";

// errno of a failed call, or 0.
int ErrorOf(int result) { return result < 0 ? errno : 0; }

// Whether the directory's file system cannot make unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Whether an error creating a file in `directory` means that no file may be
// created there, while the file itself may still be writable: the user may
// not (EACCES, EPERM), or the file system makes none (/proc answers ENOENT
// in a directory that is there).
bool DirectoryRefusesNewFiles(int error, const std::string& directory) {
  if (error == EACCES || error == EPERM) return true;
  struct stat info;
  return error == ENOENT && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A path under /proc/self/fd that links the unnamed file into a directory.
std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// `directory`/.pulsegen-wav.XXXXXXXX with 8 random hexadecimal digits.
std::string RandomTemporaryName(const std::string& directory) {
  unsigned char random[4] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    const auto mixed = static_cast<unsigned>(getpid()) * 2654435761u;
    std::memcpy(random, &mixed, sizeof random);
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", random[0], random[1], random[2], random[3]);
  return directory + "/" + kTemporaryPrefix + hex;
}

// The calls that finish a file, each of which a test build can make fail
// (platform/fault.h) with an errno the real call can give: 0 or the errno.
int SyncFile(int fd) {
  if (platform::FaultInjected(platform::FaultKind::FileSync)) return EIO;
  return ErrorOf(fsync(fd));
}

// Links the unnamed file open at `fd` under `name`.
int LinkFile(int fd, const std::string& name) {
  if (platform::FaultInjected(platform::FaultKind::FileLink)) return ENOSPC;
  return ErrorOf(
      linkat(AT_FDCWD, ProcPathOf(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW));
}

int RenameFile(const std::string& from, const std::string& to) {
  if (platform::FaultInjected(platform::FaultKind::FileRename)) return EDQUOT;
  return ErrorOf(rename(from.c_str(), to.c_str()));
}

int CloseChecked(int* fd) {
  if (*fd < 0) return 0;
  const int error = ErrorOf(close(*fd));
  *fd = -1;
  return error;
}

}  // namespace

// The state and steps of one output, as output.h tells them.
class Output::Impl {
 public:
  ~Impl() { Discard(); }
  int Open(const std::string& name);
  int Write(const void* bytes, std::size_t count);
  int Commit();

  int inPlaceBecause_ = 0;  // see Output::InPlaceBecause
  std::string target_;      // the regular file to create or replace
  std::string directory_;   // its directory

 private:
  enum class Kind { None, Descriptor, InPlace, Unnamed, Named };

  int OpenRegular(const std::string& target);
  int OpenNamedTemporary();
  int TakeOldAttributes();
  int CommitUnnamed();
  void Discard();

  Kind kind_ = Kind::None;
  int fd_ = -1;
  std::string temporary_;  // Kind::Named: the temporary file's path
  bool targetExists_ = false;
  int oldFd_ = -1;  // the existing target, opened for writing
};

int Output::Impl::Open(const std::string& name) {
  if (name == "-") {
    kind_ = Kind::Descriptor;
    fd_ = STDOUT_FILENO;
    return 0;
  }
  ResolvedPath resolved;
  if (const int error = ResolveOutputPath(name, &resolved); error != 0) return error;
  switch (resolved.kind) {
    case ResolvedPath::Kind::Descriptor:
      kind_ = Kind::Descriptor;
      fd_ = resolved.descriptor;
      return 0;
    case ResolvedPath::Kind::Other:
      // Opening a FIFO waits for its reader, as the shell's `>` does.
      fd_ = open(resolved.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) return errno;
      kind_ = Kind::InPlace;
      return 0;
    case ResolvedPath::Kind::Missing:
    case ResolvedPath::Kind::Regular:
      break;
  }
  return OpenRegular(resolved.path);
}

// A pipe whose reader is gone raises SIGPIPE here, which ends the process
// quietly (unless SIGPIPE was ignored at start: then EPIPE is a write error).
int Output::Impl::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const ssize_t n = write(fd_, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The target is a regular file or missing: write a new file beside it.
int Output::Impl::OpenRegular(const std::string& target) {
  target_ = target;
  directory_ = DirectoryOf(target);
  // Opening the old file for writing asks the same question as the shell's
  // `>`: may this user write it? (It does not change the file.)
  oldFd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (oldFd_ < 0 && errno != ENOENT) return errno;
  targetExists_ = oldFd_ >= 0;

  int error = 0;
  const bool canLinkUnnamed = kUseUnnamedFiles && access("/proc/self/fd", X_OK) == 0;
  if (canLinkUnnamed) {
    // Mode 0666 less the umask, as for any new file.
    fd_ = open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    error = fd_ < 0 ? errno : 0;
    if (error == 0) kind_ = Kind::Unnamed;
  }
  if (!canLinkUnnamed || NoUnnamedFiles(error)) error = OpenNamedTemporary();

  if (targetExists_ && DirectoryRefusesNewFiles(error, directory_)) {
    inPlaceBecause_ = error;
    kind_ = Kind::InPlace;
    fd_ = oldFd_;
    oldFd_ = -1;
    return ErrorOf(ftruncate(fd_, 0));
  }
  if (error != 0) return error;
  return TakeOldAttributes();
}

int Output::Impl::OpenNamedTemporary() {
  temporary_ = directory_ + "/" + kTemporaryPrefix + "XXXXXX";
  fd_ = mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  kind_ = Kind::Named;
  ArmTemporaryRemoval(temporary_.c_str());
  // mkostemp makes the file 0600; a new file normally gets 0666 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  return ErrorOf(fchmod(fd_, 0666 & ~mask));
}

// A replaced file keeps its permission bits, and its owner and group where
// this user may give them (root, or a group of the user's own).
int Output::Impl::TakeOldAttributes() {
  if (!targetExists_) return 0;
  struct stat old;
  if (fstat(oldFd_, &old) != 0) return errno;
  mode_t mode = old.st_mode & 07777;
  if (fchown(fd_, old.st_uid, old.st_gid) != 0) mode &= ~mode_t{S_ISUID | S_ISGID};
  return ErrorOf(fchmod(fd_, mode));
}

int Output::Impl::Commit() {
  int error = 0;
  switch (kind_) {
    case Kind::None:
      return EBADF;
    case Kind::Descriptor:
      break;
    case Kind::InPlace:
      error = CloseChecked(&fd_);
      break;
    case Kind::Unnamed:
      // Synced first: after a power cut the name holds the whole image or
      // the old file, never a short one.
      error = SyncFile(fd_);
      if (error == 0) error = CommitUnnamed();
      if (const int closeError = CloseChecked(&fd_); error == 0) error = closeError;
      break;
    case Kind::Named: {
      error = SyncFile(fd_);
      if (const int closeError = CloseChecked(&fd_); error == 0) error = closeError;
      if (error != 0) break;  // Discard removes it
      const SignalsBlocked blocked;
      error = RenameFile(temporary_, target_);
      if (error == 0) {
        DisarmTemporaryRemoval();
        temporary_.clear();
      }
      break;
    }
  }
  if (error != 0) return error;
  CloseChecked(&oldFd_);
  kind_ = Kind::None;
  fd_ = -1;
  return 0;
}

// Names the synced unnamed file. A new target gets its name in one step;
// an old one is replaced by linking a short hidden name and renaming it
// over the target, with signals held off in between.
int Output::Impl::CommitUnnamed() {
  if (!targetExists_) {
    const int error = LinkFile(fd_, target_);
    if (error != EEXIST) return error;  // created meanwhile: replace it
  }
  const SignalsBlocked blocked;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = RandomTemporaryName(directory_);
    if (const int error = LinkFile(fd_, name); error != 0) {
      if (error == EEXIST) continue;
      return error;
    }
    const int error = RenameFile(name, target_);
    if (error != 0) unlink(name.c_str());
    return error;
  }
  return EEXIST;
}

void Output::Impl::Discard() {
  if (kind_ == Kind::Named && !temporary_.empty()) {
    unlink(temporary_.c_str());
    DisarmTemporaryRemoval();
  }
  if (kind_ != Kind::Descriptor) CloseChecked(&fd_);
  CloseChecked(&oldFd_);
  kind_ = Kind::None;
  fd_ = -1;
}

Output::Output() : impl_(std::make_unique<Impl>()) {}
Output::~Output() = default;
int Output::Open(const std::string& name) { return impl_->Open(name); }
int Output::InPlaceBecause() const { return impl_->inPlaceBecause_; }
const std::string& Output::Target() const { return impl_->target_; }
const std::string& Output::Directory() const { return impl_->directory_; }
int Output::Write(const void* bytes, std::size_t count) { return impl_->Write(bytes, count); }
int Output::Commit() { return impl_->Commit(); }

}  // namespace platform
