/*
 * Takes the spectrum analyser from start through tuning to stop, keeps the run flags of the
 * tracking analyser and the sweeper, and settles which modes must give way when one device serves
 * both directions. sa_start switches the acquisition drive on, lets sa_init set up rate, chains,
 * span, LO and gain, and then has the threaded processor checked; sa_stop takes all of this down
 * again. The drive is itself the SA's run state, so the moment it is switched decides what the
 * other methods do. Errors that carry an operation number go to checkErrFunc, which can stop a
 * running mode. Partners not attached are replaced by neutral objects.
 */
#include "base/numformat.h"
#include "engine/modecontrol.h"

#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/deviceadapt.h"
#include "devices/offsetmode.h"
#include "devices/sdrdevice.h"
#include "engine/moderesume.h"
#include "engine/sapoint.h"
#include "engine/satrigger.h"

namespace {

// For these model numbers sa_init applies the gain mode a second time, after the rate is set and
// the LO tuned.
bool isUSRPModel(int m) { return m == 26 || m == 27 || m == 29 || m == 31 || m == 34 || m == 37; }

// The highest LO the SA may tune: the RX range, or the harmonic limit when
// harmonic mixing is allowed.
int64_t saLOMax(const sdrdevice& d) { return d.harmonicMode ? d.fmaxSAHarmonic : d.fmaxRX; }

// Without an acquisition step the SA has no drive and never runs.
class NoAcquisition : public SAAcquisition {
 public:
  bool saDriveEnabled() override { return false; }
  void enableSADrive(bool) override {}
  void setTimerSAFast() override {}
  // Reports an ended worker, so that sa_stop does not return -2 for a thread that was never there.
  bool waitSAThreadIdle() override { return true; }
  void startChains() override {}
  void stopChains() override {}
  void setFFTOrder(int) override {}
  void resetVFState() override {}
  void resetRunStatistics() override {}
  void noteThreadedTrace(bool, int) override {}
  bool scopeUpdateDue() override { return true; }
  void clearChannelsAtSweepStart() override {}
};

// Neutral corrections: a level comes back unchanged, and the lookups return false with their
// outputs set to zero, so a caller that ignores the result still reads defined values.
class NoCorrections : public SACorrections {
 public:
  double rxCorrection(int, double level, int, double, int64_t) override { return level; }
  bool lookupFactors(int64_t, double& antenna, double& cable) override {
    antenna = cable = 0;
    return false;
  }
  int loadCurveCorrRX(bool) override { return 0; }
  bool rxCurveCorrection(int, int, double, int64_t, double& value) override {
    value = 0;
    return false;
  }
};

}  // namespace

SACorrections& ModeControl::corr() {
  static NoCorrections none;
  return corrections ? *corrections : none;
}

SAFolding& ModeControl::fold() { return folding ? *folding : noFolding(); }

// The fallback holds no state, so one static object can serve every instance. Callers go through
// acq() and need no null check of their own.
SAAcquisition& ModeControl::acq() {
  static NoAcquisition none;
  return acquisition ? *acquisition : none;
}

ModeControl::ModeControl(MainSettings& settings, const ActiveDevices& devices, int& knobAccel, bool& fastCycleDisabled)
    : tx(settings, *this, devices),
      scanMethod(settings, tx, devices),
      tsaElab(settings, *this, devices),
      knobAccel(knobAccel),
      fastCycleDisabled(fastCycleDisabled),
      rnVF(settings.sa().rnVF),
      s_(settings),
      rxDevice(rxRole(devices)),
      txDevice(txRole(devices)) {
  // tx is declared before scanMethod and tsaElab and is therefore built first; it gets its
  // pointers to them here, once both exist.
  tx.tsaElab = &tsaElab;
  tx.modeState = &state;
  tx.sweeperLevel = &scanMethod;
  // The remembered filter type and frame count start from the settings, so the first comparison or
  // restore does not work with an arbitrary value.
  proc.vfTypePrev = settings.sa().VFType;
  proc.rnVFSaved = settings.sa().rnVF;
}

