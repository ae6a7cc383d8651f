#pragma once
// Number texts of the correction and factor tables. Decimals accept "." and
// "," alike whatever the user's locale (textToDouble); whole numbers are an
// optional sign and decimal digits only.
#include <cstdint>
#include <string>

namespace numtext {

// A decimal number cut toward zero; false when it is not a number or lies
// outside the 64-bit range.
bool toTruncatedInt64(const std::string& text, int64_t& value);
// Optional sign and decimal digits within the type's range.
bool toInt64(const std::string& text, int64_t& value);
bool toInt32(const std::string& text, int32_t& value);

}  // namespace numtext
