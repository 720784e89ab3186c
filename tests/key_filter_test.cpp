// The portable pieces of the console layer: which input events end the
// closing wait, how typed or piped bytes are cut into answers, and the
// characters a console shows of the bytes written.
#include "platform/key_filter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/answer_line.hpp"
#include "platform/console_text.hpp"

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

// The code units of a text, for the failures' messages.
std::string CodeUnits(const std::u16string& text) {
  std::string units;
  for (const char16_t unit : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(unit));
    units += hex;
  }
  return units;
}

// The export's bytes as the reader takes them: a valid UTF-8 sequence is
// its character, any other byte one of Windows-1252. The characters are
// written out as code points, not taken from a table of the code under test.
TEST(ConsoleCharactersTest, TheExportsBytesAreUtf8WhenValidOtherwiseWindows1252) {
  const struct {
    std::string bytes;
    std::u16string characters;
  } cases[] = {
      {"Line 3 has 4 cells\r\n", u"Line 3 has 4 cells\r\n"},
      {std::string("a\0b\x1A", 4), std::u16string(u"a\0b\x1A", 4)},
      // UTF-8 \u00C9g, and the same title in Windows-1252.
      {"\"\xC3\x89g\" is an invalid float", u"\"\u00C9g\" is an invalid float"},
      {"\"\xC9g\" is an invalid float", u"\"\u00C9g\" is an invalid float"},
      {"\xE2\x82\xAC \x80", u"\u20AC \u20AC"},
      {"\x8C\x9C\x9F\xA0\xFF", u"\u0152\u0153\u0178\u00A0\u00FF"},
      // The bytes Windows-1252 lacks.
      {"\x81\x8D\x8F\x90\x9D", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      // Four bytes of UTF-8: a pair of surrogates.
      {"\xF0\x9F\x8C\xA7", u"\U0001F327"},
      // A valid sequence, then a byte that begins none.
      {"\xC3\xA9\xE9", u"\u00E9\u00E9"},
      // Not UTF-8: an overlong form, a cut sequence, a surrogate, past
      // U+10FFFF; each byte then counts alone.
      {"\xC0\xAF", u"\u00C0\u00AF"},
      {"\xE2\x82", u"\u00E2\u201A"},
      {"\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
      {"\xF4\x90\x80\x80", u"\u00F4\uFFFD\u20AC\u20AC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeUnits(ConsoleCharacters(c.bytes)), CodeUnits(c.characters)) << c.bytes;
  }
}

// A system's text comes in the system's code page: where its bytes stand it
// is shown in its own characters, even when those bytes would read as UTF-8
// or another code page's.
TEST(ConsoleCharactersTest, AKnownTextIsShownInItsOwnCharacters) {
  const TKnownText known[] = {
      // French in Windows-1252.
      {"Le p\xE9riph\xE9rique n'est pas pr\xEAt", u"Le p\u00E9riph\u00E9rique n'est pas pr\u00EAt"},
      // Windows-1251: Cyrillic, whose bytes read otherwise in Windows-1252.
      {"\xCE\xF8\xE8\xE1\xEA\xE0", u"\u041E\u0448\u0438\u0431\u043A\u0430"},
      // Bytes that are valid UTF-8 too.
      {"\xC3\xA9t\xE9", u"\u00C3\u00A9t\u00E9"},
  };
  const struct {
    std::string bytes;
    std::u16string characters;
  } cases[] = {
      {"EInOutError: Le p\xE9riph\xE9rique n'est pas pr\xEAt: WLL_2024-05.txt\r\n",
       u"EInOutError: Le p\u00E9riph\u00E9rique n'est pas pr\u00EAt: WLL_2024-05.txt\r\n"},
      {"\xCE\xF8\xE8\xE1\xEA\xE0: Resume-Mois_2024-05.csv",
       u"\u041E\u0448\u0438\u0431\u043A\u0430: Resume-Mois_2024-05.csv"},
      {"\xC3\xA9t\xE9", u"\u00C3\u00A9t\u00E9"},
      // Elsewhere the same bytes are the export's.
      {"\xC3\xA9", u"\u00E9"},
      {"\xCE\xF8", u"\u00CE\u00F8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeUnits(ConsoleCharacters(c.bytes, known)), CodeUnits(c.characters)) << c.bytes;
  }
}

}  // namespace
}  // namespace resumemois
