#include "export/export_reader.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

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

// Eight bytes at a time: each test below sets the high bit of every byte lane
// of a word that matches, exactly (no borrow crosses from one lane to the next),
// so the long runs of ordinary bytes of a line are passed over a word at a time.
constexpr std::uint64_t EveryLane = 0x0101010101010101ULL;
constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
constexpr std::uint64_t LowBits = 0x7F7F7F7F7F7F7F7FULL;

std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Lanes holding `byte`.
std::uint64_t LanesEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (EveryLane * byte);
  return ~(((x & LowBits) + LowBits) | x) & HighBits;
}

// Lanes holding a byte below `limit` (at most 0x80).
std::uint64_t LanesBelow(std::uint64_t word, unsigned char limit) {
  return ~(((word & LowBits) + EveryLane * (0x80u - limit)) | word) & HighBits;
}

// The first lane in memory order of a nonzero mask, and the mask without it.
std::size_t FirstLane(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
  }
}
std::uint64_t WithoutFirstLane(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return mask & (mask - 1);
  } else {
    return mask & ~(std::uint64_t{1} << (63 - std::countl_zero(mask)));
  }
}

bool EndsLine(char c) {
  return c == '\n' || c == '\r' || c == EndOfFileByte;
}

// Index of the first LF, CR or 0x1A in [from, end), or `end`. The three lie
// below 0x1B, so only the lanes below it are looked at one by one.
std::size_t FindLineEnd(const char* data, std::size_t from, std::size_t end) {
  std::size_t i = from;
  for (; i + 8 <= end; i += 8) {
    for (std::uint64_t mask = LanesBelow(LoadWord(data + i), 0x1B); mask != 0;
         mask = WithoutFirstLane(mask)) {
      const std::size_t at = i + FirstLane(mask);
      if (EndsLine(data[at])) return at;
    }
  }
  while (i < end && !EndsLine(data[i])) ++i;
  return i;
}

}  // namespace

void SplitFields(std::string_view text, TStringArray& cells) {
  cells.clear();
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    for (std::uint64_t mask = LanesEqual(LoadWord(data + i), ';'); mask != 0;
         mask = WithoutFirstLane(mask)) {
      const std::size_t at = i + FirstLane(mask);
      cells.emplace_back(data + start, at - start);
      start = at + 1;
    }
  }
  for (; i < size; ++i) {
    if (data[i] == ';') {
      cells.emplace_back(data + start, i - start);
      start = i + 1;
    }
  }
  cells.emplace_back(data + start, size - start);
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

std::string_view ExportReader::ReadLine() {
  ++lineNumber_;
  if (stopped_) return {};
  std::size_t scan = pos_;
  for (;;) {
    const char* const data = buffer_.get();
    const std::size_t i = FindLineEnd(data, scan, end_);
    if (i < end_) {
      if (data[i] == '\r' && i + 1 == end_ && !fileExhausted_) {
        // The byte after a CR decides whether it is CR LF: fetch it first.
        const std::size_t offset = i - pos_;
        Refill();
        scan = pos_ + offset;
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
    const std::size_t offset = end_ - pos_;
    Refill();
    scan = pos_ + offset;
  }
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
  SplitFields(ReadLine(), lineCells_);
  return DecodeTimestamp(lineCells_[0]);
}

}  // namespace resumemois
