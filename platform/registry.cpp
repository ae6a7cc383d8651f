#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "base/levellog.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"
#include "platform/textread.h"

namespace registry {

namespace {

// Reading a hive costs time in proportion to its lines: a settings file is
// a few hundred kilobytes, so one far larger is not one (and is refused
// unread instead of holding the start up).
constexpr uintmax_t kMaxHiveBytes = 8u << 20;
// Malformed lines listed in the log per read; the rest are only counted.
constexpr size_t kMaxProblemsListed = 20;

std::string lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string escape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (c == '\\') r += "\\\\";
    else if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  return r;
}

std::string unescape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      r += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      r += s[i];
    }
  }
  return r;
}

// Names are written as they are unless the file syntax would change them
// (a line break, an "=" in a value name, a leading ";", "#" or "[", blanks
// at either end); those are written in double quotes with \\, \" , \n and
// \r escaped. A name that starts with a quote is quoted as well, so every
// name written bare still reads as before and files of earlier versions
// read unchanged.
bool needsQuotes(const std::string& n, bool valueName) {
  if (n.empty()) return false;
  const char first = n.front(), last = n.back();
  if (first == '"' || first == ' ' || first == '\t' || last == ' ' || last == '\t') return true;
  if (valueName && (first == ';' || first == '#' || first == '[')) return true;
  for (char c : n)
    if (c == '\n' || c == '\r' || (valueName && c == '=')) return true;
  return false;
}

std::string quoteName(const std::string& n) {
  std::string r = "\"";
  for (char c : n) {
    if (c == '\\' || c == '"') r += '\\', r += c;
    else if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  return r + "\"";
}

std::string writtenName(const std::string& n, bool valueName) {
  return needsQuotes(n, valueName) ? quoteName(n) : n;
}

// A quoted name at text[pos] (the opening quote): its text, and pos moved
// past the closing quote; nullopt when no closing quote follows.
std::optional<std::string> unquoteName(const std::string& text, size_t& pos) {
  std::string r;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return r;
    }
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[++i];
      r += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      r += c;
    }
  }
  return std::nullopt;
}

