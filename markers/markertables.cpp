/*
 * Keeps the SA and TSA markers as rows of two record tables and reads or writes single fields by
 * marker key. Each table has a clone: field look-ups and writes by key go through the clone, while
 * the current row of the main table decides which marker is the current one. Numeric readers
 * answer with special values while the main table is being edited or a value is missing, so
 * callers must test for these before using the number. Writers locate the row, edit it and post
 * it, one field at a time. A drawn marker and its row are tied by markerID, and clearing that id
 * cuts the tie but keeps the row.
 */
#include "markers/markertables.h"

#include <cctype>
#include <cmath>

namespace {

using FT = FieldType;

// Busy and missing answers of one reader.
template <class T>
struct Answers {
  // Two answers let a caller tell a table that is being edited, where a later try may succeed,
  // from a value that is not there. Readers whose callers need no such difference pass the same
  // answer twice.
  T busy, missing;
};

}  // namespace

// The safld constants are used in the same place as the index that fieldIndex() returns for a
// name. Moving, inserting or removing a field therefore needs the same change in safld.
std::vector<FieldDef> saMarkerFields() {
  return {
      {"ID", FT::AutoInc},          {"markerID", FT::Integer},      {"markerTrack", FT::Boolean},
      {"markerType", FT::Integer},  {"ReqFrequency", FT::Float, 0, true},
      {"LockFrequency", FT::Float}, {"Label", FT::Text, 32},        {"BandWidth", FT::Integer},
      {"Log", FT::Boolean},         {"GPSCoord", FT::Boolean},      {"LogFreqSec", FT::Integer},
      {"dBm", FT::Float},           {"lastlogtime", FT::Integer},   {"Span", FT::Float},
      {"CalcMode", FT::Integer},    {"NAvg", FT::Integer},          {"CAvg", FT::Integer},
      {"VAvg", FT::Float},          {"IValue", FT::Float},          {"Peak", FT::Float},
      {"PeakH", FT::Float},         {"NPeak", FT::Integer},         {"CPeak", FT::Integer},
      {"UpdateTime", FT::Integer},  {"Channel", FT::Integer},       {"Trace", FT::Text, 20},
      {"smarkerType", FT::Text, 20}, {"DTime", FT::Float},          {"ValueII", FT::Float},
      {"NAvgII", FT::Integer},      {"CAvgII", FT::Integer},        {"VAvgII", FT::Float},
      {"IF", FT::Float},            {"CalcModeS", FT::Text, 16},
  };
}

// DestScope is part of the key here: 0 for the main scope and 1 for the Smith chart. The order
// must match tsafld, as with the SA fields.
std::vector<FieldDef> tsaMarkerFields() {
  return {
      {"ID", FT::AutoInc},        {"markerID", FT::Integer},     {"markerType", FT::Integer},
      {"ReqFrequency", FT::Float, 0, true},                      {"LockFrequency", FT::Float},
      {"Label", FT::Text, 32},    {"Log", FT::Boolean},          {"LogFreqSec", FT::Integer},
      {"dBm", FT::Float},         {"lastlogtime", FT::Integer},  {"Channel", FT::Integer},
      {"Unit", FT::Text, 10},     {"DestScope", FT::Integer},    {"2ndValue", FT::Float},
      {"Trace", FT::Text, 20},    {"IUNIT", FT::Integer},
  };
}

std::string markerTypeText(int t) {
  switch (t) {
    case MarkerUser: return "User";
    case MarkerPeakA: return "PeakA";
    case MarkerPeakH: return "PeakH";
    case MarkerTime: return "Time";
    default: return "Undefined";
  }
}

std::string traceTypeText(int channel) {
  switch (channel) {
    case 0: return "Spectrum";
    case 1: return "MaxHold";
    case 2: return "MinHold";
    default: return "Undefined";
  }
}

