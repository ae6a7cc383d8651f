// The tracking analyzer's frequency plan: sample rates and bandwidths by
// scan method, the TX and RX LO of each point, the switch between the
// normal receive path and the low-band path, and the harmonic limits.
#include <algorithm>
#include <cmath>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicecategory.h"
#include "settings/mainsettings.h"
#include "devices/dualdevicesync.h"
#include "devices/sdrdevice.h"
#include "engine/tsaelab.h"
#include "engine/txcontrol.h"

namespace {

bool harmonicMethod(int m) { return m == 3 || m == 4; }
bool oddHarmonic(int h) { return h == 3 || h == 5; }

}  // namespace

int TXControl::getSampTSA() {
  return harmonicMethod(s_.tsa().FTXRXOffset) ? s_.tsa().HfSamplingTSA : s_.tsa().fSamplingTSA;
}

int TXControl::getRXBandwidthTSA() {
  if (s_.tsa().hFactor == 1) return s_.tsa().fBandwidthRXTSA;
  return oddHarmonic(s_.tsa().hFactor) ? s_.tsa().fBandwidthRXTSAH : s_.tsa().fBandwidth;
}

int TXControl::getTXBandwidthTSA() {
  if (s_.tsa().hFactor == 1) return s_.tsa().fBandwidthTXTSA;
  return oddHarmonic(s_.tsa().hFactor) ? s_.tsa().fBandwidthTXTSAH : s_.tsa().fBandwidth;
}

// The harmonic tone must lie within a quarter of the rate.
bool TXControl::isSampHarmonicCompatible(int64_t rate) { return rate / 4 >= s_.tsa().HfCW; }

int TXControl::setSampRXTSA(int bandwidth, int64_t rate) {
  sdrdevice* rx = rxDevice;
  if (!rx) return -1;
  log("setSampRXTSA", std::to_string(rate), 10);
  const bool shared = rx == txDevice && rx->isSharedSamplingRate();
  if (rx->set_sampling_frequency(rate, shared ? 2 : 0) != 0) return -1;
  if (rx->set_rf_bandwidth(bandwidth, false) != 0) return -1;
  if (tsaSubMode() == 1 || tsaSubMode() == 2) {
    if (rx->set_rf_bandwidthCh2nd(bandwidth, false) != 0) return -1;
    if (sdrdevice* ref = refRX()) {
      if (s_.frame().multdevices == 2 && ref->set_sampling_frequency(rate, 0) != 0) return -1;
      if (ref->set_rf_bandwidth(bandwidth, false) != 0) return -1;
      if (ref->set_rf_bandwidthCh2nd(bandwidth, false) != 0) return -1;
    }
  }
  // A device that cannot report its rate (the virtual device) runs at the
  // rate it was given.
  if (rx->get_sampling_frequency(tsaSampleRateRX, false) != 0) tsaSampleRateRX = rate;
  return 0;
}

int TXControl::setSampTXTSA(int /*bandwidth*/, int64_t rate) {
  sdrdevice* tx = txDevice;
  if (!tx) return -1;
  log("setSampTXTSA", std::to_string(rate), 10);
  const bool shared = rxDevice == tx && tx->isSharedSamplingRate();
  if (tx->set_sampling_frequency(rate, shared ? 3 : 1) != 0) return -1;
  txRateSet = rate;
  return 0;
}

int TXControl::calcTXToneOffset() {
  int64_t rate = 0;
  if (!txDevice || txDevice->get_sampling_frequency(rate, true) != 0) return -1;
  const int div = s_.gen().fCWMSPSDiv > 0 ? s_.gen().fCWMSPSDiv : 1;
  cw.cwOffsetGEN = s_.gen().typeomod == 8 ? 0 : static_cast<int>(rate / div);
  return 0;
}

// The level of the point when TX correction is on: the curves depend on
// the frequency, so every retune re-applies it.
int TXControl::levelForTSAPoint(int64_t lo, int64_t fOut, int op) {
  if (!s_.tsa().fTXCalib) return 0;
  const int64_t fLO = txDevice->getTXDeviceFreq(lo);
  if (modes_.checkErrFunc(op, setTXAttTSA(fLO, fOut, s_.tsa().txAtt)) != 0) return -1;
  if (vnaSecondTX() && setTXAttVNA(fLO, fOut) != 0) return -1;
  return 0;
}

