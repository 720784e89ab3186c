#pragma once

// Sixteen bytes of a line tested at once (and four such blocks in one 64-bit
// mask): the reader passes over the long runs of ordinary bytes a block at a
// time and looks only at the bytes that matter. SSE2 (every x86-64 processor
// has it) does a block in a few instructions; elsewhere two 64-bit words stand
// in for it, with the same results (a test compares both with a byte loop).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define RESUME_MOIS_SSE2 1
#endif

namespace resumemois::detail {

inline constexpr std::size_t BlockSize = 16;

// Bit k of a block mask stands for byte k of the block.
using TBlockMask = std::uint32_t;

namespace portable {

constexpr std::uint64_t EveryLane = 0x0101010101010101ULL;
constexpr std::uint64_t HighBits = 0x8080808080808080ULL;
constexpr std::uint64_t LowBits = 0x7F7F7F7F7F7F7F7FULL;

// Eight bytes with the first in the lowest lane, whatever the byte order.
inline std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xFF) << (56 - 8 * k);
    word = swapped;
  }
  return word;
}

// The high bit of each lane that holds `byte`, exactly: no borrow crosses lanes.
inline std::uint64_t LanesEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (EveryLane * byte);
  return ~(((x & LowBits) + LowBits) | x) & HighBits;
}

// The eight high bits of the lanes gathered into bits 0 to 7, by one multiply.
inline TBlockMask Gather(std::uint64_t lanes) {
  return static_cast<TBlockMask>(((lanes >> 7) * 0x0102040810204080ULL) >> 56);
}

inline TBlockMask MaskOfByte(const char* block, char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return Gather(LanesEqual(LoadWord(block), b)) | Gather(LanesEqual(LoadWord(block + 8), b)) << 8;
}

inline TBlockMask MaskOfLineEnds(const char* block) {
  auto ends = [](std::uint64_t word) {
    return LanesEqual(word, '\n') | LanesEqual(word, '\r') | LanesEqual(word, 0x1A);
  };
  return Gather(ends(LoadWord(block))) | Gather(ends(LoadWord(block + 8))) << 8;
}

// Bytes 0 to 0x1A: the line ends and the rarer control bytes below them.
inline bool AnyLowByte64(const char* bytes) {
  std::uint64_t below = 0;
  for (int k = 0; k < 64; k += 8) {
    const std::uint64_t word = LoadWord(bytes + k);
    below |= (word - EveryLane * 0x1B) & ~word;
  }
  return (below & HighBits) != 0;
}

}  // namespace portable

#ifdef RESUME_MOIS_SSE2
namespace sse2 {

inline TBlockMask MaskOfByte(const char* block, char byte) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  return static_cast<TBlockMask>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}

inline TBlockMask MaskOfLineEnds(const char* block) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x1A)));
  return static_cast<TBlockMask>(_mm_movemask_epi8(ends));
}

inline bool AnyLowByte64(const char* bytes) {
  auto load = [bytes](int k) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
  };
  // The smallest byte of each lane over the four blocks; a lane is low when
  // it is at most 0x1A, that is when subtracting 0x1A (saturating) leaves 0.
  const __m128i least =
      _mm_min_epu8(_mm_min_epu8(load(0), load(16)), _mm_min_epu8(load(32), load(48)));
  const __m128i over = _mm_subs_epu8(least, _mm_set1_epi8(0x1A));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0;
}

}  // namespace sse2
namespace fastest = sse2;
#else
namespace fastest = portable;
#endif

// The bytes of a block equal to `byte`.
inline TBlockMask MaskOfByte(const char* block, char byte) {
  return fastest::MaskOfByte(block, byte);
}

// The bytes of a block that end a line: LF, CR and 0x1A.
inline TBlockMask MaskOfLineEnds(const char* block) {
  return fastest::MaskOfLineEnds(block);
}

// The same for 64 bytes, four blocks in one mask.
inline std::uint64_t MaskOfByte64(const char* bytes, char byte) {
  return std::uint64_t{MaskOfByte(bytes, byte)} |
         std::uint64_t{MaskOfByte(bytes + 16, byte)} << 16 |
         std::uint64_t{MaskOfByte(bytes + 32, byte)} << 32 |
         std::uint64_t{MaskOfByte(bytes + 48, byte)} << 48;
}
inline std::uint64_t MaskOfLineEnds64(const char* bytes) {
  return std::uint64_t{MaskOfLineEnds(bytes)} | std::uint64_t{MaskOfLineEnds(bytes + 16)} << 16 |
         std::uint64_t{MaskOfLineEnds(bytes + 32)} << 32 |
         std::uint64_t{MaskOfLineEnds(bytes + 48)} << 48;
}

// Whether any of 64 bytes is 0 to 0x1A: false says at once that none ends a
// line, which is the answer for most 64-byte runs of a line. (A borrow may
// mark lanes above a low byte in the portable test, never without one.)
inline bool AnyLowByte64(const char* bytes) {
  return fastest::AnyLowByte64(bytes);
}

// The line ends of 64 bytes, looked for only when the quick test above says
// there may be one.
inline std::uint64_t LineEnds64(const char* bytes) {
  return AnyLowByte64(bytes) ? MaskOfLineEnds64(bytes) : 0;
}

// The first byte of a nonzero mask, and the mask without it.
inline std::size_t FirstByte(std::uint64_t mask) {
  return static_cast<unsigned>(std::countr_zero(mask));
}
inline std::uint64_t WithoutFirstByte(std::uint64_t mask) {
  return mask & (mask - 1);
}
// The bytes of a mask that stand before its first byte.
inline std::uint64_t BeforeFirstByte(std::uint64_t mask) {
  return (mask & (~mask + 1)) - 1;
}

}  // namespace resumemois::detail
