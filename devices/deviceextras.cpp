/*
 * Turns readings from the devices into corrections and status values. For the XO discipline,
 * init() fixes the bin width and the expected tone position, then step() compares each peak with
 * them, sets the drift status and passes the drift to applyTXXOCorrection. Automatic and manual
 * corrections share one store, xo_correction_2, indexed by the model of device 2. The temperature
 * watch keeps its history in the caller's TempWatch, so each watched device needs its own.
 */
#include "devices/deviceextras.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/offsetmode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string fmt(const char* f, double v) {
  char b[128];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Guards the index into the per-model correction table; call it before each access.
bool modelOk(int32_t m) { return m >= 0 && m < kSettingsModelCount; }

void log(const ExtrasLog& l, const std::string& text, const std::string& detail, int level) {
  if (l) l(text, detail, level);
}

}  // namespace

void XODiscipline::init(int64_t rate, int32_t rxBufferSize, int32_t windowStart, int32_t windowEnd) {
  const int64_t half = rxBufferSize / 2;
  // Hz per bin: a rate of 2048000 with a buffer of 4096 gives 1024000 / 2048 = 500. A buffer
  // without a whole half gives 0, and every drift then computes as 0.
  binWidth_ = half > 0 ? static_cast<double>(rate / 2) / static_cast<double>(half) : 0.0;
  // Offset of the tone from the window start: a window of 100 to 120 gives 20 / 2 + 1 = 11, so the
  // peak is expected in bin 111.
  expected_ = static_cast<int32_t>(static_cast<uint32_t>(windowEnd - windowStart) / 2u) + 1;
  windowStart_ = windowStart;
}

double driftWindowDivisor(int32_t t) {
  switch (t) {
    case 0:
    case 5: return 22.0;
    case 1: return 8.75;
    case 2: return 13.95;
    case 3: return 11.1;
    case 4: return 8.32;
    case 6: return 7.02;
    case 7: return 1.62;
    default: return 1.0;
  }
}

void XODiscipline::step(const XOContext& c, int32_t peakBin, double levelRight, double levelLeft, double peakLevel) {
  const MainSettings& s = c.s;
  if (peakLevel < s.frame().dBFloorMultDevice) {
    setRXDriftStatus(1, "RX Low signal");
    return;
  }
  if (peakBin - windowStart_ == expected_) {
    // The tone is in its expected bin, so the drift is estimated from its neighbours; a stronger
    // right one means a positive drift. With 500 Hz bins and window type 0, a difference of 2.2 dB
    // gives 2.2 * 500 / 22 = 50 Hz.
    const double drift = (levelRight - levelLeft) * binWidth_ / driftWindowDivisor(s.tsa().WindowTypeTSA);
    if (std::fabs(drift) > s.frame().minDriftXOCorrection && peakLevel > s.frame().mindBXOCorrectionF) {
      if (drift == 0.0) return;
      applyTXXOCorrection(c, peakLevel, drift);
      // The drift is shown even when applyTXXOCorrection declined to correct it.
      setRXDriftStatus(3, fmt(drift > 0 ? "RX Drift +%.0f Hz" : "RX Drift %.0f Hz", drift));
    } else {
      long stored = 0;
      if (c.dev2 != nullptr && modelOk(c.dev2->getModelIndex())) stored = static_cast<long>(s.xo_correction_2[c.dev2->getModelIndex()]);
      char b[64];
      std::snprintf(b, sizeof b, "XO CX %ld Hz", stored);
      setRXDriftStatus(2, b);
    }
    return;
  }
  // Outside the expected bin only whole bins count: a peak in bin 113 instead of 111 at 500 Hz per
  // bin is +1000 Hz, shown as "<+1 kHz".
  const double drift = static_cast<double>(peakBin - windowStart_ - expected_) * binWidth_;
  applyTXXOCorrection(c, peakLevel, drift);
  setRXDriftStatus(3, fmt(drift > 0 ? "RX Drift <+%.0f kHz" : "RX Drift <%.0f kHz", drift / 1000.0));
}

