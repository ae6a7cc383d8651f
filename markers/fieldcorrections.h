#pragma once
// The SA's point corrections with the field-strength tables: the antenna
// gain and cable loss of every scan point from the tables, the rest (the
// correction curves) from the curves' owner.
#include "engine/modecontrol.h"
#include "markers/fieldtables.h"

class FieldStrengthCorrections : public SACorrections {
 public:
  FieldStrengthCorrections(FieldStrengthTables& tables, SACorrections& curves) : tables_(tables), curves_(curves) {}
  double rxCorrection(int harmonic, double level, int port, double gain, int64_t f) override {
    return curves_.rxCorrection(harmonic, level, port, gain, f);
  }
  bool lookupFactors(int64_t f, double& antenna, double& cable) override {
    return tables_.lookupFactors(f, antenna, cable);
  }
  int loadCurveCorrRX(bool prompts) override { return curves_.loadCurveCorrRX(prompts); }
  bool rxCurveCorrection(int type, int port, double gain, int64_t f, double& value) override {
    return curves_.rxCurveCorrection(type, port, gain, f, value);
  }

 private:
  FieldStrengthTables& tables_;
  SACorrections& curves_;
};
