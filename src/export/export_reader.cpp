#include "export/export_reader.hpp"

#include <cstdint>
#include <cstring>

#include "export/byte_masks.hpp"
#include "fields/fields.hpp"

namespace resumemois {

namespace {

constexpr char EndOfFileByte = 0x1A;
constexpr std::size_t InitialBufferSize = 256 * 1024;

// Characters `first` to `first + count - 1` (0-based) of `text`, or fewer.
std::string_view Slice(std::string_view text, std::size_t first, std::size_t count) {
  if (first >= text.size()) return {};
  return text.substr(first, count);
}

bool EndsLine(char c) {
  return c == '\n' || c == '\r' || c == EndOfFileByte;
}

// The first LF, CR or 0x1A in [p, end), or `end`.
const char* FindLineEnd(const char* p, const char* const end) {
  for (; end - p >= 64; p += 64) {
    const std::uint64_t ends = detail::MaskOfLineEnds64(p);
    if (ends != 0) return p + detail::FirstByte(ends);
  }
  while (p != end && !EndsLine(*p)) ++p;
  return p;
}

// Writes cells in place into an array, which keeps the size it had for the
// line before (lines are alike, so that size is usually right), grows when it
// is short, and is cut to the count at the end.
class CellFiller {
 public:
  explicit CellFiller(TStringArray& cells)
      : cells_(cells), next_(cells.data()), end_(cells.data() + cells.size()) {}

  void Add(const char* first, std::size_t size) {
    if (next_ == end_) Grow();
    *next_++ = std::string_view(first, size);
  }
  void Finish() { cells_.resize(static_cast<std::size_t>(next_ - cells_.data())); }

 private:
  void Grow() {
    const std::size_t count = cells_.size();
    cells_.resize(count < 16 ? 32 : 2 * count);
    next_ = cells_.data() + count;
    end_ = cells_.data() + cells_.size();
  }

  TStringArray& cells_;
  std::string_view* next_;
  std::string_view* end_;
};

// Splits the bytes [p, end) at every ';' into `cells`. With StopAtLineEnd
// the bytes stop instead at the first LF, CR or 0x1A, so that a line is split
// in the same pass that finds its end. Gives where the bytes stopped.
template <bool StopAtLineEnd>
const char* Split(const char* p, const char* end, TStringArray& cells) {
  CellFiller filler(cells);
  const char* start = p;
  auto cellsOf = [&](std::uint64_t semicolons) {
    for (; semicolons != 0; semicolons = detail::WithoutFirstByte(semicolons)) {
      const char* const at = p + detail::FirstByte(semicolons);
      filler.Add(start, static_cast<std::size_t>(at - start));
      start = at + 1;
    }
  };
  bool stopped = false;
  for (; !stopped && end - p >= 64; p += 64) {
    std::uint64_t semicolons = detail::MaskOfByte64(p, ';');
    if constexpr (StopAtLineEnd) {
      const std::uint64_t ends = detail::MaskOfLineEnds64(p);
      if (ends != 0) {
        semicolons &= detail::BeforeFirstByte(ends);
        end = p + detail::FirstByte(ends);
        stopped = true;
      }
    }
    cellsOf(semicolons);
  }
  for (; !stopped && p != end; ++p) {
    if (StopAtLineEnd && EndsLine(*p)) {
      end = p;
      break;
    }
    if (*p == ';') {
      filler.Add(start, static_cast<std::size_t>(p - start));
      start = p + 1;
    }
  }
  filler.Add(start, static_cast<std::size_t>(end - start));
  filler.Finish();
  return end;
}

}  // namespace

void SplitFields(std::string_view text, TStringArray& cells) {
  Split<false>(text.data(), text.data() + text.size(), cells);
}

TTimestamp DecodeTimestamp(std::string_view cell) {
  TTimestamp stamp;
  stamp.Date = Slice(cell, 0, 10);
  const std::int32_t hour = ParseInteger(Slice(cell, 11, 2));
  const std::int32_t minute = ParseInteger(Slice(cell, 14, 2));
  stamp.Time = Slice(cell, 11, 5);
  stamp.MinuteOfDay = hour * 60 + minute;
  return stamp;
}

ExportReader::ExportReader(InputFile& file)
    : file_(file), buffer_(new char[InitialBufferSize]), capacity_(InitialBufferSize) {}

void ExportReader::Refill() {
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == capacity_) {
    // A line longer than the buffer: grow it, the only allocation after start.
    std::unique_ptr<char[]> larger(new char[capacity_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  const std::size_t got = file_.Read(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) fileExhausted_ = true;
  end_ += got;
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
  SplitFields(headerLine_, lineCells_);
}

void ExportReader::SkipPreamble() {
  for (int i = 0; i < PreambleLineCount; ++i) ReadLine();
}

TTimestamp ExportReader::ReadRecord() {
  // The line is split in the pass that finds its end; each new search for
  // it, after a refill, splits it again from its start.
  NextLine(
      [this](const char* first, const char* last) { return Split<true>(first, last, lineCells_); });
  return DecodeTimestamp(lineCells_[0]);
}

}  // namespace resumemois