std::string formatMarkerValueText(const FieldValue& v, const numformat::Separators& seps) {
  // A null is shown as zero with three decimals, while a value that is not a finite number gives
  // "N/A".
  if (isNull(v)) return numformat::formatN(0.0, 3, seps);
  const auto d = fieldAsDouble(v);
  if (!d || !std::isfinite(*d)) return "N/A";
  return numformat::formatN(*d, 3, seps);
}

// ---------------------------------------------------------------- tables

MarkerTables::MarkerTables() {
  createSAMarkerTable();
  createTSAMarkerTable();
  // The place in this list is the number stored in CalcMode, so "PSD" is 1. Reordering it would
  // change the meaning of existing rows, and hasIrradianceMarkers() relies on places 2 and 3.
  calcModeNames = {"CP", "PSD", "MWM2nMH", "MWM2", "MW", "NF/G", "DEMOD"};
}

void MarkerTables::createSAMarkerTable() {
  markerTableSA = std::make_unique<RecordTable>(saMarkerFields());
  // The clone is made from the table just created, so a new main table always needs a new clone;
  // one left from before would belong to the replaced table.
  markerTableSAClone = RecordTable::cloneOf(*markerTableSA);
}

void MarkerTables::createTSAMarkerTable() {
  markerTableTSA = std::make_unique<RecordTable>(tsaMarkerFields());
  markerTableTSAClone = RecordTable::cloneOf(*markerTableTSA);
}

// The id alone does not name a row; the channel is needed as well.
std::vector<FieldKey> MarkerTables::saKey(int channel, int id) const {
  return {{safld::markerID, int32_t(id)}, {safld::Channel, int32_t(channel)}};
}

std::vector<FieldKey> MarkerTables::tsaKey(int channel, int id, int destScope) const {
  return {{tsafld::markerID, int32_t(id)}, {tsafld::Channel, int32_t(channel)}, {tsafld::DestScope, int32_t(destScope)}};
}

// A busy main table, a missing row and a null field all end as no value here. Readers that must
// tell busy from missing test busy() themselves.
std::optional<FieldValue> MarkerTables::saField(int channel, int id, int field) const {
  if (markerTableSA->busy()) return std::nullopt;
  auto v = markerTableSAClone->lookup(saKey(channel, id), field);
  if (!v || isNull(*v)) return std::nullopt;
  return v;
}

std::optional<FieldValue> MarkerTables::tsaField(int channel, int id, int destScope, int field) const {
  if (markerTableTSA->busy()) return std::nullopt;
  auto v = markerTableTSAClone->lookup(tsaKey(channel, id, destScope), field);
  if (!v || isNull(*v)) return std::nullopt;
  return v;
}

bool MarkerTables::hasIrradianceMarkers() const {
  const RecordTable& c = *markerTableSAClone;
  // 2 and 3 are the places of "MWM2nMH" and "MWM2" in calcModeNames. The ID is requested only to
  // learn whether such a row exists.
  return c.lookup({{safld::CalcMode, int32_t(2)}}, safld::ID) || c.lookup({{safld::CalcMode, int32_t(3)}}, safld::ID);
}

// Returns false if no row has this key or the value is refused. The public setters drop this
// result, so writing to a marker without a row passes quietly.
bool MarkerTables::setSAField(int channel, int id, int field, FieldValue v) {
  RecordTable& t = *markerTableSAClone;
  if (!t.locate(saKey(channel, id))) return false;
  t.edit();
  if (!t.setValue(field, std::move(v))) {
    // Leaves the edit state again, so that a refused value does not keep the clone in the middle
    // of an edit.
    t.cancel();
    return false;
  }
  return t.post();
}

bool MarkerTables::setTSAField(int channel, int id, int destScope, int field, FieldValue v) {
  RecordTable& t = *markerTableTSAClone;
  if (!t.locate(tsaKey(channel, id, destScope))) return false;
  t.edit();
  if (!t.setValue(field, std::move(v))) {
    t.cancel();
    return false;
  }
  return t.post();
}

