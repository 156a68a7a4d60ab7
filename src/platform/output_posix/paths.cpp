/*
 * Resolves an output path one symbolic link at a time. Each pass first asks OwnDescriptor whether
 * the path is an entry of this process's /proc fd directory, then lstat classifies it, and
 * ReadLink replaces a link with its target. For /dev/stdout, pass one reads the link to
 * /proc/self/fd/1, and pass two finds that its directory resolves to /proc/PID/fd and returns
 * descriptor 1.
 */
#include "platform/output_posix/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

// The number N when `path` is <a directory that resolves to our own
// /proc/PID/fd or /proc/PID/task/TID/fd>/N, else -1.
int OwnDescriptor(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string_view digits = std::string_view(path).substr(slash + 1);
  // Nine digits at most keep the number below 10^9, inside an int.
  if (digits.empty() || digits.size() > 9) return -1;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  // Only the directory is resolved, because resolving N itself would follow the descriptor through
  // to its file.
  char* real = realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr);
  if (real == nullptr) return -1;
  const std::string directory = real;
  std::free(real);
  const std::string pid = std::to_string(getpid());
  const std::string tid = std::to_string(gettid());
  const bool ours =
      directory == "/proc/" + pid + "/fd" || directory == "/proc/" + pid + "/task/" + tid + "/fd";
  return ours ? number : -1;
}

// The target of the link at `path`, relative targets taken from its directory.
int ReadLink(const std::string& path, std::string* target) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0) return errno;
  // A result that fills the whole buffer may have been cut short.
  if (static_cast<std::size_t>(n) == buffer.size()) return ENAMETOOLONG;
  buffer.resize(static_cast<std::size_t>(n));
  *target = buffer.front() == '/' ? buffer : DirectoryOf(path) + "/" + buffer;
  return 0;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int ResolveOutputPath(const std::string& name, ResolvedPath* resolved) {
  std::string path = name;
  // Follows at most 40 links; a 41st gives ELOOP.
  for (int links = 0; links <= kMaxLinks; ++links) {
    // Checked before lstat, because the fd entry is itself a link that would lead past the
    // descriptor.
    if (const int fd = OwnDescriptor(path); fd >= 0) {
      *resolved = ResolvedPath{ResolvedPath::Kind::Descriptor, fd, path};
      return 0;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      *resolved = ResolvedPath{ResolvedPath::Kind::Missing, -1, path};
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      const auto kind =
          S_ISREG(info.st_mode) ? ResolvedPath::Kind::Regular : ResolvedPath::Kind::Other;
      *resolved = ResolvedPath{kind, -1, path};
      return 0;
    }
    if (const int error = ReadLink(path, &path); error != 0) return error;
  }
  return ELOOP;
}

}  // namespace platform
