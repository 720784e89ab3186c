/*
 * Holds the way from an export's bytes to its sensor cells to written-out results: opening the
 * file, cutting it into lines, splitting lines at semicolons, decoding the timestamp, finding
 * sensors in the header and checking a record's width. Tests of the reader write real files into a
 * temporary directory, while the splitting, decoding, sensor and width tests pass their input
 * directly. Expected failures go through ErrorOf and are mostly compared by kind and message, so a
 * changed wording breaks a test. For a whole export the reader's calls follow the file's layout:
 * header, preamble, then records until AtEnd.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "export/export_reader.hpp"
#include "export/sensors.hpp"
#include "support/error_of.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"

namespace resumemois {
namespace {

using testing::ErrorOf;
using testing::TempDir;
using testing::WriteFile;

// Copies the cell views into strings, so that a result compares by content with a written list.
std::vector<std::string> Split(std::string_view text) {
  TCellViews cells;
  SplitFields(text, cells);
  return {cells.begin(), cells.end()};
}

TEST(SplitFields, EverySemicolonClosesACell) {
  using Cells = std::vector<std::string>;
  // A line of n semicolons has n + 1 cells, so a trailing semicolon leaves an empty last cell and
  // an empty line still has one cell.
  EXPECT_EQ(Split("a;b;"), (Cells{"a", "b", ""}));
  EXPECT_EQ(Split(""), (Cells{""}));
  EXPECT_EQ(Split(" ; "), (Cells{" ", " "}));
  EXPECT_EQ(Split(";;"), (Cells{"", "", ""}));
  // Quotes protect nothing: the semicolon between them cuts the cell, and both quotes stay in the
  // text.
  EXPECT_EQ(Split("\"a;b\""), (Cells{"\"a", "b\""}));
  EXPECT_EQ(Split("12.5"), (Cells{"12.5"}));
}

// The date is bytes 0 to 9, byte 10 is passed over whether blank or T, and the time is at most the
// five bytes from 11, so seconds are dropped. The minute of day is hour * 60 + minute: 08:15 gives
// 8 * 60 + 15 = 495. No range is checked, hence 99:99 gives 99 * 60 + 99 = 6039. A blank before a
// digit is accepted, and so is a minute of one digit.
TEST(DecodeTimestamp, TakesDateTimeAndMinuteOfDayByPosition) {
  const struct {
    const char* cell;
    const char* date;
    const char* time;
    int minute;
  } cases[] = {
      {"2024-05-01 08:15", "2024-05-01", "08:15", 495},
      {"2024-05-01 23:59:30", "2024-05-01", "23:59", 1439},
      {"01/05/2024 07:05", "01/05/2024", "07:05", 425},
      {"2024-05-01T00:00", "2024-05-01", "00:00", 0},
      {"2024-05-01  8: 7", "2024-05-01", " 8: 7", 487},
      {"2024-05-01 99:99", "2024-05-01", "99:99", 6039},
      {"2024-05-01 08:1", "2024-05-01", "08:1", 481},
  };
  for (const auto& c : cases) {
    const TTimestamp stamp = DecodeTimestamp(c.cell);
    EXPECT_EQ(stamp.Date, c.date) << c.cell;
    EXPECT_EQ(stamp.Time, c.time) << c.cell;
    EXPECT_EQ(stamp.MinuteOfDay, c.minute) << c.cell;
  }
}

// The hour is bytes 11 and 12, the minute bytes 14 and 15, and the message quotes just the piece
// that failed. A one-digit hour without padding shifts the colon into the hour, so 8:15 fails on
// "8:". A text that stops too early leaves an empty piece.
TEST(DecodeTimestamp, BadHourOrMinuteStopsWithTheTextTried) {
  const struct {
    const char* cell;
    const char* message;
  } cases[] = {
      {"", "\"\" is an invalid integer"},
      {"2024-05-01 ", "\"\" is an invalid integer"},
      {"2024-05-01 8:15", "\"8:\" is an invalid integer"},
      {"2024-05-01 08", "\"\" is an invalid integer"},
      {"2024-05-01 ab:15", "\"ab\" is an invalid integer"},
      {"2024-05-01 ab:cd", "\"ab\" is an invalid integer"},  // the hour is tried first
      {"2024-05-01 08:1x", "\"1x\" is an invalid integer"},
  };
  for (const auto& c : cases) {
    const auto error = ErrorOf([&] { DecodeTimestamp(c.cell); });
    ASSERT_TRUE(error) << "accepted " << c.cell;
    EXPECT_EQ(error->Kind(), ConvertErrorKind);
    EXPECT_EQ(error->Message(), c.message) << c.cell;
  }
}

// All the lines of a file as the reader gives them, and the end test before each.
std::vector<std::string> ReadAll(std::string_view bytes) {
  TempDir dir;
  WriteFile(dir.File("in.txt"), bytes);
  InputFile file;
  // An ASSERT macro returns without a value, so it cannot be used in this function, which returns
  // one; EXPECT reports a failed opening and goes on.
  EXPECT_EQ(file.Open(dir.File("in.txt")).Kind(), TIoErrorKind::None);
  ExportReader reader(file);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine());
  EXPECT_EQ(reader.ReadLine(), "");  // at the end a line reads as empty
  EXPECT_TRUE(reader.AtEnd());
  return lines;
}

// CR LF counts as one line end, a lone CR or LF as one each, and LF CR as two, which gives an
// empty line between them. A line end at the very end of the file opens no further line.
TEST(ExportReader, LineEndsAndTheEndOfFileByte) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(ReadAll("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(ReadAll("a\r\n"), (Lines{"a"}));
  EXPECT_EQ(ReadAll("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(ReadAll("a\r\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(ReadAll("a\n\rb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(ReadAll(""), (Lines{}));
  EXPECT_EQ(ReadAll("\r\r\r"), (Lines{"", "", ""}));
  // The byte 0x1A ends the file wherever it stands: what precedes it on its line is kept and the
  // rest is never given. Directly after a line end, as in the next case, it adds no empty line.
  EXPECT_EQ(ReadAll("a\r\nb\x1a\r\nc\r\n"), (Lines{"a", "b"}));
  // The literal is in two pieces because a hex escape takes all the hex digits that follow, and b
  // is one.
  EXPECT_EQ(ReadAll("a\n\x1a"
                    "b\n"),
            (Lines{"a"}));
  // A zero byte is ordinary content. The explicit length is needed, since a string built from the
  // bare literal would stop at that byte.
  EXPECT_EQ(ReadAll(std::string("a\0b\n", 4)), (Lines{std::string("a\0b", 3)}));
}

TEST(ExportReader, LinesLongerThanTheBufferAndCrLfAcrossItsEdge) {
  const std::string longLine(3 * 1024 * 1024 + 17, 'x');
  // A CR at the last byte of a buffer fill, its LF in the next one.
  const std::string edge(256 * 1024 - 1, 'y');
  const std::vector<std::string> lines = ReadAll(longLine + "\r\n" + edge + "\r\nz\r\n");
  // A CR LF taken for two ends at a buffer's edge would add an empty line and make the count more
  // than 3.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], longLine);
  EXPECT_EQ(lines[1], edge);
  EXPECT_EQ(lines[2], "z");
}

// A reader whose buffer starts at a few bytes meets the buffer's edge on every
// line: each input is read through every small size and held to the byte
// loops, line by line, cell by cell and line number by line number, and so
// are two reads past the end (an empty line of one empty cell each).
TEST(ExportReader, EveryBufferEdgeAgreesWithThePlainSplitter) {
  const struct {
    const char* what;
    std::string bytes;
  } inputs[] = {
      {"CR LF split across fills", "2024;a;b\r\n12;;3\r\n;x\r\nlast;;"},
      {"lone CRs, one the last byte", "a;b\rc;d\r\re;\r"},
      {"lone CR then LF, LF then CR", "ab\r\n\ncd\n\r;e"},
      {"0x1A after a CR", "a;b\r\x1a;c\r\nd"},
      {"0x1A within a line", "ab;cd;ef\x1a\r\nx;y"},
      {"0x1A first",
       "\x1a"
       "a;b\r\n"},
      {"0x1A last", "a;b\r\nc\x1a"},
      {"empty lines", "\r\n\r\n;\n\n"},
      {"no byte at all", ""},
      {"lines longer than the buffer", std::string(70, 'x') + ";" + std::string(70, 'y') + "\r\n" +
                                           "z;\r" + std::string(150, ';') + "\r\n" +
                                           std::string(129, 'w')},
  };
  // Every size from 1 to 17, then the neighbours of 32, 64 and 128. The longest input line, 150
  // semicolons, exceeds even 129, so that input makes the buffer grow at every size.
  const std::size_t sizes[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,
                               14, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
  TempDir dir;
  for (const auto& input : inputs) {
    WriteFile(dir.File("in.txt"), input.bytes);
    std::vector<std::string> lines = testing::PlainLines(input.bytes);
    // These two entries stand for the reads past the end. With two real lines the list has four
    // entries, and `past` below turns true at k = 2.
    lines.insert(lines.end(), 2, "");
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::string(input.what) + ", buffer of " + std::to_string(size));
      // Each reader gets its own open file, because both walk through the same bytes side by side
      // and reading moves a file's position.
      InputFile forLines;
      ASSERT_EQ(forLines.Open(dir.File("in.txt")).Kind(), TIoErrorKind::None);
      ExportReader lineReader(forLines, MaxLineBytes, size);
      InputFile forRecords;
      ASSERT_EQ(forRecords.Open(dir.File("in.txt")).Kind(), TIoErrorKind::None);
      ExportReader recordReader(forRecords, MaxLineBytes, size);
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const bool past = k + 2 >= lines.size();
        EXPECT_EQ(lineReader.AtEnd(), past) << "line " << k + 1;
        EXPECT_EQ(recordReader.AtEnd(), past) << "line " << k + 1;
        EXPECT_EQ(lineReader.ReadLine(), lines[k]) << "line " << k + 1;
        // Most of these lines have no timestamp; their cells are split first.
        ErrorOf([&] { recordReader.ReadRecord(); });
        const TCellViews cells = recordReader.LineCells().ToArray();
        EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.end()),
                  testing::PlainSplit(lines[k]))
            << "line " << k + 1;
        // The line number also advances on the two reads past the end.
        EXPECT_EQ(recordReader.LineNumber(), k + 1);
      }
    }
  }
}

// The buffer grows up to its limit (2 GiB in the program, 1 MiB here); a line
// that does not fit stops the run as out of memory, as a failed allocation would.
TEST(ExportReader, ALineThatDoesNotFitTheLargestBufferStopsTheRun) {
  TempDir dir;
  // With its CR LF this line takes exactly 1024 * 1024 bytes, the whole limit, and must still be
  // read. The second line has that many bytes before its line end, so it cannot fit.
  const std::string fits(1024 * 1024 - 2, 'x');
  WriteFile(dir.File("in.txt"), fits + "\r\n" + std::string(1024 * 1024, 'y') + "\r\n");
  InputFile file;
  ASSERT_EQ(file.Open(dir.File("in.txt")).Kind(), TIoErrorKind::None);
  ExportReader reader(file, 1024 * 1024);
  EXPECT_EQ(reader.ReadLine(), fits);
  const auto error = ErrorOf([&] { reader.ReadLine(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Kind(), OutOfMemoryKind);
  EXPECT_EQ(error->Message(), "Out of memory");
}

TEST(ExportReader, HeaderPreambleAndRecords) {
  TempDir dir;
  WriteFile(dir.File("in.txt"),
            "Date;ISS A\r\n1\r\n2\r\n2024-05-01 10:00;x\r\n4\r\n5\r\n6\r\n"
            "2024-05-01 10:05;1\r\n2024-05-02 00:00;2\r\n");
  InputFile file;
  ASSERT_EQ(file.Open(dir.File("in.txt")).Kind(), TIoErrorKind::None);
  ExportReader reader(file);
  reader.ReadHeader();
  EXPECT_EQ(reader.HeaderLine(), "Date;ISS A");
  ASSERT_EQ(reader.LineCells().size(), 2u);
  EXPECT_EQ(reader.LineCells()[1], "ISS A");
  reader.SkipPreamble();  // a record among the six lines is lost
  TTimestamp stamp = reader.ReadRecord();
  EXPECT_EQ(reader.LineNumber(), 8u);
  EXPECT_EQ(stamp.Time, "10:05");
  EXPECT_EQ(reader.LineCells()[1], "1");
  EXPECT_FALSE(reader.AtEnd());
  stamp = reader.ReadRecord();
  EXPECT_EQ(stamp.Date, "2024-05-02");
  // The end is known right after the last record, although a CR LF closes it, so a loop on AtEnd
  // reads no extra empty record.
  EXPECT_TRUE(reader.AtEnd());
}

TEST(InputFile, OpeningFailuresGiveTheirResult) {
  TempDir dir;
  InputFile missing;
  EXPECT_EQ(missing.Open(dir.File("absent.txt")).Kind(), TIoErrorKind::FileNotFound);
  // A directory has to fail with a kind other than FileNotFound; which one is left open.
  InputFile directory;
  const TIoError result = directory.Open(dir.Path().string());
  EXPECT_NE(result.Kind(), TIoErrorKind::None);
  EXPECT_NE(result.Kind(), TIoErrorKind::FileNotFound);
}

// The tag must be the cell's first three bytes in capitals, and whatever follows is free. A
// leading blank, small letters, a blank inside the tag or a cell that is too short rule a title
// out. BaseColumn is the cell's index in the header counted from 0, skipped cells included: AGR is
// at 7.
TEST(DiscoverSensors, TagsInTheFirstThreeBytes) {
  const std::vector<std::string> header = {
      "Date", "ISS",       "ISS Jardin - 2", "iss x", " ISS", "IS S", "IS",
      "AGR",  "INTérieur", "BARometre",      "BAR",   "XISS", "AG"};
  TCellViews cells(header.begin(), header.end());
  const TSensors sensors = DiscoverSensors(cells);
  ASSERT_EQ(sensors.size(), 6u);
  const struct {
    const char* title;
    TSensorKind kind;
    std::size_t column;
  } expected[] = {
      {"ISS", TSensorKind::ISS, 1},       {"ISS Jardin - 2", TSensorKind::ISS, 2},
      {"AGR", TSensorKind::AGR, 7},       {"INTérieur", TSensorKind::INT, 8},
      {"BARometre", TSensorKind::BAR, 9}, {"BAR", TSensorKind::BAR, 10},
  };
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    EXPECT_EQ(sensors[i].Title, expected[i].title);
    EXPECT_EQ(sensors[i].Kind, expected[i].kind);
    EXPECT_EQ(sensors[i].BaseColumn, expected[i].column);
  }
  // Column 0 is not reserved for the date: a tag there is taken as a sensor too.
  TCellViews tagFirst = {"ISS"};
  EXPECT_EQ(DiscoverSensors(tagFirst).at(0).BaseColumn, 0u);
}

TEST(CheckRecordWidth, NamesTheLineAndTheFirstSensorLackingACell) {
  const TSensors sensors = {{"INT Salon", TSensorKind::INT, 1},
                            {"ISS Jardin", TSensorKind::ISS, 3}};
  // The need is set by the sensor that reaches furthest: ISS starts at column 3 and takes 31
  // cells, 3 + 31 = 34, while INT ends at 3.
  EXPECT_EQ(RequiredCellCount(sensors), 34u);
  // The number after "needs" is that of the named sensor, not of the whole record. With 12 cells
  // INT has its 3, so ISS is named; with 2 cells both fall short and INT, the first, is named with
  // 3.
  const struct {
    std::size_t cells;
    std::size_t line;
    const char* message;  // nullptr: the line is wide enough
  } cases[] = {
      {34, 9, nullptr},
      {40, 9, nullptr},
      {33, 12, "Line 12 has 33 cells; sensor \"ISS Jardin\" needs 34"},  // one cell short
      {12, 57, "Line 57 has 12 cells; sensor \"ISS Jardin\" needs 34"},
      {2, 8, "Line 8 has 2 cells; sensor \"INT Salon\" needs 3"},
  };
  for (const auto& c : cases) {
    const auto error = ErrorOf([&] { CheckRecordWidth(sensors, c.cells, c.line); });
    if (c.message == nullptr) {
      EXPECT_FALSE(error) << c.cells << " cells";
    } else {
      ASSERT_TRUE(error) << c.cells << " cells";
      EXPECT_EQ(error->Kind(), FormatErrorKind);
      EXPECT_EQ(error->Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace resumemois
