// The output service on Windows: a temporary file beside the target, flushed
// and moved over it with MoveFileExW once complete.
#define _CRT_RAND_S  // rand_s
#include "platform/output.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/base_win32/utf16.h"
#include "platform/fault.h"
#include "platform/output_win32/cleanup.h"
#include "platform/output_win32/errors.h"

namespace platform {
namespace {

// Temporary names are short, whatever the length of the target's name.
constexpr const wchar_t* kTemporaryPrefix = L".pulsegen-wav.";

// What a replaced file passes on to the new one. Read-only is not among
// them: a read-only file is refused before anything is written.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The part of `name` before its last component: "" for a bare name,
// "dir\" for "dir\x", "C:" for "C:x", "C:\" for "C:\x".
std::string PrefixOf(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && !IsSeparator(name[end - 1]) && !(end == 2 && name[1] == ':')) --end;
  return name.substr(0, end);
}

// The directory the prefix names, for messages: "." for none; a root as it
// is; else without its last separator.
std::string DirectoryOfPrefix(const std::string& prefix) {
  if (prefix.empty()) return ".";
  const bool root = prefix.size() == 1 || (prefix.size() <= 3 && prefix[1] == ':');
  if (root || !IsSeparator(prefix.back())) return prefix;
  return prefix.substr(0, prefix.size() - 1);
}

// `prefix`.pulsegen-wav.XXXXXXXX with 8 random hexadecimal digits.
std::wstring RandomTemporaryName(const std::wstring& prefix) {
  unsigned int random = 0;
  if (rand_s(&random) != 0) random = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  wchar_t hex[9];
  std::swprintf(hex, 9, L"%08x", random);
  return prefix + kTemporaryPrefix + hex;
}

void CloseChecked(HANDLE* handle) {
  if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
  *handle = INVALID_HANDLE_VALUE;
}

// The calls that finish a file, each of which a test build can make fail
// (platform/fault.h) with an errno the real call can give: 0 or the errno.
int FlushFile(HANDLE handle) {
  if (FaultInjected(FaultKind::FileSync)) return EIO;
  return FlushFileBuffers(handle) ? 0 : LastErrno();
}

int MoveOver(const std::wstring& from, const std::wstring& to) {
  if (FaultInjected(FaultKind::FileRename)) return ENOSPC;
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  return MoveFileExW(from.c_str(), to.c_str(), flags) ? 0 : LastErrno();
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
  enum class Kind { None, Standard, InPlace, Temporary };

  int OpenRegular(const std::string& name);
  int CreateTemporary(const std::wstring& prefix);
  void Discard();

  Kind kind_ = Kind::None;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE oldHandle_ = INVALID_HANDLE_VALUE;  // the existing target, opened for writing
  std::wstring wideTarget_;
  std::wstring temporary_;  // Kind::Temporary: the temporary file's path
};

int Output::Impl::Open(const std::string& name) {
  if (name == "-") {
    const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return EBADF;
    kind_ = Kind::Standard;
    handle_ = standard;
    return 0;
  }
  wideTarget_ = Utf16FromUtf8(name);
  // Opening the old file for writing asks the same question as the shell's
  // `>`: may this user write it? (It does not change the file.)
  oldHandle_ = CreateFileW(wideTarget_.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (oldHandle_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return OpenRegular(name);
    const DWORD attributes = GetFileAttributesW(wideTarget_.c_str());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return directory ? EISDIR : ErrnoFromWin32(error);
  }
  if (GetFileType(oldHandle_) != FILE_TYPE_DISK) {
    // A device or a pipe (NUL, CON, \\.\pipe\...): written in place.
    kind_ = Kind::InPlace;
    handle_ = oldHandle_;
    oldHandle_ = INVALID_HANDLE_VALUE;
    return 0;
  }
  return OpenRegular(name);
}

// The target is a file or missing: write a new file beside it.
int Output::Impl::OpenRegular(const std::string& name) {
  const std::string prefix = PrefixOf(name);
  target_ = name;
  directory_ = DirectoryOfPrefix(prefix);
  const int error = CreateTemporary(Utf16FromUtf8(prefix));
  if (oldHandle_ != INVALID_HANDLE_VALUE && (error == EACCES || error == EPERM)) {
    inPlaceBecause_ = error;
    kind_ = Kind::InPlace;
    handle_ = oldHandle_;
    oldHandle_ = INVALID_HANDLE_VALUE;
    return SetEndOfFile(handle_) ? 0 : LastErrno();  // opened at offset 0
  }
  if (error != 0 || oldHandle_ == INVALID_HANDLE_VALUE) return error;
  BY_HANDLE_FILE_INFORMATION old;
  if (!GetFileInformationByHandle(oldHandle_, &old)) return LastErrno();
  const DWORD kept = old.dwFileAttributes & kKeptAttributes;
  if (kept != 0 && !SetFileAttributesW(temporary_.c_str(), kept)) return LastErrno();
  return 0;
}

// A new file with a random hidden name; shared for deletion, so that the
// console's events can remove it while it is open.
int Output::Impl::CreateTemporary(const std::wstring& prefix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = RandomTemporaryName(prefix);
    handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) {
      kind_ = Kind::Temporary;
      ArmTemporaryRemoval(temporary_.c_str());
      return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      temporary_.clear();
      return ErrnoFromWin32(error);
    }
  }
  temporary_.clear();
  return EEXIST;
}

int Output::Impl::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const DWORD piece = count > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, piece, &written, nullptr)) return LastErrno();
    if (written == 0) return EIO;
    bytes += written;
    count -= written;
  }
  return 0;
}

int Output::Impl::Commit() {
  int error = 0;
  switch (kind_) {
    case Kind::None:
      return EBADF;
    case Kind::Standard:
      break;
    case Kind::InPlace:
      CloseChecked(&handle_);
      break;
    case Kind::Temporary: {
      // Flushed first: after a power cut the name holds the whole image or
      // the old file, never a short one.
      error = FlushFile(handle_);
      CloseChecked(&handle_);
      if (error != 0) break;  // Discard removes it
      CloseChecked(&oldHandle_);
      const RemovalHeld held;
      error = MoveOver(temporary_, wideTarget_);
      if (error == 0) {
        DisarmTemporaryRemoval();
        temporary_.clear();
      }
      break;
    }
  }
  if (error != 0) return error;
  CloseChecked(&oldHandle_);
  kind_ = Kind::None;
  handle_ = INVALID_HANDLE_VALUE;
  return 0;
}

void Output::Impl::Discard() {
  if (kind_ != Kind::Standard) CloseChecked(&handle_);
  if (kind_ == Kind::Temporary && !temporary_.empty()) {
    DeleteFileW(temporary_.c_str());
    DisarmTemporaryRemoval();
  }
  CloseChecked(&oldHandle_);
  kind_ = Kind::None;
  handle_ = INVALID_HANDLE_VALUE;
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
