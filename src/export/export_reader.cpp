#include "export/export_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "errors/run_error.hpp"
#include "export/byte_masks.hpp"
#include "fields/fields.hpp"

namespace resumemois {

namespace {

constexpr char EndOfFileByte = 0x1A;

// Characters `first` to `first + count - 1` (0-based) of `text`, or fewer.
std::string_view Slice(std::string_view text, std::size_t first, std::size_t count) {
  if (first >= text.size()) return {};
  return {text.data() + first, std::min(count, text.size() - first)};
}

bool EndsLine(char c) {
  return c == '\n' || c == '\r' || c == EndOfFileByte;
}

// The first LF, CR or 0x1A in [p, end), or `end`.
const char* FindLineEnd(const char* p, const char* const end) {
  for (; end - p >= 64; p += 64) {
    const std::uint64_t ends = detail::LineEnds64(p);
    if (ends != 0) return p + detail::FirstByte(ends);
  }
  while (p != end && !EndsLine(*p)) ++p;
  return p;
}

// Writes the starts of cells into an array that only grows: room for the
// cells of 64 bytes is made before they are written, so that each is written
// without a check. Lines are alike, so the room made for one line is usually
// enough for the next.
class CellFiller {
 public:
  CellFiller(TLineCells& cells, const char* line) : cells_(cells), line_(line) {
    cells.Line = line;
    next_ = cells.Starts.data();
    end_ = next_ + cells.Starts.size();
    MakeRoom(1);
    *next_++ = 0;
  }

  // Room for `count` more cells.
  void MakeRoom(std::size_t count) {
    if (static_cast<std::size_t>(end_ - next_) < count) Grow(count);
  }
  // A cell after each ';' of `semicolons` (the bytes from `p`). Needs room.
  void AddCells(const char* p, std::uint64_t semicolons) {
    const std::uint32_t after = static_cast<std::uint32_t>(p - line_) + 1;
    std::uint32_t* next = next_;
    for (; semicolons != 0; semicolons = detail::WithoutFirstByte(semicolons)) {
      *next++ = after + static_cast<std::uint32_t>(std::countr_zero(semicolons));
    }
    next_ = next;
  }
  // A cell after the ';' at `at`.
  void AddCell(const char* at) {
    MakeRoom(1);
    *next_++ = static_cast<std::uint32_t>(at - line_) + 1;
  }
  // The line ended at `end`: closes its last cell as if a ';' stood there.
  const char* Finish(const char* end) {
    AddCell(end);
    cells_.Count = static_cast<std::size_t>(next_ - cells_.Starts.data()) - 1;
    return end;
  }

 private:
  void Grow(std::size_t count) {
    std::vector<std::uint32_t>& starts = cells_.Starts;
    const std::size_t used = static_cast<std::size_t>(next_ - starts.data());
    starts.resize(std::max(used + count, 2 * starts.size()));
    next_ = starts.data() + used;
    end_ = starts.data() + starts.size();
  }