const char* hexDigits = "0123456789abcdef";

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<Value> parseValue(const std::string& raw) {
  const size_t start = raw.find_first_not_of(" \t");
  const std::string text = start == std::string::npos ? std::string() : raw.substr(start);
  if (text.rfind("str:", 0) == 0) return Value::ofString(unescape(text.substr(4)));
  if (text.rfind("dword:", 0) == 0) {
    std::string h = trim(text.substr(6));
    if (h.empty() || h.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : h) {
      int d = hexVal(c);
      if (d < 0) return std::nullopt;
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    return Value::ofDword(v);
  }
  if (text.rfind("bin:", 0) == 0) {
    std::string h = trim(text.substr(4));
    if (h.size() % 2) return std::nullopt;
    Value v;
    v.type = Value::Type::Binary;
    for (size_t i = 0; i < h.size(); i += 2) {
      int a = hexVal(h[i]), b = hexVal(h[i + 1]);
      if (a < 0 || b < 0) return std::nullopt;
      v.bytes += static_cast<char>(a * 16 + b);
    }
    return v;
  }
  return std::nullopt;
}

std::string formatValue(const Value& v) {
  switch (v.type) {
    case Value::Type::String:
      return "str:" + escape(v.text);
    case Value::Type::Dword: {
      std::string r = "dword:";
      for (int s = 28; s >= 0; s -= 4) r += hexDigits[(v.dword >> s) & 0xF];
      return r;
    }
    case Value::Type::Binary: {
      std::string r = "bin:";
      for (unsigned char c : v.bytes) {
        r += hexDigits[c >> 4];
        r += hexDigits[c & 0xF];
      }
      return r;
    }
  }
  return "";
}

struct FileSig {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t mtimeNs = 0;
  off_t size = 0;
  bool operator==(const FileSig&) const = default;
};

FileSig signature(const std::string& path) {
  FileSig s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.size = st.st_size;
  return s;
}

// Serialises read-modify-write cycles of one hive file between processes.
class FileLock {
 public:
  explicit FileLock(const std::string& file) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

Value Value::ofString(std::string s) {
  Value v;
  v.type = Type::String;
  v.text = std::move(s);
  return v;
}

Value Value::ofDword(uint32_t d) {
  Value v;
  v.type = Type::Dword;
  v.dword = d;
  return v;
}

Value Value::ofDouble(double d) {
  Value v;
  v.type = Type::Binary;
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) v.bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return v;
}

std::optional<double> Value::asDouble() const {
  if (type != Type::Binary || bytes.size() != 8) return std::nullopt;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

struct Section {
  std::string name;
  std::vector<std::pair<std::string, Value>> values;
  std::unordered_map<std::string, size_t> index;  // lower-case name -> position

  void reindex() {
    index.clear();
    for (size_t i = 0; i < values.size(); ++i) index[lower(values[i].first)] = i;
  }
};

namespace {
std::mutex refusalsMutex;
std::vector<std::string>& pendingRefusals() {
  static std::vector<std::string> v;
  return v;
}

// A line shown in a message or the log: long lines are cut.
std::string shownLine(const std::string& line) {
  constexpr size_t kShown = 120;
  return line.size() <= kShown ? line : line.substr(0, kShown) + "...";
}
}  // namespace

struct Hive::Impl {
  std::mutex mtx;
  // Why the file on disk was not loaded ("" when it was, or does not exist).
  // While it is set the hive holds nothing and writes nothing: the next
  // save must not replace the user's settings with defaults.
  std::string refused;
  std::vector<Section> sections;
  std::vector<std::string> problems;  // of the last parse
  std::unordered_map<std::string, size_t> index;  // lower-case key -> position
  FileSig loadedSig;
  bool loaded = false;
  int batchDepth = 0;
  bool dirty = false;
  bool batchFailed = false;

  void reindex() {
    index.clear();
    for (size_t i = 0; i < sections.size(); ++i) index[lower(sections[i].name)] = i;
  }

  Section* find(const std::string& key) {
    auto it = index.find(lower(key));
    return it == index.end() ? nullptr : &sections[it->second];
  }

  Section& get(const std::string& key) { return sections[getIndex(key)]; }

  size_t getIndex(const std::string& key) {
    auto it = index.find(lower(key));
    if (it != index.end()) return it->second;
    sections.push_back(Section{key, {}, {}});
    index[lower(key)] = sections.size() - 1;
    return sections.size() - 1;
  }

  // Lines that are neither blank, a comment, a key nor a value are left out
  // and listed in `problems` ("line <n>: <why>: <line>").
  void parse(const std::string& text) {
    sections.clear();
    index.clear();
    problems.clear();
    constexpr size_t npos = static_cast<size_t>(-1);
    size_t curIndex = npos;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    size_t badLines = 0;
    auto bad = [&](const char* why) {
      if (++badLines <= kMaxProblemsListed)
        problems.push_back("line " + std::to_string(lineNo) + ": " + why + ": " + shownLine(line));
    };
    while (std::getline(in, line)) {
      ++lineNo;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string t = trim(line);
      if (t.empty() || t[0] == ';' || t[0] == '#') continue;
      if (t.front() == '[' && t.back() == ']') {
        std::string inner = trim(t.substr(1, t.size() - 2));
        size_t pos = 0;
        if (!inner.empty() && inner.front() == '"') {
          // A quoted key name; one that does not parse whole is read bare,
          // as earlier versions wrote it.
          std::optional<std::string> q = unquoteName(inner, pos);
          if (q && pos == inner.size()) inner = *q;
        }
        curIndex = getIndex(inner);
        continue;
      }
      if (curIndex == npos) {
        bad("value before the first key");
        continue;
      }
      Section* cur = &sections[curIndex];
      std::string name;
      size_t eq = npos;
      if (t.front() == '"') {
        const size_t start = line.find('"');
        size_t pos = start;
        std::optional<std::string> q = unquoteName(line, pos);
        while (q && pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (q && pos < line.size() && line[pos] == '=') {
          name = *q;
          eq = pos;
        }
      }
      if (eq == npos) {
        eq = line.find('=');
        if (eq == std::string::npos) {
          bad("no \"=\"");
          continue;
        }
        name = trim(line.substr(0, eq));
      }
      std::optional<Value> v = parseValue(line.substr(eq + 1));
      if (!v) {
        bad("not a value of a known type");
        continue;
      }
      auto it = cur->index.find(lower(name));
      if (it != cur->index.end()) {
        cur->values[it->second].second = *v;
      } else {
        cur->values.emplace_back(name, *v);
        cur->index[lower(name)] = cur->values.size() - 1;
      }
    }
    if (badLines > kMaxProblemsListed)
      problems.push_back(std::to_string(badLines - kMaxProblemsListed) + " more lines ignored");
    reindex();
  }

  std::string text() const {
    std::string out = "; per-user settings of miravolt\n";
    for (const Section& s : sections) {
      out += "\n[" + writtenName(s.name, false) + "]\n";
      for (const auto& [n, v] : s.values) out += writtenName(n, true) + "=" + formatValue(v) + "\n";
    }
    return out;
  }

  void reload(const std::string& file) {
    FileSig sig = signature(file);
    std::string bytes;
    std::string why;
    if (sig.exists) {
      const textread::Status st = textread::readRegular(file, kMaxHiveBytes, bytes);
      if (st != textread::Status::Ok && st != textread::Status::Missing)
        why = textread::statusText(st, file, "settings file");
      else if (!textread::normalize(bytes))
        why = file + " is neither UTF-8 nor UTF-16 text";
    }
    if (!why.empty()) bytes.clear();
    parse(bytes);
    // Lines, but not one of them read: a file of another kind or encoding,
    // which a save of the defaults would destroy.
    if (why.empty() && sections.empty() && !problems.empty())
      why = file + " holds no line that reads as a setting";
    for (const std::string& p : problems) mainLevelLog().traceLog("Registry file line ignored", file + " " + p, 0);
    if (!why.empty() && why != refused) {
      const std::string text = "Settings file not loaded and left as it is: " + why;
      mainLevelLog().traceLog(text, "", -1);
      std::lock_guard<std::mutex> lk(refusalsMutex);
      // Bounded: a process that never shows them must not grow without end.
      if (pendingRefusals().size() < 16) pendingRefusals().push_back(text);
    }
    refused = why;
    loadedSig = sig;
    loaded = true;
    dirty = false;
  }

  // Brings the hive up to date with the file unless it holds unsaved changes.
  void refresh(const std::string& file) {
    if (dirty) return;
    if (!loaded || !(signature(file) == loadedSig)) reload(file);
  }

  bool flush(const std::string& file) {
    // The settings hold the user's (enciphered) console credentials: the
    // file is the user's alone.
    bool ok = refused.empty() && atomicfile::write(file, text(), 0600);
    if (ok) {
      loadedSig = signature(file);
      dirty = false;
    } else {
      reload(file);
    }
    return ok;
  }

  // Runs a change; outside a batch it is written to the file at once.
  template <class F>
  bool change(const std::string& file, F&& f) {
    if (batchDepth > 0) {
      refresh(file);
      f();
      dirty = true;
      return true;
    }
    FileLock lock(file);
    refresh(file);
    f();
    dirty = true;
    return flush(file);
  }
};

Hive::Hive(std::string file) : file_(std::move(file)), d_(std::make_shared<Impl>()) {}

bool Hive::keyExists(const std::string& key) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  d_->refresh(file_);
  return d_->find(key) != nullptr;
}

bool Hive::createKey(const std::string& key) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  d_->refresh(file_);
  if (d_->find(key)) return true;
  return d_->change(file_, [&] { d_->get(key); });
}

std::optional<Value> Hive::read(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  d_->refresh(file_);
  Section* s = d_->find(key);
  if (!s) return std::nullopt;
  auto it = s->index.find(lower(name));
  if (it == s->index.end()) return std::nullopt;
  return s->values[it->second].second;
}

bool Hive::write(const std::string& key, const std::string& name, const Value& v) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  return d_->change(file_, [&] {
    Section& s = d_->get(key);
    auto it = s.index.find(lower(name));
    if (it != s.index.end()) {
      s.values[it->second].second = v;
    } else {
      s.values.emplace_back(name, v);
      s.index[lower(name)] = s.values.size() - 1;
    }
  });
}

