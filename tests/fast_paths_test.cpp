// The fast roads of the reading loop held to the plain forms they stand for:
// the short-decimal road of ParseValue against the general conversion, the
// two-digit road of ParseInteger against the general one, and the scans of
// SplitFields and ExportReader, a block of bytes at a time, against byte loops.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "export/byte_masks.hpp"
#include "export/export_reader.hpp"
#include "fields/fields.hpp"
#include "support/error_of.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"

namespace resumemois {
namespace {

// What a conversion gives: the bits of the double, or the failure message.
std::string Outcome(double (*convert)(std::string_view), std::string_view text) {
  try {
    return "value " + std::to_string(std::bit_cast<std::uint64_t>(convert(text)));
  } catch (const RunError& error) {
    return "error " + error.Message();
  }
}

std::vector<std::string> ConversionTable() {
  // clang-format off
  std::vector<std::string> table = {
      // What a station writes.
      "16.7", "100", "-3.4", "1015.9", "0", "302", "2.2", "0.0", "-0.0", "+0", "-0", "984.4",
      // Decimals whose doubles lie just below or above them, and halves.
      "0.1", "0.2", "0.3", "0.35", "2.25", "-2.25", "0.75", "1.005", "2.675", "9.95", "9.96",
      // At and around 2^53, where exact integers end; ties of doubles, which
      // round to the even neighbour.
      "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995",
      "-9007199254740993", "900719925474099.3", "900719925474099.25", "4503599627370496.5",
      "4503599627370497.5", "562949953421312.0625", "562949953421312.1875",
      "0.30000000000000004", "0.1000000000000000055511151231257827",
      // Around the 15 bytes of the fast road.
      "123456789012345", "-12345678901234", "1234567890123456", "9999999999999.9",
      "99999999999999.9", "-999999999999.99", ".00000000000001", ".000000000000001",
      // Long numbers: 19 digits, more than 19, leading and trailing zeros.
      "1234567890123456789", "123456789.0123456789", "0.0000000000000000001",
      "0.000000000000000000001", "12345678901234567890123", "0000000000000000000012.5",
      "12.500000000000000000000", "1.7976931348623157", "99999999999999999999",
      "000000000000000000000000000000000000000001",
      // Exponents, under- and overflow.
      "1E3", "1e-2", "2.5E+1", "1e22", "1e23", "1e308", "1.7976931348623157e308",
      "1.7976931348623159e308", "1e309", "-1e309", "4.9e-324", "2.4e-324", "2.5e-324",
      "1e-400", "0e999999", "1e0000000000000000000001", "1e-99999999999",
      // Forms at the edge of the syntax.
      ".5", "5.", "-.5", "+.5", "-5.", "00.50", "0.", ".0", ".5e1", "1.e2", "-1.e-2",
      // Bytes that the conversion trims.
      "\t1.5", "1.5\t", "\n-2\r", "\x01" "3", std::string("4\0", 2),
      // Invalid texts.
      "", ".", "-", "+", "-.", "+-1", "--1", "1-", "1.2.3", "1,5", "1 000", "1_000", "1e",
      "1e+", "1e-", "e5", "E5", ".e5", "1e5.5", "0x10", "inf", "-inf", "nan", "NaN", "Infinity",
      "1d", "1f", "12a", "a12", "- 1", "1.5 x", "\xb1" "1", "\xb0", "1\xb0", "----", "---",
      std::string(255, '1'), std::string(256, '1'), "1" + std::string(254, '0'),
      std::string(254, '0') + "1", std::string(255, '0') + "1", "0." + std::string(253, '0') + "1",
  };
  // clang-format on
  // Random decimals of every length and point position, both signs, and
  // random strings over the characters of numbers.
  std::mt19937_64 random(20240501);
  auto digits = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  for (int i = 0; i < 40000; ++i) {
    std::string text;
    const int sign = static_cast<int>(random() % 4);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    const std::size_t length = 1 + random() % 24;
    std::string body = digits(length);
    if (random() % 4 != 0) body.insert(random() % (body.size() + 1), 1, '.');
    text += body;
    table.push_back(text);
  }
  const std::string alphabet = "0123456789.+-eE,\t x";
  for (int i = 0; i < 40000; ++i) {
    std::string text;
    const std::size_t length = random() % 9;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    table.push_back(text);
  }
  // Values around every power of two a double holds in the fast road's range,
  // written with up to 17 significant digits: their halfway neighbours too.
  for (int e = -30; e <= 53; ++e) {
    const double power = std::ldexp(1.0, e);
    for (double value : {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power)}) {
      for (int precision : {6, 15, 16, 17}) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        table.push_back(text);
        std::snprintf(text, sizeof text, "%.*f", precision, value);
        table.push_back(text);
      }
    }
  }
  return table;
}

