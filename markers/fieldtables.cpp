/*
 * Loads the antenna, cable and power-density tables and answers lookups from them. A load first
 * empties its table, then fills it only if the whole file reads, so a failed reload leaves no old
 * values behind. Antenna and cable share one loader and one search; lookupFactors adds remembered
 * start rows for rising frequencies. The power-on event runs all three loads.
 */
#include "markers/fieldtables.h"

#include <filesystem>
#include <system_error>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/levellog.h"
#include "engine/powercontrol.h"

namespace {

void log(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// Anything at the path counts: a FIFO, a device or a folder given as a
// table is then refused by the loader, which says so, instead of passing
// for a missing file.
bool fileExists(const std::string& path) {
  // The error code keeps exists() from throwing; a path that cannot be examined counts as missing.
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

int FieldStrengthTables::loadFactorTable(FactorTable t, const std::string& path, const char* logText) {
  t.table.reset();
  t.model.clear();
  t.firstFreq = t.lastFreq = 0;
  t.freqs = {};
  // Both start rows go back to 0 whichever table is loaded, because they share lastLookup_ and a
  // kept row would belong to the old table.
  antennaIndex_ = cableIndex_ = 0;
  lastLookup_ = INT64_MIN;
  lastError.clear();
  if (!fileExists(path)) return -1;
  log(logText, path, 1);
  try {
    auto table = loadMwm2Table(path);
    const int n = table->getCount();
    if (n == 0) throw factortable_error(path + ": the table has no rows");
    // Every row is read once here, so that a bad row refuses the file now
    // instead of failing the searches of some frequencies later; the
    // frequencies are kept for the searches.
    FactorFreqs freqs(*table);
    for (int i = 0; i < n; ++i) table->getItem(i)->getDB();
    t.model = table->getModel();
    t.firstFreq = freqs.freqs.front();
    t.lastFreq = freqs.freqs.back();
    // The moves come last: the first and last frequencies are read from freqs before it is
    // emptied, and a set table pointer means its frequencies are in place.
    t.freqs = std::move(freqs);
    t.table = std::move(table);
  } catch (const std::exception& e) {
    t.table.reset();
    t.model.clear();
    t.firstFreq = t.lastFreq = 0;
    t.freqs = {};
    lastError = e.what();
    log("Table not loaded: " + lastError, "", -1);
    return -1;
  }
  return 0;
}

int FieldStrengthTables::loadmWm2Antenna() {
  // The struct holds references, so the loader writes straight into these members.
  return loadFactorTable({antennaTable, antennaModel, antennaFirstFreq, antennaLastFreq, antennaFreqs_},
                         s_.io().PathNamemWm2Antenna, "Loading loadmWm2Antenna ");
}

int FieldStrengthTables::loadmWm2cable() {
  return loadFactorTable({cableTable, cableModel, cableFirstFreq, cableLastFreq, cableFreqs_},
                         s_.io().PathNamemWm2Cable, "Loading loadmWm2cable ");
}

int FieldStrengthTables::loaduWm2corr() {
  uWm2Table.reset();
  uWm2Model.clear();
  uWm2Curve.clear(0);
  lastError.clear();
  const std::string& path = s_.io().PathNameuWm2Corr;
  if (!fileExists(path)) return -1;
  log("Loading loaduWm2corr ", path, 1);
  try {
    auto table = loadUwm2Table(path);
    // Read before the curve is filled, so that nothing after the fill depends on the file any
    // more.
    std::string model = table->getModel();
    fillPowerDensityCurve(uWm2Curve, *table);  // all rows or none
    uWm2Model = std::move(model);
    uWm2Table = std::move(table);
  } catch (const std::exception& e) {
    uWm2Curve.clear(0);
    lastError = e.what();
    log("Correction table not loaded, no correction applies: " + lastError, "", -1);
    return -1;
  }
  return 0;
}

int FieldStrengthTables::findIn(const IXMLmwm2fdBTType* table, const FactorFreqs& freqs, double& value, int& index,
                                int start, int64_t f) {
  if (!table) return -1;
  // Only a factortable_error becomes -1; other exceptions pass to the caller.
  try {
    index = nearestFactorIndex(freqs, f, start);
    value = table->getItem(index)->getDB();
  } catch (const factortable_error&) {
    return -1;
  }
  return 0;
}

int FieldStrengthTables::findAntennaTabIndex(double& gain, int& index, int start, int64_t f) const {
  return findIn(antennaTable.get(), antennaFreqs_, gain, index, start, f);
}

int FieldStrengthTables::findCableTabIndex(double& loss, int& index, int start, int64_t f) const {
  return findIn(cableTable.get(), cableFreqs_, loss, index, start, f);
}

bool FieldStrengthTables::lookupFactors(int64_t f, double& antenna, double& cable) {
  // After lookups at 1, 2 and 3 GHz, one at 1 GHz is below the last and restarts both searches at
  // row 0. Asking 3 GHz again would keep the rows, since only a lower frequency restarts. Without
  // this, the upward search would begin past the wanted row.
  if (f < lastLookup_) antennaIndex_ = cableIndex_ = 0;
  lastLookup_ = f;
  // The same member is start and result: the start is passed by value, the found row comes back by
  // reference for the next call.
  if (findAntennaTabIndex(antenna, antennaIndex_, antennaIndex_, f) != 0) antenna = 0;
  if (findCableTabIndex(cable, cableIndex_, cableIndex_, f) != 0) cable = 0;
  // One loaded table is enough for true; the other's factor is then 0 dB.
  return antennaTable || cableTable;
}

double FieldStrengthTables::correctPowerDensity(double mWm2) const { return ::correctPowerDensity(uWm2Curve, mWm2); }

void FieldStrengthTables::follow(PowerControl& power) {
  // Each load clears lastError, so afterwards it tells only about the correction table; earlier
  // failures are in the log.
  poweredOn_ = power.poweredOn.subscribe([this](const PowerOnInfo&) {
    loadmWm2Antenna();
    loadmWm2cable();
    loaduWm2corr();
  });
}
