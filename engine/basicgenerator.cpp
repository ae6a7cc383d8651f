#include "engine/basicgenerator.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/devicecategory.h"
#include "devices/serial/controllerbox.h"
#include "platform/prompt.h"
#include "devices/sdrdevice.h"
#include "engine/scanmethod.h"

namespace {

constexpr int kHackRFOne = 6;

bool harmonicMethod(int m) { return m == 3 || m == 4; }

}  // namespace

int BasicGenerator::genTXOn() {
  const int r = tx_.cw.onCW();
  if (r == 0 && modes_.isGENOn()) tx_.view().setGENTXOnDown(true);
  return r;
}

int BasicGenerator::genTXOff() {
  const int r = tx_.cw.offCW();
  if (r == 0) tx_.view().setGENTXOnDown(false);
  return r;
}

// The TX-on button follows the output: released when it goes off, pressed
// when it goes on while the generator runs.
int BasicGenerator::setGENTXOutput(int on) {
  if (!txDevice) return -1;
  if (const int r = txDevice->setTXOutput(on); r != 0) return r;
  if (!on)
    tx_.view().setGENTXOnDown(false);
  else if (modes_.isGENOn())
    tx_.view().setGENTXOnDown(true);
  return 0;
}

// The device LO of the output frequency: the tone offset is not part of it.
int BasicGenerator::setTXAttForGEN(int64_t f, double level) {
  if (!txDevice) return -1;
  const int h = s_.gen().hFactorGEN > 0 ? s_.gen().hFactorGEN : 1;
  return tx_.setTXAtt(txDevice->getTXDeviceFreq(f / h), f, level);
}

// A fixed level held while no mode transmits.
void BasicGenerator::reapplyTXAttDirect() {
  if (txDevice && txDevice->isConnected() && s_.gen().fdisconnectedTXAttn)
    tx_.setTXAttDirect(s_.gen().disconnectedTXAttn);
}

int BasicGenerator::setTXRate(int64_t rate) {
  if (txDevice->getDeviceCategory() != kCategorySDR) return 0;
  const int r = txDevice->set_sampling_frequency(rate, 1);
  if (r == 0) tx_.txRateSet = rate;
  return r;
}

// A device that cannot report its TX rate (the virtual device) runs at the
// rate it was given last.
int64_t BasicGenerator::txRate() {
  int64_t rate = 0;
  if (txDevice->get_sampling_frequency(rate, true) == 0 && rate > 0) return rate;
  return tx_.txRateSet;
}

int BasicGenerator::toneOffset() {
  if (tx_.calcTXToneOffset() == 0) return 0;
  const int64_t rate = txRate();
  if (rate <= 0) return -1;
  tx_.cw.cwOffsetGEN = s_.gen().typeomod == 8 ? 0 : static_cast<int>(rate / std::max(1, s_.gen().fCWMSPSDiv));
  return 0;
}

// The device reaches f itself (1), or, without a TX converter, on the
// first odd harmonic that brings f / harmonic into its range.
int BasicGenerator::chooseGENHarmonic(int /*wanted*/, int64_t f) {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  if (f >= d.fminGEN && f <= d.fmaxGEN) return 1;
  if (!d.hasNoTXConverter()) return -1;
  for (int h : {3, 5, 7, 9})
    if (f / h >= d.fminGEN && f / h <= d.fmaxGEN) return h;
  return -1;
}

int BasicGenerator::setGENfLOTX() {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  int64_t lo = d.fGEN;
  if (d.hasTXModulation()) lo = tx_.cw.cwSideLSB == 0 ? d.fGEN - tx_.cw.cwOffsetGEN : d.fGEN + tx_.cw.cwOffsetGEN;
  return d.setfLOTX(lo);
}

int BasicGenerator::setSweepfLOTX() {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  const int64_t f = tx_.scan.tsaFreq;
  int64_t lo = f;
  if (d.hasTXModulation()) lo = tx_.cw.cwSideLSB == 0 ? f - tx_.cw.cwOffsetSWE : f + tx_.cw.cwOffsetSWE;
  return d.setfLOTX(lo);
}

