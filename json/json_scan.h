// Fast skipping over the ordinary bytes of JSON strings, sixteen at a time
// where SSE2 is available (every x86-64). Strings make up most of a typical
// reply, so these two loops decide much of the speed of printJson.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace viravi::json {

/// First position in [p, end) holding a quote, a backslash or a control
/// byte (end when none). ORs every skipped byte into highBits, so bit 7 of
/// highBits tells whether a non-ASCII byte was passed.
inline const char* skipStringBytes(const char* p, const char* end, unsigned& highBits) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
    const unsigned stopMask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    const unsigned highMask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (stopMask != 0) {
      const unsigned before = (stopMask & -stopMask) - 1;  // the lanes ahead of the first stop
      highBits |= (highMask & before) != 0 ? 0x80 : 0;
      return p + __builtin_ctz(stopMask);
    }
    highBits |= highMask != 0 ? 0x80 : 0;
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') break;
    highBits |= c;
  }
  return p;
}

/// How many bytes of text equal a and how many equal b, in one pass.
inline std::pair<std::size_t, std::size_t> countTwoBytes(std::string_view text, char a, char b) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t countA = 0;
  std::size_t countB = 0;
#if defined(__SSE2__)
  // Matches are counted in sixteen byte-wide lanes (a match is -1, so
  // subtracting adds one) and summed before a lane can pass 255.
  const __m128i byteA = _mm_set1_epi8(a);
  const __m128i byteB = _mm_set1_epi8(b);
  const __m128i zero = _mm_setzero_si128();
  const auto sumLanes = [&zero](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  while (end - p >= 16) {
    __m128i lanesA = zero;
    __m128i lanesB = zero;
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanesA = _mm_sub_epi8(lanesA, _mm_cmpeq_epi8(bytes, byteA));
      lanesB = _mm_sub_epi8(lanesB, _mm_cmpeq_epi8(bytes, byteB));
    }
    countA += sumLanes(lanesA);
    countB += sumLanes(lanesB);
  }
#endif
  for (; p < end; ++p) {
    countA += *p == a;
    countB += *p == b;
  }
  return {countA, countB};
}

/// Tries the common case of a short string with nothing to escape: when the
/// closing quote lies within the 16 bytes at p and no byte before it needs
/// attention, copies those bytes to out, advances both past them (p to the
/// quote) and returns true. Otherwise changes nothing and returns false.
/// Needs 16 readable bytes at p and 16 writable at out.
inline bool copyShortPlainString(const char*& p, char*& out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  __m128i other = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
  for (const char c : {'\\', '<', '>', '&'}) {
    other = _mm_or_si128(other, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
  }
  const unsigned quotes =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))));
  if (quotes == 0) return false;
  const unsigned before = (quotes & -quotes) - 1;
  const unsigned others = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(other, bytes)));
  if ((others & before) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  const int length = __builtin_ctz(quotes);
  p += length;
  out += length;
  return true;
#else
  (void)p;
  (void)out;
  return false;
#endif
}

/// Copies bytes from p to out and advances both, up to the first byte that
/// a written string cannot copy as it is: quote, backslash, control byte,
/// "<", ">", "&" or any non-ASCII byte (or up to end). Sixteen bytes go at
/// a time, so out needs room for end - p bytes even when fewer are copied.
inline void copyCopyableBytes(const char*& p, const char* end, char*& out) {
#if defined(__SSE2__)
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    __m128i stop = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
    for (const char c : {'"', '\\', '<', '>', '&'}) {
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
    }
    const unsigned stopMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stop, bytes)));
    if (stopMask != 0) {
      const int copied = __builtin_ctz(stopMask);
      p += copied;
      out += copied;
      return;
    }
    p += 16;
    out += 16;
  }
#endif
  for (; p < end; ++p, ++out) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') break;
    *out = *p;
  }
}

}  // namespace viravi::json
