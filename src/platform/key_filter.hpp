#pragma once

#include <cstdint>

namespace resumemois {

// One console input event as the closing wait sees it.
enum class TInputEventKind { KeyDown, KeyUp, Other };

struct TInputEvent {
  TInputEventKind kind = TInputEventKind::Other;
  // Windows virtual-key code; meaningful for key events only.
  std::uint16_t virtualKey = 0;
};

// Virtual-key codes of the keys whose press alone does not end the wait.
// Windows reports the generic codes in console events; the left and right
// codes are passed over as well.
inline constexpr std::uint16_t KeyShift = 0x10;
inline constexpr std::uint16_t KeyControl = 0x11;
inline constexpr std::uint16_t KeyAlt = 0x12;
inline constexpr std::uint16_t KeyCapsLock = 0x14;
inline constexpr std::uint16_t KeyNumLock = 0x90;
inline constexpr std::uint16_t KeyScrollLock = 0x91;
inline constexpr std::uint16_t KeyLeftShift = 0xA0;
inline constexpr std::uint16_t KeyRightShift = 0xA1;
inline constexpr std::uint16_t KeyLeftControl = 0xA2;
inline constexpr std::uint16_t KeyRightControl = 0xA3;
inline constexpr std::uint16_t KeyLeftAlt = 0xA4;
inline constexpr std::uint16_t KeyRightAlt = 0xA5;

// True when the event is a key press that ends the closing wait: a key-down
// of any key but Shift, Ctrl, Alt, Caps Lock, Num Lock and Scroll Lock.
// Key-ups and every other event are passed over.
bool EndsKeyWait(const TInputEvent& event);

}  // namespace resumemois
