// The program's one table of file failures and their messages.
#include <cerrno>
#include <cstring>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"

namespace resumemois {

// Any code not listed, even 0, becomes Other and never None, so an error built from errno always
// tests as a failure.
TIoErrorKind ClassifyRuntimeError(int code) {
  switch (code) {
    case ENOENT:
      return TIoErrorKind::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return TIoErrorKind::AccessDenied;
    case ENOSPC:
#ifdef EDQUOT
    // Not every C runtime defines this code, hence the guard; a spent quota reads as a full disk.
    case EDQUOT:
#endif
    case EFBIG:
      return TIoErrorKind::DiskFull;
    default:
      return TIoErrorKind::Other;
  }
}

TIoError TIoError::FromSystem(int code) {
  return TIoError(ClassifySystemError(code), code, false);
}

// The true flag marks the code as an errno value: SystemCode() then gives 0, and Message() asks
// strerror, since on Windows the same number means something else to GetLastError().
TIoError TIoError::FromRuntime(int code) {
  return TIoError(ClassifyRuntimeError(code), code, true);
}

std::string TIoError::Message() const {
  switch (kind_) {
    case TIoErrorKind::None:
      return {};
    case TIoErrorKind::FileNotFound:
      return "File not found";
    case TIoErrorKind::AccessDenied:
      return "Access denied";
    case TIoErrorKind::DiskFull:
      return "Disk Full";
    case TIoErrorKind::Other:
      break;
  }
  // Only Other gets here; strerror's text is copied at once because a later call may overwrite it.
  return fromRuntime_ ? std::string(std::strerror(code_)) : SystemErrorText(code_);
}

// ENOENT on a.txt ends as "File not found: a.txt".
void ThrowFileError(const TIoError& error, std::string_view shownName) {
  ThrowFileError(error.Message(), shownName);
}

void ThrowFileError(std::string_view message, std::string_view shownName) {
  throw RunError(InOutErrorKind, std::string(message) + ": " + std::string(shownName));
}

void FailSystemError(int code) {
  throw RunError(InOutErrorKind, TIoError::FromSystem(code).Message());
}

}  // namespace resumemois
