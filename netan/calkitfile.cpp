/*
 * Defines the fields of a calibration-kit row and turns a kit table into CPVNA text and back.
 * parse() splits the text into lines and the lines into fields, checks the numbers and returns
 * plain rows without touching a table; format() walks a table and writes one line per row. Both
 * use the same field order, label first and LR last, and the same limit on magnitude, so the
 * numbers format() writes are ones parse() accepts.
 */
#include "netan/calkitfile.h"

#include <charconv>
#include <cmath>

#include "base/fieldtext.h"
#include "base/parseargument.h"

// The position in this list is the field index, and format() writes the fields in index order, so
// a change here must go along with the two arrays in parse(). No field is required, so a row with
// nulls can be posted.
std::vector<FieldDef> calKitFields() {
  std::vector<FieldDef> f = {{"ID", FieldType::AutoInc}, {"Label", FieldType::Text, 32}};
  for (const char* n : {"C0", "C1", "C2", "C3", "ODelay", "OLoss", "OZo", "L0", "L1", "L2", "L3", "SDelay", "SLoss",
                        "SZo", "LDelay", "LC", "LL", "LR"})
    f.push_back({n, FieldType::Float});
  return f;
}

namespace cpvna {

namespace {

constexpr int kMaxFields = 32;
constexpr int kMaxFieldLen = 255;
// Beyond this a value is no kit parameter, and its six-decimal text would
// no longer fit a field.
constexpr double kMaxMagnitude = 1e15;

// Fields at ';' with the empty ones kept: at most 32 of at most 255 characters.
std::vector<std::string> fieldsOf(const std::string& line) {
  FieldBuffers<kMaxFields, kMaxFieldLen + 1> buf;
  parseargument p;
  // The splitter stops at a NUL byte; such a line is cut there.
  const int n = p.splitFields(line.c_str(), buf.fields(), kMaxFields, kMaxFieldLen + 1, ';', 1);
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(buf[i]);
  return out;
}

std::string numberText(const FieldValue& v) {
  double d = fieldAsDouble(v).value_or(0.0);
  // A single number out of range makes parse() refuse the whole file, so such a value is written
  // as 0.000000 instead.
  if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude) d = 0.0;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

}  // namespace

std::optional<double> readNumber(const std::string& text) {
  double v = 0;
  // The negated test refuses NaN as well.
  if (!textToDouble(text, v) || !(std::fabs(v) <= kMaxMagnitude)) return std::nullopt;
  return v;
}

Parsed parse(const std::string& text) {
  Parsed p;
  const auto lines = fieldtext::splitLines(text);
  if (lines.empty()) {
    p.error = "the file is empty";
    return p;
  }
  const auto head = fieldsOf(lines[0]);
  // The row count has to be present but isn't compared with the rows read.
  if (head.size() != 4 || head[0] != "CPVNA") {
    p.error = "not a calibration-kit file (the first line must be CPVNA with date, time and row count)";
    return p;
  }
  // Field k of a line (0-based) goes to this table field.
  static constexpr int kFieldOf[] = {kitfld::Label, kitfld::C0,     kitfld::C1,     kitfld::C2,  kitfld::C3,
                                     kitfld::ODelay, kitfld::OLoss, kitfld::OZo,    kitfld::L0,  kitfld::L1,
                                     kitfld::L2,     kitfld::L3,    kitfld::SDelay, kitfld::SLoss, kitfld::SZo,
                                     kitfld::LDelay, kitfld::LC,    kitfld::LL,     kitfld::LR};
  static const char* const kNames[] = {"Label", "C0", "C1",     "C2",    "C3",  "ODelay", "OLoss",
                                       "OZo",   "L0", "L1",     "L2",    "L3",  "SDelay", "SLoss",
                                       "SZo",   "LDelay", "LC", "LL",    "LR"};
  for (size_t i = 1; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    const auto f = fieldsOf(lines[i]);
    // Fifteen fields reach from the label to SZo. A row of 15 to 18 fields is kept, and those of
    // LDelay, LC, LL and LR that it lacks stay null; fields past the 19th are ignored.
    if (f.size() < 15) {
      p.shortLines.push_back(lineNo);
      continue;
    }
    Row r;
    r.label = f[0];
    const size_t n = std::min<size_t>(f.size(), std::size(kFieldOf));
    for (size_t k = 1; k < n; ++k) {
      const auto v = readNumber(f[k]);
      if (!v) {
        p.error = "line " + std::to_string(lineNo) + ": " + kNames[k] + " \"" + f[k] +
                  "\" is not a number or out of range";
        // One bad number refuses the file, so the rows already read are dropped.
        p.rows.clear();
        return p;
      }
      r.values.emplace_back(kFieldOf[k], *v);
    }
    p.rows.push_back(std::move(r));
  }
  p.ok = true;
  return p;
}

std::string format(RecordTable& table, const std::string& dateTime) {
  std::string out = "CPVNA;" + dateTime + ";" + std::to_string(table.recordCount()) + "\r\n";
  // A cursor of its own: the kit in use stays and no event fires.
  const auto walker = RecordTable::cloneOf(table);
  RecordTable& c = *walker;
  if (!c.first()) return out;
  do {
    out += fieldtext::storable(fieldAsText(c.value(kitfld::Label)).value_or(""));
    // Nulls come out as 0.000000, so a row read with 15 fields is written back with all 19.
    for (int f = kitfld::C0; f < kitfld::Count; ++f) out += ";" + numberText(c.value(f));
    out += "\r\n";
  } while (c.next());
  return out;
}

}  // namespace cpvna
