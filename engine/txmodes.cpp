// The transmitting modes: the tracking analyzer (TSA, TSA 2 CH, VNA), the
// sweeper and the generator, their init, start and stop.
#include "base/levellog.h"
#include "base/numformat.h"
#include "devices/devicecategory.h"
#include "devices/dualdevicesync.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

namespace {

bool harmonicMethod(int m) { return m == 3 || m == 4; }

// Keeps the first failure of a sequence that carries on past failures.
struct FirstError {
  int code = 0;
  void note(int r) {
    if (code == 0 && r != 0) code = r;
  }
};

}  // namespace

void ModeControl::takeScanRangeFromSettings() {
  TSAScan& sc = tx.scan;
  if (harmonicMethod(s_.FTXRXOffset) && s_.hFactor > 0) {
    sc.startFreqTSA = s_.UserHfStart / s_.hFactor;
    sc.stopFreqTSA = s_.UserHfEnd / s_.hFactor;
  } else {
    sc.startFreqTSA = s_.TSAfStart;
    sc.stopFreqTSA = s_.fEnd;
  }
}

// ---------------------------------------------------------------- TSA

int ModeControl::tsa_start() {
  log("tsa_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  takeScanRangeFromSettings();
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
  if (int r = tsa_init(); r != 0) {
    driveTSA(false);
    log("tsa_init return ", std::to_string(r), -1);
    return -4;
  }
  host_.tsaStartDisplay();
  events.modeRun.emit({EngineMode::TSA, true});
  return txDevice->startTX() != 0 ? -1 : 0;
}

int ModeControl::tsa_init() {
  log("tsa_init", "", 10);
  TSAScan& sc = tx.scan;
  sc.tsaScanSeconds = 0;
  sdrdevice* rx = rxDevice;
  sdrdevice* td = txDevice;
  sdrdevice* ref = tx.refRXDevice;
  if (!rx || !td || !rx->isConnected() || !td->isConnected() || !rx->canRX()) return -1;
  if (!td->canTX()) return -1;
  const int sub = tx.tsaSubMode();
  if (rx->getDeviceCategory() == kCategorySDR) {
    if (changeFFTSizeTSA() != 0) return -2;
    tx.sRxBuffer = layout_.sRxBuffer;
  }
  sc.tsaFreq = sc.startFreqTSA;
  sc.tsaStepIndex = 0;
  scanMethod.calcfStep();
  tsaElab.tsaPointFill = 0;
  tsaElab.tsaReadCount = 0;
  tsaElab.tsaPowerSumCh1 = tsaElab.tsaPowerSumCh2 = 0;
  tx.gen().updateSweepOut(s_.fNStep, 0, sc.tsaFreq * s_.hFactor);

  if (rx->hasRXGain()) {
    if (rx->setRXGainMode("manual") != 0) return -3;
    if (sub == 1 || sub == 2) {
      if (rx->setRXGainModeCh2nd("manual") != 0) return -3;
      if (ref && (ref->setRXGainMode("manual") != 0 || ref->setRXGainModeCh2nd("manual") != 0)) return -3;
    }
    if (!tx.adjustTSARXGainRangeFromFreqRange()) {
      if (rx->setRXGain(s_.rxGain) != 0) return -4;
      if (sub == 1 && rx->setRXGainCh2nd(s_.rxGainCh2nd) != 0) return -4;
    }
    if (sub == 2) {
      const double ch2 = s_.frxGainCh2ndLoopback ? s_.rxGainCh2ndLoopback : s_.rxGain;
      if (rx->setRXGainCh2nd(ch2) != 0) return -4;
      if (ref && (ref->setRXGain(s_.rxGain) != 0 || ref->setRXGainCh2nd(ch2) != 0)) return -4;
    }
  }

  const bool vna2 = sub == 2 && td->getTXChannels() > 1;
  if (td->getDeviceCategory() == kCategorySDR) {
    const int bw = tx.getTXBandwidthTSA();
    if (td->set_rf_bandwidth(bw, true) != 0) return -5;
    if (vna2 && td->set_rf_bandwidthCh2nd(bw, true) != 0) return -5;
  }
  const int64_t fLO = td->getfLOTX();
  if (tx.setTXAttTSA(fLO, sc.tsaFreq, s_.txAtt) != 0) return -6;
  if (vna2 && tx.setTXAttVNA(fLO, sc.tsaFreq) != 0) return -6;

  tx.tsaLOPath = 0;
  if (tx.setfLOTSA(tx.rxFreqOfPoint(sc.tsaFreq)) == -1) return -7;

  setXAxisTSA();
  sc.tsaScanCompleted = 0;
  sc.syncOutTickCount = 0;
  sc.allocate(s_.fNStep);
  host_.tsaInitDisplay();

  if (rx->startRX() != 0) return -9;
  if (ref && ref->startRX() != 0) return -9;
  return 0;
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
  tx.gen().updateSweepOut(s_.fNStep, 0, 0);
  state.modes.set(ModeSwitch::TSA, false);
  tx.scan.release();
  host_.tsaStopDisplay(wasRunning);
  if (txDevice->stopTX() != 0) err.note(-1);
  return err.code;
}

void ModeControl::setXAxisTSA() {
  const TSAScan& sc = tx.scan;
  auto rxFreq = [&](int64_t f) {
    return harmonicMethod(s_.FTXRXOffset) ? (f + s_.fRXOffset) * s_.hFactor : tx.rxFreqOfPoint(f);
  };
  TSAXAxis a;
  a.pointMax = s_.fNStep - 1;
  a.unitFactor = s_.TSAfFact > 0 ? s_.TSAfFact : 1;
  a.firstTick = static_cast<double>(rxFreq(sc.startFreqTSA)) / static_cast<double>(a.unitFactor);
  a.lastTick = static_cast<double>(rxFreq(sc.stopFreqTSA)) / static_cast<double>(a.unitFactor);
  host_.showXAxisTSA(a);
  host_.showOffsetAxis(scanMethod.offsetAxis());
}

void ModeControl::scheduleTSARestart() {
  if (isTSARunning()) {
    if (int r = tsa_stop(false); r != 0) {
      log("tsa_stop return ", std::to_string(r), -1);
      return;
    }
    if (tsaRestartDeadline && (*tsaRestartDeadline == 0 || clock_.expiredMs(*tsaRestartDeadline)))
      *tsaRestartDeadline = clock_.deadlineMs(50);
    if (cellulaState) *cellulaState = 7;
  } else if (isSweeperRunning()) {
    if (int r = sweeper_stop(false); r != 0) {
      log("sweeper_stop return ", std::to_string(r), -1);
      return;
    }
    if (cellulaState) *cellulaState = 8;
  }
}

// ---------------------------------------------------------------- sweeper

int ModeControl::sweeper_init() {
  log("sweeper_init", "", 10);
  sdrdevice* rx = rxDevice;
  sdrdevice* td = txDevice;
  if (!rx || !td || !rx->isConnected() || !td->isConnected() || !td->canTX()) return -1;
  TSAScan& sc = tx.scan;
  sc.tsaFreq = sc.startFreqTSA;
  sc.tsaStepIndex = 0;
  sc.syncOutTickCount = 0;
  tx.gen().updateSweepOut(s_.fNStep, 0, sc.tsaFreq * s_.hFactor);
  host_.sweeperDisplay(true);
  return tx.gen().setupTXForSweeper(tx.getSampTSA());
}

int ModeControl::sweeper_start() {
  log("sweeper_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  takeScanRangeFromSettings();
  if (isSARunning() && sharedDeviceConflict() && sa_stop() != 0) return -1;
  if (isSARunning() && rxDevice == txDevice && rxDevice->isSharedSamplingRate() && harmonicMethod(s_.FTXRXOffset)) {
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
  if (int r = sweeper_init(); r != 0) {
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
  host_.sweeperDisplay(false);
  tx.gen().updateSweepOut(s_.fNStep, 0, 0);
  state.modes.set(ModeSwitch::Sweeper, false);
  tx.gen().setSweeperModeControls();
  return txDevice->stopTX() != 0 ? -1 : 0;
}

void ModeControl::SBSweeperClick() {
  if (state.modes.on(ModeSwitch::Sweeper)) {
    if (int r = sweeper_start(); r != 0) {
      log("sweeper_start return ", std::to_string(r), -1);
      state.modes.set(ModeSwitch::Sweeper, false);
    }
  } else {
    sweeper_stop(false);
  }
}

// ---------------------------------------------------------------- generator

int ModeControl::gen_init() {
  log("gen_init", "", 10);
  sdrdevice* rx = rxDevice;
  sdrdevice* td = txDevice;
  if (!rx || !td || !rx->isConnected() || !td->isConnected() || !td->canTX()) return -1;
  if (tx.gen().setTXAttForGEN(td->fGEN, td->TXAttGEN) != 0) return -2;
  return tx.gen().setupTXForGEN(s_.fSamplingGEN);
}

// A carrier that does not come on leaves no generator behind it.
int ModeControl::gen_start() {
  log("gen_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  if (isSARunning() && sharedDeviceConflict() && sa_stop() != 0) return -1;
  if (isTSARunning() && tsa_stop(false) != 0) return -2;
  if (isSweeperRunning() && sweeper_stop(true) != 0) return -3;
  if (gen_init() != 0) return -4;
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
  if (s_.EXTGenerator) tx.gen().updateSweepOutGEN(0, 0, 0);
  return 0;
}
