#pragma once
// The three optional tables behind the irradiance and power band markers:
// antenna gain and cable loss over frequency, and a correction of the
// measured power density over power density. Each is read from its XML file
// (path in the settings) after the devices connect; the correction can be
// reloaded from the menu at any time.
//
// A file that is present but cannot be used (not well-formed, truncated,
// another root, a row without a readable number) is refused whole: the table
// stays unloaded (the curve empty) and the reason goes to the log, so that a
// broken file is never a silent partial correction. A missing file is the
// normal case of a table the user has not made and is not reported.
#include <cstdint>
#include <memory>
#include <string>

#include "base/events.h"
#include "devices/curvecorr.h"
#include "dsp/factortables.h"

struct MainSettings;
class PowerControl;

class FieldStrengthTables {
 public:
  explicit FieldStrengthTables(const MainSettings& settings) : s_(settings) {}

  // The three tables load at each power-on.
  void follow(PowerControl& power);

  // 0 when loaded, -1 otherwise (lastError then says why, empty for a
  // missing file or path).
  int loadmWm2Antenna();
  int loadmWm2cable();
  int loaduWm2corr();

  // The gain (loss) of the row nearest to f, searching upward from start;
  // index receives that row. Frequencies at or beyond the table's ends take
  // its first or last row. 0 when a value was delivered, -1 when the table
  // is not loaded.
  int findAntennaTabIndex(double& gain, int& index, int start, int64_t f) const;
  int findCableTabIndex(double& loss, int& index, int start, int64_t f) const;

  // For the scan-point builder, which asks with rising frequencies: each
  // search starts from the row found last, and a frequency below the last
  // one asked (a new build) starts again from row 0. A table not loaded
  // gives 0 dB. False when neither table is loaded.
  bool lookupFactors(int64_t f, double& antenna, double& cable);

  // Power density in mW/m2 corrected by the curve at its whole uW/m2.
  double correctPowerDensity(double mWm2) const;

  std::shared_ptr<IXMLmwm2fdBTType> antennaTable, cableTable;
  std::string antennaModel, cableModel;
  int64_t antennaFirstFreq = 0, antennaLastFreq = 0;
  int64_t cableFirstFreq = 0, cableLastFreq = 0;
  std::shared_ptr<IXMLuwm2dBTType> uWm2Table;
  std::string uWm2Model;
  curvecorr uWm2Curve;
  std::string lastError;

 private:
  struct FactorTable {
    std::shared_ptr<IXMLmwm2fdBTType>& table;
    std::string& model;
    int64_t& firstFreq;
    int64_t& lastFreq;
    FactorFreqs& freqs;
  };
  int loadFactorTable(FactorTable t, const std::string& path, const char* logText);
  static int findIn(const IXMLmwm2fdBTType* table, const FactorFreqs& freqs, double& value, int& index, int start,
                    int64_t f);

  // The rows' frequencies, read once at load.
  FactorFreqs antennaFreqs_, cableFreqs_;
  const MainSettings& s_;
  int antennaIndex_ = 0, cableIndex_ = 0;
  int64_t lastLookup_ = INT64_MIN;
  Subscription poweredOn_;
};
