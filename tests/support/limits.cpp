/*
 * Changes a soft limit or a signal's action for the whole process and puts the old one back on
 * destruction, so objects for the same resource or signal must end in reverse order.
 */
#include "support/limits.hpp"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace resumemois::testing {

ScopedLimit::ScopedLimit(int resource, std::uint64_t soft) : resource_(resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) throw std::runtime_error("getrlimit failed");
  savedSoft_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(soft);
  if (setrlimit(resource, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedLimit::~ScopedLimit() {
  rlimit limit{};
  // The limit is read again so that the hard value stays as it is now.
  getrlimit(resource_, &limit);
  limit.rlim_cur = static_cast<rlim_t>(savedSoft_);
  setrlimit(resource_, &limit);
}

ScopedIgnoredSignal::ScopedIgnoredSignal(int signalNumber)
    : signal_(signalNumber), previous_(signal(signalNumber, SIG_IGN)) {}

ScopedIgnoredSignal::~ScopedIgnoredSignal() {
  signal(signal_, previous_);
}

}  // namespace resumemois::testing
#endif
