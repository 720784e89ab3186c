// The fault point's counts, which every call of a file primitive passes.
#include "platform/fault_point.hpp"

#include "platform/file_primitives.hpp"

namespace resumemois::faults {

namespace {

std::size_t calls[FileCallKinds] = {};
struct TArmed {
  bool on = false;
  TFileCall kind = TFileCall::Open;
  std::size_t first = 0;  // the count of the first call to fail
  std::size_t last = 0;
  TIoError error;
  bool failed = false;
} armed;
// Whether the last call that arrived was failed here.
bool lastFailed = false;
std::size_t paused = 0;

}  // namespace

const char* NameOf(TFileCall kind) {
  static const char* const names[FileCallKinds] = {"Open", "Create", "Read",   "Write",
                                                   "Sync", "Close",  "Rename", "Remove",
                                                   "Lock", "Check",  "List"};
  return names[static_cast<std::size_t>(kind)];
}

void Reset() {
  for (std::size_t& count : calls) count = 0;
  armed = TArmed{};
  lastFailed = false;
  paused = 0;
}

std::size_t CallsOf(TFileCall kind) {
  return calls[static_cast<std::size_t>(kind)];
}

void Fail(TFileCall kind, std::size_t nth, const TIoError& error, std::size_t times) {
  const std::size_t now = CallsOf(kind);
  armed = TArmed{true, kind, now + nth, now + nth + times - 1, error, false};
}

bool HasFailed() {
  return armed.failed;
}

std::size_t PausedMilliseconds() {
  return paused;
}

TIoError Arrive(TFileCall kind) {
  const std::size_t count = ++calls[static_cast<std::size_t>(kind)];
  lastFailed = armed.on && kind == armed.kind && count >= armed.first && count <= armed.last;
  if (!lastFailed) return TIoError();
  armed.failed = true;
  return armed.error;
}

bool TakesPause(unsigned milliseconds) {
  if (!lastFailed) return false;
  paused += milliseconds;
  return true;
}

}  // namespace resumemois::faults
