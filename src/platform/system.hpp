#pragma once

// Between the portable code of this folder and the files of each system:
// no other folder includes this.
#include <string>

#include "platform/files.hpp"

namespace resumemois {

// Each system gives these (posix_files.cpp, windows_errors.cpp).

// The kind of a code of this system's own calls.
TIoErrorKind ClassifySystemError(int code);
// The system's own text of such a code, one line without a final full stop.
std::string SystemErrorText(int code);
// The failure that the C runtime's file functions recorded, or none; on
// Windows the system's code that the runtime keeps beside errno comes first.
TIoError LastRuntimeFileError();
// The name under which the C runtime opens the null device.
extern const char NullDevice[];

// The portable code gives these (io_error.cpp; ShownNameOf files.cpp).

// The kind of a value of errno.
TIoErrorKind ClassifyRuntimeError(int code);
// Throws the RunError of a failure of this system's code, its message alone:
// what the console throws, having no file name to show.
[[noreturn]] void FailSystemError(int code);
// The last part of a path, what messages show of a file.
std::string ShownNameOf(const std::string& path);

}  // namespace resumemois
