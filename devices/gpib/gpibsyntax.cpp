/*
 * Builds the command texts for the built-in instruments and decodes what they answer, without
 * touching the link. Levels and frequencies go in as numbers and come out as text to send; a
 * status byte or reply line goes in and a verdict or value comes out. The number formatting of
 * snprintf() follows the C locale, so texts with decimals pass through a helper that restores the
 * point. Nothing is kept between calls.
 */
#include "devices/gpib/gpibsyntax.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/parseargument.h"

namespace gpibsyntax {

namespace {

// ";" separates the fields in the templates of the Marconi texts; the
// instrument takes ",", and "." as its decimal point.
std::string marconiText(std::string s) {
  // Each character is changed once, so a comma made from ";" is not turned into a point. "LV;-;
  // ;07,5;DB" becomes "LV,-, ,07.5,DB".
  for (char& c : s) {
    if (c == ',') c = '.';
    else if (c == ';') c = ',';
  }
  return s;
}

std::string points(std::string s) {
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

std::string trimLeft(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// from_chars() accepts no blanks, so they are removed at both ends first. Any other leftover
// character makes the field invalid.
bool integerField(const std::string& text, int& out) {
  std::string s = trimLeft(text);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Whole part toward zero, saturated to a range the encodings can refuse.
int wholePart(double v) {
  // Converting a non-finite or oversized double to int is undefined, hence this test and the clamp
  // below. NaN takes the negative value.
  if (!std::isfinite(v)) return v > 0 ? 1'000'000 : -1'000'000;
  return static_cast<int>(std::trunc(std::fmax(-1e6, std::fmin(1e6, v))));
}

}  // namespace

int hp8671bLevel(double x, double refTXPower, bool& highRange, std::string& command) {
  // Splits the level into tens and a rest, both cut toward zero. -23 gives a = -2 and b = -3,
  // written as "K2L6".
  const int a = wholePart(x * 0.1);
  int b = wholePart(x - 10.0 * a);
  highRange = x > 0;
  // A positive level below the reference is counted down from it: 5 with a reference of 10 gives b
  // = -5 and "K0L8".
  if (x > 0 && x < refTXPower) b = wholePart(b - refTXPower);
  char range = 0;
  // The characters continue ASCII after '9', so ':' is step 10 and ';' step 11. -120 has no step
  // of its own: it takes ';' with the vernier '=', which is 51 + 10.
  if (a == -12 || a == -11) range = ';';
  else if (a == -10) range = ':';
  else if (a >= -9 && a <= 0) range = static_cast<char>('0' - a);
  else if (a == 1) range = '0';
  else return -1;
  char vernier = 0;
  if (b == -9) vernier = '<';
  else if (b == -8) vernier = ';';
  else if (b == -7) vernier = ':';
  else if (b >= -6 && b <= 3) vernier = a == -12 ? '=' : static_cast<char>(51 - b);
  else return -1;
  command = std::string("K") + range + "L" + vernier;
  return 0;
}

std::string hp8671bFrequency(int64_t hz) {
  char buf[48];
  // The division drops anything below 1 kHz. 2000000000 Hz becomes "@02000000Z1".
  std::snprintf(buf, sizeof buf, "@%08lldZ1", static_cast<long long>(hz / 1000));
  return buf;
}

std::string marconiLevel(double x) {
  const char sign = x >= 0 ? ' ' : '-';
  // The hundreds digit has its own field, and the magnitude holds the rest: -107.5 becomes
  // "LV,-,1,07.5,DB".
  const char hundreds = x > -100 ? ' ' : '1';
  const double magnitude = x > -100 ? std::fabs(x) : std::fabs(x + 100);
  char buf[64];
  std::snprintf(buf, sizeof buf, "LV;%c;%c;%04.1f;DB", sign, hundreds, magnitude);
  return marconiText(buf);
}

std::string marconiFrequency(int64_t hz) {
  char buf[64];
  // Hz are written as kHz with three decimals, so no digit is lost: 145000000 becomes
  // "CF,145000.000,KZ,IS".
  std::snprintf(buf, sizeof buf, "CF;%.3f;KZ;IS", static_cast<double>(hz) * 0.001);
  return marconiText(buf);
}

Verdict marconiVerdict(int status, std::string& fatalText) {
  // Only the low five bits hold the code. Codes not listed count as good, and fatalText is written
  // for fatal ones alone.
  switch (status & 0x1F) {
    case 1: fatalText = "RPP TRIPPED"; return Verdict::fatal;
    case 10: fatalText = "PROM checksum failure"; return Verdict::fatal;
    case 12: fatalText = "Main RAM checksum failure"; return Verdict::fatal;
    case 13: fatalText = "Stack RAM checksum failure"; return Verdict::fatal;
    case 14: fatalText = "Both RAM checksum failure"; return Verdict::fatal;
    case 3: case 5: case 19: case 20: case 21: case 22: case 23: return Verdict::repeat;
    default: return Verdict::good;
  }
}

std::string hp3325bLevel(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "AM%.1fDB", x);
  return points(buf);
}

std::string hp3325bFrequency(int64_t hz) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "FR%lldHZ", static_cast<long long>(hz));
  return buf;
}

// Expects a reply such as "IPW -35.2,0": header and value, then a status field. A wrong shape
// gives -4, another header -5 and a non-zero status -6. dBm is written only on success.
int hp3708aReading(const std::string& reply, double& dBm) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = reply.find(',', start);
    fields.push_back(reply.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() < 2) return -4;
  int status = 0;
  if (!integerField(fields[1], status)) return -4;
  std::vector<std::string> words;
  const std::string head = trimLeft(fields[0]);
  for (size_t at = 0; at < head.size();) {
    const size_t blank = head.find(' ', at);
    const size_t end = blank == std::string::npos ? head.size() : blank;
    // Skips the empty pieces between repeated blanks, so the value is words[1] however wide the
    // gap is.
    if (end > at) words.push_back(head.substr(at, end - at));
    at = end + 1;
  }
  if (words.size() < 2) return -4;
  double value = 0;
  if (!textToDouble(words[1], value)) return -4;
  if (words[0] != "IPW") return -5;
  if (status != 0) return -6;
  dBm = value;
  return 0;
}

}  // namespace gpibsyntax