namespace {

// One reader: busy answer while the main table is edited, the missing answer
// for no row, a null or an unconvertible value.
int64_t readInt(const RecordTable& main, const std::optional<FieldValue>& v, Answers<int64_t> a) {
  // Must come before the test for no value: saField() and tsaField() also return nothing while the
  // table is busy, and that would be reported as missing.
  if (main.busy()) return a.busy;
  if (!v) return a.missing;
  return fieldAsInt64(*v).value_or(a.missing);
}

double readDouble(const RecordTable& main, const std::optional<FieldValue>& v, Answers<double> a) {
  if (main.busy()) return a.busy;
  if (!v) return a.missing;
  return fieldAsDouble(*v).value_or(a.missing);
}

std::string readText(const RecordTable& main, const std::optional<FieldValue>& v, Answers<std::string> a) {
  if (main.busy()) return a.busy;
  if (!v) return a.missing;
  return fieldAsText(*v).value_or(a.missing);
}

// Returns 0 on success and -1 otherwise, leaving out untouched on failure. Busy and missing are
// not told apart here.
int outValue(const std::optional<FieldValue>& v, double& out) {
  if (!v) return -1;
  const auto d = fieldAsDouble(*v);
  if (!d) return -1;
  out = *d;
  return 0;
}

// Only 2 selects the second set of fields; any other number means the first.
int setField(int set, int first, int second) { return set == 2 ? second : first; }

}  // namespace

// Generates readers that return a float field as int64_t, which has room for frequencies beyond
// the 32-bit range.
#define SA_INT(fn, field, busyV, missV)                                            \
  int64_t MarkerTables::fn(int channel, int id) const {                            \
    return readInt(*markerTableSA, saField(channel, id, field), {busyV, missV});   \
  }

// The evaluation relies on these two answers: on -2 the hold traces skip the marker and keep its
// values, while -1 marks an absent frequency.
SA_INT(getSAMarkerReqFrequency, safld::ReqFrequency, -2, -1)
SA_INT(getSAMarkerLockFrequency, safld::LockFrequency, -2, -1)
SA_INT(getSAMarkerSpan, safld::Span, -2, -1)
#undef SA_INT

int MarkerTables::getSAMarkerNAvg(int channel, int id, int set) const {
  return int(readInt(*markerTableSA, saField(channel, id, setField(set, safld::NAvg, safld::NAvgII)), {-2, -1}));
}
int MarkerTables::getSAMarkerCAvg(int channel, int id, int set) const {
  return int(readInt(*markerTableSA, saField(channel, id, setField(set, safld::CAvg, safld::CAvgII)), {-2, -1}));
}
double MarkerTables::getSAMarkerVAvg(int channel, int id, int set) const {
  return readDouble(*markerTableSA, saField(channel, id, setField(set, safld::VAvg, safld::VAvgII)), {-2.0, -1.0});
}
int MarkerTables::getSAMarkerNPeak(int channel, int id) const {
  return int(readInt(*markerTableSA, saField(channel, id, safld::NPeak), {-2, -1}));
}
int MarkerTables::getSAMarkerCPeak(int channel, int id) const {
  return int(readInt(*markerTableSA, saField(channel, id, safld::CPeak), {-2, -1}));
}
// Returns the table's own ID, not the markerID used as key. The evaluation uses a negative answer
// as its test that the marker has no readable row.
int MarkerTables::getSAMarkerRowID(int channel, int id) const {
  return int(readInt(*markerTableSA, saField(channel, id, safld::ID), {-2, -1}));
}
int MarkerTables::getSAMarkerCalcMode(int channel, int id) const {
  return int(readInt(*markerTableSA, saField(channel, id, safld::CalcMode), {-2, -1}));
}
int MarkerTables::getSAMarkerType(int channel, int id) const {
  return int(readInt(*markerTableSA, saField(channel, id, safld::markerType), {-2, -1}));
}
// Busy, missing and null all read as false, so a marker counts as not tracking while the table is
// edited.
bool MarkerTables::getSAMarkerTrack(int channel, int id) const {
  const auto v = saField(channel, id, safld::markerTrack);
  if (!v) return false;
  return fieldAsBool(*v).value_or(false);
}
// Both answers are 0, so the point search gets a width of 0 when no bandwidth can be read.
int MarkerTables::getSAMarkerBandWidth(int channel, int id) const {
  return int(readInt(*markerTableSA, saField(channel, id, safld::BandWidth), {0, 0}));
}
std::string MarkerTables::getSAMarkerLabel(int channel, int id) const {
  return readText(*markerTableSA, saField(channel, id, safld::Label), {"", ""});
}
// -2000.0 stands for a busy table, while the caller chooses the answer for a missing level.
double MarkerTables::getSAMarkerDBm(int channel, int id, double outOfScaledB) const {
  return readDouble(*markerTableSA, saField(channel, id, safld::dBm), {-2000.0, outOfScaledB});
}
// kind follows the set number of setSAMarkerValue(): 2 means ValueII, anything else dBm. Test the
// return value before using out.
int MarkerTables::getSAMarkerValue(int channel, int id, int kind, double& out) const {
  return outValue(saField(channel, id, kind == 2 ? safld::ValueII : safld::dBm), out);
}
int MarkerTables::getSAMarkerIValue(int channel, int id, double& out) const {
  return outValue(saField(channel, id, safld::IValue), out);
}
int MarkerTables::getSAMarkerPeak(int channel, int id, double& out) const {
  return outValue(saField(channel, id, safld::Peak), out);
}
int MarkerTables::getSAMarkerPeakH(int channel, int id, double& out) const {
  return outValue(saField(channel, id, safld::PeakH), out);
}