int TXControl::setfLOTXTSA() {
  if (!rxDevice || !txDevice) return -1;
  sdrdevice& tx = *txDevice;
  const int64_t f = scan.tsaFreq;
  const int64_t off = s_.tsa().fTXOffset;
  const int h = s_.tsa().hFactor;
  auto tune = [&](int64_t lo, int64_t fOut, int levelOp, int tuneOp) {
    if (levelForTSAPoint(lo, fOut, levelOp) != 0) return -1;
    return modes_.checkErrFunc(tuneOp, tx.setfLOTX(lo)) != 0 ? -1 : 0;
  };
  if (tx.hasTXModulation()) {
    if (harmonicMixerMult > 1) {
      const int64_t m = harmonicMixerMult;
      int64_t lo;
      if (m == 3 || m == 7 || m == 11)
        lo = (f - s_.tsa().fOffsetLO) * m - s_.tsa().fOffsetLO - s_.tsa().fCW;
      else if (m == 5 || m == 9)
        lo = (f - s_.tsa().fOffsetLO) * m + s_.tsa().fOffsetLO - s_.tsa().fCW;
      else
        return -1;
      if (lo <= tx.fmaxTX) return tune(lo, lo, 204, 208);
    }
    if (s_.tsa().TSAFundamentalPreferred && oddHarmonic(h)) {
      const int64_t lo = (f + off) * h - s_.tsa().HfCW;
      if (lo <= tx.fmaxTX) return tune(lo, (f + off) * h, 203, 207);
    }
    int64_t a = off;
    if (h == 1)
      a = cw.cwSideLSB == 0 ? off - s_.tsa().fCW : off + s_.tsa().fCW;
    else if (h == 3)
      a = off + s_.tsa().HfCW / 3;
    else if (h == 5)
      a = off - s_.tsa().HfCW / 5;
    return tune(f + a, f + off, 204, 208);
  }
  if (s_.tsa().TSAFundamentalPreferred && oddHarmonic(h) && (f + off) * h <= tx.fmaxTX)
    return tune((f + off) * h, (f + off) * h, 203, 207);
  return tune(f + off, f + off, 204, 208);
}

int TXControl::tuneRX(int64_t lo) {
  if (rxDevice->setfLORX(lo) != 0) return -1;
  if (sdrdevice* ref = refRX(); ref && ref->setfLORX(lo) != 0) return -1;
  return 0;
}

int TXControl::setfLORXTSA() {
  if (!rxDevice || !txDevice) return -1;
  const int64_t f = scan.tsaFreq;
  const int h = s_.tsa().hFactor;
  if (s_.tsa().TSAFundamentalPreferred && oddHarmonic(h)) {
    const int64_t lo = (f + s_.tsa().fRXOffset) * h - s_.tsa().HfOffsetLO;
    if (lo <= rxDevice->fmaxRX) return tuneRX(lo);
  }
  int64_t b = s_.tsa().fRXOffset;
  if (h == 1)
    b = s_.tsa().fRXOffset + f * (s_.tsa().fRXMultOffset - 1) -
        (rxDevice->getDeviceCategory() == kCategorySDR ? s_.tsa().fOffsetLO : 0);
  else if (h == 3)
    b = s_.tsa().fRXOffset + s_.tsa().HfOffsetLO / 3;
  else if (h == 5)
    b = s_.tsa().fRXOffset - s_.tsa().HfOffsetLO / 5;
  return tuneRX(f + b);
}

int64_t TXControl::rxFreqOfPoint(int64_t f) const { return f * s_.tsa().fRXMultOffset + s_.tsa().fRXOffset; }

void TXControl::startTSAUSBProcessing() {
  if (rxDevice) tsaChains = TSAChains::USB;
}
void TXControl::startTSALSBProcessing() {
  if (rxDevice) tsaChains = TSAChains::LSB;
}