TEST(ParseValueRoads, TheFastRoadAgreesWithTheGeneralConversion) {
  std::size_t fast = 0;
  for (const std::string& text : ConversionTable()) {
    const std::string general = Outcome(ParseValueGeneral, text);
    EXPECT_EQ(Outcome(ParseValue, text), general) << '"' << text << '"';
    double value = 0.0;
    if (detail::ParseShortDecimal(text, value)) {
      ++fast;
      EXPECT_EQ("value " + std::to_string(std::bit_cast<std::uint64_t>(value)), general)
          << '"' << text << '"';
    }
  }
  // The table goes down both roads, each of them often.
  EXPECT_GT(fast, 20000u);
  EXPECT_GT(ConversionTable().size() - fast, 20000u);
}

// A measurement cell read the plain way: blanks removed, the missing mark
// tested, then the general conversion.
std::string PlainMeasurement(std::string_view cell) {
  std::string scratch;
  const std::string_view text = RemoveBlanks(cell, scratch);
  if (text == MissingMark) return "missing";
  return Outcome(ParseValueGeneral, text);
}

std::string Measurement(std::string_view cell) {
  std::string scratch;
  double value = 0.0;
  try {
    if (!ReadMeasurement(cell, scratch, value)) return "missing";
  } catch (const RunError& error) {
    return "error " + error.Message();
  }
  return "value " + std::to_string(std::bit_cast<std::uint64_t>(value));
}

TEST(ParseValueRoads, ReadMeasurementIsRemoveBlanksMissingMarkThenParseValue) {
  std::vector<std::string> table = ConversionTable();
  for (const char* text : {"----", " ---- ", "- - - -", "---", "-----", "--- -", " 12.3 ", "1 2",
                           " -5", "+ 4", "1 E 3", " ", "  ", "\t----", "----\t", ". 5"}) {
    table.emplace_back(text);
  }
  for (const std::string& text : table) {
    EXPECT_EQ(Measurement(text), PlainMeasurement(text)) << '"' << text << '"';
  }
}

TEST(ParseValueRoads, TheCellsOfAStationTakeTheFastRoad) {
  for (const char* text : {"16.7", "100", "-3.4", "1015.9", "0", "302", "5.", "-0.25"}) {
    double value = 0.0;
    EXPECT_TRUE(detail::ParseShortDecimal(text, value)) << text;
  }
  // A plus sign or a leading point, which stations do not write, go the
  // general road too.
  for (const char* text : {"1E3", " 1", "1,5", "", "-", ".", "-.", "1..2", "--1", "+4", ".5",
                           "12345678901234567890"}) {
    double value = 0.0;
    EXPECT_FALSE(detail::ParseShortDecimal(text, value)) << text;
  }
}

std::string IntegerOutcome(std::int32_t (*convert)(std::string_view), std::string_view text) {
  try {
    return "value " + std::to_string(convert(text));
  } catch (const RunError& error) {
    return "error " + error.Message();
  }
}

TEST(ParseIntegerRoads, TheTwoDigitRoadAgreesOnEveryTwoByteText) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string text{static_cast<char>(first), static_cast<char>(second)};
      EXPECT_EQ(IntegerOutcome(ParseInteger, text), IntegerOutcome(ParseIntegerGeneral, text))
          << first << ' ' << second;
    }
  }
  EXPECT_EQ(ParseInteger("08"), 8);
  EXPECT_EQ(ParseInteger("59"), 59);
}

// The bytes that matter to the scans, and bytes that differ from them in one
// bit only (';' is 0x3B, LF 0x0A, CR 0x0D; the high bit is set in 0xBB).
constexpr char Bytes[] = {';',    ';',    'a',    '1',    '\n',   '\r',   '\x1a',
                          '\t',   '\0',   '\x1b', '\x19', '\x3a', '\x3f', '\x7b',
                          '\xbb', '\x8a', '\x9a', '\xff', '\x80', ' '};

// The block masks of every implementation built here, against a byte loop.
TEST(FastScans, BlockMasksOfEveryImplementationAgree) {
  std::mt19937 random(5);
  char block[detail::BlockSize];
  for (int trial = 0; trial < 20000; ++trial) {
    for (char& c : block) c = Bytes[random() % sizeof Bytes];
    detail::TBlockMask semicolons = 0, ends = 0;
    for (std::size_t k = 0; k < detail::BlockSize; ++k) {
      if (block[k] == ';') semicolons |= 1u << k;
      if (block[k] == '\n' || block[k] == '\r' || block[k] == '\x1a') ends |= 1u << k;
    }
    EXPECT_EQ(detail::portable::MaskOfByte(block, ';'), semicolons);
    EXPECT_EQ(detail::portable::MaskOfLineEnds(block), ends);
#ifdef RESUME_MOIS_SSE2
    EXPECT_EQ(detail::sse2::MaskOfByte(block, ';'), semicolons);
    EXPECT_EQ(detail::sse2::MaskOfLineEnds(block), ends);
#endif
  }
}