bool Hive::deleteValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  d_->refresh(file_);
  Section* s = d_->find(key);
  if (!s || !s->index.count(lower(name))) return false;
  return d_->change(file_, [&] {
    Section* sec = d_->find(key);
    auto it = sec->index.find(lower(name));
    if (it == sec->index.end()) return;
    sec->values.erase(sec->values.begin() + static_cast<long>(it->second));
    sec->reindex();
  });
}

bool Hive::deleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  d_->refresh(file_);
  if (!d_->find(key)) return false;
  return d_->change(file_, [&] {
    auto it = d_->index.find(lower(key));
    if (it == d_->index.end()) return;
    d_->sections.erase(d_->sections.begin() + static_cast<long>(it->second));
    d_->reindex();
  });
}

std::vector<std::string> Hive::valueNames(const std::string& key) {
  std::lock_guard<std::mutex> lk(d_->mtx);
  d_->refresh(file_);
  std::vector<std::string> r;
  if (Section* s = d_->find(key))
    for (const auto& v : s->values) r.push_back(v.first);
  return r;
}

void Hive::beginBatch() {
  std::lock_guard<std::mutex> lk(d_->mtx);
  ++d_->batchDepth;
}

bool Hive::endBatch() {
  std::lock_guard<std::mutex> lk(d_->mtx);
  if (d_->batchDepth == 0) return true;
  if (--d_->batchDepth > 0 || !d_->dirty) return true;
  // Another process may have changed the file since the batch began; the
  // batch's values win, as they would have one by one.
  FileLock lock(file_);
  return d_->flush(file_);
}

