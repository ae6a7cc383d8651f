#pragma once
// The generator's TX set-up as far as the modes need it: the generator and
// sweeper carry a plain CW carrier (no modulation, no harmonic output) or,
// for the noise-figure analyser's noise source, a block of white noise; the
// carrier is a streamed buffer, and the sweeper steps point by point.
// The generator subsystem's object builds on it and takes its place
// (TXControl::attachGenerator).
#include <cstdint>

#include "app/mainsettings.h"
#include "devices/coreports.h"
#include "engine/txcontrol.h"
#include "devices/activedevices.h"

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
  void updateSweepOut(int, int, int64_t) override {}
  void updateSweepOutGEN(int, int, int) override {}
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
};
