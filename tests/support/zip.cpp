/*
 * Unpacks a zip archive held in memory and checks its structure on the way. ReadZip starts from
 * the end record, walks the central directory, and for each entry goes to the local header and the
 * data, which it inflates if needed and compares with the stored size and CRC. It returns an empty
 * string or the first defect found; members read before a defect stay in the map.
 */
#include "support/zip.hpp"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace resumemois::testing {
namespace {

std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    // The cast to unsigned char keeps bytes from 0x80 up from spreading their sign. Bytes 50 4b
    // with width 2 give 0x4b50.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

bool Inflate(std::string_view packed, std::size_t size, std::string& out) {
  // The spare byte exposes data longer than announced: with size 10, an eleventh byte makes
  // total_out 11 and the check fails. It also gives zlib some room when size is 0.
  out.assign(size + 1, '\0');
  z_stream stream{};
  // Negative window bits mean raw deflate data without a zlib header, as zip members hold it.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == size;
  inflateEnd(&stream);
  out.resize(size);
  return whole;
}

}  // namespace

std::string ReadZip(const std::string& bytes, std::map<std::string, std::string>& members) {
  members.clear();
  constexpr std::size_t EndRecord = 22;
  if (bytes.size() < EndRecord) return "shorter than a zip's end record";
  // The record is expected in the last 22 bytes, so an archive with a trailing comment is refused.
  const std::size_t end = bytes.size() - EndRecord;
  if (Little(bytes, end, 4) != 0x06054b50 || Little(bytes, end + 20, 2) != 0) {
    return "no end record at the end of the file";
  }
  const std::size_t count = Little(bytes, end + 10, 2);
  const std::size_t directory = Little(bytes, end + 16, 4);
  // The directory must touch the end record: one that starts at 1000 and is 200 long needs the
  // record at 1200.
  if (directory + Little(bytes, end + 12, 4) != end) return "central directory out of place";
  std::size_t at = directory;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 46 > end || Little(bytes, at, 4) != 0x02014b50) return "bad central directory";
    const std::uint32_t method = Little(bytes, at + 10, 2);
    const std::uint32_t crc = Little(bytes, at + 16, 4);
    const std::size_t packedSize = Little(bytes, at + 20, 4);
    const std::size_t size = Little(bytes, at + 24, 4);
    const std::size_t nameSize = Little(bytes, at + 28, 2);
    const std::size_t local = Little(bytes, at + 42, 4);
    if (at + 46 + nameSize > end) return "bad central directory";
    const std::string name = bytes.substr(at + 46, nameSize);
    // Steps to the next entry: a name of 8 bytes with no extra field or comment moves 54 bytes on.
    at += 46 + nameSize + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
    if (local + 30 > directory || Little(bytes, local, 4) != 0x04034b50 ||
        bytes.compare(local + 30, nameSize, name) != 0) {
      return name + ": bad local header";
    }
    // The local header has its own extra field length, which may differ from the directory's, so
    // it is read here.
    const std::size_t data = local + 30 + nameSize + Little(bytes, local + 28, 2);
    if (data + packedSize > directory) return name + ": data past the central directory";
    const std::string_view packed = std::string_view(bytes).substr(data, packedSize);
    std::string content;
    if (method == 0) {
      content = packed;
    } else if (method != 8 || !Inflate(packed, size, content)) {
      return name + ": does not inflate to its size";
    }
    if (content.size() != size ||
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(size)) != crc) {
      return name + ": CRC differs";
    }
    // If a name occurs twice, the later entry replaces the earlier one.
    members[name] = content;
  }
  if (at != end) return "central directory longer than its entries";
  return "";
}

}  // namespace resumemois::testing