int BasicGenerator::setupTXForGEN(int64_t rate) {
  sdrdevice& d = *txDevice;
  if (setTXRate(rate) != 0) return -4;
  if (d.hasTXModulation()) {
    if (toneOffset() != 0) return -5;
    const int64_t bw = d.getModelIndex() == kHackRFOne ? rate / 2
                       : s_.gen().typeomod == 8        ? rate
                                                : std::max<int64_t>(s_.gen().fBandwidthTXGEN, 2LL * tx_.cw.cwOffsetGEN);
    if (d.set_rf_bandwidth(bw, true) != 0) return -3;
    if (tx_.cw.updateCWSideGEN(true, d.fGEN) != 0) return -6;
  }
  if (s_.tsa().fTXCalib && setTXAttForGEN(d.fGEN, d.TXAttGEN) < 0) return -7;
  return setGENfLOTX() != 0 ? -8 : 0;
}

int BasicGenerator::setupTXForSweeper(int64_t rate) {
  sdrdevice& d = *txDevice;
  if (setTXRate(rate) != 0) return -3;
  if (tx_.setTXAtt(d.getfLOTX(), tx_.scan.tsaFreq, s_.tsa().txAtt) != 0) return -4;
  if (d.hasTXModulation()) {
    if (toneOffset() != 0) return -5;
    if (d.getModelIndex() == kHackRFOne || s_.gen().typeomod == 8) {
      if (d.set_rf_bandwidth(d.getModelIndex() == kHackRFOne ? rate / 2 : rate, true) != 0) return -3;
    } else if (d.set_rf_bandwidth(std::max<int64_t>(tx_.getTXBandwidthTSA(), 2LL * tx_.cw.cwOffsetGEN), true) != 0) {
      return -2;
    }
    tx_.cw.cwOffsetSWE = harmonicMethod(s_.tsa().FTXRXOffset) ? s_.tsa().HfCW : tx_.cw.cwOffsetGEN;
    if (tx_.cw.updateCWSideSWE(true, tx_.scan.tsaFreq) != 0) return -6;
  }
  if (s_.tsa().fTXCalib && tx_.sweeperLevel && tx_.sweeperLevel->applyGENTXLevel() != 0) {
    modes_.sweeper_stop(true);
    return -7;
  }
  if (setSweepfLOTX() != 0) {
    modes_.sweeper_stop(true);
    return -6;
  }
  return 0;
}

int BasicGenerator::prepareTXForMode() {
  if (modes_.isGENOn()) return setupTXForGEN(s_.gen().fSamplingGEN);
  if (modes_.isSweeperRunning()) return setupTXForSweeper(tx_.getSampTSA());
  return 0;
}

// A cyclic buffer holding whole periods of the tone (its sign gives the
// sideband), or a DC constant; at full scale.
int BasicGenerator::buildTXBuffer(int type) {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  if (type != 0 && type != 4 && type != 8 && type != 9) return -1;
  const int64_t rate = txRate();
  if (rate <= 0) return -1;
  const double amp = d.TXFullScale;
  std::vector<std::complex<double>> buf;
  if (type == 4) {
    buf.assign(1024, {amp, 0});
  } else if (type == 8) {
    // Noise over the whole TX band, a quarter of full scale RMS so that its
    // peaks stay clear of clipping; the same block every time.
    std::mt19937 gen(8);
    std::normal_distribution<double> n(0.0, amp / 4 / std::numbers::sqrt2);
    buf.resize(65536);
    for (auto& x : buf) x = {n(gen), n(gen)};
  } else {
    const int64_t f = tx_.cw.cwSideLSB == 0 ? tx_.cw.cwFreq : -int64_t{tx_.cw.cwFreq};
    const int64_t period = f == 0 ? 1 : rate / std::gcd(rate, f < 0 ? -f : f);
    const int64_t n = std::min<int64_t>(65536, period * std::max<int64_t>(1, 4096 / period));
    buf.resize(static_cast<size_t>(n));
    const double w = 2 * std::numbers::pi * static_cast<double>(f) / static_cast<double>(rate);
    for (int64_t i = 0; i < n; ++i) buf[static_cast<size_t>(i)] = std::polar(amp, w * static_cast<double>(i));
  }
  if (d.createTXbuf(static_cast<int32_t>(buf.size()), true) != 0) return -1;
  return d.sendIQ(buf) != 0 ? -1 : 0;
}

