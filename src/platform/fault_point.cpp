// The fault point's counts, which every call of a file primitive passes.
#include "platform/fault_point.hpp"

#include <atomic>
#include <mutex>
#include <utility>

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
// The act of At: set by the test's thread before the run, run once by the
// thread whose call reaches its count.
struct TAct {
  std::atomic<bool> on{false};
  TFileCall kind = TFileCall::Open;
  std::size_t at = 0;
  std::function<void()> act;
  std::mutex taking;
} act;

}  // namespace

void Reset() {
  for (std::atomic<std::size_t>& count : calls) count.store(0);
  armed = TArmed{};
  armedFailed = false;
  lastFailed = false;
  paused = 0;
  const std::lock_guard<std::mutex> taking(act.taking);
  act.on = false;
  act.act = nullptr;
}

std::size_t CallsOf(TFileCall kind) {
  return calls[static_cast<std::size_t>(kind)].load();
}

void Fail(TFileCall kind, std::size_t nth, const TIoError& error, std::size_t times) {
  const std::size_t now = CallsOf(kind);
  armed = TArmed{true, kind, now + nth, now + nth + times - 1, error};
  armedFailed = false;
}

void At(TFileCall kind, std::size_t nth, std::function<void()> what) {
  const std::lock_guard<std::mutex> taking(act.taking);
  act.kind = kind;
  act.at = CallsOf(kind) + nth;
  act.act = std::move(what);
  act.on = true;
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
  if (act.on.load(std::memory_order_relaxed)) {
    std::function<void()> due;
    {
      const std::lock_guard<std::mutex> taking(act.taking);
      if (act.on && kind == act.kind && count == act.at) {
        act.on = false;
        due = std::move(act.act);
      }
    }
    if (due) due();
  }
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