int32_t XODiscipline::applyTXXOCorrection(const XOContext& c, double peakLevel, double driftHz) {
  MainSettings& s = c.s;
  sdrdevice* d = c.dev2;
  // The correction needs two devices, an offset mode on RX or TX with zero offset, the setting
  // switched on, a strong enough peak and an editable crystal.
  if (d == nullptr || (s.tsa().FTXRXOffset != kOffsetOnRX && s.tsa().FTXRXOffset != kOffsetOnTX) ||
      s.tsa().fOffset != 0 || s.frame().multdevices == kSingleDevice || !s.frame().disciplineXOTX ||
      peakLevel < s.frame().mindBXOCorrection || !d->isXOCorrEditable())
    return -1;
  const int32_t model = d->getModelIndex();
  if (!modelOk(model)) return -1;
  const int64_t refClock = d->getRefClock();
  const int64_t f = (c.trackingFreq + s.tsa().fTXOffset) * s.tsa().hFactor - d->getTXConverter();
  // All three are divisors below, f through its ratio to the reference clock.
  if (refClock == 0 || f == 0 || s.frame().fcorrXODiv == 0.0) return -1;
  // Scales the drift down from the output frequency to the reference clock, then damps it. With f
  // at 1 GHz, a 40 MHz clock and fcorrXODiv 2, a drift of 500 Hz becomes 500 / 25 / 2 = 10.
  double corr = driftHz / (static_cast<double>(f) / static_cast<double>(refClock)) / s.frame().fcorrXODiv;
  // A drift too small for one whole unit still moves the crystal by one.
  if (corr > -1.0 && corr < 0.0) corr = -1.0;
  else if (corr > 0.0 && corr < 1.0) corr = 1.0;
  if (corr == 0.0) return 0;
  log(c.log, "TX XO correction ", fmt("%g", corr), 10);
  const double stored = static_cast<double>(s.xo_correction_2[model]);
  // The sign depends on hasXOCorrTX, and the fraction is cut towards zero: stored 10 with a
  // correction of 2.6 gives 12 or 7.
  const int64_t next = static_cast<int64_t>(std::trunc(d->hasXOCorrTX() ? stored + corr : stored - corr));
  s.xo_correction_2[model] = next;
  d->setXOCorr(next);
  return d->setXOCorrection();
}

bool XODiscipline::setRXDriftStatus(int32_t state, const std::string& text) {
  // The text is renewed even when the state stays the same and the result is false, so a caller
  // relying on the result alone misses a new drift figure.
  if (text != text_) text_ = text;
  if (state == state_) return false;
  state_ = state;
  return true;
}

int stepXOCorrection(MainSettings& s, sdrdevice* d, int direction) {
  if (d == nullptr || !d->isXOCorrEditable()) return -1;
  const int32_t model = d->getModelIndex();
  if (!modelOk(model)) return -1;
  // Stays 0 for direction 0, which is the reset. Otherwise a step stops at the limit: stored 95,
  // step 10 and maximum 100 give 100.
  int64_t v = 0;
  if (direction > 0)
    v = std::min<int64_t>(s.xo_correction_2[model] + s.frame().HzStepXOCorrectionL, d->XOCorrMax);
  else if (direction < 0)
    v = std::max<int64_t>(s.xo_correction_2[model] - s.frame().HzStepXOCorrectionL, d->XOCorrMin);
  s.xo_correction_2[model] = v;
  d->setXOCorr(v);
  return d->setXOCorrection();
}

