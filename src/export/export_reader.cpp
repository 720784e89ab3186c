#include "export/export_reader.hpp"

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

}  // namespace

void SplitFields(std::string_view text, TStringArray& cells) {
  cells.clear();
  const char* start = text.data();
  const char* const stop = text.data() + text.size();
  for (;;) {
    const void* found =
        start == stop ? nullptr : std::memchr(start, ';', static_cast<std::size_t>(stop - start));
    if (found == nullptr) {
      cells.emplace_back(start, static_cast<std::size_t>(stop - start));
      return;
    }
    const char* semicolon = static_cast<const char*>(found);
    cells.emplace_back(start, static_cast<std::size_t>(semicolon - start));
    start = semicolon + 1;
  }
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
    std::size_t i = scan;
    // LF (0x0A), CR (0x0D) and 0x1A all lie at or below 0x1A.
    while (i < end_ && (static_cast<unsigned char>(data[i]) > 0x1A ||
                        (data[i] != '\n' && data[i] != '\r' && data[i] != EndOfFileByte))) {
      ++i;
    }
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
