#pragma once
// The RX and TX correction curves as the SA, the tracking analyser and the
// generator use them: loaded from the files the settings name (the file of
// a multi-device set-up when there is one) for the model of the device in
// that role, with the built-in curves as the fall-back at power-on, and the
// RX lookups the scan points and the correction reference take. The curves
// themselves are the TX engine's (TXControl::rxCurveCorr, txCurveCorr), so
// every path reads the same ones. The antenna and cable factors are not
// curves: a table owner adds them (none here).
#include <cstdint>
#include <set>
#include <string>

#include "engine/modecontrol.h"

struct ActiveDevices;
struct MainSettings;
class TXControl;

class CurveCorrections : public SACorrections {
 public:
  CurveCorrections(MainSettings& s, TXControl& tx, ActiveDevices& devices) : s_(s), tx_(tx), devices_(devices) {}

  double rxCorrection(int harmonic, double level, int port, double gain, int64_t f) override;
  bool lookupFactors(int64_t f, double& antenna, double& cable) override;
  // The number of points of the curve after loading, or -1 without a device
  // able to receive [transmit]. With prompts a file that cannot be read is
  // offered to be replaced by the suggested one, then the built-in curve of
  // the model takes its place; without, the error is only logged.
  int loadCurveCorrRX(bool prompts) override;
  int loadCurveCorrTX(bool prompts);
  bool rxCurveCorrection(int type, int port, double gain, int64_t f, double& value) override;

  // Where the suggested files are (ends with a separator) and the numbers
  // of the built-in curves (the command line's -crxdef and -ctxdef).
  std::string settingsFolder;
  int32_t defaultRXCurve = 10;
  int32_t defaultTXCurve = 10;

 private:
  MainSettings& s_;
  TXControl& tx_;
  ActiveDevices& devices_;
  // Curve files asked about in this run whose answer stands (curvecorrfiles.h).
  std::set<std::string> answeredFiles_;
};
