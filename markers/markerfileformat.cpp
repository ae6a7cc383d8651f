#include "markers/markerfileformat.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "base/fieldtext.h"
#include "markers/markertables.h"

namespace markerfiles {

namespace {

constexpr int kMaxFields = 32;
constexpr size_t kMaxFieldLen = 255;

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Integer fields read leniently: what is no whole 32-bit number gives nullopt.
std::optional<int32_t> readInt(const std::string& field) {
  const std::string t = trimmed(field);
  int32_t v = 0;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data() + (!t.empty() && t[0] == '+' ? 1 : 0), end, v);
  if (t.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

// Decimal fields read strictly, "." or "," as the separator.
std::optional<double> readDecimal(const std::string& field) {
  std::string t = trimmed(field);
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty() || t.find_first_not_of("+-0123456789.eE") != std::string::npos) return std::nullopt;
  double v = 0;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), end, v);
  // Frequencies are whole 64-bit hertz on disk: a value beyond that range
  // could not be written back as read.
  if (r.ec != std::errc() || r.ptr != end || !(std::fabs(v) < 9.2e18)) return std::nullopt;
  return v;
}


int64_t wholeOf(const FieldValue& v) { return fieldAsInt64(v).value_or(0); }
std::string intText(const FieldValue& v) { return std::to_string(wholeOf(v)); }
std::string boolText(const FieldValue& v) { return fieldAsBool(v).value_or(false) ? "1" : "0"; }
std::string textOr(const FieldValue& v, const std::string& empty) {
  const auto t = fieldAsText(v);
  return fieldtext::storable(t && !t->empty() ? *t : empty);
}

std::string lineError(int lineNo, const char* field, const std::string& text) {
  return "line " + std::to_string(lineNo) + ": " + field + " \"" + text + "\" is not a number or out of range";
}

}  // namespace

std::string fixedText(double v, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return decimals > 0 ? "0." + std::string(size_t(decimals), '0') : "0";
  return std::string(buf, r.ptr);
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> out;
  if (line.empty()) return out;
  std::string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ';') {
      out.push_back(cur);
      cur.clear();
      if (static_cast<int>(out.size()) == kMaxFields) return out;
      continue;
    }
    if (cur.size() < kMaxFieldLen) cur.push_back(c);
  }
  // A separator at the very end opens no further field.
  if (line.back() != ';') out.push_back(cur);
  return out;
}

namespace {

// One row line's fields as a reader takes them into a row.
struct RowReader {
  const std::vector<std::string>& f;
  int lineNo;
  Row& r;
  Parsed& p;
  size_t n() const { return f.size(); }
  // The value is built in place from what is given: handing over a whole
  // FieldValue would move a variant whose string alternative the optimiser
  // cannot rule out, and it warns of a read that never happens.
  template <class T>
  void set(int field, T&& v) {
    r.values.emplace_back(std::piecewise_construct, std::forward_as_tuple(field),
                          std::forward_as_tuple(std::forward<T>(v)));
  }
  // Integer fields: what is no whole number reads as 0.
  int integer(size_t k) const { return readInt(f[k]).value_or(0); }
  // Decimal fields refuse the whole file when they are no number.
  bool decimal(size_t k, int field, const char* name) {
    const auto d = readDecimal(f[k]);
    if (!d) {
      p.error = lineError(lineNo, name, f[k]);
      return false;
    }
    set(field, *d);
    return true;
  }
};

// A marker file: `head` checks the first line's fields (false, with
// p.error, refuses the file); every further line with at least minFields
// fields becomes a row through `readRow` (false refuses the file), shorter
// ones are noted and skipped.
template <class Head, class ReadRow>
Parsed parseMarkerFile(const std::string& text, size_t minFields, Head head, ReadRow readRow) {
  Parsed p;
  const auto lines = fieldtext::splitLines(text);
  if (lines.empty()) {
    p.error = "the file is empty";
    return p;
  }
  if (!head(splitFields(lines[0]), p)) return p;
  for (size_t i = 1; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const auto f = splitFields(lines[i]);
    if (f.size() < minFields) {
      p.shortLines.push_back(lineNo);
      continue;
    }
    Row r;
    RowReader row{f, lineNo, r, p};
    if (!readRow(row)) return p;
    p.rows.push_back(std::move(r));
  }
  p.ok = true;
  return p;
}

}  // namespace

