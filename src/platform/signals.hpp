#pragma once

#include <string>

namespace resumemois {

// The temporary files of a run, removed if a signal (Ctrl-C, a console
// closed on Windows) ends the process while they are watched
// (posix_signals.cpp, windows_signals.cpp). A name is watched only while the
// file at it is the run's own: from its exclusive creation (both under one
// DeferredSignals) until it is renamed into place or removed, since another
// run may then create it. `path` must stay valid and unchanged until it is
// forgotten. They cannot fail.
void WatchTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

// While one lives, a signal that would end the process (Ctrl-C, a terminal
// or console window closed, SIGTERM) waits, and acts once the last is gone:
// the steps taken meanwhile are all done, or none. They nest. POSIX blocks
// the signals that are sent (not those of a fault of the program); Windows
// holds the console control handler off.
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  // POSIX: the signal mask it replaced.
  alignas(8) unsigned char saved_[128] = {};
};

}  // namespace resumemois
