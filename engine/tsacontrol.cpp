/*
 * Starts, stops and prepares the tracking scan and the sweeper, working on devices and state that
 * ModeControl holds. The start and switch entries call ModeControl's start functions, while
 * tsa_init and sweeper_init put the scan at its first point and set up the hardware. The range
 * must be in TSAScan by then, since both inits read startFreqTSA without calling
 * takeScanRangeFromSettings.
 */
#include "engine/tsacontrol.h"

#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicecategory.h"
#include "devices/deviceadapt.h"
#include "devices/offsetmode.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/saspan.h"

int TSAControl::start() {
  if (m_.isTSARunning()) return kDone;
  if (!isTSACapable()) return kRefused;
  // The switch goes on before the start and is taken back on an error, so it does not stay on for
  // a mode that failed to start.
  m_.state.modes.set(ModeSwitch::TSA, true);
  const int r = m_.tsa_start();
  if (r != 0) {
    m_.state.modes.set(ModeSwitch::TSA, false);
    m_.log("tsa_start return ", std::to_string(r), -1);
  }
  return r;
}

int TSAControl::stop() { return m_.isTSARunning() ? m_.tsa_stop(false) : kDone; }

void TSAControl::takeScanRangeFromSettings() {
  TSAScan& sc = m_.tx.scan;
  // Harmonic limits are held at the harmonic and scanned at the fundamental: 900 MHz with factor 3
  // becomes 300 MHz. Testing for a positive factor also prevents a division by zero.
  if (isHarmonicOffset(m_.s_.tsa().FTXRXOffset) && m_.s_.tsa().hFactor > 0) {
    sc.startFreqTSA = m_.s_.tsa().UserHfStart / m_.s_.tsa().hFactor;
    sc.stopFreqTSA = m_.s_.tsa().UserHfEnd / m_.s_.tsa().hFactor;
  } else {
    sc.startFreqTSA = m_.s_.tsa().TSAfStart;
    sc.stopFreqTSA = m_.s_.tsa().fEnd;
  }
}

