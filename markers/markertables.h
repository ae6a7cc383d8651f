#pragma once
// The SA and TSA marker tables: one row per marker, at once its definition
// (where the user wants it, how it is evaluated, whether it is logged) and
// its latest results. Each table has a twin cursor over the same rows; every
// per-sweep read and write by marker id passes through the twin, so that it
// neither moves the main cursor (the row the user selected, the current
// marker) nor fires the main table's events.
//
// The event handlers of the main tables belong to whoever draws and
// evaluates the markers (markers/markers.h installs them).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/numformat.h"
#include "markers/recordtable.h"

// Field positions of the SA table, in table order.
namespace safld {
enum : int {
  ID, markerID, markerTrack, markerType, ReqFrequency, LockFrequency, Label, BandWidth, Log, GPSCoord,
  LogFreqSec, dBm, lastlogtime, Span, CalcMode, NAvg, CAvg, VAvg, IValue, Peak, PeakH, NPeak, CPeak,
  UpdateTime, Channel, Trace, smarkerType, DTime, ValueII, NAvgII, CAvgII, VAvgII, IF, CalcModeS, Count
};
}  // namespace safld

// Field positions of the TSA table, in table order ("2ndValue" is SecondValue).
namespace tsafld {
enum : int {
  ID, markerID, markerType, ReqFrequency, LockFrequency, Label, Log, LogFreqSec, dBm, lastlogtime, Channel,
  Unit, DestScope, SecondValue, Trace, IUNIT, Count
};
}  // namespace tsafld

std::vector<FieldDef> saMarkerFields();
std::vector<FieldDef> tsaMarkerFields();

// Marker type codes and their names.
enum MarkerType : int { MarkerUser = 0, MarkerPeakA = 1, MarkerPeakH = 2, MarkerTime = 3 };
std::string markerTypeText(int markerType);   // "User", "PeakA", "PeakH", "Time", else "Undefined"
std::string traceTypeText(int channel);       // "Spectrum", "MaxHold", "MinHold", else "Undefined"

// The grid text of the value fields: "#,###,###0.000" (grouped, three
// decimals, the given separators); null "0.000"; a value that cannot be
// formatted "N/A".
std::string formatMarkerValueText(const FieldValue& v, const numformat::Separators& seps);
inline std::string formatMarkerValueText(const FieldValue& v) {
  return formatMarkerValueText(v, numformat::screenSeparators());
}

class MarkerTables {
 public:
  MarkerTables();
  MarkerTables(const MarkerTables&) = delete;
  MarkerTables& operator=(const MarkerTables&) = delete;

  // Build a table and its twin (the constructor runs both).
  void createSAMarkerTable();
  void createTSAMarkerTable();

  // The four cursors, for the life of the owner.
  std::unique_ptr<RecordTable> markerTableSA, markerTableSAClone;
  std::unique_ptr<RecordTable> markerTableTSA, markerTableTSAClone;
  // "CP", "PSD", "MWM2nMH", "MWM2", "MW", "NF/G", "DEMOD".
  std::vector<std::string> calcModeNames;

  // The SA table's file chosen at power-on (the spectrometer's own or the
  // settings' markerSAFile; the settings keep the file names).
  std::string markerFileSAActive;
  // The titles of the SA table's ReqFrequency and LockFrequency columns: a
  // spectrometer's markers sit at wavelengths.
  std::string reqFrequencyTitle = "ReqFrequency", lockFrequencyTitle = "LockFrequency";
  // Rows were posted or deleted since the last import, export, delete-all or save.
  bool markersModifiedSA = false, markersModifiedTSA = false;
  // A row was posted since the last save at power-off.
  bool markersToSaveSA = false, markersToSaveTSA = false;

  // A row of the SA table has CalcMode 2 or 3 (the field-strength modes).
  bool hasIrradianceMarkers() const;

