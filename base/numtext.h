#pragma once
// Number texts of the correction and factor tables. Decimals accept "." and
// "," alike whatever the user's locale (textToDouble); whole numbers are an
// optional sign and decimal digits only.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

namespace numtext {

// d cut toward zero into the signed integer type T; false (value untouched)
// when d is not finite or the cut value lies outside T's range. Every cast
// of a floating value to an integer goes through here: outside the range
// the cast itself would be undefined.
template <class T>
bool truncToInt(double d, T& value) {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
  // T's lowest value is minus a power of two, exact as a double; its
  // negation is the first value past the top of the range.
  constexpr double lowest = double(std::numeric_limits<T>::min());
  if (!std::isfinite(d)) return false;
  d = std::trunc(d);
  if (!(d >= lowest && d < -lowest)) return false;
  value = T(d);
  return true;
}

// A decimal number cut toward zero; false when it is not a number or lies
// outside the 64-bit range.
bool toTruncatedInt64(const std::string& text, int64_t& value);
// Optional sign and decimal digits within the type's range.
bool toInt64(const std::string& text, int64_t& value);
bool toInt32(const std::string& text, int32_t& value);

// v with two decimals and a point, whatever the user's locale (the tables'
// files are read on other machines).
std::string twoDecimals(double v);

}  // namespace numtext
