#pragma once

#include <string>

namespace resumemois {

// The temporary files of a run, removed if a signal (Ctrl-C, a console
// closed on Windows) ends the process while they are watched
// (posix_signals.cpp, windows_signals.cpp). `path` must stay valid and
// unchanged until it is forgotten. They cannot fail.
void WatchTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

}  // namespace resumemois
