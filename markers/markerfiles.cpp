#include "markers/markerfiles.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/tempo.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"

namespace markerfiles {

namespace {

constexpr int kMaxFields = 32;
constexpr size_t kMaxFieldLen = 255;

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

// Decimal fields read strictly, "." or "," as the separator; no NaN or
// infinity (a stored frequency is always a finite number).
std::optional<double> readDecimal(const std::string& field) {
  std::string t = trimmed(field);
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty() || t.find_first_not_of("+-0123456789.eE") != std::string::npos) return std::nullopt;
  double v = 0;
  const char* end = t.data() + t.size();
  const auto r = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}


int64_t wholeOf(const FieldValue& v) { return fieldAsInt64(v).value_or(0); }
std::string intText(const FieldValue& v) { return std::to_string(wholeOf(v)); }
std::string boolText(const FieldValue& v) { return fieldAsBool(v).value_or(false) ? "1" : "0"; }
std::string textOr(const FieldValue& v, const std::string& empty) {
  const auto t = fieldAsText(v);
  return storableText(t && !t->empty() ? *t : empty);
}

std::string lineError(int lineNo, const char* field, const std::string& text) {
  return "line " + std::to_string(lineNo) + ": " + field + " \"" + text + "\" is not a number";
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

std::string storableText(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (c == ';') c = ',';
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

bool hasFieldBreak(const std::string& text) { return text.find_first_of(";\r\n") != std::string::npos; }

Parsed parseSAMarkers(const std::string& text) {
  Parsed p;
  const auto lines = splitLines(text);
  if (lines.empty()) {
    p.error = "the file is empty";
    return p;
  }
  const auto head = splitFields(lines[0]);
  if (head.size() < 4 || head[0] != "SAMARKERS") {
    p.error = "not a SA marker file (the first line must start with SAMARKERS and hold at least 4 fields)";
    return p;
  }
  if (head.size() >= 5) p.currentRow = std::max(0, readInt(head[4]).value_or(0));
  for (size_t i = 1; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const auto f = splitFields(lines[i]);
    const size_t n = f.size();
    if (n < 9) {
      p.shortLines.push_back(lineNo);
      continue;
    }
    Row r;
    auto set = [&r](int field, FieldValue v) { r.values.emplace_back(field, std::move(v)); };
    auto decimal = [&](size_t k, int field, const char* name) {
      const auto d = readDecimal(f[k]);
      if (!d) {
        p.error = lineError(lineNo, name, f[k]);
        return false;
      }
      set(field, *d);
      return true;
    };
    auto integer = [&](size_t k) { return readInt(f[k]).value_or(0); };
    if (!decimal(0, safld::ReqFrequency, "ReqFrequency")) return p;
    set(safld::BandWidth, integer(1));
    set(safld::Log, integer(2) != 0);
    set(safld::GPSCoord, integer(3) != 0);
    set(safld::LogFreqSec, integer(4));
    set(safld::lastlogtime, integer(5));
    set(safld::Label, f[6]);
    const int type = integer(7);
    set(safld::markerType, type);
    set(safld::smarkerType, markerTypeText(type));
    set(safld::markerTrack, integer(8) != 0);
    if (n >= 10) {
      if (!decimal(9, safld::Span, "Span")) return p;
    } else {
      set(safld::Span, 0.0);
    }
    if (n >= 11) {
      // -1 is no calculation, as an unreadable field.
      const auto mode = readInt(f[10]);
      if (mode && *mode != -1) set(safld::CalcMode, *mode);
    }
    if (n >= 12) set(safld::NAvg, integer(11));
    if (n >= 13) set(safld::NPeak, integer(12));
    const int channel = n >= 14 ? integer(13) : 0;
    set(safld::Channel, channel);
    set(safld::Trace, traceTypeText(channel));
    if (n >= 15) {
      if (!decimal(14, safld::DTime, "DTime")) return p;
    } else {
      set(safld::DTime, 0.0);
    }
    set(safld::NAvgII, n >= 16 ? integer(15) : 0);
    if (n >= 17) {
      if (!decimal(16, safld::IF, "IF")) return p;
    } else {
      set(safld::IF, 0.0);
    }
    p.rows.push_back(std::move(r));
  }
  p.ok = true;
  return p;
}

Parsed parseTSAMarkers(const std::string& text) {
  Parsed p;
  const auto lines = splitLines(text);
  if (lines.empty()) {
    p.error = "the file is empty";
    return p;
  }
  const auto head = splitFields(lines[0]);
  if (head.size() != 4 || head[0] != "TSAMARKERS") {
    p.error = "not a TSA marker file (the first line must be TSAMARKERS with exactly 4 fields)";
    return p;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const auto f = splitFields(lines[i]);
    const size_t n = f.size();
    if (n < 7) {
      p.shortLines.push_back(lineNo);
      continue;
    }
    Row r;
    auto set = [&r](int field, FieldValue v) { r.values.emplace_back(field, std::move(v)); };
    auto integer = [&](size_t k) { return readInt(f[k]).value_or(0); };
    const auto req = readDecimal(f[0]);
    if (!req) {
      p.error = lineError(lineNo, "ReqFrequency", f[0]);
      return p;
    }
    set(tsafld::ReqFrequency, *req);
    set(tsafld::Log, integer(1) != 0);
    set(tsafld::LogFreqSec, integer(2));
    set(tsafld::lastlogtime, integer(3));
    set(tsafld::Label, f[4]);
    set(tsafld::markerType, integer(5));
    // Field 6, the row's id, is the table's own to give.
    set(tsafld::Channel, n >= 8 ? integer(7) : 0);
    set(tsafld::Unit, n >= 9 ? f[8] : std::string("unknown"));
    set(tsafld::DestScope, n >= 10 ? integer(9) : 0);
    set(tsafld::Trace, n >= 11 ? f[10] : std::string("unknown"));
    p.rows.push_back(std::move(r));
  }
  p.ok = true;
  return p;
}

std::string formatSAMarkers(RecordTable& t, const std::string& dateTime) {
  const int count = t.recordCount();
  const int current = t.isEmpty() ? 0 : t.recNo() + 1;
  std::string out = "SAMARKERS;" + dateTime + ";" + std::to_string(count) + ";" + std::to_string(current) + "\r\n";
  if (!t.first()) return out;
  do {
    auto v = [&t](int f) -> const FieldValue& { return t.value(f); };
    const auto dtime = fieldAsDouble(v(safld::DTime));
    out += intText(v(safld::ReqFrequency)) + ";" + intText(v(safld::BandWidth)) + ";" + boolText(v(safld::Log)) + ";" +
           boolText(v(safld::GPSCoord)) + ";" + intText(v(safld::LogFreqSec)) + ";" + intText(v(safld::lastlogtime)) +
           ";" + textOr(v(safld::Label), "") + ";" + intText(v(safld::markerType)) + ";" +
           boolText(v(safld::markerTrack)) + ";" + intText(v(safld::Span)) + ";" + intText(v(safld::CalcMode)) + ";" +
           intText(v(safld::NAvg)) + ";" + intText(v(safld::NPeak)) + ";" + intText(v(safld::Channel)) + ";" +
           fixedText(dtime && std::isfinite(*dtime) ? *dtime : 0.0, 6) + ";" + intText(v(safld::NAvgII)) + ";" +
           intText(v(safld::IF)) + "\r\n";
  } while (t.next());
  t.last();
  return out;
}

std::string formatTSAMarkers(RecordTable& t, const std::string& dateTime) {
  std::string out = "TSAMARKERS;" + dateTime + ";" + std::to_string(t.recordCount()) + "\r\n";
  if (!t.first()) return out;
  do {
    auto v = [&t](int f) -> const FieldValue& { return t.value(f); };
    out += intText(v(tsafld::ReqFrequency)) + ";" + boolText(v(tsafld::Log)) + ";" + intText(v(tsafld::LogFreqSec)) +
           ";" + intText(v(tsafld::lastlogtime)) + ";" + textOr(v(tsafld::Label), "") + ";" +
           intText(v(tsafld::markerType)) + ";" + intText(v(tsafld::ID)) + ";" + intText(v(tsafld::Channel)) + ";" +
           textOr(v(tsafld::Unit), "unknown") + ";" + intText(v(tsafld::DestScope)) + ";" +
           textOr(v(tsafld::Trace), "unknown") + "\r\n";
  } while (t.next());
  t.last();
  return out;
}

}  // namespace markerfiles

// ---------------------------------------------------------------- MarkerFiles

namespace {

constexpr const char* kAskDelete = "Are you sure to delete all markers definition?";
constexpr const char* kDeleteCaption = "Delete all markers";
constexpr const char* kSaveCaption = "Save markers to a file";
constexpr const char* kLoadCaption = "Load markers";

bool yes(const std::string& caption, const std::string& text) {
  return prompt(caption, text, PromptIcon::Question, PromptButtons::YesNo) == PromptAnswer::Yes;
}

}  // namespace

MarkerFiles::MarkerFiles(Markers& markers, ModeControl& modes) : m_(markers), modes_(modes) {}

std::string MarkerFiles::headerDateTime() {
  tempo t;
  const tempoTm* tm = t.localTime();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d;%02d:%02d:%02d", tm->tm_mday, tm->tm_mon + 1, tm->tm_year + 1900,
                tm->tm_hour, tm->tm_min, tm->tm_sec);
  return buf;
}

bool MarkerFiles::readFile(const std::string& path, std::string& text, std::string& error) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || !fs::is_regular_file(path, ec)) {
    error = "cannot open " + path;
    return false;
  }
  if (size > markerfiles::kMaxFileBytes) {
    error = path + " is too large for a marker file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

void MarkerFiles::syncPeakFinder(bool tsa) {
  MarkerScreen* s = m_.screen();
  if (!s) return;
  if (tsa)
    s->syncPeakFinderButtons(m_.tables.hasTSAMarkerOfType(1), m_.tables.hasTSAMarkerOfType(2));
  else
    s->syncPeakFinderButtons(m_.tables.hasSAMarkerOfType(1), m_.tables.hasSAMarkerOfType(2));
}

bool MarkerFiles::replaceRows(bool tsa, const markerfiles::Parsed& p) {
  RecordTable& t = tsa ? *m_.tables.markerTableTSA : *m_.tables.markerTableSA;
  if (tsa ? modes_.isTSARunning() : modes_.isSARunning()) m_.clearAllMarkerGroups();
  if (t.busy()) t.cancel();
  t.emptyTable();
  syncPeakFinder(tsa);
  for (const markerfiles::Row& r : p.rows) {
    t.append();
    for (const auto& [field, value] : r.values) t.setValue(field, value);
    // Every stored row has its required frequency; a refused post would be a
    // table fault, so it is dropped rather than left open.
    if (!t.post()) t.cancel();
  }
  if (!tsa && p.currentRow > 0 && p.currentRow <= t.recordCount()) t.moveTo(p.currentRow - 1);
  if (tsa)
    m_.tables.markersModifiedTSA = false;
  else
    m_.tables.markersModifiedSA = false;
  return true;
}

bool MarkerFiles::loadSAMarkers(const std::string& path, std::string& error) {
  std::string text;
  if (!readFile(path, text, error)) return false;
  const auto p = markerfiles::parseSAMarkers(text);
  if (!p.ok) {
    error = p.error;
    return false;
  }
  if (!p.shortLines.empty() && log)
    log("Marker rows with too few fields skipped: " + std::to_string(p.shortLines.size()), path, 0);
  return replaceRows(false, p);
}

bool MarkerFiles::loadTSAMarkers(const std::string& path, std::string& error) {
  std::string text;
  if (!readFile(path, text, error)) return false;
  const auto p = markerfiles::parseTSAMarkers(text);
  if (!p.ok) {
    error = p.error;
    return false;
  }
  if (!p.shortLines.empty() && log)
    log("Marker rows with too few fields skipped: " + std::to_string(p.shortLines.size()), path, 0);
  return replaceRows(true, p);
}

bool MarkerFiles::saveSAMarkers(const std::string& path, std::string& error) {
  if (!atomicfile::write(path, markerfiles::formatSAMarkers(*m_.tables.markerTableSA, headerDateTime()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool MarkerFiles::saveTSAMarkers(const std::string& path, std::string& error) {
  if (!atomicfile::write(path, markerfiles::formatTSAMarkers(*m_.tables.markerTableTSA, headerDateTime()))) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool MarkerFiles::hasIrradianceMarkers() const {
  const RecordTable& c = *m_.tables.markerTableSAClone;
  return c.lookup({{safld::CalcMode, int32_t(2)}}, safld::ID) || c.lookup({{safld::CalcMode, int32_t(3)}}, safld::ID);
}

void MarkerFiles::saveOnPowerOff(const std::string& saFile, const std::string& tsaFile) {
  MarkerTables& t = m_.tables;
  std::string error;
  if (t.markersToSaveSA && !saFile.empty()) {
    if (saveSAMarkers(saFile, error)) {
      t.markersToSaveSA = t.markersModifiedSA = false;
    } else if (log) {
      log("Unable to save ", error, 0);
    }
  }
  if (t.markersToSaveTSA && !tsaFile.empty()) {
    if (saveTSAMarkers(tsaFile, error)) {
      t.markersToSaveTSA = t.markersModifiedTSA = false;
    } else if (log) {
      log("Unable to save ", error, 0);
    }
  }
}

bool MarkerFiles::canExport(bool tsa) const {
  return !(tsa ? m_.tables.markerTableTSA : m_.tables.markerTableSA)->busy();
}

bool MarkerFiles::exportMarkersTo(bool tsa, const std::string& path) {
  if (!canExport(tsa) || path.empty()) return false;
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      !yes(kSaveCaption, "File " + path + " already exists. Do you want to overwrite it?")) {
    prompt(promptCaption::Warning, "Save markers to a file canceled", PromptIcon::Warning);
    return false;
  }
  std::string error;
  if (!(tsa ? saveTSAMarkers(path, error) : saveSAMarkers(path, error))) {
    prompt(promptCaption::Error, "Markers not saved: " + error, PromptIcon::Error);
    return false;
  }
  (tsa ? m_.tables.markersModifiedTSA : m_.tables.markersModifiedSA) = false;
  return true;
}

bool MarkerFiles::confirmImport(bool tsa) {
  const bool modified = tsa ? m_.tables.markersModifiedTSA : m_.tables.markersModifiedSA;
  const bool rows = !(tsa ? m_.tables.markerTableTSA : m_.tables.markerTableSA)->isEmpty();
  if (!modified || !rows) return true;
  return yes(kLoadCaption, "Records modified. Are you sure to load new markers definition and overwrite the existing ones?");
}

bool MarkerFiles::importMarkersFrom(bool tsa, const std::string& path) {
  if (path.empty()) return false;
  std::string error;
  if (!(tsa ? loadTSAMarkers(path, error) : loadSAMarkers(path, error))) {
    prompt(promptCaption::Error, "Markers not loaded, the table is unchanged: " + error, PromptIcon::Error);
    return false;
  }
  return true;
}

void MarkerFiles::deleteAllSAMarkers() {
  if (!yes(kDeleteCaption, kAskDelete)) return;
  RecordTable& t = *m_.tables.markerTableSA;
  if (modes_.isSARunning()) {
    if (MarkerScreen* s = m_.screen()) {
      s->restoreZoomAfterMarkerZoom(true);
      s->hideMarkerCursors(-1);
    }
    m_.clearAllMarkerGroups();
  }
  if (t.busy()) t.cancel();
  t.emptyTable();
  m_.tables.markersModifiedSA = false;
  syncPeakFinder(false);
}

void MarkerFiles::deleteAllTSAMarkers() {
  if (!yes(kDeleteCaption, kAskDelete)) return;
  RecordTable& t = *m_.tables.markerTableTSA;
  if (modes_.isTSARunning()) m_.clearAllMarkerGroups();
  if (t.busy()) t.cancel();
  t.emptyTable();
  m_.tables.markersModifiedTSA = false;
  syncPeakFinder(true);
}
