// Files on POSIX systems, and what their error codes mean.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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
  return NamesOpenFile(static_cast<int>(handle_), path, false);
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

IoError CheckReplaceable(const std::string& path) {
  if (HoldsNul(path)) return IoError::FromSystem(EINVAL);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? IoError() : LastFailure();
  return S_ISDIR(info.st_mode) ? IoError::FromSystem(EISDIR) : IoError();
}

IoError FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  DIR* directory = ::opendir(folder.c_str());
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
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace resumemois