std::string serialize(const Hive& h) {
  std::lock_guard<std::mutex> lk(h.d_->mtx);
  return h.d_->text();
}

std::string hiveFile(Root root, const std::string& basePath) {
  std::string rel = folders::toNative(basePath);
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  // "Software/<vendor>/<program>" keeps "<vendor>/<program>".
  if (lower(rel.substr(0, 9)) == "software/") rel.erase(0, 9);
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  if (rel.empty()) rel = "root";
  std::filesystem::path base(folders::config());
  if (root == Root::LocalMachine) base /= "machine";
  return (base / (rel + ".reg")).string();
}

namespace {
std::mutex hivesMutex;
std::map<std::string, std::shared_ptr<Hive>>& hives() {
  static std::map<std::string, std::shared_ptr<Hive>> m;
  return m;
}
}  // namespace

std::shared_ptr<Hive> open(Root root, const std::string& basePath) {
  std::string file = hiveFile(root, basePath);
  std::lock_guard<std::mutex> lk(hivesMutex);
  auto& m = hives();
  auto it = m.find(file);
  if (it != m.end()) return it->second;
  auto h = std::make_shared<Hive>(file);
  m[file] = h;
  // Saves cut short by a kill leave their temporaries; at the first open
  // in this process, under the lock every writer of the file takes, none
  // of them can belong to a save still at work. (No folder: nothing to do,
  // and opening creates none.)
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(file).parent_path(), ec)) {
    FileLock lock(file);
    atomicfile::removeStaleTemporaries(file);
  }
  return h;
}

std::vector<std::string> takeRefusals() {
  std::lock_guard<std::mutex> lk(refusalsMutex);
  std::vector<std::string> r;
  r.swap(pendingRefusals());
  return r;
}

void forgetAll() {
  std::lock_guard<std::mutex> lk(hivesMutex);
  hives().clear();
}

}  // namespace registry
