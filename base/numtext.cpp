/*
 * Converts table texts to integers and writes doubles with a fixed point. The 64-bit parser does
 * the digit work; the 32-bit one narrows its result, and the truncating one goes through a double
 * only when the exact parse refuses. A failed parse leaves the caller's value untouched.
 */
#include "base/numtext.h"

#include <charconv>

#include <cctype>

#include "base/parseargument.h"

namespace numtext {

bool toTruncatedInt64(const std::string& text, int64_t& value) {
  // Plain digits are taken exactly: through a double a frequency above 2^53
  // would come back as a neighbour of itself.
  if (toInt64(text, value)) return true;
  double d = 0;
  return textToDouble(text, d) && truncToInt(d, value);
}

bool toInt64(const std::string& text, int64_t& value) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  size_t i = b;
  bool negative = false;
  if (i < e && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == e) return false;
  uint64_t mag = 0;
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < e; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    const unsigned d = unsigned(text[i] - '0');
    // Tested before multiplying, so mag * 10 + d can neither pass the limit nor wrap.
    if (mag > (limit - d) / 10) return false;
    mag = mag * 10 + d;
  }
  // Negating in unsigned arithmetic lets a magnitude of 2^63 become INT64_MIN without signed
  // overflow.
  value = negative ? int64_t(0 - mag) : int64_t(mag);
  return true;
}

bool toInt32(const std::string& text, int32_t& value) {
  int64_t v = 0;
  if (!toInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

std::string twoDecimals(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

}  // namespace numtext
