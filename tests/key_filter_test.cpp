// The portable pieces of the console layer: which input events end the
// closing wait, and how typed or piped bytes are cut into answers.
#include "platform/key_filter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/answer_line.hpp"

namespace resumemois {
namespace {

TInputEvent Down(std::uint16_t key) {
  return {TInputEventKind::KeyDown, key};
}
TInputEvent Up(std::uint16_t key) {
  return {TInputEventKind::KeyUp, key};
}

// Windows virtual-key codes, written out rather than taken from the code
// under test: Shift 0x10, Ctrl 0x11, Alt 0x12, Caps Lock 0x14, Num Lock 0x90,
// Scroll Lock 0x91, their left and right forms 0xA0 to 0xA5.
TEST(KeyFilterTest, OnlyThePressOfAnOrdinaryKeyEndsTheWait) {
  const std::uint16_t passedOver[] = {0x10, 0x11, 0x12, 0x14, 0x90, 0x91,
                                      0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  // A, 5, Enter, Space, Escape, left arrow, F1, left Windows, Pause, Tab, and
  // the codes around the passed-over ones.
  const std::uint16_t ordinary[] = {0x41, 0x35, 0x0D, 0x20, 0x1B, 0x25, 0x70, 0x5B, 0x13,
                                    0x09, 0x00, 0xFF, 0x0F, 0x15, 0x8F, 0x92, 0x9F, 0xA6};
  for (const std::uint16_t key : ordinary) {
    EXPECT_TRUE(EndsKeyWait(Down(key))) << "key 0x" << std::hex << key;
    EXPECT_FALSE(EndsKeyWait(Up(key))) << "release of 0x" << std::hex << key;
    EXPECT_FALSE(EndsKeyWait({TInputEventKind::Other, key})) << "event 0x" << std::hex << key;
  }
  for (const std::uint16_t key : passedOver) {
    EXPECT_FALSE(EndsKeyWait(Down(key))) << "key 0x" << std::hex << key;
    EXPECT_FALSE(EndsKeyWait(Up(key))) << "release of 0x" << std::hex << key;
  }
  EXPECT_FALSE(EndsKeyWait(TInputEvent{}));
}

// The wait reads queued events in order: the release of the Enter key that
// ended the answer and a lone Shift are passed over, the next press ends it.
TEST(KeyFilterTest, FirstCountedPressInAQueueEndsTheWait) {
  const TInputEvent queue[] = {Up(0x0D), TInputEvent{}, Down(0x10), Down(0x41), Up(0x41), Up(0x10)};
  int ending = -1;
  for (int i = 0; i < static_cast<int>(std::size(queue)); ++i) {
    if (EndsKeyWait(queue[i])) {
      ending = i;
      break;
    }
  }
  EXPECT_EQ(ending, 3);
}

// `count` answers read from `input` as the console reads them: bytes until
// one ends an answer, or until the input ends.
std::vector<std::string> Answers(const std::string& input, std::size_t count) {
  AnswerLine cutter;
  std::vector<std::string> answers;
  std::size_t next = 0;
  while (answers.size() < count) {
    std::string answer;
    while (next < input.size() && !cutter.Take(input[next++], answer)) {
    }
    answers.push_back(answer);
  }
  return answers;
}

TEST(AnswerLine, LfCrLfAndALoneCrEachEndAnAnswer) {
  using Texts = std::vector<std::string>;
  const struct {
    std::string input;
    Texts answers;
  } cases[] = {
      {"5\n2024\n", {"5", "2024", ""}},
      {"5\r\n2024\r\n", {"5", "2024", ""}},
      {"5\r2024\r", {"5", "2024", ""}},
      {"5\r2024", {"5", "2024", ""}},
      {"5", {"5", "", ""}},
      {"", {"", "", ""}},
      // Empty answers between line ends.
      {"5\n\n2024", {"5", "", "2024"}},
      {"5\r\r2024", {"5", "", "2024"}},
      {"5\r\n\r\n2024", {"5", "", "2024"}},
      {"5\n\r2024", {"5", "", "2024"}},
      {"\n5", {"", "5", ""}},
      {"\r\n5\r\n", {"", "5", ""}},
      // An LF is dropped only right after a CR.
      {"5\r\n\n2024", {"5", "", "2024"}},
      {"5\rx\n2024", {"5", "x", "2024"}},
      // Every other byte is kept.
      {"a\x1a b\t\n", {"a\x1a b\t", "", ""}},
      {std::string("0\0 5\n", 5), {std::string("0\0 5", 4), "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Answers(c.input, c.answers.size()), c.answers) << '"' << c.input << '"';
  }
}

}  // namespace
}  // namespace resumemois
