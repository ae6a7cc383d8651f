// TX levels through the TX correction curves, the RX correction of measured
// levels, the levelling indicators and the limits of the TX level fields.
#include <cmath>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "settings/mainsettings.h"
#include "base/numformat.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "dsp/nfcompensation.h"
#include "engine/basicgenerator.h"
#include "engine/txcontrol.h"

namespace nf = numformat;

namespace {

std::string num(double v) { return nf::printf("%.3f", v); }

}  // namespace

// The generator gets a reference to this object while the constructor body is still running, after
// the initialiser list has set the devices and settings. ownGen_ carries the ownership and is what
// the destructor deletes; gen_ is the pointer the ramps call through.
TXControl::TXControl(MainSettings& s, RunningModes& modes, const ActiveDevices& devices)
    : refRXDevice(refRXRole(devices)), s_(s), modes_(modes), rxDevice(rxRole(devices)), txDevice(txRole(devices)) {
  ownGen_ = new BasicGenerator(s, modes, *this, devices);
  gen_ = ownGen_;
}

// A decided sub mode of 0 or more wins over the setting. When none is decided, or it is negative,
// rmultiChMode applies.
int TXControl::tsaSubMode() const {
  return decidedSubMode && *decidedSubMode >= 0 ? *decidedSubMode : s_.tsa().rmultiChMode;
}

TXControl::~TXControl() { delete ownGen_; }

