// The transmitting modes: the tracking analyzer (TSA, TSA 2 CH, VNA), the
// sweeper and the generator, their init, start and stop.
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "settings/mainsettings.h"
#include "base/numformat.h"
#include "devices/devicecategory.h"
#include "devices/dualdevicesync.h"
#include "devices/offsetmode.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

namespace {

// Keeps the first failure of a sequence that carries on past failures.
struct FirstError {
  int code = 0;
  void note(int r) {
    if (code == 0 && r != 0) code = r;
  }
};

}  // namespace

// ---------------------------------------------------------------- TSA

int ModeControl::tsa_start() {
  log("tsa_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  tsa.takeScanRangeFromSettings();
  if (!tx.isTSAStartFreqRXAvailable() || !tx.isTSAStopFreqRXAvailable()) {
    log("Invalid frequency range for RX device", "", 0);
    return -1;
  }
  if (sa_stop() != 0) return -1;
  if (gen_stop() != 0) return -2;
  if (sweeper_stop(true) != 0) return -3;
  // From here the TSA counts as running, so that what the init asks of the
  // run state (the RX gain range) acts already.
  driveTSA(true);
  if (int r = tsa.tsa_init(); r != 0) {
    driveTSA(false);
    log("tsa_init return ", std::to_string(r), -1);
    return -4;
  }
  // The stop releases the TSA button; a start that did not come from it (the
  // restart a calibration or a knob asked for) shows the run on it again, so
  // that the next press stops the sweep instead of starting it anew.
  state.modes.set(ModeSwitch::TSA, true);
  screens.tsa.emit(TSAScreen::Start);
  events.modeRun.emit({EngineMode::TSA, true});
  return txDevice->startTX() != 0 ? -1 : 0;
}

// A failing step does not end the stop: the carrier goes off and the
// transmitter stops whatever the receiver did. The first error returns.
int ModeControl::tsa_stop(bool force) {
  if (!rxDevice || !txDevice) return -1;
  log("tsa_stop", "", 10);
  const bool wasRunning = isTSARunning();
  sdrdevice* ref = tx.refRXDevice;
  driveTSA(false);
  if (wasRunning) events.modeRun.emit({EngineMode::TSA, false});
  FirstError err;
  if (rxDevice->stopRX() != 0 || (ref && ref->stopRX() != 0)) err.note(-2);
  if (tx.gen().genTXOff() != 0 && !force) err.note(-1);
  tx.gen().reapplyTXAttDirect();
  tx.stopTSAProcessing();
  if (tx.dualDeviceSync && *tx.dualDeviceSync && (*tx.dualDeviceSync)->stop() != 0) err.note(-1);
  if (ref) ref->destroyRXbuf();
  rxDevice->destroyRXbuf();
  tx.gen().updateSweepOut(s_.tsa().fNStep, 0, 0);
  state.modes.set(ModeSwitch::TSA, false);
  tx.scan.release();
  screens.tsa.emit(wasRunning ? TSAScreen::StopAfterRun : TSAScreen::Stop);
  if (txDevice->stopTX() != 0) err.note(-1);
  return err.code;
}

// ---------------------------------------------------------------- sweeper

int ModeControl::sweeper_start() {
  log("sweeper_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  tsa.takeScanRangeFromSettings();
  if (isSARunning() && sharedDeviceConflict() && sa_stop() != 0) return -1;
  if (isSARunning() && rxDevice == txDevice && rxDevice->isSharedSamplingRate() &&
      isHarmonicOffset(s_.tsa().FTXRXOffset)) {
    int64_t rate = 0;
    if (rxDevice->get_sampling_frequency(rate, false) != 0) return -1;
    if (!tx.isSampHarmonicCompatible(rate)) {
      log("sweeper_start, MSPS incompatible", std::to_string(rate), 10);
      if (sa_stop() != 0) return -2;
    }
  }
  if (isTSARunning() && tsa_stop(false) != 0) return -4;
  if (gen_stop() != 0) return -5;
  driveSweeper(true);
  if (int r = tsa.sweeper_init(); r != 0) {
    log("sweeper_init return ", std::to_string(r), -1);
    driveSweeper(false);
    return -6;
  }
  if (tx.gen().genTXOn() != 0) {
    driveSweeper(false);
    return -7;
  }
  tx.gen().latchTrigger(false);
  tx.gen().setSweeperModeControls();
  state.modes.set(ModeSwitch::Sweeper, true);
  events.modeRun.emit({EngineMode::Sweeper, true});
  return txDevice->startTX() != 0 ? -1 : 0;
}

int ModeControl::sweeper_stop(bool force) {
  log("sweeper_stop", "", 10);
  const bool wasRunning = isSweeperRunning();
  driveSweeper(false);
  if (wasRunning) events.modeRun.emit({EngineMode::Sweeper, false});
  if (!txDevice) {
    state.modes.set(ModeSwitch::Sweeper, false);
    return -1;
  }
  if (tx.gen().genTXOff() != 0 && !force) return -1;
  tx.gen().reapplyTXAttDirect();
  screens.tsa.emit(TSAScreen::SweeperOff);
  tx.gen().updateSweepOut(s_.tsa().fNStep, 0, 0);
  state.modes.set(ModeSwitch::Sweeper, false);
  tx.gen().setSweeperModeControls();
  return txDevice->stopTX() != 0 ? -1 : 0;
}

// ---------------------------------------------------------------- generator

// A carrier that does not come on leaves no generator behind it.
int ModeControl::gen_start() {
  log("gen_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  if (isSARunning() && sharedDeviceConflict() && sa_stop() != 0) return -1;
  if (isTSARunning() && tsa_stop(false) != 0) return -2;
  if (isSweeperRunning() && sweeper_stop(true) != 0) return -3;
  if (gen.gen_init() != 0) return -4;
  state.modes.set(ModeSwitch::GEN, true);
  if (int r = tx.gen().genTXOn(); r != 0) {
    log("genTXOn return ", std::to_string(r), -1);
    gen_stop();
    state.modes.set(ModeSwitch::GEN, false);
    return -5;
  }
  events.modeRun.emit({EngineMode::GEN, true});
  return txDevice->startTX() != 0 ? -1 : 0;
}

int ModeControl::gen_stop() {
  if (!txDevice) {
    state.modes.set(ModeSwitch::GEN, false);
    return -1;
  }
  log("gen_stop", "", 10);
  const bool wasOn = isGENOn();
  if (tx.gen().genTXOff() != 0) return -1;
  state.modes.set(ModeSwitch::GEN, false);
  if (wasOn) events.modeRun.emit({EngineMode::GEN, false});
  tx.gen().reapplyTXAttDirect();
  txDevice->setfLOTX(txDevice->fminTX);
  if (txDevice->stopTX() != 0) return -1;
  if (s_.gen().EXTGenerator) tx.gen().updateSweepOutGEN(0, 0, 0);
  return 0;
}
