#pragma once

// Exports made up by the tests, and the plain byte loops that the reader's
// scans are held to.
#include <string>
#include <string_view>
#include <vector>

#include "export/export_reader.hpp"

namespace resumemois::testing {

// The six lines between an export's header line and its first record.
inline const std::string Preamble = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";

// Byte loops that the reader's scans are held to: the cells of a text split
// at every ';', and the lines of a file (LF, CR LF or CR end a line, 0x1A
// ends the file).
std::vector<std::string> PlainSplit(std::string_view text);
std::vector<std::string> PlainLines(std::string_view bytes);

// A record line made of the given cells (none may hold a ';'), split as
// the reader splits the lines of an export.
class TestLine {
 public:
  explicit TestLine(const std::vector<std::string>& cells);
  TestLine(const TestLine&) = delete;
  TestLine& operator=(const TestLine&) = delete;
  const TLineCells& Cells() const { return cells_; }

 private:
  std::string text_;
  TLineCells cells_;
};

// A long export: the header line and preamble of `sample` (an export), then
// its first record's readings on `days` lines, dated 2024-05-01 to
// 2024-05-99 and again from 01, so that each line is a day of its own.
std::string LongExport(std::string_view sample, int days);
// An export of one record of `sensors` soil stations, readings varying
// across them: the sample of a long export with a wide table.
std::string SoilStationsSample(int sensors);

}  // namespace resumemois::testing