int64_t MarkerTables::getTSAMarkerReqFrequency(int channel, int id, int destScope) const {
  return readInt(*markerTableTSA, tsaField(channel, id, destScope, tsafld::ReqFrequency), {-2, -1});
}
int64_t MarkerTables::getTSAMarkerLockFrequency(int channel, int id, int destScope) const {
  return readInt(*markerTableTSA, tsaField(channel, id, destScope, tsafld::LockFrequency), {-2, -1});
}
int MarkerTables::getTSAMarkerRowID(int channel, int id, int destScope) const {
  return int(readInt(*markerTableTSA, tsaField(channel, id, destScope, tsafld::ID), {-2, -1}));
}
// A row without a code reads as -1. That differs from any code of 0 or more, so evalTSAMarkers()
// then fills in both code and unit.
int MarkerTables::getTSAMarkerIUNIT(int channel, int id, int destScope) const {
  return int(readInt(*markerTableTSA, tsaField(channel, id, destScope, tsafld::IUNIT), {-1, -1}));
}
std::string MarkerTables::getTSAMarkerUnit(int channel, int id, int destScope) const {
  return readText(*markerTableTSA, tsaField(channel, id, destScope, tsafld::Unit), {"Undefined", "Undefined"});
}
std::string MarkerTables::getTSAMarkerTrace(int channel, int id, int destScope) const {
  return readText(*markerTableTSA, tsaField(channel, id, destScope, tsafld::Trace), {"", ""});
}
std::string MarkerTables::getTSAMarkerLabel(int channel, int id, int destScope) const {
  return readText(*markerTableTSA, tsaField(channel, id, destScope, tsafld::Label), {"", ""});
}
double MarkerTables::getTSAMarkerDBm(int channel, int id, int destScope, double outOfScaledB) const {
  return readDouble(*markerTableTSA, tsaField(channel, id, destScope, tsafld::dBm), {-2000.0, outOfScaledB});
}
double MarkerTables::getTSAMarker2ndValue(int channel, int id, int destScope, double outOfScaledB) const {
  return readDouble(*markerTableTSA, tsaField(channel, id, destScope, tsafld::SecondValue), {-2000.0, outOfScaledB});
}

// ---- writers

