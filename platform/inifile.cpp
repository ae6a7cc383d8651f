/*
 * Keeps a settings file in memory as sections holding lines in file order, so that comments and
 * unknown lines survive a save. load() reads the bytes and loadFromText() parses them; the readers
 * go through get(), which finds section and key by their folded names. The typed writers end in
 * writeString(), which changes memory only, until updateFile() puts text() on disk. The indexes
 * hold positions in the vectors, so a change that moves a keyed line or a section must be followed
 * by the matching reindex().
 */
#include "platform/inifile.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <sstream>
#include <strings.h>

#include "base/levellog.h"
#include "base/parseargument.h"
#include "platform/atomicfile.h"
#include "platform/textread.h"

namespace {

// Profiles are a few hundred kilobytes; a file far larger is no profile.
constexpr uintmax_t kMaxFileBytes = 16u << 20;

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The sizes are compared first; with the length of a alone, "Gain" would match "GainOffset".
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The index form of a section or key name: names compare without case.
std::string folded(const std::string& s) {
  // Folds ASCII letters only, so UTF-8 bytes pass unchanged and the index does not depend on the
  // locale.
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

std::string unquote(const std::string& v) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// A value that would not read back as written (blanks at an end, or
// enclosing quotes of its own) is written inside double quotes.
std::string quoteIfNeeded(const std::string& v) {
  if (v.empty()) return v;
  // Example: 'a' with its own single quotes is stored as "'a'"; unquote() takes off the outer pair
  // only, and 'a' comes back.
  bool blanks = v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t';
  bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
  return (blanks || quoted) ? "\"" + v + "\"" : v;
}

}  // namespace

// The result of load() is dropped here; loadError() still tells an unreadable file from a missing
// one.
IniFile::IniFile(std::string path) { load(path); }

namespace {
// Files are read again and again (settings one value at a time): each
// malformed line is logged the first time this process meets it.
void reportOnce(const std::string& path, const std::vector<std::string>& problems) {
  // The set is shared by every IniFile of the process, hence the mutex.
  static std::mutex m;
  static std::unordered_set<std::string> reported;
  for (const std::string& p : problems) {
    {
      // The lock covers the set only and is released before the log is called.
      std::lock_guard<std::mutex> lk(m);
      if (reported.size() >= 10000) reported.clear();  // bounded; a repeat after that is harmless
      // Path and message form the entry together, so the same bad line in another file is still
      // logged. The message holds the line number, so a line that moved is logged again.
      if (!reported.insert(path + "\n" + p).second) continue;
    }
    mainLevelLog().traceLog("INI file line ignored", path + " " + p, 0);
  }
}
}  // namespace

bool IniFile::load(const std::string& path) {
  // Set before anything can fail: a profile whose file is missing can still be created by
  // updateFile(), and loadFromText() names the path in its error.
  path_ = path;
  std::string bytes;
  const textread::Status st = textread::readRegular(path, kMaxFileBytes, bytes);
  if (st != textread::Status::Ok) {
    // Drops what an earlier load left. It has to come before loadError_ is set, because
    // loadFromText() clears it.
    loadFromText("");
    // A missing file is an empty profile; anything else is worth a line.
    if (st != textread::Status::Missing) {
      loadError_ = textread::statusText(st, path, "settings file");
      mainLevelLog().traceLog("INI file not read", loadError_, -1);
    }
    return false;
  }
  // From here the result is true even when the text does not decode; the profile is then empty and
  // loadError() says why.
  loadFromText(bytes);
  reportOnce(path, problems_);
  return true;
}

void IniFile::loadFromText(const std::string& raw) {
  // Files saved by other editors: UTF-16, CR-only line ends.
  std::string decoded = raw;
  // Works on the copy. When it fails the copy is emptied, so no half-converted text is parsed.
  const bool decodes = textread::normalize(decoded);
  if (!decodes) decoded.clear();
  const std::string& text = decoded;
  // Sections and their index go together, since the index holds positions in sections_.
  sections_.clear();
  sectionIndex_.clear();
  problems_.clear();
  loadError_.clear();
  if (!decodes) {
    problems_.push_back("line 1: UTF-16 text that does not decode: nothing read");
    loadError_ = (path_.empty() ? std::string("the text") : path_) + " is neither UTF-8 nor UTF-16 text";
  }
  modified_ = false;
  // Points into sections_, which may reallocate when a section is added; cur is therefore taken
  // anew from each addSection() call.
  Section* cur = nullptr;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  int lineNo = 0;
  // Captures line by reference, so the message quotes the current line after its CRs and
  // byte-order marks are gone.
  auto bad = [&](const char* why) {
    problems_.push_back("line " + std::to_string(lineNo) + ": " + why + ": " + line);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Every CR before the line end goes: one kept would come back as part
    // of the line once the file is written with LF ends.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // Byte-order marks at the start: all of them, or the next save would
    // start with one that the next load takes away.
    while (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    std::string t = trim(line);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      if (close == std::string::npos) bad("section without \"]\"");
      // For "[Gain]" close is 5 and four characters are taken. Without "]" the whole rest of the
      // line becomes the name.
      std::string name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A header that comes again continues the first section of that name, so its lines join that
      // section and its keys are checked for repeats there.
      cur = findSection(name);
      if (!cur) cur = &addSection(name, false);
      continue;
    }
    // Lines before any header get a section that stays out of sectionIndex_: lookups by name do
    // not find it, yet text() writes it back.
    if (!cur) cur = &addSection("", true);
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    size_t eq = line.find('=');
    if (t.empty() || t[0] == ';' || eq == std::string::npos) {
      // A "#" line without "=" passes silently; one with "=" does not get here and is read as a
      // key.
      if (!t.empty() && t[0] != ';' && t[0] != '#') bad("no \"=\"");
      cur->lines.push_back(Line{"", "", line});
      continue;
    }
    std::string key = trim(line.substr(0, eq));
    // Trimming comes before unquoting, so blanks inside the quotes stay part of the value.
    std::string value = unquote(trim(line.substr(eq + 1)));
    if (key.empty()) {
      bad("no key");
      cur->lines.push_back(Line{"", "", line});
      continue;
    }
    // A repeated key: the first one counts, as with the profile functions.
    if (findLine(*cur, key)) {
      bad("repeated key");
      // Stored with an empty key: the line is written back but cannot be found or changed by name.
      cur->lines.push_back(Line{"", "", line});
      continue;
    }
    // Must precede the push_back, as size() is then the position the new line will get.
    cur->keyIndex.emplace(folded(key), cur->lines.size());
    cur->lines.push_back(Line{key, value, line});
  }
}

// emplace() leaves an existing entry alone, so the first of two equal keys would stay the one
// found.
void IniFile::Section::reindex() {
  keyIndex.clear();
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].key.empty()) keyIndex.emplace(folded(lines[i].key), i);
}

