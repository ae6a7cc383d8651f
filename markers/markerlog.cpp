/*
 * Appends evaluated marker values as comma-separated lines to log files, driven by the event that
 * follows a marker pass. Once follow has subscribed, markersEvaluated checks the settings and
 * deadlines and calls the SA, TSA or group writer. The SA and TSA writers walk their table's rows,
 * skip those not wanted or not yet due, and pass each line to append. A row's last log time is
 * stamped only after its line was written, so a failed write is tried again on a later pass.
 */
#include "markers/markerlog.h"

#include <algorithm>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/avgcalc.h"
#include "engine/modecontrol.h"
#include "markers/markerfiles.h"
#include "markers/markers.h"
#include "markers/markertables.h"

namespace {

using markerfiles::fixedText;

// CalcModes 2, 3 and 4 (the power-density modes) read in mW/m2.
bool densityMode(int64_t calcMode) { return calcMode >= 2 && calcMode <= 4; }

std::string whole(const FieldValue& v) { return std::to_string(fieldAsInt64(v).value_or(0)); }

// Heights the settings dialog can store; the default -100000 is "not set".
bool heightSet(int metres) { return metres >= -10000 && metres <= 10000; }

// The marker is due: now >= lastlogtime + LogFreqSec (empty counts 0).
bool due(const RecordTable& t, int lastField, int freqField, int64_t now) {
  // With lastlogtime 1000 and LogFreqSec 60 the row is due from 1060 on; with both empty it is due
  // at once.
  const int64_t last = fieldAsInt64(t.value(lastField)).value_or(0);
  const int64_t every = fieldAsInt64(t.value(freqField)).value_or(0);
  return now >= last + every;
}

void stampLogged(RecordTable& t, int field, int64_t now) {
  t.edit();
  t.setValue(field, int32_t(now));
  t.post();
}

}  // namespace

MarkerLog::MarkerLog(MainSettings& settings, MarkerTables& tables, ModeControl& modes)
    : s_(settings), tables_(tables), modes_(modes) {}

void MarkerLog::follow(MarkerEvents& events) {
  evaluated_ = events.evaluated.subscribe([this](const MarkersEvaluated& e) { markersEvaluated(e.pass); });
}

void MarkerLog::markersEvaluated(MarkerPass pass) {
  if (pass == MarkerPass::TSA) {
    if (s_.io().ActiveLogTSAMarkers && clock_.expiredSeconds(markerLogDeadline_)) {
      // SA and TSA share this deadline. It is armed before the rows are looked at, so a LogFreqSec
      // of 0 still logs only about once a second.
      markerLogDeadline_ = clock_.deadlineSeconds(1);
      logTSAMarkerValues();
    }
    return;
  }
  if (!s_.io().ActiveLogSAMarkers) return;
  if (clock_.expiredSeconds(markerLogDeadline_)) {
    markerLogDeadline_ = clock_.deadlineSeconds(1);
    logSAMarkerValues();
  }
  if (clock_.expiredSeconds(groupLogDeadline_)) {
    // The seconds deadline is armed again even when the millisecond gate is still closed. With 10
    // s and 15000 ms, a log at 0 s is followed by a try at 10 s that the gate stops, then by a log
    // at 20 s. Negative settings count as 0, since the unsigned cast would turn them into huge
    // waits.
    groupLogDeadline_ = clock_.deadlineSeconds(static_cast<uint32_t>(std::max(0, s_.io().logcomputeGrpupdateSec)));
    if (clock_.expiredMs(groupLogGate_)) {
      groupLogGate_ = clock_.deadlineMs(static_cast<uint32_t>(std::max(0, s_.io().logcomputeGrpupdatems)));
      logSAMarkersCompGroup();
    }
  }
}

std::string MarkerLog::timeStamp() {
  const tempoTm* tm = clock_.localTime();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                tm->tm_hour, tm->tm_min, tm->tm_sec);
  return buf;
}

bool MarkerLog::append(const std::string& line, const std::string& path) {
  if (out_.appendLine(line, path)) {
    reported_.erase(path);
    return true;
  }
  // insert() reports true only for a path not yet in the set, so a lasting failure is logged once;
  // the next successful write erases the path and lets a new failure be reported.
  if (reported_.insert(path).second && log) log("Unable to write the marker log ", path, 0);
  return false;
}

// Gives three comma-led fields or nothing. A valid fix wins over the configured position, which
// counts only if neither coordinate is -1000 and the height is in range.
std::string MarkerLog::gpsSuffix() const {
  const GpsFix fix = gps ? gps() : GpsFix{};
  if (fix.valid)
    return "," + fixedText(fix.latitude, 4) + "," + fixedText(fix.longitude, 4) + "," + fixedText(fix.altitude, 4);
  if (s_.io().GPS_Latitude_def != -1000 && s_.io().GPS_Longitude_def != -1000 && heightSet(s_.io().GPS_AMSL_def))
    return "," + fixedText(s_.io().GPS_Latitude_def, 4) + "," + fixedText(s_.io().GPS_Longitude_def, 4) + "," +
           std::to_string(s_.io().GPS_AMSL_def);
  return "";
}

