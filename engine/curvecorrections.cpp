#include "engine/curvecorrections.h"

#include "app/mainsettings.h"
#include "devices/activedevices.h"
#include "devices/curvecorrfiles.h"
#include "engine/txcontrol.h"

double CurveCorrections::rxCorrection(int harmonic, double level, int port, double gain, int64_t f) {
  return tx_.applyRXCorrectionHarmonic(harmonic, port, gain, f, level);
}

bool CurveCorrections::lookupFactors(int64_t, double& antenna, double& cable) {
  antenna = cable = 0;
  return false;
}

int CurveCorrections::loadCurveCorrRX(bool prompts) {
  CurveCorrSetup setup;
  setup.device = devices_.rxDevice;
  setup.multdevices = s_.multdevices;
  setup.fileSingle = &s_.CurveCorrRXIni;
  setup.fileMulti = &s_.CurveCorrRXIni_2;
  setup.settingsFolder = settingsFolder;
  setup.defaultCurve = defaultRXCurve;
  return ::loadCurveCorrRX(tx_.rxCurveCorr, setup, prompts);
}

int CurveCorrections::loadCurveCorrTX(bool prompts) {
  CurveCorrSetup setup;
  setup.device = devices_.txDevice;
  setup.multdevices = s_.multdevices;
  setup.fileSingle = &s_.CurveCorrTXIni;
  setup.fileMulti = &s_.CurveCorrTXIni_2;
  setup.settingsFolder = settingsFolder;
  setup.defaultCurve = defaultTXCurve;
  return ::loadCurveCorrTX(tx_.txCurveCorr, setup, prompts);
}

bool CurveCorrections::rxCurveCorrection(int type, int port, double gain, int64_t f, double& value) {
  value = 0;
  if (tx_.rxCurveCorr.count() == 0) return false;
  value = tx_.rxCurveCorr.getCorrection(type, port, f, gain);
  return true;
}
