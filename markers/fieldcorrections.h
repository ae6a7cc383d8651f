#pragma once
// The SA's point corrections as far as the field-strength tables give them:
// the antenna gain and cable loss of every scan point. The RX correction
// curves are not part of it (no curve: the levels stay as measured).
#include "engine/modecontrol.h"
#include "markers/fieldtables.h"

class FieldStrengthCorrections : public SACorrections {
 public:
  explicit FieldStrengthCorrections(FieldStrengthTables& tables) : tables_(tables) {}
  double rxCorrection(int, double level, int, double, int64_t) override { return level; }
  bool lookupFactors(int64_t f, double& antenna, double& cable) override {
    return tables_.lookupFactors(f, antenna, cable);
  }
  int loadCurveCorrRX(bool) override { return 0; }
  bool rxCurveCorrection(int, int, double, int64_t, double& value) override {
    value = 0;
    return false;
  }

 private:
  FieldStrengthTables& tables_;
};
