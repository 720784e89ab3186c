// The C runtime's files on both systems: the message of its last failure and
// the silenced standard error, through its descriptors.
#include "platform/runtime_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/system.hpp"

namespace resumemois {

std::string RuntimeFileErrorMessage() {
  return LastRuntimeFileError().Message();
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
