/*
 * Cuts text into caller-owned buffers, checks and converts decimal numbers, and drains a message
 * queue up to a limit. Both splitters start with begin(), feed characters through putChar() and
 * close fields with endField(), sharing the field index and write position kept in the object. One
 * object therefore serves one split at a time, and only fields below the returned count are
 * meaningful.
 */
#include "base/parseargument.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

void parseargument::begin(int maxF, int maxL) {
  maxFields = maxF;
  maxLen = maxL;
  count = 0;
  pos = 0;
}

// Characters past maxLen - 1 are dropped, which keeps the last place for the terminator: an
// overlong field is cut short, not split in two.
void parseargument::putChar(char c, char** fields) {
  if (count >= maxFields || maxLen <= 0) return;
  if (pos < maxLen - 1) fields[count][pos++] = c;
}

// The terminator is written only here, so a field that is never ended is neither terminated nor
// counted.
bool parseargument::endField(char** fields) {
  if (count < maxFields) {
    if (maxLen > 0) fields[count][pos] = '\0';
    ++count;
  }
  pos = 0;
  return count >= maxFields;
}

int parseargument::splitFields(const char* text, char** fields, int maxF, int maxL, char sep, int keepEmpty) {
  begin(maxF, maxL);
  if (!text || maxF <= 0) return 0;
  bool inField = false;
  for (const char* p = text; *p && count < maxFields; ++p) {
    if (inField) {
      if (*p == sep) {
        endField(fields);
        inField = false;
      } else {
        putChar(*p, fields);
      }
    } else if (*p != sep) {
      inField = true;
      putChar(*p, fields);
    } else if (keepEmpty == 1) {
      // A separator met outside a field stands for an empty one: "a,,b" gives "a", "" and "b".
      // With other keepEmpty values runs of separators collapse. A trailing separator adds
      // nothing, so "a," is one field either way.
      endField(fields);
    }
  }
  if (inField && count < maxFields) endField(fields);
  return count;
}

// A three-state scan in which only the space character separates fields. Quotes may open in the
// middle of a field, and a closing quote does not end it: "b c"d is the single field b cd, or "b
// c"d when keepQuotes is 1. An empty pair of quotes gives an empty field.
int parseargument::splitCommandLine(const char* text, char** fields, int maxF, int maxL, int keepQuotes) {
  begin(maxF, maxL);
  if (!text || maxF <= 0) return 0;
  enum { Between, InField, InQuotes } state = Between;
  for (const char* p = text; *p && count < maxFields; ++p) {
    const char c = *p;
    switch (state) {
      case Between:
        if (c == ' ') break;
        if (c == '"') {
          if (keepQuotes == 1) putChar(c, fields);
          state = InQuotes;
        } else {
          putChar(c, fields);
          state = InField;
        }
        break;
      case InField:
        if (c == ' ') {
          endField(fields);
          state = Between;
        } else {
          if (c != '"' || keepQuotes == 1) putChar(c, fields);
          if (c == '"') state = InQuotes;
        }
        break;
      case InQuotes:
        if (c == '"') {
          if (keepQuotes == 1) putChar(c, fields);
          state = InField;
        } else {
          putChar(c, fields);
        }
        break;
    }
  }
  // An unterminated quote forms no field; its characters are discarded.
  if (state == InField && count < maxFields) endField(fields);
  pos = 0;
  return count;
}

std::string normalizeDecimalText(const std::string& text) {
  const lconv* lc = std::localeconv();
  const char dp = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
  std::string out = text;
  for (char& c : out)
    if (c == '.' || c == ',') c = dp;
  return out;
}

namespace {

// An optional sign, digits with at most one decimal point, and an optional
// exponent: what a stored number may look like. strtod alone would also take
// "inf", "nan" and hexadecimal forms.
bool isPlainDecimal(const std::string& t) {
  size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  // A digit on either side of the point is enough: "5." and ".5" pass, a lone "." does not.
  if (digits == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

}  // namespace

bool textToDouble(const std::string& text, double& value) {
  // Parsed by hand-off to strtod under a private copy with "." so that the
  // process locale never changes what a stored number means.
  std::string t = text;
  size_t b = 0, e = t.size();
  while (b < e && std::isspace(static_cast<unsigned char>(t[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(t[e - 1]))) --e;
  t = t.substr(b, e - b);
  if (t.empty()) return false;
  for (char& c : t)
    if (c == ',') c = '.';
  // Checked while the separator is still a point, before the locale's character goes in. Commas
  // are points by now, so "1,234.5" has two and is refused, while "1,234" reads as 1.234.
  if (!isPlainDecimal(t)) return false;
  const lconv* lc = std::localeconv();
  const char dp = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
  if (dp != '.')
    for (char& c : t)
      if (c == '.') c = dp;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || *end != '\0') return false;
  // Past the double range strtod gives infinity: that is no stored number
  // either (saved again it would come back as something else).
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

int dispatchPendingMessages(const std::function<bool()>& pending,
                            const std::function<bool()>& takeAndDispatch, int maxCount) {
  int count = 0;
  while (pending()) {
    // The limit is tested only after pending() has said yes, so maxCount + 1 means a message is
    // still waiting; a queue that empties exactly at the limit returns maxCount.
    if (count >= maxCount) return count + 1;
    if (!takeAndDispatch()) return -1;
    ++count;
  }
  return count;
}