  // ---- Field readers by key (channel, marker id [, destScope]) ----
  // While the main table has an edit open they give their busy value, for a
  // missing row or a null field their missing value.
  int64_t getSAMarkerReqFrequency(int channel, int id) const;
  int64_t getSAMarkerLockFrequency(int channel, int id) const;
  int64_t getSAMarkerSpan(int channel, int id) const;
  int getSAMarkerNAvg(int channel, int id, int set) const;
  int getSAMarkerCAvg(int channel, int id, int set) const;
  double getSAMarkerVAvg(int channel, int id, int set) const;
  int getSAMarkerNPeak(int channel, int id) const;
  int getSAMarkerCPeak(int channel, int id) const;
  int getSAMarkerRowID(int channel, int id) const;
  int getSAMarkerCalcMode(int channel, int id) const;
  int getSAMarkerType(int channel, int id) const;
  bool getSAMarkerTrack(int channel, int id) const;
  int getSAMarkerBandWidth(int channel, int id) const;
  std::string getSAMarkerLabel(int channel, int id) const;
  // dBm: -2000 while edited, outOfScaledB when missing.
  double getSAMarkerDBm(int channel, int id, double outOfScaledB) const;
  // Result 0 and the value in out, -1 while edited, missing or null.
  int getSAMarkerValue(int channel, int id, int kind, double& out) const;
  int getSAMarkerIValue(int channel, int id, double& out) const;
  int getSAMarkerPeak(int channel, int id, double& out) const;
  int getSAMarkerPeakH(int channel, int id, double& out) const;

  int64_t getTSAMarkerReqFrequency(int channel, int id, int destScope) const;
  int64_t getTSAMarkerLockFrequency(int channel, int id, int destScope) const;
  int getTSAMarkerRowID(int channel, int id, int destScope) const;
  int getTSAMarkerIUNIT(int channel, int id, int destScope) const;
  std::string getTSAMarkerUnit(int channel, int id, int destScope) const;
  std::string getTSAMarkerTrace(int channel, int id, int destScope) const;
  std::string getTSAMarkerLabel(int channel, int id, int destScope) const;
  double getTSAMarkerDBm(int channel, int id, int destScope, double outOfScaledB) const;
  double getTSAMarker2ndValue(int channel, int id, int destScope, double outOfScaledB) const;

  // ---- Field writers by key: nothing happens for a key without a row ----
  void setSAMarkerReqFrequency(int channel, int id, double v);
  void setSAMarkerLockFrequency(int channel, int id, double v);
  void setMarkerSpanByID(int channel, int id, double v);
  void setSAMarkerValue(int channel, int id, double v, int set);
  void setSAMarkerIValue(int channel, int id, double v);
  void setSAMarkerPeak(int channel, int id, double v);
  void setSAMarkerPeakH(int channel, int id, double v);
  void setSAMarkerVAvg(int channel, int id, double v, int set);
  void setSAMarkerCAvg(int channel, int id, int v, int set);
  void setSAMarkerCPeak(int channel, int id, double v);
  void setSAMarkerUpdateTime(int channel, int id, double seconds);
  void setTSAMarkerLockFrequency(int channel, int id, int destScope, double v);
  void setTSAMarkerValue(int channel, int id, int destScope, double v);
  void setTSAMarker2ndValue(int channel, int id, int destScope, double v);
  void setTSAMarkerIUNIT(int channel, int id, int destScope, int v);
  void setTSAMarkerUnit(int channel, int id, int destScope, const std::string& v);
  void setTSAMarkerTrace(int channel, int id, int destScope, const std::string& v);

  // Generic: one field of the row with this key through the twin. nullopt
  // while the main table is busy, for a missing row or a null field.
  std::optional<FieldValue> saField(int channel, int id, int field) const;
  std::optional<FieldValue> tsaField(int channel, int id, int destScope, int field) const;
  // Writes one field of the row with this key through the twin; false when
  // no row has the key (or the value does not fit the field).
  bool setSAField(int channel, int id, int field, FieldValue v);
  bool setTSAField(int channel, int id, int destScope, int field, FieldValue v);
  // By field name (the hints and the band averaging): 1 and the value, 0
  // while busy, missing or null.
  int lookupSAMarkerField(int channel, int id, const std::string& field, FieldValue& out) const;
  int lookupTSAMarkerField(int channel, int id, int destScope, const std::string& field, FieldValue& out) const;

  // ---- The current marker (main cursors; may fire after-scroll) ----
  bool locateSAMarker(int channel, int id);
  bool locateTSAMarker(int channel, int id, int destScope);
  bool isCurrentSAMarker(int channel, int id) const;
  bool isCurrentTSAMarker(int channel, int id, int destScope) const;

  // CalcModeS decides when set (CalcMode := its position, -1 when absent);
  // otherwise a valid CalcMode fills CalcModeS. Edits and posts `row`.
  void syncCalcModeFields(RecordTable& row);

  // Every row's markerID to null, through the twin (the current row stays).
  void clearSAMarkerIDs();
  void clearTSAMarkerIDs();
  // A row of markerType t exists.
  bool hasSAMarkerOfType(int t) const;
  bool hasTSAMarkerOfType(int t) const;

 private:
  std::vector<FieldKey> saKey(int channel, int id) const;
  std::vector<FieldKey> tsaKey(int channel, int id, int destScope) const;
};
