#include "platform/key_filter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace resumemois {
namespace {

InputEvent Down(std::uint16_t key) {
  return {InputEventKind::KeyDown, key};
}
InputEvent Up(std::uint16_t key) {
  return {InputEventKind::KeyUp, key};
}

// Virtual-key codes of ordinary keys, as Windows numbers them.
constexpr std::uint16_t KeyA = 0x41;
constexpr std::uint16_t KeyDigit5 = 0x35;
constexpr std::uint16_t KeyEnter = 0x0D;
constexpr std::uint16_t KeySpace = 0x20;
constexpr std::uint16_t KeyEscape = 0x1B;
constexpr std::uint16_t KeyLeftArrow = 0x25;
constexpr std::uint16_t KeyF1 = 0x70;
constexpr std::uint16_t KeyLeftWindows = 0x5B;
constexpr std::uint16_t KeyPause = 0x13;
constexpr std::uint16_t KeyTab = 0x09;

constexpr std::uint16_t Modifiers[] = {
    KeyShift,     KeyControl,    KeyAlt,         KeyCapsLock,     KeyNumLock, KeyScrollLock,
    KeyLeftShift, KeyRightShift, KeyLeftControl, KeyRightControl, KeyLeftAlt, KeyRightAlt,
};
constexpr std::uint16_t OrdinaryKeys[] = {KeyA,      KeyDigit5,    KeyEnter, KeySpace,
                                          KeyEscape, KeyLeftArrow, KeyF1,    KeyLeftWindows,
                                          KeyPause,  KeyTab,       0x00,     0xFF};

TEST(KeyFilterTest, PressOfAnOrdinaryKeyEndsTheWait) {
  for (const std::uint16_t key : OrdinaryKeys) {
    EXPECT_TRUE(EndsKeyWait(Down(key))) << "key 0x" << std::hex << key;
  }
}

TEST(KeyFilterTest, PressOfShiftCtrlAltAndTheLockKeysIsPassedOver) {
  for (const std::uint16_t key : Modifiers) {
    EXPECT_FALSE(EndsKeyWait(Down(key))) << "key 0x" << std::hex << key;
  }
}

TEST(KeyFilterTest, ReleasesArePassedOver) {
  for (const std::uint16_t key : OrdinaryKeys) {
    EXPECT_FALSE(EndsKeyWait(Up(key))) << "key 0x" << std::hex << key;
  }
  for (const std::uint16_t key : Modifiers) {
    EXPECT_FALSE(EndsKeyWait(Up(key))) << "key 0x" << std::hex << key;
  }
}

TEST(KeyFilterTest, EventsOtherThanKeysArePassedOver) {
  EXPECT_FALSE(EndsKeyWait(InputEvent{}));
  EXPECT_FALSE(EndsKeyWait({InputEventKind::Other, KeyA}));
}

// The wait reads queued events in order: the release of the Enter key that
// ended the answer and a lone Shift are passed over, the next press ends it.
TEST(KeyFilterTest, FirstCountedPressInAQueueEndsTheWait) {
  const InputEvent queue[] = {Up(KeyEnter), InputEvent{}, Down(KeyShift),
                              Down(KeyA),   Up(KeyA),     Up(KeyShift)};
  int ending = -1;
  for (int i = 0; i < static_cast<int>(std::size(queue)); ++i) {
    if (EndsKeyWait(queue[i])) {
      ending = i;
      break;
    }
  }
  EXPECT_EQ(ending, 3);
}

}  // namespace
}  // namespace resumemois