TempVerdict watchTemperature(sdrdevice* dev, TempWatch& w, const MainSettings& s, const std::string& checkLine,
                             const ExtrasLog& l, const std::function<void(const std::string&)>& stopModes) {
  TempVerdict v;
  if (dev == nullptr) return v;
  double t0 = 0, t1 = 0, t2 = 0, t3 = 0;
  // A failed read leaves the TempWatch untouched, so the next good reading is compared with the
  // last good one.
  if (!dev->getTemp(t0, t1, t2, t3)) return v;
  v.read = true;
  if (!checkLine.empty()) log(l, checkLine, "", 10);
  bool judged = false;
  if (dev->getModelIndex() == kSpectrometerModel) {
    log(l, fmt("AS72651 temp=%.4f", t0), "", 10);
    log(l, fmt("AS72652 temp=%.4f", t1), "", 10);
    log(l, fmt("AS72653 temp=%.4f", t2), "", 10);
    log(l, fmt("delta=%.4f", t0 - w.last), "", 10);
  } else {
    log(l, fmt("FPGA temp0=%.4f", t0), "", 10);
    log(l, fmt("TSCV temp0=%.4f", t1), "", 10);
    log(l, fmt("delta temp0=%.4f", t0 - w.last), "", 10);
    const double* warn = dev->tempWarning;
    const double* high = dev->tempTooHigh;
    judged = true;
    // The margin is tested before the warning bands: one sensor far beyond
    // its maximum must stop the modes even while the other is merely warm.
    if (t0 >= high[0] + s.frame().deltaErrTemp || t1 >= high[1] + s.frame().deltaErrTemp) {
      // With a maximum of 80 and deltaErrTemp 5, a reading of 85 gets here, while 82 does not. The
      // modes are stopped before the device shuts down.
      v.led = TempLed::Red;
      v.overheat = true;
      if (stopModes) stopModes(kOverheatReason);
      dev->overheatShutdown();
    } else if (t0 >= warn[0] && t0 < high[0]) {
      v.led = TempLed::Orange;
    } else if (t1 >= warn[1] && t1 < high[1]) {
      v.led = TempLed::Orange;
    } else if (t0 >= high[0] || t1 >= high[1]) {
      v.led = TempLed::Red;
    } else {
      // Neither sensor is in a band, so the steadiness test below decides the LED.
      judged = false;
    }
  }
  if (!judged) {
    // The initial last of -1000 makes a normal first reading count as a jump, hence yellow. With
    // countdeltaTemp 3, the next three steady readings leave the LED unchanged and the fourth
    // turns it green.
    if (std::fabs(t0 - w.last) >= s.frame().maxdeltaTemp) {
      w.stableCount = 0;
      v.led = TempLed::Yellow;
    } else if (w.stableCount == s.frame().countdeltaTemp) {
      v.led = TempLed::Green;
    } else {
      ++w.stableCount;
    }
  }
  w.last = t0;
  return v;
}

// The bounds are exclusive and rise, so the first match wins: 495 is no longer Blue but Blue/Cyan.
// The -1 test must stay first, or it would read as Ultraviolet.
std::string wavelengthColorName(int32_t nm) {
  if (nm == -1) return "";
  if (nm < 400) return "Ultraviolet";
  if (nm < 430) return "Violet";
  if (nm < 440) return "Violet/Blue";
  if (nm < 495) return "Blue";
  if (nm < 505) return "Blue/Cyan";
  if (nm < 515) return "Cyan";
  if (nm < 525) return "Cyan/Green";
  if (nm < 560) return "Green";
  if (nm < 570) return "Green/Yellow";
  if (nm < 585) return "Yellow";
  if (nm < 595) return "Yellow/Orange";
  if (nm < 620) return "Orange";
  if (nm < 630) return "Orange/Red";
  if (nm < 700) return "Red";
  if (nm > 700) return "Infrared";
  return "Color unknown";
}

// Only the sign of step matters: 5 moves the time by one integrationTimeStep, just as 1 does.
double nextIntegrationTime(double current, int32_t step, const sdrdevice& d) {
  if (step > 0) return std::min(current + d.integrationTimeStep, d.integrationTimeMax);
  if (step < 0) return std::max(current - d.integrationTimeStep, d.integrationTimeMin);
  return current;
}
