#pragma once

// One call of the built program failed at a time, by strace.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/launcher.hpp"

namespace resumemois::testing {

#ifndef _WIN32
// The ASAN_OPTIONS of this process with the leak check off: LeakSanitizer
// cannot run under a tracer.
std::string WithoutLeakCheck();

// One strace sweep: the calls of a run of the program listed, then runs in
// which one of them fails. (StraceUnusable says whether strace can serve.)
struct TTracedCall {
  std::string name;        // "write"
  std::string line;        // as strace -y shows it (paths of descriptors), without the process
  std::size_t number = 0;  // among the calls of its name in the run, from 1
};
struct TTrace {
  TProcessResult run;
  std::vector<TTracedCall> calls;  // in order
};
// The calls named in `names` that a run of the program in `folder` makes.
TTrace TraceCalls(const std::filesystem::path& folder, const std::vector<std::string>& names,
                  TLaunch launch = {});
// A run in which strace gives `fault` ("error=ENOSPC", "signal=SIGKILL") to
// the call named `name` numbered `number` (TTracedCall::number), and to every
// later one of that name when `onward`.
TProcessResult RunWithFaultAt(const std::filesystem::path& folder, const std::string& name,
                              const std::string& fault, std::size_t number, bool onward = false,
                              TLaunch launch = {});
#endif

// Why strace cannot serve to fail one call of the program at a time ("" when
// it can): not installed, no tracing allowed, or a Windows program.
std::string StraceUnusable();

}  // namespace resumemois::testing
