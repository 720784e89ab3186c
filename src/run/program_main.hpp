#pragma once

#include "platform/console.hpp"

namespace resumemois {

// The body of each program's main: `run` on the system's console. The only
// place a RunError is caught: its report goes to standard error and the
// process ends with status 217, no closing message (a window of its own, on
// Windows, waits for a key first so that the report can be read).
int ProgramMain(int (*run)(Console& console));

}  // namespace resumemois
