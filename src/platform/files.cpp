// What the files of both systems share: the message of a file's failure and
// the silenced standard error, through the C runtime's descriptors.
#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/system.hpp"

namespace resumemois {

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::string ShownNameOf(const std::string& path) {
  const std::size_t folderEnd = path.find_last_of("/\\");
  return folderEnd == std::string::npos ? path : path.substr(folderEnd + 1);
}

void OutputFile::Fail(const IoError& error) const {
  ThrowFileError(error, shownName_);
}

namespace {

// The descriptors below are not inherited by a program started meanwhile,
// where the system can say so.
#ifdef O_CLOEXEC
constexpr int NotInherited = O_CLOEXEC;
#else
constexpr int NotInherited = 0;
#endif

int CopyOfStandardError() {
#ifdef F_DUPFD_CLOEXEC
  return ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
#else
  return ::dup(STDERR_FILENO);
#endif
}

}  // namespace

SilencedStandardError::SilencedStandardError() {
  std::fflush(stderr);
  const int null = ::open(NullDevice, O_WRONLY | NotInherited);
  saved_ = null >= 0 ? CopyOfStandardError() : -1;
  if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

SilencedStandardError::~SilencedStandardError() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace resumemois
