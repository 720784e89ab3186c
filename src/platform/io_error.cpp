// The program's one table of file failures and their messages.
#include <cerrno>
#include <cstring>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"

namespace resumemois {

IoErrorKind ClassifyRuntimeError(int code) {
  switch (code) {
    case ENOENT:
      return IoErrorKind::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return IoErrorKind::AccessDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return IoErrorKind::DiskFull;
    default:
      return IoErrorKind::Other;
  }
}

IoError IoError::FromSystem(int code) {
  return IoError(ClassifySystemError(code), code, false);
}

IoError IoError::FromRuntime(int code) {
  return IoError(ClassifyRuntimeError(code), code, true);
}

std::string IoError::Message() const {
  switch (kind_) {
    case IoErrorKind::None:
      return {};
    case IoErrorKind::FileNotFound:
      return "File not found";
    case IoErrorKind::AccessDenied:
      return "Access denied";
    case IoErrorKind::DiskFull:
      return "Disk Full";
    case IoErrorKind::Other:
      break;
  }
  return fromRuntime_ ? std::string(std::strerror(code_)) : SystemErrorText(code_);
}

void ThrowFileError(const IoError& error, std::string_view shownName) {
  ThrowFileError(error.Message(), shownName);
}

void ThrowFileError(std::string_view message, std::string_view shownName) {
  throw RunError(InOutErrorKind, std::string(message) + ": " + std::string(shownName));
}

void FailSystemError(int code) {
  throw RunError(InOutErrorKind, IoError::FromSystem(code).Message());
}

}  // namespace resumemois
