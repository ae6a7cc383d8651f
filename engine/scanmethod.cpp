/*
 * Derives the scan's frequency range, offsets, step and TX level from the settings, according to
 * the method number 0 to 4 in FTXRXOffset. Offsets, multiplier and harmonic factor stay in the
 * settings, while start, stop and step go to tx_.scan. Order matters: the harmonic methods divide
 * by hFactor, so normalizeOffsetMultiplier belongs before them, and calcfStep and the range checks
 * read the start and stop that calcTSARangeForScanMethod writes. nextOffsetMode and commandTarget
 * only name a method; the caller has to switch to it.
 */
#include "engine/scanmethod.h"

#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/sdrdevice.h"
#include "engine/txcontrol.h"

ScanMethod::ScanMethod(MainSettings& s, TXControl& tx, const ActiveDevices& devices)
    : s_(s), tx_(tx), rxDevice(rxRole(devices)), txDevice(txRole(devices)) {}

namespace {
// Division truncates towards zero. A factor of 0 or less returns the value unchanged instead of
// dividing by zero.
int64_t harmonicDiv(int64_t v, int h) { return h > 0 ? v / h : v; }
}  // namespace

void ScanMethod::applyOffsetMode() {
  switch (s_.tsa().FTXRXOffset) {
    case 0:
      s_.tsa().fRXOffset = s_.tsa().fOffset;
      s_.tsa().fTXOffset = 0;
      s_.tsa().fRXMultOffset = 1;
      break;
    case 1:
      s_.tsa().fRXOffset = 0;
      s_.tsa().fTXOffset = s_.tsa().fOffset;
      s_.tsa().fRXMultOffset = 1;
      break;
    // Here fRXMultOffset is left alone because this method uses it; the other methods set it back
    // to 1.
    case 2:
      s_.tsa().fRXOffset = 0;
      s_.tsa().fTXOffset = 0;
      break;
    // The scan runs at the fundamental, so an offset entered at the harmonic is divided: 30 MHz
    // with hFactor 3 becomes 10 MHz.
    case 3:
      s_.tsa().fRXOffset = harmonicDiv(s_.tsa().fOffset, s_.tsa().hFactor);
      s_.tsa().fTXOffset = 0;
      s_.tsa().fRXMultOffset = 1;
      break;
    case 4:
      s_.tsa().fRXOffset = 0;
      s_.tsa().fTXOffset = harmonicDiv(s_.tsa().fOffset, s_.tsa().hFactor);
      s_.tsa().fRXMultOffset = 1;
      break;
    default:
      break;
  }
}

void ScanMethod::normalizeOffsetMultiplier() {
  if (!isHarmonic(s_.tsa().FTXRXOffset))
    s_.tsa().hFactor = 1;
  else if (s_.tsa().hFactor != 3 && s_.tsa().hFactor != 5)
    s_.tsa().hFactor = 3;
}

// The harmonic methods take the range entered at the harmonic and scale it down: 300 to 900 MHz
// with hFactor 3 scans 100 to 300 MHz.
void ScanMethod::calcTSARangeForScanMethod() {
  if (isHarmonic(s_.tsa().FTXRXOffset)) {
    tx_.scan.startFreqTSA = harmonicDiv(s_.tsa().UserHfStart, s_.tsa().hFactor);
    tx_.scan.stopFreqTSA = harmonicDiv(s_.tsa().UserHfEnd, s_.tsa().hFactor);
  } else {
    tx_.scan.startFreqTSA = s_.tsa().TSAfStart;
    tx_.scan.stopFreqTSA = s_.tsa().fEnd;
  }
}

void ScanMethod::selectTXToneOffset() {
  tx_.cw.cwOffsetSWE = isHarmonic(s_.tsa().FTXRXOffset) ? s_.tsa().HfCW : tx_.cw.cwOffsetGEN;
}

// The lower edge is tried first; when the upper edge is violated as well,
// its correction wins (an offset never takes the scan above the range).
int64_t ScanMethod::clampOffsetToTSARange(int64_t o) {
  if (o == 0 || !rxDevice || !txDevice) return o;
  int64_t r = o;
  if (isHarmonic(s_.tsa().FTXRXOffset)) {
    // The correction solves for the offset that puts the start, less HfOffsetLO, exactly on the RX
    // minimum.
    if (s_.tsa().UserHfStart + o - s_.tsa().HfOffsetLO < rxDevice->fminRXTSA)
      r = s_.tsa().HfOffsetLO + rxDevice->fminRXTSA - s_.tsa().UserHfStart;
    if (s_.tsa().UserHfEnd + o > tx_.fMaxHarmonicTX) r = tx_.fMaxHarmonicTX - s_.tsa().UserHfEnd;
  } else {
    // With limits 100 to 500 and a scan of 200 to 450, an offset of -150 becomes -100 and one of
    // 80 becomes 50.
    if (tx_.scan.startFreqTSA + o < tx_.tsaFreqMin) r = tx_.tsaFreqMin - tx_.scan.startFreqTSA;
    if (tx_.scan.stopFreqTSA + o > tx_.tsaFreqMax) r = tx_.tsaFreqMax - tx_.scan.stopFreqTSA;
  }
  return r;
}

int ScanMethod::validateMultOffset(int n) {
  if (!rxDevice) return n;
  // The product is formed in 64 bits, since 3 times 3 GHz would overflow an int.
  return static_cast<int64_t>(n) * tx_.scan.stopFreqTSA > tx_.tsaFreqMax ? 1 : n;
}