void MarkerTables::setSAMarkerReqFrequency(int c, int id, double v) { setSAField(c, id, safld::ReqFrequency, v); }
void MarkerTables::setSAMarkerLockFrequency(int c, int id, double v) { setSAField(c, id, safld::LockFrequency, v); }
void MarkerTables::setMarkerSpanByID(int c, int id, double v) { setSAField(c, id, safld::Span, v); }
// Set 1, as the evaluation passes it, writes dBm; set 2 writes ValueII.
void MarkerTables::setSAMarkerValue(int c, int id, double v, int set) {
  setSAField(c, id, setField(set, safld::dBm, safld::ValueII), v);
}
void MarkerTables::setSAMarkerIValue(int c, int id, double v) { setSAField(c, id, safld::IValue, v); }
void MarkerTables::setSAMarkerPeak(int c, int id, double v) { setSAField(c, id, safld::Peak, v); }
void MarkerTables::setSAMarkerPeakH(int c, int id, double v) { setSAField(c, id, safld::PeakH, v); }
void MarkerTables::setSAMarkerVAvg(int c, int id, double v, int set) {
  setSAField(c, id, setField(set, safld::VAvg, safld::VAvgII), v);
}
void MarkerTables::setSAMarkerCAvg(int c, int id, int v, int set) {
  setSAField(c, id, setField(set, safld::CAvg, safld::CAvgII), int32_t(v));
}
// Both store the double rounded (the integer field takes the nearest whole number).
void MarkerTables::setSAMarkerCPeak(int c, int id, double v) { setSAField(c, id, safld::CPeak, v); }
void MarkerTables::setSAMarkerUpdateTime(int c, int id, double s) { setSAField(c, id, safld::UpdateTime, s); }
void MarkerTables::setTSAMarkerLockFrequency(int c, int id, int d, double v) {
  setTSAField(c, id, d, tsafld::LockFrequency, v);
}
void MarkerTables::setTSAMarkerValue(int c, int id, int d, double v) { setTSAField(c, id, d, tsafld::dBm, v); }
void MarkerTables::setTSAMarker2ndValue(int c, int id, int d, double v) {
  setTSAField(c, id, d, tsafld::SecondValue, v);
}
void MarkerTables::setTSAMarkerIUNIT(int c, int id, int d, int v) { setTSAField(c, id, d, tsafld::IUNIT, int32_t(v)); }
void MarkerTables::setTSAMarkerUnit(int c, int id, int d, const std::string& v) {
  setTSAField(c, id, d, tsafld::Unit, v);
}
void MarkerTables::setTSAMarkerTrace(int c, int id, int d, const std::string& v) {
  setTSAField(c, id, d, tsafld::Trace, v);
}

// Reads a field by name. Here 1 is success and 0 failure, the reverse of getSAMarkerValue(), where
// 0 is success. An unknown name, a missing row, a null and a busy table all give 0 and leave out
// unchanged.
int MarkerTables::lookupSAMarkerField(int channel, int id, const std::string& field, FieldValue& out) const {
  const int f = markerTableSA->fieldIndex(field);
  if (f < 0) return 0;
  const auto v = saField(channel, id, f);
  if (!v) return 0;
  out = *v;
  return 1;
}

int MarkerTables::lookupTSAMarkerField(int channel, int id, int destScope, const std::string& field,
                                       FieldValue& out) const {
  const int f = markerTableTSA->fieldIndex(field);
  if (f < 0) return 0;
  const auto v = tsaField(channel, id, destScope, f);
  if (!v) return 0;
  out = *v;
  return 1;
}

// ---- current marker

bool MarkerTables::locateSAMarker(int channel, int id) { return markerTableSA->locate(saKey(channel, id)); }

// Moves the main table itself, not the clone, so the row found becomes the current one that
// isCurrentTSAMarker() compares with.
bool MarkerTables::locateTSAMarker(int channel, int id, int destScope) {
  return markerTableTSA->locate(tsaKey(channel, id, destScope));
}

