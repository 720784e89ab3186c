// The file primitives on POSIX systems, and what their error codes mean.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <cstring>

#include "platform/file_primitives.hpp"
#include "platform/runtime_files.hpp"
#include "platform/system.hpp"

namespace resumemois {

// The system's codes are errno's values.
TIoErrorKind ClassifySystemError(int code) {
  return ClassifyRuntimeError(code);
}

// The text is copied into the string at once, because a later strerror call may overwrite the
// buffer it returns.
std::string SystemErrorText(int code) {
  return std::strerror(code);
}

// Successful calls do not reset errno, so this tells of the calls in question only if
// ClearRuntimeFileError ran before them; otherwise an older failure is reported.
TIoError LastRuntimeFileError() {
  return errno == 0 ? TIoError() : TIoError::FromRuntime(errno);
}

void ClearRuntimeFileError() {
  errno = 0;
}

void ClearRuntimeErrno() {
  errno = 0;
}

// A full disk says ENOSPC itself here, which the library keeps as errno: a
// failure told at once needs no other question.
void TellRuntimeFileFailure(int) {}

// A const at namespace scope is private to its source file by default; the extern declaration in
// system.hpp is what lets other files link to it.
const char NullDevice[] = "/dev/null";

namespace primitive {

namespace {

// The failure of the call that just failed.
TIoError LastFailure() {
  // Reads errno, so it must run before another call, such as a close, can overwrite it.
  return TIoError::FromSystem(errno);
}

int Fd(THandle handle) {
  return static_cast<int>(handle);
}

}  // namespace

TIoError InvalidName() {
  return TIoError::FromSystem(EINVAL);
}

TIoError OpenForReading(const std::string& path, THandle& handle) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return TIoError::FromSystem(errno == 0 ? EIO : errno);
  // Opening a folder read-only succeeds, so the type is checked here. Asking the descriptor rather
  // than the path means the answer is about the file that was opened.
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return TIoError::FromSystem(EISDIR);
  }
  handle = fd;
  return TIoError();
}

TIoError CreateExclusive(const std::string& path, THandle& handle) {
  int fd = -1;
  do {
    // O_EXCL fails with EEXIST when the name exists, even as a dangling link, so success means
    // that this call created the file. The umask lowers the 0666.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastFailure();
  handle = fd;
  return TIoError();
}

TIoError OpenStream(THandle handle, std::FILE*& stream) {
  // The stream gets a descriptor of its own, so closing it leaves `handle` open. Both share one
  // file offset and any flock lock.
  const int copy = ::fcntl(Fd(handle), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return LastFailure();
  stream = ::fdopen(copy, "wb");
  if (stream != nullptr) return TIoError();
  // Taken before the close, which may change errno.
  const TIoError failure = LastFailure();
  ::close(copy);
  return failure;
}

// Success with `got` at 0 means the end of the file, when `size` is not 0. A short read is not an
// error, and on failure `got` is left as it was.
TIoError Read(THandle handle, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t read = ::read(Fd(handle), buffer, size);
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return TIoError();
    }
    if (errno != EINTR) return LastFailure();
  }
}

TIoError Write(THandle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(Fd(handle), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastFailure();
    }
    // The system may take only part: if 4 of 10 bytes are written, the next turn sends the other
    // 6. After a failure, the bytes already taken stay in the file.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return TIoError();
}

TIoError OpenInPlace(const std::string& path, THandle& handle) {
  int fd = -1;
  // Not blocked by a pipe that no one reads.
  do {
    // There is no O_TRUNC, so an existing file keeps its content until Truncate is called.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastFailure();
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const TIoError failure = LastFailure();
    ::close(fd);
    return failure;
  }
  // Writing in place to a file with a second hard link would change what the other name shows too,
  // so exactly one link is required. A count of 0 means the name was removed after the open.
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(fd);
    return TIoError(TIoErrorKind::AccessDenied);
  }
  handle = fd;
  return TIoError();
}

// The file offset does not move: a write after this goes where the previous one ended, not to the
// start.
TIoError Truncate(THandle handle) {
  while (::ftruncate(Fd(handle), 0) != 0) {
    if (errno != EINTR) return LastFailure();
  }
  return TIoError();
}

TIoError Sync(THandle handle) {
  while (::fsync(Fd(handle)) != 0) {
    if (errno != EINTR) return LastFailure();
  }
  return TIoError();
}

TIoError Close(THandle handle) {
  // A close interrupted by a signal has released the descriptor all the same.
  return ::close(Fd(handle)) != 0 && errno != EINTR ? LastFailure() : TIoError();
}