// The negative result names the stage that failed: -1 devices, -2 FFT size, -3 gain mode, -4 gain,
// -5 TX bandwidth, -6 TX attenuation, -7 tuning, -9 receiver start. Stages already passed are not
// undone.
int TSAControl::tsa_init() {
  m_.log("tsa_init", "", 10);
  TSAScan& sc = m_.tx.scan;
  sc.tsaScanSeconds = 0;
  sdrdevice* rx = m_.rxDevice;
  sdrdevice* td = m_.txDevice;
  sdrdevice* ref = m_.tx.refRXDevice;
  if (!rx || !td || !rx->isConnected() || !td->isConnected() || !rx->canRX()) return -1;
  if (!td->canTX()) return -1;
  const int sub = m_.tx.tsaSubMode();
  if (rx->getDeviceCategory() == kCategorySDR) {
    // The FFT size decides the block length, so it is settled before the length is copied to
    // tx.sRxBuffer, from which the elaborator sizes its reads.
    if (changeFFTSizeTSA() != 0) return -2;
    m_.tx.sRxBuffer = m_.layout_.sRxBuffer;
  }
  sc.tsaFreq = sc.startFreqTSA;
  sc.tsaStepIndex = 0;
  m_.scanMethod.calcfStep();
  // A scan stopped in the middle of a point can leave sums and counts behind; without this reset
  // they would enter the first point of the new scan.
  m_.tsaElab.tsaPointFill = 0;
  m_.tsaElab.tsaReadCount = 0;
  m_.tsaElab.tsaPowerSumCh1 = m_.tsaElab.tsaPowerSumCh2 = 0;
  m_.tx.gen().updateSweepOut(m_.s_.tsa().fNStep, 0, sc.tsaFreq * m_.s_.tsa().hFactor);

  if (rx->hasRXGain()) {
    if (rx->setRXGainMode("manual") != 0) return -3;
    if (sub == 1 || sub == 2) {
      if (rx->setRXGainModeCh2nd("manual") != 0) return -3;
      if (ref && (ref->setRXGainMode("manual") != 0 || ref->setRXGainModeCh2nd("manual") != 0)) return -3;
    }
    // When the range adjustment returns true the fixed gains are skipped. Sub mode 2 sets its
    // second channel below in both cases.
    if (!m_.tx.adjustTSARXGainRangeFromFreqRange()) {
      if (rx->setRXGain(m_.s_.tsa().rxGain) != 0) return -4;
      if (sub == 1 && rx->setRXGainCh2nd(m_.s_.tsa().rxGainCh2nd) != 0) return -4;
    }
    if (sub == 2) {
      const double ch2 = m_.s_.tsa().frxGainCh2ndLoopback ? m_.s_.tsa().rxGainCh2ndLoopback : m_.s_.tsa().rxGain;
      if (rx->setRXGainCh2nd(ch2) != 0) return -4;
      if (ref && (ref->setRXGain(m_.s_.tsa().rxGain) != 0 || ref->setRXGainCh2nd(ch2) != 0)) return -4;
    }
  }

  const bool vna2 = sub == 2 && td->getTXChannels() > 1;
  if (td->getDeviceCategory() == kCategorySDR) {
    const int bw = m_.tx.getTXBandwidthTSA();
    if (td->set_rf_bandwidth(bw, true) != 0) return -5;
    if (vna2 && td->set_rf_bandwidthCh2nd(bw, true) != 0) return -5;
  }
  const int64_t fLO = td->getfLOTX();
  if (m_.tx.setTXAttTSA(fLO, sc.tsaFreq, m_.s_.tsa().txAtt) != 0) return -6;
  if (vna2 && m_.tx.setTXAttVNA(fLO, sc.tsaFreq) != 0) return -6;

  // Zero is neither of the paths 1 and 2 that the elaborator tests for, so the path of an earlier
  // scan is not carried into the first tuning.
  m_.tx.tsaLOPath = 0;
  if (m_.tx.setfLOTSA(m_.tx.rxFreqOfPoint(sc.tsaFreq)) == -1) return -7;

  setXAxisTSA();
  sc.tsaScanCompleted = 0;
  sc.syncOutTickCount = 0;
  sc.allocate(m_.s_.tsa().fNStep);
  m_.screens.tsa.emit(TSAScreen::Init);

  if (rx->startRX() != 0) return -9;
  if (ref && ref->startRX() != 0) return -9;
  return 0;
}

void TSAControl::setXAxisTSA() {
  const TSAScan& sc = m_.tx.scan;
  auto rxFreq = [&](int64_t f) {
    return isHarmonicOffset(m_.s_.tsa().FTXRXOffset) ? (f + m_.s_.tsa().fRXOffset) * m_.s_.tsa().hFactor
                                                     : m_.tx.rxFreqOfPoint(f);
  };
  TSAXAxis a;
  a.pointMax = m_.s_.tsa().fNStep - 1;
  a.unitFactor = m_.s_.tsa().TSAfFact > 0 ? m_.s_.tsa().TSAfFact : 1;
  a.firstTick = static_cast<double>(rxFreq(sc.startFreqTSA)) / static_cast<double>(a.unitFactor);
  a.lastTick = static_cast<double>(rxFreq(sc.stopFreqTSA)) / static_cast<double>(a.unitFactor);
  m_.screens.tsaAxis.emit(a);
  m_.screens.offsetAxis.emit(m_.scanMethod.offsetAxis());
}

