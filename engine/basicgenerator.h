#pragma once
// The generator's TX set-up as far as the modes need it: the generator and
// sweeper carry a plain CW carrier (no modulation, no harmonic output) or,
// for the noise-figure analyser's noise source, a block of white noise; the
// carrier is a streamed buffer, and the sweeper steps point by point.
// The generator subsystem's object builds on it and takes its place
// (TXControl::attachGenerator).
#include <cstdint>

#include "devices/curvecorr.h"
#include "devices/coreports.h"
#include "engine/txcontrol.h"
#include "devices/activedevices.h"

struct MainSettings;

class ControllerBox;

class BasicGenerator : public TXGenerator {
 public:
  BasicGenerator(MainSettings& s, RunningModes& modes, TXControl& tx, const ActiveDevices& devices)
      : s_(s), modes_(modes), tx_(tx), txDevice(txRole(devices)) {}

  int genTXOn() override;
  int genTXOff() override;
  int setGENTXOutput(int on) override;
  int setTXAttForGEN(int64_t f, double level) override;
  int chooseGENHarmonic(int wanted, int64_t f) override;
  void reapplyTXAttDirect() override;
  int setupTXForGEN(int64_t rate) override;
  int setupTXForSweeper(int64_t rate) override;
  int prepareTXForMode() override;
  int buildTXBuffer(int type) override;
  int startExtModulation() override { return -1; }
  int stopExtModThread() override { return 0; }
  bool waitNPRReady() override { return true; }
  // The sweep-out ramp for point index of n at output frequency f.
  void updateSweepOut(int n, int index, int64_t f) override;
  void updateSweepOutGEN(int h, int64_t off, int64_t f) override;
  // The ramp value to the controller box, else to the first board lending
  // its port; nothing while the ramp is off.
  void sendSweepStep(int v);
  // The ramp's correction curve from CurveCorrRampOutIni: its number of
  // points, 0 when nothing was loaded.
  int loadCurveCorrRampOut();

  // The ramp value 0..4095. A single point or a constrained range narrower
  // than 4095 Hz has no ramp: 0, and defined is false.
  struct RampValue {
    int value = 0;
    bool defined = true;
  };
  static RampValue sweepOutValue(const MainSettings& s, const curvecorr& ramp, int n, int index, int64_t f);

  // Power control's controller box (none: the ramp goes to the boards only).
  ControllerBox* box = nullptr;
  curvecorr curveCorrRampOut;
  void latchTrigger(bool) override {}
  void setSweeperModeControls() override {}
  int sweeperStep() override;

  // The sweeper's LO for its current point.
  virtual int setSweepfLOTX();
  int setGENfLOTX() override;

 protected:
  // The TX rate of a set-up (an SDR TX device only): 0 or the device's error.
  virtual int setTXRate(int64_t rate);
  int64_t txRate();
  // The generator's tone offset from the TX rate; 0 or -1.
  int toneOffset();
  MainSettings& s_;
  RunningModes& modes_;
  TXControl& tx_;
  DeviceRole txDevice;

 private:
  bool rampUndefinedLogged_ = false;
};
