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

// Made ready before a run creates its first file: what removes the watched
// files when a signal ends the process. On Windows the console control
// handler, installed for the rest of the process: without it a console
// event ends the process by the system's own handling at once, whatever a
// DeferredSignals holds (the trial file, a file just created and not yet
// watched). POSIX systems need nothing more: a DeferredSignals blocks the
// signals across each creation whatever their handler, and the first
// watched file takes the handlers before they are let through.
void PrepareForEndingSignals();
// Whether a signal that would end the process now waits, or is handled
// first: on POSIX systems each signal that is sent is blocked, ignored or
// handled; on Windows the console control handler is in place.
bool EndingSignalsWaitOrAreHandled();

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