void TSAControl::scheduleTSARestart() {
  if (m_.isTSARunning()) {
    if (int r = m_.tsa_stop(false); r != 0) {
      m_.log("tsa_stop return ", std::to_string(r), -1);
      return;
    }
    // A deadline still pending is left as it is; one that is 0 or expired is set 50 ms ahead. The
    // state changes after a successful stop, so a failed stop schedules no restart.
    if (m_.tsaRestartDeadline && (*m_.tsaRestartDeadline == 0 || m_.clock_.expiredMs(*m_.tsaRestartDeadline)))
      *m_.tsaRestartDeadline = m_.clock_.deadlineMs(50);
    if (m_.cellulaState) *m_.cellulaState = 7;
  } else if (m_.isSweeperRunning()) {
    if (int r = m_.sweeper_stop(false); r != 0) {
      m_.log("sweeper_stop return ", std::to_string(r), -1);
      return;
    }
    if (m_.cellulaState) *m_.cellulaState = 8;
  }
}

int TSAControl::sweeper_init() {
  m_.log("sweeper_init", "", 10);
  sdrdevice* rx = m_.rxDevice;
  sdrdevice* td = m_.txDevice;
  if (!rx || !td || !rx->isConnected() || !td->isConnected() || !td->canTX()) return -1;
  TSAScan& sc = m_.tx.scan;
  // The sweeper steps by fStep from the start.
  m_.scanMethod.calcfStep();
  sc.tsaFreq = sc.startFreqTSA;
  sc.tsaStepIndex = 0;
  sc.syncOutTickCount = 0;
  m_.tx.gen().updateSweepOut(m_.s_.tsa().fNStep, 0, sc.tsaFreq * m_.s_.tsa().hFactor);
  m_.screens.tsa.emit(TSAScreen::SweeperOn);
  return m_.tx.gen().setupTXForSweeper(m_.tx.getSampTSA());
}

void TSAControl::applySweeperSwitch() {
  if (m_.state.modes.on(ModeSwitch::Sweeper)) {
    if (int r = m_.sweeper_start(); r != 0) {
      m_.log("sweeper_start return ", std::to_string(r), -1);
      m_.state.modes.set(ModeSwitch::Sweeper, false);
    }
  } else {
    m_.sweeper_stop(false);
  }
}

void TSAControl::applySwitch() {
  if (m_.state.modes.on(ModeSwitch::TSA)) {
    if (int r = m_.tsa_start(); r != 0) {
      m_.state.modes.set(ModeSwitch::TSA, false);
      m_.log("tsa_start return ", std::to_string(r), -1);
    }
  } else {
    m_.tsa_stop(false);
  }
}

// The leading :: is needed because this member hides the free function of the same name.
bool TSAControl::isTSACapable() { return ::isTSACapable(m_.rxDevice, m_.txDevice, true); }

// One display unit, so 1000000 for a factor of 1000000, except that a factor of 1000 asks for
// 21000.
int64_t TSAControl::minTSASpan() { return m_.s_.tsa().TSAfFact == 1000 ? 21000 : m_.s_.tsa().TSAfFact; }

int TSAControl::changeFFTSizeTSA() {
  if (!m_.rxDevice) return -1;
  const bool harmonic = isHarmonicOffset(m_.s_.tsa().FTXRXOffset);
  const int size = harmonic ? m_.s_.tsa().HFFTSizeTSA : m_.s_.tsa().FFTSizeTSA;
  m_.log("changeFFTSizeTSA", std::to_string(size), 10);
  // The size is checked before the layout is touched, so a refused size leaves the old block
  // length and reference gain together.
  if (!isValidTSAFFTSize(size)) {
    m_.log("Invalid TSA FFT size", std::to_string(size), -1);
    return -1;
  }
  const int order = fftOrder(size);
  m_.layout_.sRxBuffer = 1 << order;
  m_.log("sRxBuffer", std::to_string(m_.layout_.sRxBuffer), 10);
  m_.layout_.refGainTSA = m_.rxDevice->refGainSA[sdrdevice::refGainIndex(size)];
  m_.log("TSA sFFT=" + std::to_string(size), "", 10);
  return 0;
}
