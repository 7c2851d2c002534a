/*
 * Turns JSON number literals into doubles or 64-bit integers, and doubles back into text. Reading
 * leans on from_chars, with a scan of the literal itself to settle which end of the range was
 * missed. Both output styles go through one path: the double is split into its shortest digits and
 * a decimal exponent, and the exponent then picks plain or exponent notation. The styles differ
 * only in the bounds and exponent padding they pass in. No state is kept between calls, and the
 * char* helpers each return the position after their last byte, so calls chain.
 */
#include "json/json_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace viravi::json {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// When from_chars reports a value out of range it does not say in which
// direction. The decimal exponent of the first significant digit does: the
// range ends near 1e308 and 1e-324, so its sign alone separates overflow
// from underflow.
bool exceedsDoubleRange(std::string_view literal) {
  std::size_t i = literal[0] == '-' ? 1 : 0;
  int64_t leadExponent = 0;
  bool foundSignificant = false;
  const std::size_t integerStart = i;
  while (i < literal.size() && isDigit(literal[i])) ++i;
  const std::size_t integerEnd = i;
  for (std::size_t k = integerStart; k < integerEnd && !foundSignificant; ++k) {
    if (literal[k] != '0') {
      // For 250 the first significant digit is at k = 0 with integerEnd = 3, so the exponent is 2.
      leadExponent = static_cast<int64_t>(integerEnd - k) - 1;
      foundSignificant = true;
    }
  }
  if (i < literal.size() && literal[i] == '.') {
    ++i;
    const std::size_t fractionStart = i;
    while (i < literal.size() && isDigit(literal[i])) {
      if (!foundSignificant && literal[i] != '0') {
        // For 0.05 one zero precedes the 5, so the exponent is -2.
        leadExponent = -static_cast<int64_t>(i - fractionStart) - 1;
        foundSignificant = true;
      }
      ++i;
    }
  }
  // Zero stays in range whatever exponent follows it.
  if (!foundSignificant) return false;
  int64_t exponent = 0;
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    const bool negative = literal[i] == '-';
    if (literal[i] == '-' || literal[i] == '+') ++i;
    constexpr int64_t kSaturation = 1'000'000'000;  // far beyond any finite double
    for (; i < literal.size(); ++i) {
      // Capping at each step keeps a very long exponent from overflowing int64_t while preserving
      // its sign's effect on the sum.
      exponent = std::min<int64_t>(exponent * 10 + (literal[i] - '0'), kSaturation);
    }
    if (negative) exponent = -exponent;
  }
  // Meaningful only once from_chars has reported out of range: 0.001e400 gives -3 + 400, an
  // overflow.
  return leadExponent + exponent > 0;
}

// The shortest digits that read back as v, with the decimal exponent of the
// first digit: v = 0.d1d2d3... * 10^(exponent + 1).
struct ShortestDigits {
  bool negative = false;
  char digits[20] = {};
  int count = 0;
  int exponent = 0;
};

// Needs a finite v, since the digit loop stops at the 'e' of scientific notation. 1500 becomes
// "1.5e+03", hence digits "15", count 2, exponent 3.
ShortestDigits shortestDigits(double v) {
  ShortestDigits result;
  char buffer[40];
  const auto converted =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  const char* p = buffer;
  if (*p == '-') {
    result.negative = true;
    ++p;
  }
  while (*p != 'e') {
    if (*p != '.') result.digits[result.count++] = *p;
    ++p;
  }
  ++p;
  int exponent = 0;
  // from_chars rejects a leading '+', so it is stepped over; a '-' is left for it to parse.
  std::from_chars(*p == '+' ? p + 1 : p, converted.ptr, exponent);
  result.exponent = exponent;
  return result;
}

char* writeDigits(const char* digits, int count, char* out) {
  std::memcpy(out, digits, static_cast<std::size_t>(count));
  return out + count;
}

char* writeZeros(int count, char* out) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

