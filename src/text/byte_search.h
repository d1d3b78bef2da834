// The byte searches made over the records of a file: where an unquoted
// field stops and how many blanks lead it, a word of eight bytes at a
// time; where a given byte is; and the marks of a whole block, for the counting
// of a long log, at 32 bytes a step with AVX2, 16 with SSE2 (every x86-64)
// and a byte at a time elsewhere. Every form of the marks gives the same
// answers; each is kept callable so that tests compare them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace xfersum {

// The data of a file end just before its first byte 26.
inline constexpr char EndOfData = 26;

// Eight blanks, as a word of eight bytes.
inline constexpr std::uint64_t EightBlanks = 0x2020202020202020ull;

// The bytes that stop an unquoted field: comma, CR, LF and NUL.
constexpr bool IsUnquotedStop(char c) { return c == ',' || c == '\r' || c == '\n' || c == '\0'; }

// Eight bytes at a time: a word is marked when one of its bytes is below
// 14 or a comma, and only the bytes of a marked word from its first mark
// on are looked at one by one. (The marks are exact up to the first one;
// above it a borrow can mark a byte that is none, and tabs and other bytes
// below 14 are marked too, which the byte test sorts out.)
inline std::size_t FindUnquotedStop(std::string_view bytes) {
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Highs = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      const std::uint64_t not_comma = word ^ (Ones * ',');
      const std::uint64_t marks =
          ((word - Ones * 14) & ~word & Highs) | ((not_comma - Ones) & ~not_comma & Highs);
      if (marks == 0) continue;
      for (std::size_t j = i + std::countr_zero(marks) / 8; j < i + 8; ++j) {
        if (IsUnquotedStop(p[j])) return j;
      }
    }
  }
  for (; i < n; ++i) {
    if (IsUnquotedStop(p[i])) return i;
  }
  return n;
}

inline std::size_t LeadingBlanks(std::string_view bytes) {
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word != EightBlanks) return i + std::countr_zero(word ^ EightBlanks) / 8;
    }
  }
  while (i < n && p[i] == ' ') ++i;
  return i;
}

inline std::size_t FindByte(std::string_view bytes, char c) {
  const std::size_t at = bytes.find(c);
  return at == std::string_view::npos ? bytes.size() : at;
}

namespace portable {

// Marks, a bit per byte, 64 bytes a word, where bytes[i] is a comma, a
// quote, a byte up to 26 or `also`: every stop of an unquoted field and
// the byte 26 that ends the data are marked, and so are quotes, tabs and
// other control bytes, which a reader of the marks sorts out, and `also`,
// a byte the reader wants to know of (a comma for none). The words cover
// the bytes rounded up to 64; bits beyond the end are 0. The answer is
// where the data end: the place of the first byte 26, or the size.
inline std::size_t MarkUnquotedStops(std::string_view bytes, std::uint64_t* marks, char also) {
  std::size_t data_end = bytes.size();
  for (std::size_t w = 0; w * 64 < bytes.size(); ++w) {
    std::uint64_t m = 0;
    for (std::size_t i = w * 64; i < bytes.size() && i < w * 64 + 64; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c <= 26 || c == ',' || c == '"' || bytes[i] == also) m |= std::uint64_t{1} << (i - w * 64);
      if (c == EndOfData && data_end == bytes.size()) data_end = i;
    }
    marks[w] = m;
  }
  return data_end;
}

}  // namespace portable

#if defined(__SSE2__)

// The marks in 32-byte steps (AVX2) or 16-byte steps (SSE2), each of the
// whole words, the rest in the portable way; MarkUnquotedStops takes the
// widest the processor has. Whether a byte 26 is among the whole words is
// gathered on the way, and only then is its place looked for.
[[gnu::target("avx2")]] inline std::uint32_t Marks32(const char* at, char also, __m256i& ends) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(26)), v);
  __m256i others =
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(',')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')));
  if (also != ',') others = _mm256_or_si256(others, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(also)));  // else marked
  ends = _mm256_or_si256(ends, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(EndOfData)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(low, others)));
}

namespace avx2 {
[[gnu::target("avx2")]] inline std::size_t MarkUnquotedStops(std::string_view bytes, std::uint64_t* marks,
                                                              char also) {
  const char* const p = bytes.data();
  const std::size_t whole = bytes.size() / 64;
  __m256i ends = _mm256_setzero_si256();
  for (std::size_t w = 0; w < whole; ++w) {
    marks[w] = Marks32(p + w * 64, also, ends) | std::uint64_t{Marks32(p + w * 64 + 32, also, ends)} << 32;
  }
  const std::size_t rest = whole * 64 + portable::MarkUnquotedStops(bytes.substr(whole * 64), marks + whole, also);
  return _mm256_testz_si256(ends, ends) ? rest : FindByte(bytes, EndOfData);
}
}  // namespace avx2

namespace sse2 {
inline std::size_t MarkUnquotedStops(std::string_view bytes, std::uint64_t* marks, char also) {
  const char* const p = bytes.data();
  const std::size_t whole = bytes.size() / 64;
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i also_v = _mm_set1_epi8(also);
  const __m128i low_end = _mm_set1_epi8(26);
  __m128i ends = _mm_setzero_si128();
  for (std::size_t w = 0; w < whole; ++w) {
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w * 64 + 16 * k));
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, low_end), v);
      __m128i others = _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote));
      if (also != ',') others = _mm_or_si128(others, _mm_cmpeq_epi8(v, also_v));  // else marked
      ends = _mm_or_si128(ends, _mm_cmpeq_epi8(v, low_end));
      m |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, others)))} << (16 * k);
    }
    marks[w] = m;
  }
  const std::size_t rest = whole * 64 + portable::MarkUnquotedStops(bytes.substr(whole * 64), marks + whole, also);
  return _mm_movemask_epi8(ends) == 0 ? rest : FindByte(bytes, EndOfData);
}
}  // namespace sse2

inline bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

inline std::size_t MarkUnquotedStops(std::string_view bytes, std::uint64_t* marks, char also) {
  return HasAvx2() ? avx2::MarkUnquotedStops(bytes, marks, also) : sse2::MarkUnquotedStops(bytes, marks, also);
}

#else

inline std::size_t MarkUnquotedStops(std::string_view bytes, std::uint64_t* marks, char also) {
  return portable::MarkUnquotedStops(bytes, marks, also);
}
namespace avx2 = portable;
namespace sse2 = portable;
inline bool HasAvx2() { return false; }

#endif

}  // namespace xfersum