// A new receive path: the chains stop, the buffers (and the dual reader)
// are rebuilt at the path's rates, and the tone and both LOs are set anew.
int TXControl::setupTSAPath(int path) {
  sdrdevice& rx = *rxDevice;
  const int64_t f = scan.tsaFreq;
  const int other = path == 1 ? 2 : 1;
  if (tsaLOPath == other) {
    stopTSAProcessing();
    if (dualdevicesync* dd = ddSync(); dd && dd->stop() != 0) return -1;
    if (sdrdevice* ref = refRX()) ref->destroyRXbuf();
    rx.destroyRXbuf();
  }
  tsaLOPath = path;
  if (path == 2) {
    if (setSampRXTSA(s_.tsa().fBandwidthTSALSB, s_.tsa().fSamplingTSALSB) != 0) return -1;
    if (setSampTXTSA(s_.tsa().fBandwidthTSALSB, s_.tsa().fSamplingTSALSB) != 0) return -1;
  } else {
    if (setSampRXTSA(getRXBandwidthTSA(), getSampTSA()) != 0) return -1;
    if (setSampTXTSA(getTXBandwidthTSA(), getSampTSA()) != 0) return -1;
  }
  if (cw.updateCWSideTSA(true, f + s_.tsa().fTXOffset) < 0) return -1;
  if (setfLOTXTSA() != 0) return -1;
  if (cw.reapplyCWTSA() != 0) return -1;
  if (path == 2) {
    if (tuneRX(f * s_.tsa().fRXMultOffset + s_.tsa().fRXOffset + s_.tsa().fOffsetLOTSALSB - s_.tsa().fCW) != 0)
      return -1;
  } else if (setfLORXTSA() != 0) {
    return -1;
  }
  dualdevicesync* dd = ddSync();
  const int len = dd ? rx.sRxBufferDDSync : sRxBuffer;
  if (rx.createRXbuf(len, rx.RXKernelBuffers) != 0) return -1;
  if (sdrdevice* ref = refRX(); ref && ref->createRXbuf(len, ref->RXKernelBuffers) != 0) return -1;
  if (dd && dd->start(len) != 0) return -1;
  bufferStabilizeTick(true);
  if (path == 2)
    startTSALSBProcessing();
  else
    startTSAUSBProcessing();
  tsaPathNotice();
  return 1;
}

// A new receive path has new rates: the tone's search windows follow.
void TXControl::tsaPathNotice() {
  if (tsaElab) tsaElab->newReceivePath();
}

int TXControl::setfLOTSA(int64_t fRX) {
  if (!rxDevice || !txDevice) return -1;
  sdrdevice& rx = *rxDevice;
  const int64_t f = scan.tsaFreq;
  const int64_t fTX = f + s_.tsa().fTXOffset;
  const int cat = rx.getDeviceCategory();
  auto rxTune = [&] {
    if (rxDevice == txDevice && rx.isVFOShared()) return 0;
    return setfLORXTSA();
  };
  if (cat == kCategorySweepAnalyser || cat == kCategoryLogDetector) {
    if (tsaLOPath != 0) {
      if (cw.updateCWSideTSA(false, fTX) < 0 || setfLOTXTSA() != 0) return -1;
      return rxTune() != 0 ? -1 : 0;
    }
    tsaLOPath = 1;
    if (setSampTXTSA(getTXBandwidthTSA(), getSampTSA()) != 0) return -1;
    if (cw.updateCWSideTSA(true, fTX) < 0 || setfLOTXTSA() != 0 || cw.reapplyCWTSA() != 0) return -1;
    if (rxTune() != 0) return -1;
    bufferStabilizeTick(true);
    return 1;
  }
  const bool lowBand = fRX < rx.fminRXTSA && s_.tsa().hFactor == 1;
  if (lowBand && tsaLOPath == 2) {
    const int side = cw.updateCWSideTSA(false, fTX);
    if (side < 0) return -1;
    if (side == 1) bufferStabilizeTick(true);
    if (setfLOTXTSA() != 0) return -1;
    return tuneRX(f * s_.tsa().fRXMultOffset + s_.tsa().fRXOffset + s_.tsa().fOffsetLOTSALSB - s_.tsa().fCW) != 0 ? -1
                                                                                                                  : 0;
  }
  if (!lowBand && tsaLOPath == 1) {
    const int side = cw.updateCWSideTSA(false, fTX);
    if (side < 0) return -1;
    if (side == 1) bufferStabilizeTick(true);
    if (setfLOTXTSA() != 0 || setfLORXTSA() != 0) return -1;
    return 0;
  }
  return setupTSAPath(lowBand ? 2 : 1);
}

bool TXControl::bufferStabilizeTick(bool start) {
  if (start) {
    stabilizeCount = 0;
    return true;
  }
  if (stabilizeCount >= s_.tsa().rxStabilizeTicks) return false;
  if (!ddSync()) {
    if (rxDevice) rxDevice->bufferStabilize();
    if (sdrdevice* ref = refRX()) ref->bufferStabilize();
  }
  ++stabilizeCount;
  return true;
}