void TXControl::log(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// A level outside the device's range is never an error: it goes out at the
// nearest limit, and the clamp is logged.
int TXControl::clampAndSend(const char* what, double level, bool ch2nd) {
  // There is no null check here, so each caller tests txDevice first.
  sdrdevice& d = *txDevice;
  // The limits themselves pass unchanged. With a range of -60 to 0, a request of -75 goes out as
  // -60, one of 4 as 0, and one of exactly 0 is sent without a log entry.
  if (level < d.TXAttMin) {
    log(std::string(what) + " too low, leveled to ", num(d.TXAttMin), 10);
    level = d.TXAttMin;
  } else if (level > d.TXAttMax) {
    log(std::string(what) + " too high, leveled to ", num(d.TXAttMax), 10);
    level = d.TXAttMax;
  }
  return ch2nd ? d.setTXAttCh2nd(level) : d.setTXAtt(level);
}

// Returns -1 without a device or a TX port, but 0 for a device that has no TX attenuation, so a
// caller does not take that for a failure. The path number matters only in calcTXAtt, where path 0
// alone gets the sampling rate correction.
int TXControl::setTXAttPath(int path, int64_t fLO, int64_t f, double level) {
  if (!txDevice) return -1;
  if (!txDevice->hasTXAtt()) return 0;
  const int port = txDevice->getTXPort();
  if (port == -1) return -1;
  log("setTXAtt a=", num(level), 20);
  log("setTXAtt f=", std::to_string(f), 20);
  log("setTXAtt fLO=", std::to_string(fLO), 20);
  // The correction comes before the clamp, because the device's limits apply to the level it is
  // really given and not to the one asked for.
  if (s_.tsa().fTXCalib) level = calcTXAtt(port, path, fLO, f, level);
  return clampAndSend("setTXAtt", level, false);
}

int TXControl::setTXAtt(int64_t fLO, int64_t f, double level) { return setTXAttPath(0, fLO, f, level); }
int TXControl::setTXAttTSA(int64_t fLO, int64_t f, double level) { return setTXAttPath(1, fLO, f, level); }

// Sets the second TX channel. It keeps the return rules of setTXAttPath but works on getTXPort2
// and builds its own level instead of taking one from the caller.
int TXControl::setTXAttVNA(int64_t fLO, int64_t f) {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  if (!d.hasTXAtt()) return 0;
  // The off setting parks the second channel at its lowest level and skips the port test, the
  // offsets and the curves.
  if (s_.tsa().txCh2ndVNAOff) return d.setTXAttCh2nd(d.TXAttMin);
  const int port = d.getTXPort2();
  if (port == -1) return -1;
  // With loopback on, the setting is an output level, so the device's level at 0 dB is taken off
  // to get an attenuation: -20 with a TXLevelAt0dB of 5 and zero offsets gives -25. Otherwise the
  // channel follows txAtt: -10 with a Ch2ndTXLevOffset of 2 and the other offsets zero gives -12.
  double a = s_.tsa().ftxAttCh2ndLoopback ? s_.tsa().txAttCh2ndLoopback - d.TXLevelAt0dB - s_.tsa().Ch2ndTXLevOffset -
                                                s_.tsa().Ch2ndRXLevOffset + s_.tsa().RXLevOffset
                                          : s_.tsa().txAtt - s_.tsa().Ch2ndTXLevOffset + s_.tsa().Ch2ndRXLevOffset +
                                                s_.tsa().TXLevOffset + s_.tsa().RXLevOffset;
  if (s_.tsa().fTXCalib) a = calcTXAtt(port, 2, fLO, f, a);
  log(nf::printf("a=%.3f f=%lld fLO=%lld REFTXPWR=%.3f Ch2ndTXLevOffset %.3f", a, static_cast<long long>(f),
                 static_cast<long long>(fLO), d.TXLevelAt0dB, s_.tsa().Ch2ndTXLevOffset),
      "setTXAttVNA", 20);
  return clampAndSend("setTXAttVNA", a, true);
}

// The level is taken as it stands: no port lookup and no curve correction, only the clamp to the
// device's range.
int TXControl::setTXAttDirect(double level) {
  if (!txDevice) return -1;
  log("setTXAttDirect a=", num(level), 20);
  return clampAndSend("setTXAttDirect", level, false);
}

// Turns a wanted level into the one to send by subtracting curve values: -10 with a curve value of
// 1.5 becomes -11.5. The caller must have checked that txDevice is set and that the port is not
// -1.
double TXControl::calcTXAtt(int port, int path, int64_t fLO, int64_t f, double level) {
  sdrdevice& d = *txDevice;
  log("calcTXAtt", std::to_string(f), 20);
  log("curvecorr ini ", s_.frame().multdevices != 0 ? s_.tsa().CurveCorrTXIni_2 : s_.tsa().CurveCorrTXIni, 20);
  log("curvecorr count ", std::to_string(txCurveCorr.count()), 20);
  double r;
  const bool mixer = d.hasEXTTXMixer(), mult = d.getTXMultiplier();
  if (mixer || mult) {
    // The curve type depends on the hardware in the path: 200 for a mixer alone, 201 for a
    // multiplier alone, 202 for both. Type 0 is the plain curve.
    const int t = mixer && mult ? 202 : mixer ? 200 : 201;
    r = level - txCurveCorr.getCorrection(t, port, f, 0);
    // With a mixer or multiplier the plain curve is applied at the LO frequency, on top of the
    // special curve at f. An fLO of 0 or below means there is no LO to correct for.
    if (fLO > 0) r -= txCurveCorr.getCorrection(0, port, fLO, 0);
  } else {
    r = level - txCurveCorr.getCorrection(0, port, f, 0);
  }
  log("calcTXAtt result ", num(r), 20);
  if (s_.frame().corrdBLOTX && fLO > 0) {
    // This curve is looked up with the level that was asked for, not with the partly corrected r,
    // so the corrections above do not shift the lookup.
    r -= txCurveCorr.getCorrection(1, port, fLO, level);
    log("calcTXAtt result type 1 ", num(r), 20);
  }
  if (path != 0) return r;
  int64_t rate = 0;
  // Curve 100 is indexed by the sampling rate where the others take a frequency. If the rate
  // cannot be read, the result stays without this term.
  if (s_.gen().typeomod == 8 && d.get_sampling_frequency(rate, true) == 0)
    r -= txCurveCorr.getCorrection(100, port, rate, 0);
  return r;
}

double TXControl::harmonicRXCorrection(int mult, int port, double gain, int64_t f) {
  // The leading :: is needed: this method hides the free function of the same name, which takes
  // the curves as an extra argument.
  return ::harmonicRXCorrection(rxCurveCorr, mult, port, gain, f);
}

// The harmonic tables, when they give anything, replace the main curve.
double TXControl::applyRXCorrectionHarmonic(int harmonic, int port, double gain, int64_t f, double level) {
  double g;
  sdrdevice* rx = rxDevice;
  // With an external mixer the correction is the sum of curve 200 at the input frequency and the
  // plain curve at the converter frequency. A converter frequency of 0 or below adds nothing.
  if (rx && rx->hasEXTRXMixer()) {
    const int64_t conv = rx->getAsyncFreq();
    const double c = conv > 0 ? rxCurveCorr.getCorrection(0, port, conv, gain) : 0;
    g = rxCurveCorr.getCorrection(200, port, f, gain) + c;
  } else {
    g = rxCurveCorr.getCorrection(0, port, f, gain);
  }
  if (harmonic < 0) {  // the plain correction: harmonic mixer and hFactor
    // Only the plain call, with a negative harmonic, adds the harmonic mixer's correction. A
    // caller that names a harmonic gets the curves without it.
    if (harmonicMixerMult > 1) g += harmonicRXCorrection(harmonicMixerMult, port, gain, f);
    harmonic = s_.tsa().hFactor;
  }
  double h = 0;
  if (s_.tsa().harmonicLevelC && harmonic == 3)
    h = rxCurveCorr.getCorrection(2, port, f, gain) + rxCurveCorr.getCorrection(12, port, f, gain);
  else if (s_.tsa().harmonicLevelC && harmonic == 5)
    h = rxCurveCorr.getCorrection(3, port, f, gain) + rxCurveCorr.getCorrection(13, port, f, gain);
  // For a level of -40 and g of 2, the result is -42 when h is 0; an h of 5 gives -45, and g is
  // dropped entirely. A table sum of exactly 0 counts as no table.
  return h != 0 ? level - h : level - g;
}

double TXControl::applyRXCorrection(int port, double gain, int64_t f, double level) {
  double r = applyRXCorrectionHarmonic(-1, port, gain, f, level);
  const int64_t conv = rxDevice ? rxDevice->getAsyncFreq() : 0;
  // This term is subtracted after the choice between harmonic tables and main curve, so it applies
  // in both cases.
  if (s_.frame().corrdBLORX && conv > 0) r -= rxCurveCorr.getCorrection(1, port, conv, gain);
  return r;
}

// True means that some point of the range cannot be levelled. False also covers the cases that
// cannot be judged: no device, calibration off, no curves or no port. Mind the order of the
// arguments: the end frequency comes before the start.
bool TXControl::minmaxCompute(int points, double level, int64_t fEnd, int64_t fStart) {
  if (!txDevice || !s_.tsa().fTXCalib || txCurveCorr.count() == 0) return false;
  const int port = txDevice->getTXPort();
  if (port == -1) return false;
  txCurveCorr.getMinMaxOverRange(points, port, fStart, fEnd, level);
  // getMinMaxOverRange leaves its results in the curve object, so they are copied out straight
  // after the call.
  const double mn = txCurveCorr.minCordB, mx = txCurveCorr.maxCordB;
  log(nf::printf("minmaxCompute fStart:%lld fEnd:%lld a:%0.4f points:%d min:%0.4f max:%0.4f",
             static_cast<long long>(fStart), static_cast<long long>(fEnd), level, points, mn, mx),
      "", 20);
  // The largest correction gives the lowest level to send and the smallest the highest. With
  // limits of -60 and 0, a level of -58 and corrections from -1 to 3, the low end is -61 and the
  // range counts as unlevelled.
  return level - mx < txDevice->TXAttMin || level - mn > txDevice->TXAttMax;
}

// The tests run from the most serious to the mildest and the first match wins. txDevice must be
// set, which updateGENTXLevelingIndicator checks before it calls.
LevelingIndicator TXControl::genLevelingIndicator() {
  sdrdevice& d = *txDevice;
  const double level = getTXAttGEN();
  // The generator has a single frequency, so the range is one point, 1 above fGEN at its end.
  if (minmaxCompute(1, level, d.fGEN + 1, d.fGEN)) return {LevelColour::Red, "Unleveled"};
  if (s_.gen().typeomod == 8 && d.hasTXModulation()) return {LevelColour::Yellow, "Unreliable NPR TX Power"};
  if (s_.gen().hFactorGEN < 2) {
    if (d.isTXAttSupported(level)) return {LevelColour::Lime, ""};
    return {LevelColour::Yellow, "Unreliable Device TX Power"};
  }
  return {LevelColour::Yellow, "Fundamental TXPwr"};
}

LevelingIndicator TXControl::tsaLevelingIndicator() {
  const double level = getTXAttTSA();
  // The whole sweep is judged, so one step that cannot be levelled turns the indicator red.
  if (minmaxCompute(s_.tsa().fNStep, level, scan.stopFreqTSA, scan.startFreqTSA))
    return {LevelColour::Red, "Unleveled"};
  if (s_.tsa().hFactor < 2) {
    if (!txDevice || txDevice->isTXAttSupported(level)) return {LevelColour::Lime, ""};
    return {LevelColour::Yellow, "Unreliable Device TX Power"};
  }
  return {LevelColour::Yellow, "Fundamental TXPwr"};
}

void TXControl::updateGENTXLevelingIndicator() {
  if (!txDevice || txDevice->getDeviceCategory() == kCategorySpectrometer) return;
  view_->showLeveling(true, genLevelingIndicator());
}

void TXControl::updateTSATXLevelingIndicator() { view_->showLeveling(false, tsaLevelingIndicator()); }

double TXControl::getTXAttGEN() { return txDevice ? txDevice->TXAttGEN : 0; }
double TXControl::getTXAttTSA() { return s_.tsa().txAtt; }

// The fields show output levels: attenuation plus the device's level at
// 0 dB plus the user's offset (a spectrometer's light source has no such
// reference).
void TXControl::setTXAttRanges() {
  if (!txDevice) return;
  sdrdevice& d = *txDevice;
  // Without TX attenuation both fields show 0 and their limits stay as they were.
  if (!d.hasTXAtt()) {
    view_->showTXAtt(0, 0);
    return;
  }
  // A device range of -60 to 0 with 5 at 0 dB and a user offset of 2 gives field limits of -53 to
  // 7.
  const double raise = d.getDeviceCategory() != kCategorySpectrometer ? d.TXLevelAt0dB + s_.tsa().TXLevOffset : 0;
  view_->setTXAttLimits(d.TXAttMin + raise, d.TXAttMax + raise);
  view_->showTXAtt(d.TXAttGEN, s_.tsa().txAtt);
}

// The VNA's second TX level goes through the error checker like the knob's:
// a device that refuses it must take the running mode down.
int TXControl::applyTXAttTSA() {
  s_.tsa().txAtt = getTXAttTSA();
  // With neither mode running, nothing is sent to the device.
  if (!modes_.isTSARunning() && !modes_.isSweeperRunning()) return 0;
  // Without a device the LO is given as -1, and setTXAttTSA then returns -1 to the error checker.
  const int64_t fLO = txDevice ? txDevice->getfLOTX() : -1;
  const int64_t f = scan.tsaFreq + s_.tsa().fTXOffset;
  if (int r = modes_.checkErrFunc(205, setTXAttTSA(fLO, f, s_.tsa().txAtt)); r != 0) return r;
  // The second channel is set only after the first was accepted, and only in the TSA, since the
  // sweeper does not use it.
  if (modes_.isTSARunning() && vnaSecondTX()) return modes_.checkErrFunc(205, setTXAttVNA(fLO, f));
  return 0;
}

bool TXControl::vnaSecondTX() { return tsaSubMode() == 2 && txDevice && txDevice->getTXChannels() > 1; }

// A refused level step ends the ramp; a key-down leaves no output on behind it.
int TXControl::rampTXOn() {
  sdrdevice* d = txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  const double m = d->TXAttMin, t = d->TXAttGEN;
  const int64_t f = d->fGEN;
  // The level goes to the minimum before the output is switched on, so the carrier does not start
  // at whatever level was set before.
  if (int r = gen_->setTXAttForGEN(f, m); r != 0) return r;
  if (int r = gen_->setGENTXOutput(1); r != 0) return r;
  // The steps get finer towards the target: from -60 to 0 they are -30, -20, -10, about -5.45 and
  // 0.
  for (double k : {1.0 / 2, 2.0 / 3, 5.0 / 6, 10.0 / 11, 1.0}) {
    if (int r = gen_->setTXAttForGEN(f, m + (t - m) * k); r != 0) {
      gen_->setGENTXOutput(0);
      return r;
    }
  }
  return 0;
}

int TXControl::rampTXOff() {
  sdrdevice* d = txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  const double m = d->TXAttMin, t = d->TXAttGEN;
  const int64_t f = d->fGEN;
  // The steps of rampTXOn in reverse, ending at the minimum level, so the output is switched off
  // at its lowest point. From 0 with a minimum of -60 they are about -5.45, -10, -20, -30 and -60.
  for (double k : {10.0 / 11, 5.0 / 6, 2.0 / 3, 1.0 / 2, 0.0}) {
    if (int r = gen_->setTXAttForGEN(f, m + (t - m) * k); r != 0) return r;
  }
  return gen_->setGENTXOutput(0);
}
