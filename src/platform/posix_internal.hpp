#pragma once

// Between the POSIX files of this folder: no other file includes this.
#include <termios.h>

namespace resumemois {

// While the key wait has changed the terminal's settings, a signal that
// ends the process puts `saved` back first (posix_signals.cpp).
void WatchTerminal(const termios& saved);
void ForgetTerminal();

}  // namespace resumemois
