// Files on POSIX systems, and what their error codes mean.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cstring>
#include <utility>

#include "platform/files.hpp"
#include "platform/system.hpp"

namespace resumemois {

// The system's codes are errno's values.
IoErrorKind ClassifySystemError(int code) {
  return ClassifyRuntimeError(code);
}

std::string SystemErrorText(int code) {
  return std::strerror(code);
}

IoError LastRuntimeFileError() {
  return errno == 0 ? IoError() : IoError::FromRuntime(errno);
}

void ClearRuntimeFileError() {
  errno = 0;
}

const char NullDevice[] = "/dev/null";

namespace {

// The failure of the call that just failed.
IoError LastFailure() {
  return IoError::FromSystem(errno);
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

IoError InputFile::Open(const std::string& path) {
  if (HoldsNul(path)) return IoError::FromSystem(EINVAL);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return IoError::FromSystem(errno == 0 ? EIO : errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return IoError::FromSystem(EISDIR);
  }
  handle_ = fd;
  shownName_ = ShownNameOf(path);
  return IoError();
}

namespace {

// Whether `path` names the file open as `fd`: through a link at it, or (not
// `throughLink`) only as the name itself, a regular file of no other name.
bool NamesOpenFile(int fd, const std::string& path, bool throughLink) {
  struct stat named {
  }, open{};
  if (HoldsNul(path)) return false;
  if ((throughLink ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) != 0) {
    return false;
  }
  if (fstat(fd, &open) != 0 || named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
    return false;
  }
  return throughLink || (S_ISREG(named.st_mode) && open.st_nlink == 1);
}

}  // namespace

bool InputFile::IsSameFile(const std::string& path) const {
  return NamesOpenFile(static_cast<int>(handle_), path, true);
}

bool InputFile::IsNamedBy(const std::string& path) const {
  struct stat named {
  }, open{};
  if (HoldsNul(path) || ::lstat(path.c_str(), &named) != 0) return false;
  return fstat(static_cast<int>(handle_), &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

void InputFile::Lock() {
  while (::flock(static_cast<int>(handle_), LOCK_EX) != 0) {
    if (errno != EINTR) ThrowFileError(LastFailure(), shownName_);
  }
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) ThrowFileError(LastFailure(), shownName_);
  }
}

void InputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) ThrowFileError(LastFailure(), shownName_);
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void OutputFile::CreateNew(const std::string& path, std::string_view shownName) {
  shownName_.assign(shownName);
  if (HoldsNul(path)) Fail(IoError::FromSystem(EINVAL));
  if (const IoError removed = RemoveFile(path)) Fail(removed);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(LastFailure());
  handle_ = fd;
  struct stat info {};
  if (fstat(fd, &info) == 0) {
    identity_[0] = static_cast<std::uint64_t>(info.st_dev);
    identity_[1] = static_cast<std::uint64_t>(info.st_ino);
  }
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(LastFailure());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::FILE* OutputFile::OpenStream() const {
  const int copy = ::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) Fail(LastFailure());
  std::FILE* stream = ::fdopen(copy, "wb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(copy);
    Fail(IoError::FromSystem(error));
  }
  return stream;
}

bool OutputFile::IsAt(const std::string& path) const {
  if (handle_ >= 0) return NamesOpenFile(static_cast<int>(handle_), path, false);
  struct stat named {};
  if (HoldsNul(path) || ::lstat(path.c_str(), &named) != 0) return false;
  return S_ISREG(named.st_mode) && named.st_nlink == 1 &&
         static_cast<std::uint64_t>(named.st_dev) == identity_[0] &&
         static_cast<std::uint64_t>(named.st_ino) == identity_[1];
}

void OutputFile::Sync() {
  while (::fsync(static_cast<int>(handle_)) != 0) {
    if (errno != EINTR) Fail(LastFailure());
  }
}

void OutputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail(LastFailure());
}

// Files by name.

IoError RemoveFile(const std::string& path) {
  if (HoldsNul(path)) return IoError::FromSystem(EINVAL);
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return IoError();
  return LastFailure();
}

IoError RenameOver(const std::string& from, const std::string& to) {
  if (HoldsNul(from) || HoldsNul(to)) return IoError::FromSystem(EINVAL);
  return ::rename(from.c_str(), to.c_str()) == 0 ? IoError() : LastFailure();
}

IoError ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  if (HoldsNul(temporary) || HoldsNul(path)) return IoError::FromSystem(EINVAL);
  if (const IoError removed = RemoveFile(temporary)) return removed;
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return LastFailure();
  ::close(fd);
  return RenameOver(temporary, path);
}

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t end = path.find_last_of('/');
  if (end == std::string::npos) return ".";
  return end == 0 ? std::string("/") : path.substr(0, end);
}

// Whether the file's attributes forbid its removal (immutable, append-only),
// where the file system keeps such attributes.
bool KeptByAttributes(const std::string& path, const struct stat& info) {
#if defined(__linux__)
  // Read through a descriptor, which a device or a FIFO is not opened for.
  if (!S_ISREG(info.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A file the user may not read: the removal itself will tell.
  if (fd < 0) return false;
  int flags = 0;
  const bool kept =
      ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  ::close(fd);
  return kept;
#elif defined(UF_IMMUTABLE)
  return (info.st_flags & (UF_IMMUTABLE | UF_APPEND | SF_IMMUTABLE | SF_APPEND)) != 0;
#else
  (void)path;
  (void)info;
  return false;
#endif
}

// Whether a sticky folder keeps the user from removing the file: another
// user's file in a folder that is not the user's either. Root may.
bool KeptBySticky(const std::string& path, const struct stat& info) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) {
    return false;
  }
  const uid_t user = ::geteuid();
  return user != 0 && info.st_uid != user && folder.st_uid != user;
}

}  // namespace

IoError CheckReplaceable(const std::string& path) {
  if (HoldsNul(path)) return IoError::FromSystem(EINVAL);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? IoError() : LastFailure();
  if (S_ISDIR(info.st_mode)) return IoError::FromSystem(EISDIR);
  if (KeptByAttributes(path, info) || KeptBySticky(path, info)) return IoError::FromSystem(EPERM);
  return IoError();
}

IoError FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  DIR* directory = nullptr;
  do {
    directory = ::opendir(folder.c_str());
  } while (directory == nullptr && errno == EINTR);
  if (directory == nullptr) return LastFailure();
  IoError result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) result = LastFailure();
      break;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  return result;
}

IoError SyncFolder(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  if (HoldsNul(path)) return IoError::FromSystem(EINVAL);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastFailure();
  IoError result;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems cannot sync a folder at all; their renames are as
    // safe as they can make them.
    if (errno != EINVAL && errno != ENOTSUP) result = LastFailure();
    break;
  }
  ::close(fd);
  return result;
}

FolderLock::~FolderLock() {
  Release();
}

void FolderLock::Lock(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  if (handle_ >= 0 || HoldsNul(path)) return;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return;
    }
  }
  handle_ = fd;
}

void FolderLock::Release() {
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

}  // namespace resumemois