bool TXControl::adjustTSARXGainRangeFromFreqRange() {
  if (!rxDevice || !modes_.isTSARunning()) return false;
  log("adjustTSARXGainRangeFromFreqRange()", "", 10);
  double mn = 0, mx = 0;
  if (!rxDevice->getRXGainRangeFromFreqRange(scan.startFreqTSA, scan.stopFreqTSA, mn, mx)) {
    mn = rxDevice->RXGainMin;
    mx = rxDevice->RXGainMax;
  }
  if (mn == tsaRXGainMin && mx == tsaRXGainMax) return false;
  tsaRXGainMin = mn;
  tsaRXGainMax = mx;
  // The TSA panel shows the new limits and applies its gains (a later panel);
  // the device gets the gain held within them.
  s_.tsa().rxGain = std::clamp(s_.tsa().rxGain, mn, mx);
  if (rxDevice->hasRXGain()) {
    modes_.checkErrFunc(201, rxDevice->setRXGain(s_.tsa().rxGain));
    if (tsaSubMode() == 1) modes_.checkErrFunc(201, rxDevice->setRXGainCh2nd(s_.tsa().rxGainCh2nd));
  }
  return true;
}

void TXControl::LhFactorClick() {
  if (s_.tsa().hFactor == 3)
    s_.tsa().hFactor = 5;
  else if (s_.tsa().hFactor == 5)
    s_.tsa().hFactor = 3;
  calcHarmonicFreqLimits();
}

void TXControl::calcHarmonicFreqLimits() {
  if (!rxDevice) return;
  const int64_t fact = s_.tsa().TSAfFact > 0 ? s_.tsa().TSAfFact : 1;
  int64_t c = std::max<int64_t>(s_.tsa().HfCW, s_.tsa().HfOffsetLO);
  c = (c + fact - 1) / fact * fact;
  const int64_t g = oddHarmonic(s_.tsa().hFactor) ? s_.tsa().hFactor : 3;
  fMinHarmonicTX = s_.tsa().TSAFundamentalPreferred ? tsaFreqMin : tsaFreqMin * g;
  fMaxHarmonicTX = tsaFreqMax * g - c;
}

// Without a converter the generator reaches up to the 9th harmonic of its
// highest frequency, less the tone offset rounded up to whole MHz.
int64_t TXControl::getMaxTXFrequencyHarmonic() {
  if (!txDevice) return 0;
  if (!txDevice->hasNoTXConverter()) return txDevice->fmaxGEN;
  const int64_t mhz = (static_cast<int64_t>(cw.cwOffsetGEN) + 999'999) / 1'000'000;
  return 9 * txDevice->fmaxGEN - mhz * 1'000'000;
}

// Whether the receiver can take the scan's edge f0. Harmonic methods: the
// multiplied frequency within the tuning range (when the fundamental is
// preferred), or the edge itself on a receiver without converter. Other
// methods: the point's RX frequency in the RX range; an SDR must also reach
// it through the lower-sideband path. The start's range excludes the top,
// the stop's the bottom.
bool TXControl::isTSAEdgeFreqRXAvailable(int64_t f0, bool start) {
  sdrdevice* d = rxDevice;
  if (!d) return false;
  const int64_t lo = d->fminRX, hi = d->fmaxRX;
  auto inRange = [&](int64_t f) { return start ? f >= lo && f < hi : f > lo && f <= hi; };
  const int64_t o = s_.tsa().fRXOffset;
  if (harmonicMethod(s_.tsa().FTXRXOffset)) {
    const int64_t h = (f0 + o) * s_.tsa().hFactor - s_.tsa().HfOffsetLO;
    if (s_.tsa().TSAFundamentalPreferred && h >= lo && h <= hi) return true;
    return d->hasNoRXConverter() && inRange(f0 + o);
  }
  const int64_t r = rxFreqOfPoint(f0);
  if (!inRange(r)) return false;
  if (!start || d->getDeviceCategory() != kCategorySDR) return true;
  return r >= s_.tsa().fCW + lo - s_.tsa().fOffsetLOTSALSB;
}

bool TXControl::isTSAStartFreqRXAvailable() { return isTSAEdgeFreqRXAvailable(scan.startFreqTSA, true); }
bool TXControl::isTSAStopFreqRXAvailable() { return isTSAEdgeFreqRXAvailable(scan.stopFreqTSA, false); }