void ModeControl::log(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// ---------------------------------------------------------------- run state

bool ModeControl::isSARunning() { return acq().saDriveEnabled(); }
bool ModeControl::isTSARunning() { return tsaRunning_; }
bool ModeControl::isSweeperRunning() { return sweeperRunning_; }

// The flag is the run state and the ticker merely follows it: without a ticker the mode still
// counts as running.
void ModeControl::driveTSA(bool on) {
  tsaRunning_ = on;
  if (tsaTicker) on ? tsaTicker->start() : tsaTicker->stop();
}

void ModeControl::driveSweeper(bool on) {
  sweeperRunning_ = on;
  if (sweeperTicker) on ? sweeperTicker->start() : sweeperTicker->stop();
}
bool ModeControl::isGENOn() { return state.modes.on(ModeSwitch::GEN); }

// One device serving RX and TX cannot keep the generator or sweeper on while
// the SA takes it over when it shares its rate (external modulation only),
// its VFO, or cannot receive and transmit at once.
bool ModeControl::sharedDeviceConflict() {
  if (!rxDevice || rxDevice != txDevice) return false;
  return (s_.gen().typeomod == 5 && rxDevice->isSharedSamplingRate()) || rxDevice->isVFOShared() ||
         rxDevice->isHalfDuplex();
}

// ---------------------------------------------------------------- SA start

int ModeControl::sa_start() {
  log("sa_start", "", 10);
  if (!rxDevice || !txDevice) return -1;
  // The generator and sweeper stop only on a device conflict, whereas a running tracking analyser
  // is stopped below in any case. A mode that will not stop ends the start before the SA has
  // touched the display or the drive.
  if (sharedDeviceConflict()) {
    if (isGENOn() && gen_stop() != 0) return -1;
    if (isSweeperRunning() && sweeper_stop(true) != 0) return -1;
  }
  if (isTSARunning() && tsa_stop(false) != 0) return -2;
  screens.sa.emit(SAScreen::PrepareStart);
  layout_.SASDivRett = 1.0;
  // The drive must be on before sa_init: isSARunning() reads it, applyRXGainModeSA passes the mode
  // to the device only while the SA runs, and checkErrFunc stops the SA only then. Each failure
  // below has to switch it off again.
  acq().enableSADrive(true);
  if (int r = sa_init(); r != 0) {
    acq().enableSADrive(false);
    log("sa_init return ", std::to_string(r), -1);
    return -3;
  }
  screens.sa.emit(SAScreen::ShowStart);
  if (SAProcCheck(0) < 0) {
    acq().enableSADrive(false);
    return -4;
  }
  acq().resetRunStatistics();
  saPendingStep = 0;
  // Announced only after the processor check has passed, so listeners never hear of a start that
  // failed.
  events.modeRun.emit({EngineMode::SA, true});
  return 0;
}

// The order matters: gain mode, sample rate and FFT chains come first, then the span that depends
// on the rate, then the LO that depends on the span's layout. Each step has its own negative code,
// which sa_start logs before returning -3.
int ModeControl::sa_init() {
  log("sa_init", "", 10);
  if (!rxDevice || !rxDevice->isConnected() || !rxDevice->canRX()) return -1;
  if (applyRXGainModeSA() != 0) return -1;
  screens.sa.emit(SAScreen::SetupChannels);
  if (rxDevice->getDeviceCategory() == kCategorySDR) {
    if (int r = setSampSA(layout_.SampleSA); r != 0) {
      log("setSampSA return ", std::to_string(r), -1);
      return -2;
    }
  }
  acq().startChains();
  // With operation number 121 a failure here makes checkErrFunc call sa_stop, as the drive is
  // already on.
  if (checkErrFunc(121, limitSpanSAToDeviceRange()) != 0) return -6;
  calcfCampLimitSA();
  if (updateSpanSA() != 0) return -3;
  if (tuneRXSA(rxDevice->fSA) != 0) return -4;
  screens.sa.emit(SAScreen::YAxisTitles);
  if (isUSRPModel(s_.frame().sdrdevModel) && applyRXGainModeSA() != 0) return -1;
  // saGainManual was set by applyRXGainModeSA above; in any other mode the device keeps control of
  // its gain and the stored value is not written.
  if (saGainManual && rxDevice->hasRXGain() && rxDevice->setRXGain(rxDevice->RXGainSA) != 0) return -5;
  // Reception starts last, when rate, span, LO and gain are all in place.
  if (rxDevice->startRX() != 0) return -7;
  return 0;
}

// Tunes to the centre of the first chunk of a sweep centred on f. With chunks of 10 MHz, nspan 4
// and f at 100 MHz, L is 100 - 20 + 5 = 85 MHz; with one chunk L is f itself. Mode 0 tunes
// directly and may change the span on the way; mode 1 only hands the device an asynchronous
// retune.
int ModeControl::tuneRXSACore(int mode, int64_t f) {
  if (!rxDevice) return -1;
  sdrdevice& d = *rxDevice;
  const double ratio = d.rateToSpanRatio;
  const int64_t W = static_cast<int64_t>(spanBinsOf(static_cast<double>(layout_.SampleSA), ratio, layout_.SASDivRett));
  int64_t L = f - (W * layout_.nspan) / 2 + W / 2;
  const int64_t loMax = saLOMax(d);
  if (L >= d.fminRX && L <= loMax) {
    fLOOffsetSA = 0;
  } else {
    bool changed = false;
    if (d.maxSamplingRate > layout_.fCampLimitSA) {
      layout_.fCampLimitSA = d.maxSamplingRate;
      panel_->refreshReadouts(SAFSampLimit);
      changed = true;
    }
    // The offset is positive at either end of the range. With fminRX at 70 MHz and L at 50 MHz,
    // the LO stays at 70 MHz and the offset is 20 MHz.
    if (L < d.fminRX) {
      fLOOffsetSA = d.fminRX - L;
      L = d.fminRX;
    } else {
      fLOOffsetSA = L - loMax;
      L = loMax;
    }
    const double widest = static_cast<double>(d.maxSamplingRate) / ratio;
    // A clamped LO reaches the wanted frequency only if half the span covers the offset. For an
    // offset of 20 MHz a span below 40 MHz grows to 2 * 20 + 2 = 42 MHz, or to the widest chunk if
    // that is smaller.
    if (static_cast<double>(d.SpanSA) < widest && d.SpanSA < 2 * fLOOffsetSA) {
      const int64_t wanted = 2 * fLOOffsetSA + 2'000'000;
      d.SpanSA = static_cast<double>(wanted) < widest ? wanted : static_cast<int64_t>(widest);
      panel_->showValue(SAPanelValue::Span, static_cast<double>(d.SpanSA));
      changed = true;
    }
    // The processor is paused around the new span, as for every SA parameter change.
    if (changed && mode == 0) {
      if (checkErrFunc(139, SAProcStop(139)) != 0) return -2;
      if (int r = updateSpanSA(); r != 0) return r;
      if (checkErrFunc(139, SAProcCheck(139)) != 0) return -2;
    }
  }
  events.loOffsetChanged.emit(fLOOffsetSA);
  // Zero span tunes below the wanted frequency. In FFT mode the shift is a quarter of the FFT size
  // times the RBW: order 12 and an RBW of 1000 Hz give 1,024,000 Hz, divided by ZeroSpanBinDiv,
  // where 0 counts as 1. In IF demodulation it is a quarter of the chunk: 20 MHz at a ratio of
  // 1.25 gives 4 MHz. fLOOffsetSA does not include this shift.
  if (mode == 0 && zeroSpanActive) {
    if (s_.sa().ZeroSpanMode == kZeroSpanFFT) {
      const double bin = std::ldexp(1.0, layout_.saFFTOrder) * 0.25 * static_cast<double>(getRBWSA()) /
                         (s_.sa().ZeroSpanBinDiv != 0 ? s_.sa().ZeroSpanBinDiv : 1);
      L -= static_cast<int64_t>(bin);
    } else if (s_.sa().ZeroSpanMode == kZeroSpanIFDemod) {
      L -= static_cast<int64_t>(static_cast<double>(layout_.SampleSA) / ratio * 0.25);
    }
  }
  const bool fast = s_.sa().boostSA && !fastCycleDisabled;
  if (mode == 0) {
    const int r = d.setfLORXSADirect(L, fast);
    points.calcSACorrectionRef();
    return r;
  }
  return d.setfLORXSAAsync(L, fast);
}

// ---------------------------------------------------------------- SA stop

void ModeControl::leaveSpecialSAModes() {
  if (state.modes.on(ModeSwitch::FullBand)) {
    sa.leaveFullBand();
    state.modes.set(ModeSwitch::FullBand, false);
  }
  // Called whether or not zero span is on, unlike the other two modes, which are guarded by their
  // switches.
  zeroSpan.leaveZeroSpan();
  if (state.modes.on(ModeSwitch::NFStart)) {
    events.nfMeasurementEnded.emit({});
    state.modes.set(ModeSwitch::NFStart, false);
  }
}

int ModeControl::sa_stop() {
  if (!rxDevice) return -1;
  log("sa_stop", "", 10);
  // Read before the drive goes off, because isSARunning() is false from then on. This also keeps
  // an error raised further down from entering sa_stop again through checkErrFunc.
  const bool wasRunning = isSARunning();
  if (wasRunning) screens.sa.emit(SAScreen::SaveZoom);
  acq().enableSADrive(false);
  if (wasRunning) events.modeRun.emit({EngineMode::SA, false});
  if (rxDevice->stopRX() != 0) return -2;
  leaveSpecialSAModes();
  acq().stopChains();
  // The processor has to stop before the receive buffer and the scan points are released below. If
  // it refuses, the method returns with both still in place.
  if (saProc && saProc->isRunning()) {
    if (!saProc->stop(false)) {
      log("SAProcess Stop return error (sa_stop())", "", -1);
      return -4;
    }
    proc.updateSAThreadControls();
  }
  rxDevice->destroyRXbuf();
  saPoints.clear();
  saTraceLive.clear();
  saTraceMax.clear();
  saTraceMin.clear();
  saPointCount = saPointIndex = saChunkDisplayCount = 0;
  screens.sa.emit(SAScreen::FreeData);
  state.modes.set(ModeSwitch::SA, false);
  state.sa.set(SAOption::Cursors, false);
  screens.sa.emit(SAScreen::Stop);
  // The folding run is saved whatever the worker does: a stuck step must
  // not cost the user the data gathered so far.
  const bool idle = acq().waitSAThreadIdle();
  if (fold().cumulativeFoldingChecked()) fold().endCumulativeFolding(true);
  return idle ? 0 : -2;
}

// Every mode is taken down even when one stop fails or a device is gone: a
// generator must never keep transmitting behind a reported success.
int ModeControl::stopAllModes() {
  if (!rxDevice && !txDevice) return 0;
  leaveSpecialSAModes();
  // The |= operator evaluates each stop even after an earlier failure; a || chain would skip the
  // remaining ones.
  bool failed = false;
  if (isSARunning() && rxDevice) failed |= sa_stop() != 0;
  if (isTSARunning() && rxDevice && txDevice) failed |= tsa_stop(false) != 0;
  if (isGENOn() && txDevice) failed |= gen_stop() != 0;
  if (isSweeperRunning() && txDevice) failed |= sweeper_stop(false) != 0;
  // Forces the drives and switches off even where a stop failed or was passed over for want of a
  // device.
  acq().enableSADrive(false);
  driveTSA(false);
  driveSweeper(false);
  for (ModeSwitch m : {ModeSwitch::SA, ModeSwitch::TSA, ModeSwitch::GEN, ModeSwitch::Sweeper}) state.modes.set(m, false);
  return failed ? -1 : 0;
}

// The operation number picks which mode an error takes down, at most one per call. Below 200 a
// running SA goes first; below 300 the tracking analyser, then the sweeper; below 400 the
// generator. So 250 leaves a running SA alone, and 139 falls through to the others when the SA is
// idle. Returns 0 without an error, -2 when a mode was stopped and -1 when none was.
int ModeControl::checkErrFunc(int op, int err) {
  if (err == 0) return 0;
  log(numformat::printf("checkErrFunc n.%d, err %d", op, err), "", -1);
  if (op < 200 && isSARunning()) {
    sa_stop();
    return -2;
  }
  if (op < 300) {
    if (isTSARunning()) {
      tsa_stop(true);
      return -2;
    }
    if (isSweeperRunning()) {
      sweeper_stop(true);
      return -2;
    }
  }
  if (op < 400 && isGENOn()) {
    gen_stop();
    return -2;
  }
  return -1;
}

// ---------------------------------------------------------------- buttons

int ModeControl::autoStartModes() {
  return resumeModes(*this, {autoStartSA != 0, autoStartTSA != 0, autoStartSweeper != 0, autoStartGEN != 0});
}

// ---------------------------------------------------------------- neighbours

// The gain mode chosen in the SA panel; the gain controls serve only the
// mode "manual". The device hears of it only while the SA runs.
int ModeControl::applyRXGainModeSA() {
  const int sel = panel_->rxGainModeSelection();
  // A disabled selector reports -1, which is stored as the first item.
  s_.sa().RXGainModeSA = sel < 0 ? 0 : sel;
  const std::string mode = proc.getRXGainModeSAText();
  // A selector without items (no device adapted yet) names no mode.
  if (mode.empty()) return 0;
  panel_->enableControls(SAPanelControls::RXGain, mode == "manual");
  // While the SA is stopped only the setting and the gain field change; sa_init calls this again
  // with the drive on and so brings the device up to date.
  if (!isSARunning()) return 0;
  saGainManual = mode == "manual";
  if (rxDevice && rxDevice->hasRXGain()) return rxDevice->setRXGainMode(mode);
  return 0;
}

// On a device with one rate for both directions a running sweeper or
// generator stops while the rate changes and starts again once the device
// took it (a sweeper only when its harmonic tone still fits the rate).
int ModeControl::setSampSA(int64_t rate) {
  if (!rxDevice) return -1;
  log("setSampSA", std::to_string(rate), 10);
  sdrdevice& d = *rxDevice;
  const bool shared = rxDevice == txDevice && d.isSharedSamplingRate();
  bool wasRunning = false, restartSweeper = false, restartGen = false;
  if (shared) {
    if (isSweeperRunning()) {
      wasRunning = true;
      if (sweeper_stop(true) != 0) return -1;
      const bool harmonic = s_.tsa().FTXRXOffset == kOffsetHarmonicRX || s_.tsa().FTXRXOffset == kOffsetHarmonicTX;
      // A sweeper with a harmonic offset stays stopped if its tone does not fit the new rate;
      // without such an offset it restarts at any rate.
      restartSweeper = !(harmonic && !tx.isSampHarmonicCompatible(rate));
    }
    if (isGENOn()) {
      wasRunning = true;
      if (gen_stop() != 0) return -2;
      restartGen = true;
    }
  }
  if (d.set_sampling_frequency(rate, shared && wasRunning ? 2 : 0) != 0) return -3;
  constexpr int kHackRFOne = 6;
  // This model gets the rate divided by its ratio, for example 20 MHz / 1.25 = 16 MHz, and the
  // others the full rate. The test for a positive ratio avoids a division by zero.
  const int64_t bw = d.getModelIndex() == kHackRFOne && d.rateToSpanRatio > 0
                         ? static_cast<int64_t>(static_cast<double>(rate) / d.rateToSpanRatio)
                         : rate;
  if (d.set_rf_bandwidth(bw, false) != 0) return -5;
  if (restartSweeper) {
    // The switch goes on before the start and is taken back if it fails, so that the buttons do
    // not show a sweeper that is not running. The generator below is handled the same way.
    state.modes.set(ModeSwitch::Sweeper, true);
    if (int r = sweeper_start(); r != 0) {
      log("sweeper_start return ", std::to_string(r), -1);
      state.modes.set(ModeSwitch::Sweeper, false);
      return -6;
    }
  }
  if (restartGen) {
    state.modes.set(ModeSwitch::GEN, true);
    if (int r = gen_start(); r != 0) {
      log("gen_start return ", std::to_string(r), -1);
      state.modes.set(ModeSwitch::GEN, false);
      return -7;
    }
  }
  return 0;
}

void ModeControl::calcStartStopSA() {
  if (!rxDevice) return;
  // The new sweep edges must be in layout_ before the gain range is read from them, and listeners
  // are told last, when both agree.
  layout_ = withCoveredSweep(layout_, rxDevice->fSA, rxDevice->rateToSpanRatio, zeroSpanActive != 0);
  adjustSARXGainRangeFromFreqRange();
  events.layoutChanged.emit(layout_);
}

// While the LO is clamped the device's gain range is read at its lowest
// frequency, else over the sweep.
void ModeControl::adjustSARXGainRangeFromFreqRange() {
  if (!rxDevice) return;
  sdrdevice& d = *rxDevice;
  const int64_t lo = fLOOffsetSA != 0 ? d.fminRX : layout_.fStartSA;
  const int64_t hi = fLOOffsetSA != 0 ? d.fminRX + 1'000'000 : layout_.fStopSA;
  double mn = 0, mx = 0;
  // A device with no range for these frequencies falls back to its general gain limits.
  if (!d.getSARXGainRangeFromFreqRange(lo, hi, mn, mx)) {
    mn = d.RXGainMin;
    mx = d.RXGainMax;
  }
  // An unchanged range ends here, because showing new limits makes the panel apply the gain again,
  // which would otherwise happen at each retune.
  if (mn == saRXGainMin && mx == saRXGainMax) return;
  saRXGainMin = mn;
  saRXGainMax = mx;
  panel_->showSARXGainRange(mn, mx);
}

// Stores and announces the layout without any device call of its own; unlike calcStartStopSA it
// neither recomputes the edges nor renews the gain range.
void ModeControl::setLayout(const SALayout& l) {
  layout_ = l;
  events.layoutChanged.emit(layout_);
}