void IniFile::reindex() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    if (!sections_[i].headerless) sectionIndex_.emplace(folded(sections_[i].name), i);
}

IniFile::Section& IniFile::addSection(const std::string& name, bool headerless) {
  // Also taken before the push_back, while size() is the new section's position. The reference
  // returned holds only until sections_ changes again.
  if (!headerless) sectionIndex_.emplace(folded(name), sections_.size());
  sections_.push_back(Section{name, {}, headerless, {}});
  return sections_.back();
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
  auto it = sectionIndex_.find(folded(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::findSection(const std::string& name) {
  auto it = sectionIndex_.find(folded(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Line* IniFile::findLine(const Section& s, const std::string& key) const {
  auto it = s.keyIndex.find(folded(key));
  return it == s.keyIndex.end() ? nullptr : &s.lines[it->second];
}

bool IniFile::sectionExists(const std::string& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
  std::string v;
  return get(section, key, v);
}

bool IniFile::get(const std::string& section, const std::string& key, std::string& value) const {
  const Section* s = findSection(section);
  if (!s) return false;
  const Line* l = findLine(*s, key);
  if (!l) return false;
  // The caller's value is touched only on success.
  value = l->value;
  return true;
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
  std::string v;
  return get(section, key, v) ? v : def;
}

// Takes a sign, then an optional "0x" or "$", then digits up to the end of the text. value is set
// only when the result is true.
bool IniFile::parseInteger(const std::string& text, int& value) {
  std::string t = trim(text);
  if (t.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    i = 1;
  }
  int base = 10;
  if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  } else if (i < t.size() && t[i] == '$') {
    base = 16;
    i += 1;
  }
  // Ends the case of a bare "-", "0x" or "$".
  if (i >= t.size()) return false;
  unsigned long long mag = 0;
  auto [p, ec] = std::from_chars(t.data() + i, t.data() + t.size(), mag, base);
  // Text after the digits, as in "12 dB", is refused. So is a second sign, since from_chars takes
  // none for an unsigned type.
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  if (base == 16) {
    // Hex spells the 32 bits ("0x8000000D" is a colour with the top bit set).
    if (mag > 0xFFFFFFFFULL) return false;
    // "0x8000000D" becomes -2147483635; a minus negates modulo 2^32, so "-0x1" gives -1.
    uint32_t bits = static_cast<uint32_t>(mag);
    if (neg) bits = 0u - bits;
    value = static_cast<int>(bits);
    return true;
  }
  // The magnitude is checked before it becomes signed: negating a magnitude
  // of 2^63 or more would overflow.
  if (mag > 2147483648ULL) return false;
  // The limit above lets 2147483648 through for the sake of "-2147483648"; without the minus it
  // fails the range check that follows.
  const long long v = neg ? -static_cast<long long>(mag) : static_cast<long long>(mag);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int IniFile::readInteger(const std::string& section, const std::string& key, int def) const {
  std::string v;
  int r;
  if (get(section, key, v) && parseInteger(v, r)) return r;
  return def;
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def) const {
  std::string v;
  double r;
  // Trimmed again because a quoted value keeps its inner blanks.
  if (get(section, key, v) && textToDouble(trim(v), r)) return r;
  return def;
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
  std::string v;
  if (!get(section, key, v)) return def;
  // The words are tried before the number: "2" and "$10" are true, "0" is false, and "yes" gives
  // def.
  if (sameName(v, "true")) return true;
  if (sameName(v, "false")) return false;
  int r;
  return parseInteger(v, r) ? r != 0 : def;
}

// Refuses what loadFromText() would split or read as something else. Blanks or quotes around a
// value are allowed, because quoteIfNeeded() carries them.
std::string IniFile::unwritable(const std::string& section, const std::string& key, const std::string& value) {
  auto blankEnds = [](const std::string& s) {
    return !s.empty() && (s.front() == ' ' || s.front() == '\t' || s.back() == ' ' || s.back() == '\t');
  };
  auto lineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  if (lineBreak(section) || section.find(']') != std::string::npos || blankEnds(section))
    return "section name with a line break, \"]\" or blanks around it";
  if (key.empty() || lineBreak(key) || key.find('=') != std::string::npos || key.front() == ';' ||
      key.front() == '[' || blankEnds(key))
    return "key name empty, with a line break or \"=\", a leading \";\" or \"[\", or blanks around it";
  if (lineBreak(value)) return "value with a line break";
  return "";
}

bool IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
  // Checked before addSection(), so a refused write leaves no empty section behind.
  if (const std::string why = unwritable(section, key, value); !why.empty()) {
    mainLevelLog().traceLog("INI value not written: " + why, path_ + " [" + section + "] " + key, 0);
    return false;
  }
  Section* s = findSection(section);
  if (!s) s = &addSection(section, false);
  std::string raw = key + "=" + quoteIfNeeded(value);
  if (auto it = s->keyIndex.find(folded(key)); it != s->keyIndex.end()) {
    // The key keeps the spelling of the file, but the line is rebuilt: "Gain = 3" turns into
    // "Gain=5". Its position stays, so the index needs no change.
    Line& l = s->lines[it->second];
    l.value = value;
    l.raw = l.key + "=" + quoteIfNeeded(value);
    modified_ = true;
    return true;
  }
  // New keys go after the last key of the section, before trailing blank lines.
  size_t pos = s->lines.size();
  while (pos > 0 && trim(s->lines[pos - 1].raw).empty() && s->lines[pos - 1].key.empty()) --pos;
  s->lines.insert(s->lines.begin() + static_cast<long>(pos), Line{key, value, raw});
  // At the end of the section one new entry is enough, which keeps appending many keys cheap.
  if (pos + 1 == s->lines.size())
    s->keyIndex.emplace(folded(key), pos);
  else
    s->reindex();
  modified_ = true;
  return true;
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
  return writeString(section, key, std::to_string(value));
}

std::string IniFile::formatDouble(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // Without a precision to_chars gives the shortest text that reads back the same, with "." in any
  // locale.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

bool IniFile::writeFloat(const std::string& section, const std::string& key, double value) {
  // "NAN" or "INF" in the file would read back as no number at all.
  if (!std::isfinite(value)) return false;
  return writeString(section, key, formatDouble(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
  return writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
  Section* s = findSection(section);
  if (!s) return;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    // Unkeyed lines are skipped, or an empty key name would delete a comment or blank line.
    if (!it->key.empty() && sameName(it->key, key)) {
      // The erase invalidates the iterator and moves later lines up, hence the reindex and the
      // immediate return.
      s->lines.erase(it);
      s->reindex();
      modified_ = true;
      return;
    }
  }
}

void IniFile::eraseSection(const std::string& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    // The headerless section has an empty name; without this test eraseSection("") could remove
    // it.
    if (!it->headerless && sameName(it->name, section)) {
      sections_.erase(it);
      reindex();
      modified_ = true;
      return;
    }
  }
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> r;
  for (const Section& s : sections_)
    if (!s.headerless) r.push_back(s.name);
  return r;
}

std::vector<std::string> IniFile::keys(const std::string& section) const {
  std::vector<std::string> r;
  if (const Section* s = findSection(section))
    for (const Line& l : s->lines)
      if (!l.key.empty()) r.push_back(l.key);
  return r;
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    // After "[A]\nx=1\n" a blank line is added before "[B]". Once reloaded, that blank is a line
    // of A and the text already ends in two line feeds, so repeated saves do not add more.
    if (!s.headerless) {
      // Keep one blank line between sections.
      if (!out.empty() && out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") != 0) out += "\n";
      out += "[" + s.name + "]\n";
    }
    for (const Line& l : s.lines) out += l.raw + "\n";
  }
  return out;
}

bool IniFile::updateFile() const {
  if (path_.empty()) return false;
  bool ok = atomicfile::write(path_, text());
  // Cleared only on success, so after a failed write modified() still tells that there are changes
  // to save.
  if (ok) modified_ = false;
  return ok;
}
