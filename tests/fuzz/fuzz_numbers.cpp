// Number and field readers: whatever they accept is in range and finite
// and reads back the same from the text the program writes for it; the
// field splitters stay inside the caller's buffers.
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/parseargument.h"
#include "base/numtext.h"
#include "fuzz/fuzztarget.h"
#include "platform/inifile.h"

using mvfuzz::check;

MV_FUZZ_TARGET(numbers) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  double d = 0;
  if (textToDouble(text, d)) {
    check(std::isfinite(d), "number reader gave a value that is not finite");
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    double back = 0;
    check(textToDouble(std::string(buf, r.ptr), back), "written double not read back");
    check(std::memcmp(&back, &d, sizeof d) == 0, "double changed through its text");
    check(IniFile::formatDouble(d) == std::string(buf, r.ptr), "INI double text differs");
    int64_t cut = 0;
    if (numtext::toTruncatedInt64(text, cut)) check(double(cut) == std::trunc(d), "cut toward zero is wrong");
  }

  int64_t i64 = 0;
  if (numtext::toInt64(text, i64)) {
    int64_t back = 0;
    check(numtext::toInt64(std::to_string(i64), back) && back == i64, "int64 changed through its text");
    int32_t i32 = 0;
    check(numtext::toInt32(text, i32) == (i64 >= INT32_MIN && i64 <= INT32_MAX), "int32 range wrong");
  }

  int v = 0;
  if (IniFile::parseInteger(text, v)) {
    int back = 0;
    check(IniFile::parseInteger(std::to_string(v), back) && back == v, "INI integer changed through its text");
  }

  // Splitters over a C string: the text up to its first zero byte.
  parseargument split;
  FieldBuffers<8, 16> fields;
  const char sep = size > 0 ? char(data[0]) : ';';
  const int n = split.splitFields(text.c_str(), fields.fields(), fields.count(), fields.length(), sep, size % 2);
  check(n >= 0 && n <= fields.count(), "field count out of range");
  for (int i = 0; i < n; ++i) check(std::strlen(fields[i]) < size_t(fields.length()), "field overran");
  const int m = split.splitCommandLine(text.c_str(), fields.fields(), fields.count(), fields.length(), size % 3 == 0);
  check(m >= 0 && m <= fields.count(), "argument count out of range");
  for (int i = 0; i < m; ++i) check(std::strlen(fields[i]) < size_t(fields.length()), "argument overran");
}