void ScanMethod::calcfStep() {
  // N points have N - 1 gaps, and 0 or 1 points divide by 1. The step is truncated: a span of 1000
  // with 4 points gives 333, so the last point lies at 999.
  const int64_t n = s_.tsa().fNStep > 1 ? s_.tsa().fNStep - 1 : 1;
  tx_.scan.fStep = (tx_.scan.stopFreqTSA - tx_.scan.startFreqTSA) / n;
  char text[64];
  std::snprintf(text, sizeof text, "calcfStep(), fStep=%lld", static_cast<long long>(tx_.scan.fStep));
  mainLevelLog().traceLog(text, "", 10);
}

// Keeps two frequencies apart: txFreq is converted to the device's own frequency, while f is
// passed on without the tone offset. Returns -1 without a TX device, otherwise the result of
// setTXAtt.
int ScanMethod::applyGENTXLevel() {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  const int64_t F = tx_.scan.tsaFreq;
  const int h = s_.tsa().hFactor;
  const int64_t c = tx_.cw.cwOffsetSWE;
  const bool oddH = h == 3 || h == 5;
  int64_t txFreq = F, f = F;
  if (s_.gen().typeomod != 4 && s_.gen().typeomod != 5 && d.hasTXModulation()) {
    // When the device reaches the harmonic directly, it is set there rather than to the
    // fundamental: F = 1 GHz with h = 3 gives f = 3 GHz.
    if (s_.tsa().TSAFundamentalPreferred && oddH && F * h - c <= d.fmaxTX) {
      txFreq = F * h - c;
      f = F * h;
    } else {
      // The tone offset is divided by the harmonic factor because the harmonic multiplies it
      // again: F + c/3 gives 3F + c at the third. Other factors than 1, 3 and 5 leave the
      // frequency unshifted.
      int64_t t = 0;
      if (h == 1)
        t = (F - c >= d.fminTX && (tx_.cw.cwSideLSB == 0 || tx_.cw.cwSideLSB == 1)) ? -c : c;
      else if (h == 3)
        t = c / 3;
      else if (h == 5)
        t = -(c / 5);
      txFreq = F + t;
    }
  } else if (s_.tsa().TSAFundamentalPreferred && oddH && F * h <= d.fmaxTX) {
    txFreq = f = F * h;
  }
  return tx_.setTXAtt(d.getTXDeviceFreq(txFreq), f, s_.tsa().txAtt);
}

OffsetAxis ScanMethod::offsetAxis() const {
  OffsetAxis a;
  a.shown = s_.tsa().fTXOffset != 0 || s_.tsa().fRXOffset != 0 || s_.tsa().fRXMultOffset != 1;
  if (!a.shown) return a;
  a.pointMax = s_.tsa().fNStep - 1;
  const double fact = s_.tsa().TSAfFact > 0 ? static_cast<double>(s_.tsa().TSAfFact) : 1.0;
  // Undoes the division made for the harmonic methods. The offset was divided too, so it is added
  // before multiplying: (100 + 10) * 3 = 330.
  const int64_t mult = isHarmonic(s_.tsa().FTXRXOffset) ? s_.tsa().hFactor : 1;
  a.first = static_cast<double>((tx_.scan.startFreqTSA + s_.tsa().fTXOffset) * mult) / fact;
  a.last = static_cast<double>((tx_.scan.stopFreqTSA + s_.tsa().fTXOffset) * mult) / fact;
  return a;
}

bool ScanMethod::harmonicsAllowed() const { return txDevice && txDevice->hasNoTXConverter(); }

int ScanMethod::nextOffsetMode() const {
  // The cycle runs 0, 1, 2, 3, 4 and back to 0; without usable harmonics it returns to 0 after 2.
  switch (s_.tsa().FTXRXOffset) {
    case 0: return 1;
    case 1: return 2;
    case 2: return harmonicsAllowed() ? 3 : 0;
    case 3: return 4;
    default: return 0;
  }
}

// Switching between fundamental and harmonic keeps the side that carries the offset: RX links 0
// and 3, TX links 1 and 4. Both harmonic commands give the same target, so the caller must set
// hFactor itself.
std::optional<int> ScanMethod::commandTarget(ScanCommand c, int mode) {
  switch (c) {
    case ScanCommand::Fundamental:
      if (mode == 2 || mode == 3) return 0;
      if (mode == 4) return 1;
      break;
    case ScanCommand::RXOffset:
      if (mode == 1) return 0;
      if (mode == 4) return 3;
      break;
    case ScanCommand::TXOffset:
      if (mode == 0) return 1;
      if (mode == 3) return 4;
      break;
    case ScanCommand::Multiplier:
      if (mode == 0 || mode == 1 || mode == 3 || mode == 4) return 2;
      break;
    case ScanCommand::Harmonic3rd:
    case ScanCommand::Harmonic5th:
      if (mode == 0 || mode == 2) return 3;
      if (mode == 1) return 4;
      break;
  }
  return std::nullopt;
}

void ScanMethod::calcHarmonicFreqLimits(const ImportedCaps& caps) {
  // Stored before the TX engine recalculates; clampOffsetToTSARange and validateMultOffset also
  // read these frequency limits.
  tx_.tsaFreqMin = caps.txTSARange[0];
  tx_.tsaFreqMax = caps.txTSARange[1];
  tx_.tsaRXGainMin = caps.tsaRXGainRange[0];
  tx_.tsaRXGainMax = caps.tsaRXGainRange[1];
  tx_.calcHarmonicFreqLimits();
}
