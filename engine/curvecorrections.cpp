/*
 * Joins the settings, the active devices and the TX engine for the correction curves. Loading
 * gathers one direction's device, file settings and default curve into a setup and passes it to
 * the global loader of the same name, which works on the curve set held by the TX engine. The
 * lookups read from that engine too, so a reload shows in the next lookup without any copy here.
 */
#include "engine/curvecorrections.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/activedevices.h"
#include "devices/curvecorrfiles.h"
#include "engine/txcontrol.h"

double CurveCorrections::rxCorrection(int harmonic, double level, int port, double gain, int64_t f) {
  return tx_.applyRXCorrectionHarmonic(harmonic, port, gain, f, level);
}

bool CurveCorrections::lookupFactors(int64_t, double& antenna, double& cable) {
  // Zeroed before the false, so a caller that adds the factors regardless adds nothing.
  antenna = cable = 0;
  return false;
}

namespace {
// What the loaders need of one direction: its device and its two settings
// (one device, several devices).
CurveCorrSetup curveSetupOf(sdrdevice* device, const MainSettings& s, std::string* single, std::string* multi,
                          const std::string& folder, int32_t defaultCurve) {
  CurveCorrSetup setup;
  setup.device = device;
  setup.multdevices = s.frame().multdevices;
  setup.fileSingle = single;
  setup.fileMulti = multi;
  setup.settingsFolder = folder;
  setup.defaultCurve = defaultCurve;
  return setup;
}
}  // namespace

int CurveCorrections::loadCurveCorrRX(bool prompts) {
  CurveCorrSetup setup = curveSetupOf(devices_.rxDevice, s_, &s_.tsa().CurveCorrRXIni, &s_.tsa().CurveCorrRXIni_2,
                                      settingsFolder, defaultRXCurve);
  // RX and TX loading share this one set, so an answer recorded for a file in one direction is
  // there for the other.
  setup.answered = &answeredFiles_;
  return ::loadCurveCorrRX(tx_.rxCurveCorr, setup, prompts);
}

int CurveCorrections::loadCurveCorrTX(bool prompts) {
  CurveCorrSetup setup = curveSetupOf(devices_.txDevice, s_, &s_.tsa().CurveCorrTXIni, &s_.tsa().CurveCorrTXIni_2,
                                      settingsFolder, defaultTXCurve);
  setup.answered = &answeredFiles_;
  return ::loadCurveCorrTX(tx_.txCurveCorr, setup, prompts);
}

bool CurveCorrections::rxCurveCorrection(int type, int port, double gain, int64_t f, double& value) {
  value = 0;
  // An empty curve set gives false with value 0, which tells "no curve" apart from a correction
  // that happens to be 0.
  if (tx_.rxCurveCorr.count() == 0) return false;
  value = tx_.rxCurveCorr.getCorrection(type, port, f, gain);
  return true;
}