// Three layouts: 1500 pads "15" with two zeros, 123456.5 puts the point after exponent + 1 = 6
// digits, and 0.00012345 (exponent -4) gets three zeros after "0.".
char* writePlain(const ShortestDigits& d, char* out) {
  if (d.negative) *out++ = '-';
  if (d.exponent >= 0) {
    const int integerDigits = d.exponent + 1;
    if (d.count <= integerDigits) {
      out = writeDigits(d.digits, d.count, out);
      return writeZeros(integerDigits - d.count, out);
    }
    out = writeDigits(d.digits, integerDigits, out);
    *out++ = '.';
    return writeDigits(d.digits + integerDigits, d.count - integerDigits, out);
  }
  *out++ = '0';
  *out++ = '.';
  out = writeZeros(-d.exponent - 1, out);
  return writeDigits(d.digits, d.count, out);
}

char* writeExponential(const ShortestDigits& d, int minExponentDigits, char* out) {
  if (d.negative) *out++ = '-';
  *out++ = d.digits[0];
  if (d.count > 1) {
    *out++ = '.';
    out = writeDigits(d.digits + 1, d.count - 1, out);
  }
  *out++ = 'e';
  *out++ = d.exponent < 0 ? '-' : '+';
  char magnitude[8];
  const auto written = std::to_chars(magnitude, magnitude + sizeof magnitude, std::abs(d.exponent));
  const int length = static_cast<int>(written.ptr - magnitude);
  // With a minimum of 2, exponent 6 becomes "06"; three-digit exponents are left as they are.
  if (length < minExponentDigits) out = writeZeros(minExponentDigits - length, out);
  return writeDigits(magnitude, length, out);
}

// Zero has no shortest digits to speak of; its sign is all that shows.
char* writeZero(double v, char* out) {
  // -0.0 compares equal to 0, so only the sign bit tells them apart.
  if (std::signbit(v)) *out++ = '-';
  *out++ = '0';
  return out;
}

// Shortest digits laid out in plain notation when the decimal exponent of
// the first digit lies in [lowest, highest], in exponent notation otherwise.
char* writeShortest(double v, int lowest, int highest, int minExponentDigits, char* out) {
  if (v == 0) return writeZero(v, out);
  const ShortestDigits d = shortestDigits(v);
  if (d.exponent >= lowest && d.exponent <= highest) return writePlain(d, out);
  return writeExponential(d, minExponentDigits, out);
}

}  // namespace

bool isPlainInteger(std::string_view literal) {
  const std::size_t start = !literal.empty() && literal[0] == '-' ? 1 : 0;
  // Rejects both an empty literal and a lone "-".
  if (start == literal.size()) return false;
  for (std::size_t i = start; i < literal.size(); ++i) {
    if (!isDigit(literal[i])) return false;
  }
  return true;
}

std::optional<double> readNumber(std::string_view literal) {
  double value = 0;
  const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (error == std::errc()) return value;
  if (error != std::errc::result_out_of_range || exceedsDoubleRange(literal)) return std::nullopt;
  // Too small to represent: the sign is taken from the text because from_chars left value
  // untouched.
  return literal[0] == '-' ? -0.0 : 0.0;
}

std::optional<int64_t> readPlainInt64(std::string_view literal) {
  if (!isPlainInteger(literal)) return std::nullopt;
  int64_t value = 0;
  const char* const last = literal.data() + literal.size();
  const auto [end, error] = std::from_chars(literal.data(), last, value);
  // 9223372036854775808 is one past the maximum and fails here; "-0" succeeds as 0, losing its
  // sign.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

char* writeJsonNumber(double v, char* out) {
  return writeShortest(v, -6, 20, 1, out);
}

void appendJsonNumber(double v, std::string& out) {
  // The longest text takes 25 bytes: a sign, "0.", five zeros and 17 digits at exponent -6.
  char text[kMaxNumberBytes];
  out.append(text, static_cast<std::size_t>(writeJsonNumber(v, text) - text));
}

void appendVerbNumber(double v, std::string& out) {
  char text[kMaxNumberBytes];
  // The upper bound of 5 keeps 999999 plain while 1000000, with exponent 6, becomes "1e+06".
  out.append(text, static_cast<std::size_t>(writeShortest(v, -4, 5, 2, text) - text));
}

}  // namespace viravi::json