Parsed parseSAMarkers(const std::string& text) {
  auto head = [](const std::vector<std::string>& h, Parsed& p) {
    if (h.size() < 4 || h[0] != "SAMARKERS") {
      p.error = "not a SA marker file (the first line must start with SAMARKERS and hold at least 4 fields)";
      return false;
    }
    if (h.size() >= 5) p.currentRow = std::max(0, readInt(h[4]).value_or(0));
    return true;
  };
  return parseMarkerFile(text, 9, head, [](RowReader& row) {
    const size_t n = row.n();
    if (!row.decimal(0, safld::ReqFrequency, "ReqFrequency")) return false;
    row.set(safld::BandWidth, row.integer(1));
    row.set(safld::Log, row.integer(2) != 0);
    row.set(safld::GPSCoord, row.integer(3) != 0);
    row.set(safld::LogFreqSec, row.integer(4));
    row.set(safld::lastlogtime, row.integer(5));
    row.set(safld::Label, row.f[6]);
    const int type = row.integer(7);
    row.set(safld::markerType, type);
    row.set(safld::smarkerType, markerTypeText(type));
    row.set(safld::markerTrack, row.integer(8) != 0);
    if (n >= 10) {
      if (!row.decimal(9, safld::Span, "Span")) return false;
    } else {
      row.set(safld::Span, 0.0);
    }
    if (n >= 11) {
      // -1 is no calculation, as an unreadable field.
      const auto mode = readInt(row.f[10]);
      if (mode && *mode != -1) row.set(safld::CalcMode, *mode);
    }
    if (n >= 12) row.set(safld::NAvg, row.integer(11));
    if (n >= 13) row.set(safld::NPeak, row.integer(12));
    const int channel = n >= 14 ? row.integer(13) : 0;
    row.set(safld::Channel, channel);
    row.set(safld::Trace, traceTypeText(channel));
    if (n >= 15) {
      if (!row.decimal(14, safld::DTime, "DTime")) return false;
    } else {
      row.set(safld::DTime, 0.0);
    }
    row.set(safld::NAvgII, n >= 16 ? row.integer(15) : 0);
    if (n >= 17) {
      if (!row.decimal(16, safld::IF, "IF")) return false;
    } else {
      row.set(safld::IF, 0.0);
    }
    return true;
  });
}

Parsed parseTSAMarkers(const std::string& text) {
  auto head = [](const std::vector<std::string>& h, Parsed& p) {
    if (h.size() != 4 || h[0] != "TSAMARKERS") {
      p.error = "not a TSA marker file (the first line must be TSAMARKERS with exactly 4 fields)";
      return false;
    }
    return true;
  };
  return parseMarkerFile(text, 7, head, [](RowReader& row) {
    const size_t n = row.n();
    if (!row.decimal(0, tsafld::ReqFrequency, "ReqFrequency")) return false;
    row.set(tsafld::Log, row.integer(1) != 0);
    row.set(tsafld::LogFreqSec, row.integer(2));
    row.set(tsafld::lastlogtime, row.integer(3));
    row.set(tsafld::Label, row.f[4]);
    row.set(tsafld::markerType, row.integer(5));
    // Field 6, the row's id, is the table's own to give.
    row.set(tsafld::Channel, n >= 8 ? row.integer(7) : 0);
    row.set(tsafld::Unit, n >= 9 ? row.f[8] : std::string("unknown"));
    row.set(tsafld::DestScope, n >= 10 ? row.integer(9) : 0);
    row.set(tsafld::Trace, n >= 11 ? row.f[10] : std::string("unknown"));
    return true;
  });
}

std::string formatSAMarkers(RecordTable& t, const std::string& dateTime) {
  const int count = t.recordCount();
  const int current = t.isEmpty() ? 0 : t.recNo() + 1;
  std::string out = "SAMARKERS;" + dateTime + ";" + std::to_string(count) + ";" + std::to_string(current) + "\r\n";
  // A cursor of its own: the table's current row stays and no event fires.
  const auto walker = RecordTable::cloneOf(t);
  RecordTable& c = *walker;
  if (!c.first()) return out;
  do {
    auto v = [&c](int f) -> const FieldValue& { return c.value(f); };
    const auto dtime = fieldAsDouble(v(safld::DTime));
    out += intText(v(safld::ReqFrequency)) + ";" + intText(v(safld::BandWidth)) + ";" + boolText(v(safld::Log)) + ";" +
           boolText(v(safld::GPSCoord)) + ";" + intText(v(safld::LogFreqSec)) + ";" + intText(v(safld::lastlogtime)) +
           ";" + textOr(v(safld::Label), "") + ";" + intText(v(safld::markerType)) + ";" +
           boolText(v(safld::markerTrack)) + ";" + intText(v(safld::Span)) + ";" + intText(v(safld::CalcMode)) + ";" +
           intText(v(safld::NAvg)) + ";" + intText(v(safld::NPeak)) + ";" + intText(v(safld::Channel)) + ";" +
           fixedText(dtime && std::isfinite(*dtime) ? *dtime : 0.0, 6) + ";" + intText(v(safld::NAvgII)) + ";" +
           intText(v(safld::IF)) + "\r\n";
  } while (c.next());
  return out;
}

std::string formatTSAMarkers(RecordTable& t, const std::string& dateTime) {
  std::string out = "TSAMARKERS;" + dateTime + ";" + std::to_string(t.recordCount()) + "\r\n";
  const auto walker = RecordTable::cloneOf(t);
  RecordTable& c = *walker;
  if (!c.first()) return out;
  do {
    auto v = [&c](int f) -> const FieldValue& { return c.value(f); };
    out += intText(v(tsafld::ReqFrequency)) + ";" + boolText(v(tsafld::Log)) + ";" + intText(v(tsafld::LogFreqSec)) +
           ";" + intText(v(tsafld::lastlogtime)) + ";" + textOr(v(tsafld::Label), "") + ";" +
           intText(v(tsafld::markerType)) + ";" + intText(v(tsafld::ID)) + ";" + intText(v(tsafld::Channel)) + ";" +
           textOr(v(tsafld::Unit), "unknown") + ";" + intText(v(tsafld::DestScope)) + ";" +
           textOr(v(tsafld::Trace), "unknown") + "\r\n";
  } while (c.next());
  return out;
}

}  // namespace markerfiles
