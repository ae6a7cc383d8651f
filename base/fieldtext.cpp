/*
 * Splits table text into lines and finds or replaces the characters that would break a row.
 */
#include "base/fieldtext.h"

namespace fieldtext {

// "a\r\n\nb" gives "a", "" and "b"; a line break at the very end adds no empty line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  bool any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      any = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur.push_back(c);
      any = true;
    }
  }
  if (any) lines.push_back(cur);
  return lines;
}

std::string storable(const std::string& text) {
  std::string s = text;
  // Works character by character, so CR LF becomes two blanks and the length stays the same.
  for (char& c : s) {
    if (c == ';') c = ',';
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

bool breaksFields(const std::string& text) { return text.find_first_of(";\r\n") != std::string::npos; }

}  // namespace fieldtext