// The empty test comes first because the values are read from the current row. A row whose id has
// been cleared has no number to compare and so is never current.
bool MarkerTables::isCurrentSAMarker(int channel, int id) const {
  const RecordTable& t = *markerTableSA;
  if (t.isEmpty()) return false;
  const auto m = fieldAsInt64(t.value(safld::markerID));
  const auto c = fieldAsInt64(t.value(safld::Channel));
  return m && c && *m == id && *c == channel;
}

bool MarkerTables::isCurrentTSAMarker(int channel, int id, int destScope) const {
  const RecordTable& t = *markerTableTSA;
  if (t.isEmpty()) return false;
  const auto m = fieldAsInt64(t.value(tsafld::markerID));
  const auto c = fieldAsInt64(t.value(tsafld::Channel));
  const auto d = fieldAsInt64(t.value(tsafld::DestScope));
  return m && c && d && *m == id && *c == channel && *d == destScope;
}

// Brings the CalcMode number and its name in line within one row. A name, if present, decides the
// number; the number fills in the name only where that is null. The name "psd" gives 1, an unknown
// name gives -1, and a null name beside the number 5 becomes "NF/G".
void MarkerTables::syncCalcModeFields(RecordTable& row) {
  const FieldValue& s = row.value(safld::CalcModeS);
  if (isNull(s)) {
    const auto m = fieldAsInt64(row.value(safld::CalcMode));
    // The range test keeps a stored -1 or a number past the list from indexing it; such a row
    // keeps its null name.
    if (m && *m >= 0 && *m < static_cast<int64_t>(calcModeNames.size())) {
      row.edit();
      row.setValue(safld::CalcModeS, calcModeNames[static_cast<size_t>(*m)]);
      row.post();
    }
    return;
  }
  const std::string name = fieldAsText(s).value_or("");
  int32_t pos = -1;
  for (size_t i = 0; i < calcModeNames.size(); ++i) {
    const std::string& n = calcModeNames[i];
    // Equal length is required first, so that name[k] stays in range while the letters of n are
    // walked.
    if (n.size() != name.size()) continue;
    bool same = true;
    // Compares without regard to case. The cast matters because tolower() is undefined for
    // negative values, which a plain char can hold.
    for (size_t k = 0; k < n.size() && same; ++k) same = std::tolower(static_cast<unsigned char>(n[k])) ==
                                                        std::tolower(static_cast<unsigned char>(name[k]));
    if (same) {
      pos = static_cast<int32_t>(i);
      break;
    }
  }
  row.edit();
  // Written even if nothing matched, so an unknown name replaces the old number with -1.
  row.setValue(safld::CalcMode, pos);
  row.post();
}

namespace {

// Visits every row by index, which works because clearing a field does not change the number of
// rows. Each row is posted before the next move, so no edit is open when the table moves on.
void clearIDs(RecordTable& t, int field) {
  for (int i = 0; i < t.recordCount(); ++i) {
    t.moveTo(i);
    // Rows that are already clear are passed over, which saves an edit and a post for each.
    if (isNull(t.value(field))) continue;
    t.edit();
    t.setValue(field, FieldValue{});
    t.post();
  }
}

// Asks for the same field it searches by, since only the existence of a match counts.
bool hasType(const RecordTable& clone, int field, int type) {
  return clone.lookup({{field, int32_t(type)}}, field).has_value();
}

}  // namespace

// Runs on the clone, so the walk over the rows is not made with the main table, whose row marks
// the current marker. Afterwards getSAMarkerRowID() answers -1 for the old ids.
void MarkerTables::clearSAMarkerIDs() { clearIDs(*markerTableSAClone, safld::markerID); }
void MarkerTables::clearTSAMarkerIDs() { clearIDs(*markerTableTSAClone, tsafld::markerID); }
bool MarkerTables::hasSAMarkerOfType(int t) const { return hasType(*markerTableSAClone, safld::markerType, t); }
bool MarkerTables::hasTSAMarkerOfType(int t) const { return hasType(*markerTableTSAClone, tsafld::markerType, t); }