  TLineCells& cells_;
  const char* const line_;
  std::uint32_t* next_;
  std::uint32_t* end_;
};

// Splits the bytes [p, end) at every ';' into `cells`. With StopAtLineEnd the
// bytes stop instead at the first LF, CR or 0x1A, so that a line is split in
// the same pass that finds its end. Gives where the bytes stopped.
template <bool StopAtLineEnd>
const char* Split(const char* p, const char* end, TLineCells& cells) {
  CellFiller filler(cells, p);
  for (; end - p >= 64; p += 64) {
    std::uint64_t semicolons = detail::MaskOfByte64(p, ';');
    filler.MakeRoom(64);
    if constexpr (StopAtLineEnd) {
      const std::uint64_t ends = detail::LineEnds64(p);
      if (ends != 0) {
        filler.AddCells(p, semicolons & detail::BeforeFirstByte(ends));
        return filler.Finish(p + detail::FirstByte(ends));
      }
    }
    filler.AddCells(p, semicolons);
  }
  for (; p != end; ++p) {
    if (StopAtLineEnd && EndsLine(*p)) break;
    if (*p == ';') filler.AddCell(p);
  }
  return filler.Finish(p);
}

}  // namespace

void TLineCells::CopyTo(TCellViews& cells) const {
  cells.resize(Count);
  for (std::size_t k = 0; k < Count; ++k) cells[k] = (*this)[k];
}

TCellViews TLineCells::ToArray() const {
  TCellViews cells;
  CopyTo(cells);
  return cells;
}

void SplitLine(std::string_view text, TLineCells& cells) {
  if (text.size() > MaxLineBytes) throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
  Split<false>(text.data(), text.data() + text.size(), cells);
}

void SplitFields(std::string_view text, TCellViews& cells) {
  TLineCells line;
  SplitLine(text, line);
  line.CopyTo(cells);
}

TTimestamp DecodeTimestamp(std::string_view cell) {
  TTimestamp stamp;
  if (cell.size() >= 16) {
    // The usual "YYYY-MM-DD HH:MM..." holds every range in full: it is
    // taken without the range checks, which every record would pay.
    const char* const at = cell.data();
    stamp.Date = {at, 10};
    stamp.Time = {at + 11, 5};
    const std::int32_t hour = ParseInteger({at + 11, 2});  // the hour fails first
    stamp.MinuteOfDay = hour * 60 + ParseInteger({at + 14, 2});
    return stamp;
  }
  stamp.Date = Slice(cell, 0, 10);
  const std::int32_t hour = ParseInteger(Slice(cell, 11, 2));
  const std::int32_t minute = ParseInteger(Slice(cell, 14, 2));
  stamp.Time = Slice(cell, 11, 5);
  stamp.MinuteOfDay = hour * 60 + minute;
  return stamp;
}

ExportReader::ExportReader(InputFile& file, std::size_t maxLineBytes, std::size_t bufferBytes)
    : file_(file),
      maxLineBytes_(maxLineBytes),
      buffer_(new char[std::max<std::size_t>(bufferBytes, 1)]),
      capacity_(std::max<std::size_t>(bufferBytes, 1)) {}

void ExportReader::Refill() {
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == capacity_) {
    // A line longer than the buffer: grow it, the only allocation after start.
    if (capacity_ * 2 > maxLineBytes_)
      throw RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage));
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  // A pipe gives a few KiB per read. Were a long line searched again from its
  // start after each of them, its reading would take time quadratic in its
  // length; searched once per filled buffer, which doubles, it takes linear
  // time. A regular file fills the buffer in one read.
  while (end_ < capacity_) {
    const std::size_t got = file_.Read(buffer_.get() + end_, capacity_ - end_);
    if (got == 0) {
      fileExhausted_ = true;
      break;
    }
    end_ += got;
  }
}

template <class FindEnd>
std::string_view ExportReader::NextLine(FindEnd findEnd) {
  ++lineNumber_;
  if (stopped_) {
    // After the end every line is empty; it is still handed to findEnd, so
    // that what findEnd does with a line's bytes is done for it too.
    const char* const here = buffer_.get() + pos_;
    findEnd(here, here);
    return {};
  }
  for (;;) {
    const char* const data = buffer_.get();
    const std::size_t i = static_cast<std::size_t>(findEnd(data + pos_, data + end_) - data);
    if (i < end_) {
      if (data[i] == '\r' && i + 1 == end_ && !fileExhausted_) {
        // The byte after a CR decides whether it is CR LF: fetch it first.
        Refill();
        continue;
      }
      const std::string_view line(data + pos_, i - pos_);
      if (data[i] == EndOfFileByte) {
        stopped_ = true;
        pos_ = i;
      } else {
        pos_ = i + 1;
        if (data[i] == '\r' && pos_ < end_ && data[pos_] == '\n') ++pos_;
      }
      return line;
    }
    if (fileExhausted_) {
      const std::string_view line(data + pos_, end_ - pos_);
      pos_ = end_;
      return line;
    }
    Refill();
  }
}

std::string_view ExportReader::ReadLine() {
  return NextLine(FindLineEnd);
}

bool ExportReader::AtEnd() {
  if (stopped_) return true;
  if (pos_ == end_) {
    if (fileExhausted_) return true;
    Refill();
    if (pos_ == end_) return true;
  }
  if (buffer_[pos_] == EndOfFileByte) stopped_ = true;
  return stopped_;
}

void ExportReader::ReadHeader() {
  headerLine_.assign(ReadLine());
  SplitLine(headerLine_, lineCells_);
}

void ExportReader::SkipPreamble() {
  for (int i = 0; i < PreambleLineCount; ++i) ReadLine();
}

TTimestamp ExportReader::ReadRecord() {
  // The line is split in the pass that finds its end; each new search for
  // it, after a refill, splits it again from its start (see Refill).
  NextLine(
      [this](const char* first, const char* last) { return Split<true>(first, last, lineCells_); });
  return DecodeTimestamp(lineCells_[0]);
}

}  // namespace resumemois