void MarkerLog::logSAMarkerValues() {
  // A file named by the remote client serves this session only: the saved
  // setting is never the client's.
  const std::string path = remoteSAPath.empty() ? s_.io().PathNameLogSAMarkers : remoteSAPath;
  // A row open in the editor: its values are not the evaluation's; wait.
  if (tables_.markerTableSA->isEmpty() || path.empty() || tables_.markerTableSA->busy()) return;
  RecordTable& t = *tables_.markerTableSAClone;
  const bool zeroSpan = modes_.zeroSpanActive != 0;
  for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) {
    const auto type = fieldAsInt64(t.value(safld::markerType));
    if (!type) continue;
    // Time markers are logged only in zero span, the other types only outside it.
    if (zeroSpan != (*type == MarkerTime)) continue;
    if (!fieldAsBool(t.value(safld::Log)).value_or(false)) continue;
    const int64_t now = clock_.nowSeconds();
    if (!due(t, safld::lastlogtime, safld::LogFreqSec, now)) continue;
    // k is the out-of-scale value for the row's CalcMode: 3 takes outOfScalemW, 0 takes
    // outOfScaledB. A row whose level equals k is skipped, and k also fills in for an empty
    // IValue, Peak or PeakH.
    const double k =
        densityMode(fieldAsInt64(t.value(safld::CalcMode)).value_or(0)) ? s_.io().outOfScalemW : s_.io().outOfScaledB;
    const auto dBm = fieldAsDouble(t.value(safld::dBm));
    if (!dBm || *dBm == k) continue;
    auto orK = [&t, k](int f) { return fieldAsDouble(t.value(f)).value_or(k); };
    const std::string values =
        fixedText(orK(safld::IValue), 3) + "," + fixedText(orK(safld::Peak), 3) + "," + fixedText(orK(safld::PeakH), 3);
    std::string line = timeStamp() + "," + whole(t.value(safld::ReqFrequency)) + ",";
    const int64_t span = fieldAsInt64(t.value(safld::Span)).value_or(0);
    // The third column depends on the row: DTime for time markers, LockFrequency at span 0,
    // otherwise the span. A span of 200000 with a level of -42.5 gives "200000,-42.500"; the other
    // two cases write the level with two decimals.
    if (*type == MarkerTime) {
      line += fixedText(fieldAsDouble(t.value(safld::DTime)).value_or(0), 6) + "," + fixedText(*dBm, 2);
    } else if (span == 0) {
      line += whole(t.value(safld::LockFrequency)) + "," + fixedText(*dBm, 2);
    } else {
      line += std::to_string(span) + "," + fixedText(*dBm, 3);
    }
    line += "," + values;
    if (fieldAsBool(t.value(safld::GPSCoord)).value_or(false)) line += gpsSuffix();
    if (append(line, path)) stampLogged(t, safld::lastlogtime, now);
  }
}

void MarkerLog::logTSAMarkerValues() {
  const std::string path = s_.io().PathNameLogTSAMarkers;
  if (tables_.markerTableTSA->isEmpty() || path.empty() || tables_.markerTableTSA->busy()) return;
  RecordTable& t = *tables_.markerTableTSAClone;
  for (bool ok = t.first(); ok && !t.eof(); ok = t.next()) {
    if (!fieldAsBool(t.value(tsafld::Log)).value_or(false)) continue;
    const auto dBm = fieldAsDouble(t.value(tsafld::dBm));
    if (!dBm || *dBm == s_.io().outOfScaledB) continue;
    const int64_t now = clock_.nowSeconds();
    if (!due(t, tsafld::lastlogtime, tsafld::LogFreqSec, now)) continue;
    const std::string line = timeStamp() + "," + whole(t.value(tsafld::ReqFrequency)) + "," +
                             whole(t.value(tsafld::LockFrequency)) + "," + fixedText(*dBm, 2);
    if (append(line, path)) stampLogged(t, tsafld::lastlogtime, now);
  }
}

void MarkerLog::logSAMarkersCompGroup() {
  const std::string path = s_.io().PathNameLogSAMarkersCompGroup;
  if (path.empty() || !groups[0] || !groups[1] || !groups[2]) return;
  for (int mode : {2, 3, 4}) {
    // The modes rise, so once one lies beyond a group's cells the later ones do too.
    if (mode >= groups[0]->cellCount() || mode >= groups[1]->cellCount() || mode >= groups[2]->cellCount()) break;
    if (!groups[0]->isUpdated(mode)) continue;
    append(timeStamp() + "," + std::to_string(mode) + "," + fixedText(groups[0]->getValue(mode), 3) + "," +
               fixedText(groups[1]->getValue(mode), 3) + "," + fixedText(groups[2]->getValue(mode), 3),
           path);
  }
}

// Takes a bare file name: '/' is not among the allowed characters, so "sub/a.csv" gives nullopt,
// as do a leading '.' and "..". "a.csv" with the folder "/data" or "/data/" gives "/data/a.csv".
std::optional<std::string> MarkerLog::remoteLogPath(const std::string& name, const std::string& dataFolder) {
  if (name.empty() || name.size() > 255 || name[0] == '.' || name.find("..") != std::string::npos ||
      dataFolder.empty())
    return std::nullopt;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) return std::nullopt;
  }
  return dataFolder.back() == '/' ? dataFolder + name : dataFolder + "/" + name;
}
