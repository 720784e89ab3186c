// The console on Windows, through the Win32 API only: no C runtime stream
// is used, so no byte is ever translated (no CR CR LF).
#include <algorithm>
#include <string>
#include <vector>

#include "platform/answer_line.hpp"
#include "platform/console.hpp"
#include "platform/console_text.hpp"
#include "platform/key_filter.hpp"
#include "platform/system_console.hpp"
#include "platform/windows_internal.hpp"

namespace resumemois {

static_assert(KeyShift == VK_SHIFT && KeyControl == VK_CONTROL && KeyAlt == VK_MENU);
static_assert(KeyCapsLock == VK_CAPITAL && KeyNumLock == VK_NUMLOCK && KeyScrollLock == VK_SCROLL);
static_assert(KeyLeftShift == VK_LSHIFT && KeyRightShift == VK_RSHIFT);
static_assert(KeyLeftControl == VK_LCONTROL && KeyRightControl == VK_RCONTROL);
static_assert(KeyLeftAlt == VK_LMENU && KeyRightAlt == VK_RMENU);

namespace {

void WriteAll(HANDLE handle, std::string_view bytes) {
  DWORD error = ERROR_SUCCESS;
  if (!WriteEvery(handle, bytes, error)) FailSystemError(static_cast<int>(error));
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Writes `bytes` to the console `handle` in characters (UTF-16): the
// system's texts in their own, the export's bytes quoted in a report as the
// reader takes them (ConsoleCharacters). A console given the bytes would
// show them in its code page (850, say), where neither UTF-8 nor the
// system's code page reads right. False with the system error on failure.
bool WriteCharacters(HANDLE handle, std::string_view bytes, DWORD& error) {
  const std::vector<TSystemText> given = SystemTextsGiven();
  std::vector<TKnownText> known;
  known.reserve(given.size());
  for (const TSystemText& text : given) known.push_back({text.Bytes, text.Characters});
  const std::u16string text = ConsoleCharacters(bytes, known);
  constexpr std::size_t MostAtOnce = 8192;
  for (std::size_t done = 0; done < text.size();) {
    std::size_t chunk = std::min(text.size() - done, MostAtOnce);
    // A pair of surrogates goes in one write.
    if (chunk > 1 && done + chunk < text.size() && text[done + chunk - 1] >= 0xD800 &&
        text[done + chunk - 1] <= 0xDBFF) {
      --chunk;
    }
    DWORD written = 0;
    if (!WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.data() + done),
                       static_cast<DWORD>(chunk), &written, nullptr)) {
      error = LastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    done += written;
  }
  return true;
}

// Returns at the first counted key press on the console `input`: true, or
// false with the system error when the console cannot be read.
bool WaitForKeyPress(HANDLE input, DWORD& error) {
  // Ctrl-C is a key like any other here, not a signal that ends the process.
  DWORD savedMode = 0;
  const bool modeSaved = GetConsoleMode(input, &savedMode);
  if (modeSaved) {
    WatchInputMode(input, savedMode);
    SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  }
  // Events queued during the run are read first: a key pressed then ends
  // the wait at once, while the release of the Enter key that ended the
  // year answer is passed over.
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputA(input, &record, 1, &got)) {
      error = LastError();
      if (modeSaved) SetConsoleMode(input, savedMode);
      WatchInputMode(nullptr, 0);
      return false;
    }
    if (got == 0) continue;
    TInputEvent event;
    if (record.EventType == KEY_EVENT) {
      event.kind =
          record.Event.KeyEvent.bKeyDown ? TInputEventKind::KeyDown : TInputEventKind::KeyUp;
      event.virtualKey = record.Event.KeyEvent.wVirtualKeyCode;
    }
    if (EndsKeyWait(event)) break;
  }
  if (modeSaved) SetConsoleMode(input, savedMode);
  WatchInputMode(nullptr, 0);
  return true;
}

class WindowsConsole final : public SystemConsole {
 public:
  WindowsConsole()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        inputIsConsole_(IsConsole(input_)),
        outputIsConsole_(IsConsole(output_)) {}

  void Clear() override {
    if (!outputIsConsole_) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) FailLastError();
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD origin{0, 0};
    DWORD done = 0;
    if (!FillConsoleOutputCharacterA(output_, ' ', cells, origin, &done)) FailLastError();
    if (!FillConsoleOutputAttribute(output_, info.wAttributes, cells, origin, &done)) {
      FailLastError();
    }
    if (!SetConsoleCursorPosition(output_, origin)) FailLastError();
  }

  std::string ReadLine() override {
    std::string answer;
    char c = 0;
    while (NextByte(c)) {
      if (answerLine_.Take(c, answer)) break;
    }
    return answer;
  }

  void WaitForKey() override {
    DWORD error = ERROR_SUCCESS;
    if (inputIsConsole_ && !WaitForKeyPress(input_, error)) {
      FailSystemError(static_cast<int>(error));
    }
  }

 protected:
  // A file or a pipe takes the bytes as they are.
  void WriteOutput(std::string_view bytes) override {
    DWORD error = ERROR_SUCCESS;
    if (!outputIsConsole_) {
      WriteAll(output_, bytes);
    } else if (!WriteCharacters(output_, bytes, error)) {
      FailSystemError(static_cast<int>(error));
    }
  }

 private:
  // The next byte of standard input; false at its end. A console gives a
  // whole edited line per read; other input is read a byte at a time so that
  // nothing beyond the answers is taken from it.
  bool NextByte(char& c) {
    if (next_ == end_) {
      const DWORD wanted = inputIsConsole_ ? sizeof buffer_ : 1;
      DWORD got = 0;
      if (!ReadFile(input_, buffer_, wanted, &got, nullptr)) {
        const DWORD error = LastError();
        // The writing end of a pipe closed: the input has ended.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return false;
        FailSystemError(static_cast<int>(error));
      }
      if (got == 0) return false;
      next_ = 0;
      end_ = got;
    }
    c = buffer_[next_++];
    return true;
  }

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  AnswerLine answerLine_;
  char buffer_[1024] = {};
  DWORD next_ = 0;
  DWORD end_ = 0;
};

}  // namespace

void WriteStandardError(std::string_view bytes) {
  // Nothing more can be said when this fails. A file or a pipe takes the
  // bytes as they are; a console, their characters.
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  DWORD error = ERROR_SUCCESS;
  if (IsConsole(standardError)) {
    WriteCharacters(standardError, bytes, error);
  } else {
    WriteEvery(standardError, bytes, error);
  }
}

std::unique_ptr<Console> MakeSystemConsole() {
  return std::make_unique<WindowsConsole>();
}

void WaitAfterErrorReport() {
  // A console of its own, which closes when the program ends: started by a
  // double-click. From cmd, a script or a pipe, nothing waits.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD processes[2] = {};
  if (!IsConsole(input) || GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE output =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return;
  DWORD error = ERROR_SUCCESS;
  const bool written =
      WriteEvery(output, std::string(ErrorReportKeyMessage) + std::string(ConsoleLineEnd), error);
  CloseHandle(output);
  // Nothing is left to report a failure of the wait.
  if (written) WaitForKeyPress(input, error);
}

}  // namespace resumemois