// The next point of the sweep, back to the first after the last.
int BasicGenerator::sweeperStep() {
  if (!txDevice || !modes_.isSweeperRunning()) return 0;
  TSAScan& sc = tx_.scan;
  const int n = std::max(2, s_.tsa().fNStep);
  sc.tsaStepIndex = (sc.tsaStepIndex + 1) % n;
  sc.tsaFreq = sc.startFreqTSA + (sc.stopFreqTSA - sc.startFreqTSA) * sc.tsaStepIndex / (n - 1);
  if (txDevice->hasTXModulation() && tx_.cw.updateCWSideSWE(false, sc.tsaFreq) != 0) return modes_.checkErrFunc(211, -1);
  if (int r = modes_.checkErrFunc(212, setSweepfLOTX()); r != 0) return r;
  tx_.view().showSweepProgress(sc.tsaStepIndex, n - 1);
  tx_.view().showSweepFreq();
  // The sweeper's level follows the scan method (harmonic, tone side), as
  // its TX set-up does.
  if (s_.tsa().fTXCalib && tx_.sweeperLevel) return modes_.checkErrFunc(213, tx_.sweeperLevel->applyGENTXLevel());
  return 0;
}

// ---------------------------------------------------------------- sweep-out ramp

namespace {
constexpr int kRampMax = 4095;
}

BasicGenerator::RampValue BasicGenerator::sweepOutValue(const MainSettings& s, const curvecorr& ramp, int n, int index,
                                                        int64_t f) {
  RampValue r;
  double v = 0;
  if (s.gen().EXTGenerator) {
    const int64_t from = s.gen().EXTGENFrom, to = s.gen().EXTGENTo;
    const int64_t step = (to - from) / kRampMax;
    if (step <= 0) return {0, false};
    f = std::clamp(f, from, std::max(from, to));
    v = static_cast<double>((f - from) / step);
    if (ramp.count() > 0) v = std::trunc(std::pow(10.0, ramp.getCorrection(0, 0, f, 0) * 0.05) * v);
  } else {
    if (n <= 1) return {0, false};
    v = std::trunc(static_cast<double>(kRampMax) / (n - 1) * index);
  }
  // A correction can lift the value past the ramp's top, which the frame's
  // two bytes do not carry.
  r.value = std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, double{kRampMax})) : 0;
  return r;
}

void BasicGenerator::updateSweepOut(int n, int index, int64_t f) {
  if (s_.gen().modeSweepOut != 1) return;
  const RampValue r = sweepOutValue(s_, curveCorrRampOut, n, index, f);
  if (!r.defined && !rampUndefinedLogged_) {
    rampUndefinedLogged_ = true;
    mainLevelLog().traceLog("updateSweepOut", "no ramp for a single point or a range below 4095 Hz: 0", 1);
  }
  sendSweepStep(r.value);
}

// The odd harmonics 3 and 7 sit above their LO by the offset, the others below.
void BasicGenerator::updateSweepOutGEN(int h, int64_t off, int64_t f) {
  const int64_t g = h == 1 || h == 5 || h == 9 ? f - off : f + off;
  updateSweepOut(0, 0, g);
}

void BasicGenerator::sendSweepStep(int v) {
  if (s_.gen().modeSweepOut != 1 || !box) return;
  const ActiveDevices& d = txDevice.devices();
  sdrdevice* const boards[3] = {d.sdrDevice1.get(), d.sdrDevice2.get(), d.sdrDevice3.get()};
  box->sendSweepStep(v, boards, 3);
}

int BasicGenerator::loadCurveCorrRampOut() {
  const std::string& file = s_.gen().CurveCorrRampOutIni;
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) return 0;
  if (const int e = curveCorrRampOut.loadIni(file, 0); e != 0) {
    char text[120];
    std::snprintf(text, sizeof text, "An error %d has occurred reading the CurveCorrRampOut.ini file.", e);
    prompt(promptCaption::Warning, text, PromptIcon::Warning);
  }
  int64_t lo = 0, hi = 0;
  for (size_t i = 0; i < curveCorrRampOut.points.size(); ++i) {
    const int64_t f = curveCorrRampOut.points[i].freq;
    if (i == 0 || f < lo) lo = f;
    if (i == 0 || f > hi) hi = f;
  }
  mainLevelLog().traceLog("min CurveCorrRampOut", std::to_string(lo), 10);
  mainLevelLog().traceLog("max CurveCorrRampOut", std::to_string(hi), 10);
  return curveCorrRampOut.count();
}