// The quick test that lets most 64-byte runs of a line skip the exact search
// for line ends: true exactly when one of the bytes is 0 to 0x1A.
TEST(FastScans, TheLowByteTestOfEveryImplementationAgrees) {
  std::mt19937 random(11);
  char bytes[64];
  for (int trial = 0; trial < 20000; ++trial) {
    for (char& c : bytes) c = 'a';
    for (int n = static_cast<int>(random() % 3); n > 0; --n) {
      bytes[random() % sizeof bytes] = Bytes[random() % sizeof Bytes];
    }
    bool low = false;
    for (char c : bytes) low = low || static_cast<unsigned char>(c) <= 0x1A;
    EXPECT_EQ(detail::portable::AnyLowByte64(bytes), low);
#ifdef RESUME_MOIS_SSE2
    EXPECT_EQ(detail::sse2::AnyLowByte64(bytes), low);
#endif
  }
}

TEST(FastScans, SplitFieldsAgreesWithAByteLoopAtEveryPosition) {
  std::mt19937 random(7);
  TCellViews cells;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (int trial = 0; trial < 200; ++trial) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += Bytes[random() % sizeof Bytes];
      SplitFields(text, cells);
      EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.end()), testing::PlainSplit(text))
          << "length " << length;
    }
  }
}

// Fewer than `maxLength` bytes, one in `oneIn` of them from Bytes and the rest
// ordinary letters, so that lines span several words.
std::string RandomText(std::mt19937& random, std::size_t maxLength, unsigned oneIn) {
  std::string bytes;
  const std::size_t length = random() % maxLength;
  for (std::size_t i = 0; i < length; ++i) {
    bytes +=
        random() % oneIn == 0 ? Bytes[random() % sizeof Bytes] : static_cast<char>('a' + i % 26);
  }
  return bytes;
}

TEST(FastScans, TheReaderFindsLineEndsAtEveryPosition) {
  std::mt19937 random(11);
  testing::TempDir dir;
  for (int trial = 0; trial < 300; ++trial) {
    const std::string bytes = RandomText(random, 200, 4);
    testing::WriteFile(dir.File("in.txt"), bytes);
    InputFile file;
    ASSERT_EQ(file.Open(dir.File("in.txt")).Kind(), TIoErrorKind::None);
    ExportReader reader(file);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
    EXPECT_EQ(lines, testing::PlainLines(bytes)) << "trial " << trial;
  }
}

// Every line read as a record, its cells as the reader gives them; a line
// whose timestamp does not decode still leaves its cells.
std::vector<std::vector<std::string>> RecordCells(const std::string& path) {
  InputFile file;
  EXPECT_EQ(file.Open(path).Kind(), TIoErrorKind::None);
  ExportReader reader(file);
  std::vector<std::vector<std::string>> records;
  while (!reader.AtEnd()) {
    testing::ErrorOf([&] { reader.ReadRecord(); });
    const TCellViews cells = reader.LineCells().ToArray();
    records.emplace_back(cells.begin(), cells.end());
  }
  return records;
}

std::vector<std::vector<std::string>> PlainRecordCells(std::string_view bytes) {
  std::vector<std::vector<std::string>> records;
  for (const std::string& line : testing::PlainLines(bytes))
    records.push_back(testing::PlainSplit(line));
  return records;
}

TEST(FastScans, RecordsAreSplitInThePassThatFindsTheirEnd) {
  std::mt19937 random(13);
  testing::TempDir dir;
  for (int trial = 0; trial < 300; ++trial) {
    const std::string bytes = RandomText(random, 400, 3);
    testing::WriteFile(dir.File("in.txt"), bytes);
    EXPECT_EQ(RecordCells(dir.File("in.txt")), PlainRecordCells(bytes)) << "trial " << trial;
  }
  // Lines across the edge of the reader's buffer, one longer than the buffer.
  std::string bytes;
  while (bytes.size() < 600 * 1024) {
    const std::size_t cells = 1 + random() % 60;
    for (std::size_t c = 0; c < cells; ++c) bytes += std::to_string(random() % 100000) + ';';
    bytes += random() % 2 == 0 ? "\r\n" : "\n";
  }
  for (int i = 0; i < 300 * 1024; ++i) bytes += i % 7 == 0 ? ';' : 'x';
  bytes += "\r\nlast;line";
  testing::WriteFile(dir.File("long.txt"), bytes);
  EXPECT_TRUE(RecordCells(dir.File("long.txt")) == PlainRecordCells(bytes));
}

}  // namespace
}  // namespace resumemois