// Waits without a time limit. The lock is advisory, holding back only those who also call flock,
// and lasts until every descriptor copied from this one is closed.
TIoError Lock(THandle handle) {
  while (::flock(Fd(handle), LOCK_EX) != 0) {
    if (errno != EINTR) return LastFailure();
  }
  return TIoError();
}

namespace {

TFileIdentity IdentityFrom(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_nlink),
          S_ISREG(info.st_mode),
          S_ISLNK(info.st_mode),
          S_ISDIR(info.st_mode)};
}

}  // namespace

TIoError IdentityOf(THandle handle, TFileIdentity& identity) {
  struct stat info {};
  if (fstat(Fd(handle), &info) != 0) return LastFailure();
  identity = IdentityFrom(info);
  return TIoError();
}

TIoError IdentityAt(const std::string& path, TFileIdentity& identity) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return LastFailure();
  identity = IdentityFrom(info);
  return TIoError();
}

TIoError LockFolder(const std::string& folder, THandle& handle) {
  const std::string path = FolderPath(folder);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastFailure();
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const TIoError failure = LastFailure();
    ::close(fd);
    return failure;
  }
  handle = fd;
  return TIoError();
}

bool NamesOpenFile(THandle handle, const std::string& path) {
  struct stat named {
  }, open{};
  return ::stat(path.c_str(), &named) == 0 && fstat(Fd(handle), &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

TIoError RefusesRemoval(const std::string&) {
  // The folder's permissions decide, in the removal itself.
  return TIoError();
}

TIoError Remove(const std::string& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return TIoError();
  return LastFailure();
}

bool NameStillStands(const std::string&, const TIoError&) {
  // A removal takes the name away at once: a file there since is another's.
  return false;
}

TIoError Rename(const std::string& from, const std::string& to) {
  // An existing `to` is replaced in one step, with no moment when the name is missing. Both paths
  // must be on the same file system.
  return ::rename(from.c_str(), to.c_str()) == 0 ? TIoError() : LastFailure();
}

namespace {

// "/a/b.txt" gives "/a", "/b.txt" gives "/" rather than an empty name, and "b.txt" gives ".".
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
  // Where the file system has no such flags the ioctl fails, and the file counts as not kept.
  const bool kept =
      ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  ::close(fd);
  return kept;
#elif defined(UF_IMMUTABLE)
  (void)path;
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
  // With user 1000, a file of user 1001 in a sticky folder owned by root is kept. It is not when
  // user 1000 owns either the file or the folder.
  return user != 0 && info.st_uid != user && folder.st_uid != user;
}

}  // namespace

TIoError CheckReplaceable(const std::string& path) {
  struct stat info {};
  // A missing file leaves nothing to replace, so it passes. A link is judged itself, since a
  // rename replaces the link and not its target.
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? TIoError() : LastFailure();
  if (S_ISDIR(info.st_mode)) return TIoError::FromSystem(EISDIR);
  if (KeptByAttributes(path, info) || KeptBySticky(path, info)) return TIoError::FromSystem(EPERM);
  return TIoError();
}

TIoError ListFolder(const std::string& folder, std::vector<std::string>& names) {
  DIR* directory = nullptr;
  do {
    directory = ::opendir(folder.c_str());
  } while (directory == nullptr && errno == EINTR);
  if (directory == nullptr) return LastFailure();
  TIoError result;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared before each call
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) result = LastFailure();
      break;
    }
    unsigned char type = entry->d_type;
    // Some file systems do not fill in the type, so it is asked for here. An entry that cannot be
    // examined, such as one removed meanwhile, is skipped.
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
    }
    // Whatever is not a folder is listed, links included; "." and ".." drop out as folders. Names
    // are appended, and those found before a failure stay.
    if (type != DT_DIR) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  return result;
}

TIoError SyncFolder(const std::string& folder) {
  const std::string path = FolderPath(folder);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastFailure();
  TIoError result;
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

bool MayBeCutShort(const TIoError&) {
  // A write cut short by a full disk ends with ENOSPC (EDQUOT, EFBIG).
  return false;
}

TIoError RoomLeftIn(const std::string& folder) {
  struct statvfs disk {};
  const bool full =
      ::statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 && disk.f_bavail == 0;
  return full ? TIoError::FromSystem(ENOSPC) : TIoError();
}

bool MayBeHeldForAMoment(const TIoError&) {
  // A POSIX system lets a name be removed or replaced while it is open.
  return false;
}

// Nothing to wait for, as MayBeHeldForAMoment is false for every error here.
void PauseBeforeRetry(unsigned) {}

}  // namespace primitive

}  // namespace resumemois
