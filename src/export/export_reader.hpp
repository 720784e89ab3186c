#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace resumemois {

// The cells of one line: views into the line they were split from (the
// header's, for DiscoverSensors; any line's in the tests and benchmarks).
using TCellViews = std::vector<std::string_view>;

// The reader's buffer grows to hold a long line up to this size, 2 GiB; a
// line that does not fit stops the run as out of memory. Within a line the
// place of every byte then fits in 32 bits.
inline constexpr std::size_t MaxLineBytes = std::size_t{1} << 31;
// The size the reader's buffer starts with, enough for the lines of any station.
inline constexpr std::size_t InitialBufferBytes = 256 * 1024;

// The cells of one line kept as where each starts, one number per cell, so
// that splitting a line writes a single word per ';'. Cell k runs from byte
// Start(k) of the line to the byte before Start(k + 1): its ';', or the end.
struct TLineCells {
  std::size_t size() const { return Count; }
  std::string_view operator[](std::size_t k) const { return Cell(Line, Starts.data(), k); }
  // The same from the two members taken apart, for a loop that would otherwise
  // read them again for every cell.
  static std::string_view Cell(const char* line, const std::uint32_t* starts, std::size_t k) {
    return {line + starts[k], starts[k + 1] - starts[k] - 1};
  }
  // The cells as views, into `cells` (its capacity is kept) or a new array.
  void CopyTo(TCellViews& cells) const;
  TCellViews ToArray() const;

  const char* Line = nullptr;
  // Entries 0 to Count are used: the start of each cell, then the length of
  // the line plus one. It grows when a line has more cells, never shrinks.
  std::vector<std::uint32_t> Starts;
  std::size_t Count = 0;
};

// Splits at every ';': k semicolons give k + 1 cells, empty ones included.
// No quoting, no blank removed. `cells` is replaced; its capacity is kept.
// For the tests and the benchmarks, which build lines by hand: the reader
// splits its lines with SplitLine.
void SplitFields(std::string_view text, TCellViews& cells);
// The same into a TLineCells, for a text of at most MaxLineBytes.
void SplitLine(std::string_view text, TLineCells& cells);

// What the first cell of a data line says, by byte position from 0: the date
// (bytes 0 to 9), the time (11 to 15) and hour x 60 + minute (the hour in
// bytes 11 and 12, the minute in 14 and 15). Ranges past the end of the cell
// take what exists.
struct TTimestamp {
  std::string_view Date;
  std::string_view Time;
  std::int32_t MinuteOfDay = 0;
};
TTimestamp DecodeTimestamp(std::string_view cell);

// The lines before the first data record that are read and thrown away.
inline constexpr int PreambleLineCount = 6;

// Reads the export file once, line by line, through one buffer. A line ends
// at LF, CR LF or a lone CR; the byte 0x1A ends the file wherever it stands.
// Lines and cells are views into the buffer, valid until the next read.
class ExportReader {
 public:
  // The buffer starts at `bufferBytes` (at least 1) and grows to at most
  // `maxLineBytes`; tests lower both to reach the buffer's edges.
  explicit ExportReader(InputFile& file, std::size_t maxLineBytes = MaxLineBytes,
                        std::size_t bufferBytes = InitialBufferBytes);

  // The next line without its line end; empty at the end of the file.
  std::string_view ReadLine();
  // True when no byte is left or the next byte is 0x1A.
  bool AtEnd();
  // Number of the line read last, the header line being line 1.
  std::size_t LineNumber() const { return lineNumber_; }

  // Line 1: kept whole as HeaderLine and split into LineCells.
  void ReadHeader();
  void SkipPreamble();
  // The next data line split into LineCells, with its timestamp decoded.
  TTimestamp ReadRecord();

  const std::string& HeaderLine() const { return headerLine_; }
  const TLineCells& LineCells() const { return lineCells_; }

 private:
  // Keeps the unread bytes, grows the buffer when they fill it, then reads
  // until it is full or the file ends.
  void Refill();
  // The next line, its end found by `findEnd(first, last)`: the first line
  // end in [first, last), or last. findEnd sees the bytes of every line
  // returned (an empty range for the lines after the end).
  template <class FindEnd>
  std::string_view NextLine(FindEnd findEnd);

  InputFile& file_;
  const std::size_t maxLineBytes_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool fileExhausted_ = false;
  bool stopped_ = false;  // a 0x1A was met
  std::size_t lineNumber_ = 0;
  std::string headerLine_;
  TLineCells lineCells_;
};

}  // namespace resumemois
