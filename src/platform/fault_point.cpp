// The fault point's counts, which every call of a file primitive passes.
#include "platform/fault_point.hpp"

#include <atomic>

namespace resumemois::faults {

namespace {

// The year's exports are read on several threads, each of whose reads
// passes here: the counts are atomic (a relaxed add, nothing beside a read
// of a block), the fault is armed by the test's thread before the run.
std::atomic<std::size_t> calls[FileCallKinds] = {};
struct TArmed {
  bool on = false;
  TFileCall kind = TFileCall::Open;
  std::size_t first = 0;  // the count of the first call to fail
  std::size_t last = 0;
  TIoError error;
} armed;
std::atomic<bool> armedFailed{false};
// Whether the last call that arrived on this thread was failed here: the
// pause that follows it is this thread's.
thread_local bool lastFailed = false;
std::atomic<std::size_t> paused{0};

}  // namespace

void Reset() {
  for (std::atomic<std::size_t>& count : calls) count.store(0);
  armed = TArmed{};
  armedFailed = false;
  lastFailed = false;
  paused = 0;
}

std::size_t CallsOf(TFileCall kind) {
  return calls[static_cast<std::size_t>(kind)].load();
}

void Fail(TFileCall kind, std::size_t nth, const TIoError& error, std::size_t times) {
  const std::size_t now = CallsOf(kind);
  armed = TArmed{true, kind, now + nth, now + nth + times - 1, error};
  armedFailed = false;
}

bool HasFailed() {
  return armedFailed.load();
}

std::size_t PausedMilliseconds() {
  return paused;
}

TIoError Arrive(TFileCall kind) {
  const std::size_t count =
      calls[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed) + 1;
  lastFailed = armed.on && kind == armed.kind && count >= armed.first && count <= armed.last;
  if (!lastFailed) return TIoError();
  armedFailed = true;
  return armed.error;
}

bool TakesPause(unsigned milliseconds) {
  if (!lastFailed) return false;
  paused.fetch_add(milliseconds, std::memory_order_relaxed);
  return true;
}

}  // namespace resumemois::faults
