#pragma once

// Between the Windows files of this folder: no other file includes this.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.hpp"

namespace resumemois {

// The error of the call that just failed; a general failure when the call
// left none.
inline DWORD LastError() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
}

[[noreturn]] inline void FailLastError() {
  FailSystemError(static_cast<int>(LastError()));
}

inline HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Writes every byte; false with the system error when a write fails
// (windows_files.cpp).
bool WriteEvery(HANDLE handle, std::string_view bytes, DWORD& error);
// A system's text that SystemErrorText gave (windows_errors.cpp) holding
// bytes of the system's code page, and its characters.
struct TSystemText {
  std::string Bytes;
  std::u16string Characters;
};
// Those texts given so far in the process, for a console that shows them in
// their own characters.
std::vector<TSystemText> SystemTextsGiven();

// Keeps the folder of the file that the C runtime's streams now write (the
// workbook), whose disk tells whether a failed write found it full.
void RememberStreamFolder(HANDLE handle);

// Console control events (windows_signals.cpp). While a HoldingEndLock
// lives, the console control handler waits before it removes any file; once
// the handler has begun, a HoldingEndLock waits for ever, so that no later
// write reaches a file.
class HoldingEndLock {
 public:
  HoldingEndLock();
  ~HoldingEndLock();
  HoldingEndLock(const HoldingEndLock&) = delete;
  HoldingEndLock& operator=(const HoldingEndLock&) = delete;
};

// The input mode to put back while the key wait has changed it (null: none).
void WatchInputMode(HANDLE input, DWORD mode);

}  // namespace resumemois
