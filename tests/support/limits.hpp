#pragma once

// Resource limits of this process, and what a sanitizer needs of them.
#include <cstdint>

namespace resumemois::testing {

#ifndef _WIN32
// A resource limit of this process (RLIMIT_FSIZE, RLIMIT_AS) lowered while it
// lives, then put back; processes started meanwhile inherit it.
class ScopedLimit {
 public:
  ScopedLimit(int resource, std::uint64_t soft);
  ~ScopedLimit();
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  int resource_;
  std::uint64_t savedSoft_ = 0;
};

// A signal ignored by this process while it lives (SIGXFSZ, so that a write
// past the file-size limit fails instead of ending the test).
class ScopedIgnoredSignal {
 public:
  explicit ScopedIgnoredSignal(int signalNumber);
  ~ScopedIgnoredSignal();
  ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
  ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

 private:
  int signal_;
  void (*previous_)(int);
};
#endif

// Whether the tests run under AddressSanitizer, whose shadow memory needs
// more address space than any limit of the memory tests.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

}  // namespace resumemois::testing
