/*
 * Runs the scalar calibrations of the tracking analyser from button press to corrected point. A
 * press arms a calibration, the TSA start clears its old state, applyLevel and applyTHRU record
 * points while its switch is on, and sweepEnd marks it valid. From then on the same two methods
 * correct each point, and the check methods compare the settings with the snapshot taken at
 * completion. The -40 dB and average corrections build on the 0 dB calibration and fall with it;
 * THRU stands apart.
 */
#include "netan/netcalibration.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "dsp/vnaproc.h"
#include "engine/modecontrol.h"
#include "engine/tsapoint.h"
#include "netan/calkit.h"

namespace {

void log(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// The element of point i, or null when the buffer has none (a buffer made
// for another point count must not be written past its end).
double* element(std::vector<double>& b, int i) {
  return i >= 0 && static_cast<size_t>(i) < b.size() ? &b[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

// Scales the stored correction by a power ratio: x = -10 with 2 stored gives 0.2, and x = 0 gives
// the stored value itself.
double m40Correction(double x, double stored) { return std::pow(10.0, x / 10.0) * stored; }

// Above x = 0 the factor stays at 1, so the result never grows beyond the stored correction.
double m40CorrectionCapped(double x, double stored) { return m40Correction(std::min(x, 0.0), stored); }

NetCalibration::NetCalibration(MainSettings& s, const TSAScan& scan, Switches<TSAOption>& options)
    : vnaProc(std::make_unique<VNAProc>(2, 50.0, true)), s_(s), scan_(scan), opts_(options) {}

void NetCalibration::setArmed(CalButton b, bool on) {
  armed_[static_cast<size_t>(b)] = on;
  view_->setButtonAllowAllUp(b, !on);
}

void NetCalibration::createVNACalParamTable(MainSettings& settings) {
  calKit = std::make_unique<CalKit>(settings);
  // The kit is given a plain pointer to the processor. vnaProc is declared before calKit, so the
  // kit is destroyed first.
  calKit->attachProcessor(vnaProc.get());
}

void NetCalibration::applyVNACalParams() {
  if (calKit) calKit->applyVNACalParams();
}

// Defined here because the header only forward-declares VNAProc and CalKit, and unique_ptr needs
// the complete types to delete them.
NetCalibration::~NetCalibration() = default;

void NetCalibration::attachModes(ModeControl& m) {
  modes_ = &m;
  runSub_ = m.events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (c.mode == EngineMode::TSA && c.running) resetArmedAtStart();
  });
}

void NetCalibration::createTSACalBuffers(int n) {
  // A count of 0 or less leaves the buffers empty; element() then returns null and points pass
  // through uncorrected.
  const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
  for (auto* b : {&calBuf0dB, &calBufTHRU, &calBufM40, &calBufAvg}) b->assign(size, 0.0);
}

void NetCalibration::createTSACalBuffers() { createTSACalBuffers(s_.tsa().fNStep); }

// Without an attached mode control this is false, so button presses are not refused for a running
// sweep.
bool NetCalibration::running() const { return modes_ && modes_->isTSARunning(); }

void NetCalibration::stopTSA() {
  if (modes_) modes_->tsa_stop(false);
}

// The receive gain is a parameter because 0 dB is kept with the first channel's gain and THRU with
// the second's; the rest is common to both.
CalSnapshot NetCalibration::snapshot(double rxGain) const {
  CalSnapshot c;
  c.start = scan_.startFreqTSA;
  c.stop = scan_.stopFreqTSA;
  c.points = s_.tsa().fNStep;
  c.txAtt = s_.tsa().txAtt;
  c.rxGain = rxGain;
  c.fTXOffset = s_.tsa().fTXOffset;
  c.fRXOffset = s_.tsa().fRXOffset;
  c.mult = s_.tsa().fRXMultOffset;
  return c;
}

void NetCalibration::showDone(CalButton b) {
  setArmed(b, false);
  release(b);
  view_->setButtonDone(b, true);
}

// The scope's title shows the calibration state.
void NetCalibration::titleChanged() {
  if (modes_) modes_->screens.sa.emit(SAScreen::Title);
}

// State 2 takes a new snapshot, state 1 leaves the old one so that restored settings can make the
// calibration valid again, and state 0 clears it. With popUp false, state 0 leaves the button
// down, which lets the starting sweep record.
void NetCalibration::setCalibState(int state, bool popUp) {
  calibState = state;
  if (state == 2) {
    view_->showCalibReq({false, false});
    showDone(CalButton::SBTSACalib);
    titleChanged();
    calSnap = snapshot(s_.tsa().rxGain);
  } else if (state == 1) {
    if (view_->tsaPanelEnabled()) view_->showCalibReq({false, true});
    titleChanged();
  } else if (state == 0) {
    // Both corrections were measured relative to the 0 dB level, so they cannot outlive it.
    setCalibM40State(false, popUp);
    setCalibAvgState(false, popUp);
    if (view_->tsaPanelEnabled()) view_->showCalibReq({true, true});
    if (popUp) {
      setArmed(CalButton::SBTSACalib, false);
      release(CalButton::SBTSACalib);
    }
    view_->setButtonDone(CalButton::SBTSACalib, false);
    calSnap.start = calSnap.stop = 0;
    calSnap.points = 0;
    titleChanged();
  }
}

void NetCalibration::setCalibState_THRU(int state, bool popUp) {
  calibStateTHRU = state;
  if (state == 2) {
    showDone(CalButton::SBTSATHRUCalib);
    titleChanged();
    thruSnap = snapshot(s_.tsa().rxGainCh2nd);
  } else if (state == 0) {
    // A dropped THRU calibration lets its button up as the 0 dB one does
    // (left armed, the next sweep would record it again).
    if (popUp) {
      setArmed(CalButton::SBTSATHRUCalib, false);
      release(CalButton::SBTSATHRUCalib);
    }
    view_->setButtonDone(CalButton::SBTSATHRUCalib, false);
    thruSnap.start = thruSnap.stop = 0;
    thruSnap.points = 0;
    titleChanged();
  } else if (state == 1) {
    titleChanged();
  }
}

void NetCalibration::setCalibM40State(bool done, bool popUp) {
  setCorrectionState(calibM40Done, CalButton::SBTSACalibM40, done, popUp);
}

void NetCalibration::setCalibAvgState(bool done, bool popUp) {
  setCorrectionState(calibAvgDone, CalButton::SBTSACalibAvg, done, popUp);
}

// Dropping disarms the button even when popUp is false. Recording goes by the switch still being
// on, not by armed_, so a sweep start can reset the flag and still record.
void NetCalibration::setCorrectionState(bool& flag, CalButton b, bool done, bool popUp) {
  flag = done;
  if (done) {
    showDone(b);
    return;
  }
  view_->setButtonDone(b, false);
  setArmed(b, false);
  if (popUp) release(b);
}

// The recorded points belong to the snapshot's range and count: a change of
// either drops the calibration; gain, level and offsets only make it stale.
void NetCalibration::checkCalib() {
  log("checkCalib()", "", 10);
  recheck(calSnap, s_.tsa().rxGain, &NetCalibration::setCalibState);
}

void NetCalibration::checkCalib_THRU() {
  log("checkCalib_THRU()", "", 10);
  recheck(thruSnap, s_.tsa().rxGainCh2nd, &NetCalibration::setCalibState_THRU);
}

void NetCalibration::recheck(const CalSnapshot& kept, double rxGain, void (NetCalibration::*setState)(int, bool)) {
  const CalSnapshot now = snapshot(rxGain);
  if (now == kept) {
    (this->*setState)(2, false);
    return;
  }
  (this->*setState)(1, false);
  // kept refers to the member snapshot itself, so the stale step must not alter it before this
  // comparison. A gain change stops at 1; going from 401 to 801 points ends at 0.
  if (now.start != kept.start || now.stop != kept.stop || now.points != kept.points) (this->*setState)(0, true);
}

// ---------------------------------------------------------------- buttons

// A first press arms the calibration (the button stays down until the sweep
// that records it ends); a second press on the armed button drops it.
void NetCalibration::SBTSACalibClick() {
  const CalButton b = CalButton::SBTSACalib;
  // A 0 dB recording would clash with a pending -40 dB or average one, so the press is refused
  // while either is down.
  if (running() || down(CalButton::SBTSACalibM40) || down(CalButton::SBTSACalibAvg)) {
    release(b);
    return;
  }
  if (!down(b)) return;
  if (!armed(b)) {
    setArmed(b, true);
    // All three lose their done glyph, as the coming 0 dB sweep also drops both corrections. The
    // states themselves change only when the TSA starts.
    for (CalButton c : {CalButton::SBTSACalib, CalButton::SBTSACalibM40, CalButton::SBTSACalibAvg})
      view_->setButtonDone(c, false);
  } else {
    setCalibState(0, true);
  }
}

// The -40 dB and average buttons need a 0 dB calibration first.
void NetCalibration::correctionButtonClick(CalButton b, void (NetCalibration::*drop)(bool, bool)) {
  armOrDrop(b, running() || calibState == 0 || down(CalButton::SBTSACalib),
            [this, drop] { (this->*drop)(false, true); });
}

// A press arms the button, a second press while armed drops its
// calibration; a refused press lets the button up again.
void NetCalibration::armOrDrop(CalButton b, bool refused, const std::function<void()>& drop) {
  if (refused) {
    release(b);
    return;
  }
  if (!down(b)) return;
  if (!armed(b)) {
    setArmed(b, true);
    view_->setButtonDone(b, false);
  } else {
    drop();
  }
}

void NetCalibration::SBTSACalibM40Click() {
  correctionButtonClick(CalButton::SBTSACalibM40, &NetCalibration::setCalibM40State);
}

void NetCalibration::SBTSACalibAvgClick() {
  correctionButtonClick(CalButton::SBTSACalibAvg, &NetCalibration::setCalibAvgState);
}

void NetCalibration::SBTSATHRUCalibClick() {
  armOrDrop(CalButton::SBTSATHRUCalib, running() || s_.tsa().rmultiChMode == 0,
            [this] { setCalibState_THRU(0, true); });
}

void NetCalibration::resetArmedAtStart() {
  // Without this reset a valid calibration would be subtracted during the sweep instead of
  // recorded anew. The 0 dB case comes first and already clears the two corrections.
  if (down(CalButton::SBTSACalib)) setCalibState(0, false);
  if (down(CalButton::SBTSACalibM40)) setCalibM40State(false, false);
  if (down(CalButton::SBTSACalibAvg)) setCalibAvgState(false, false);
  if (down(CalButton::SBTSATHRUCalib)) setCalibState_THRU(0, false);
}

// ---------------------------------------------------------------- per point

double NetCalibration::applyTHRU(int point, double p2) {
  double* t = element(calBufTHRU, point);
  if (!t) return p2;
  // Stale calibrations are still applied; only state 0 records. With -3 stored, a reading of -10
  // becomes -7.
  if (calibStateTHRU != 0) return p2 - *t;
  if (down(CalButton::SBTSATHRUCalib)) *t = p2;
  return p2;
}

bool NetCalibration::applyLevel(int point, double& p1) {
  double* zero = element(calBuf0dB, point);
  double* avg = element(calBufAvg, point);
  double* m40 = element(calBufM40, point);
  if (!zero || !avg || !m40) return true;
  // Taken before the 0 dB level is subtracted, and kept as linear power so that it can be averaged
  // with the first sweep.
  if (!calibAvgDone && down(CalButton::SBTSACalibAvg)) *avg = std::pow(10.0, p1 / 10.0);
  if (calibState != 0) {
    // The mean is formed in linear power: -10 dB and a second sweep at -20 dB give (0.1 + 0.01) /
    // 2 = 0.055, so about -12.6 dB is subtracted.
    if (calibAvgDone)
      p1 -= 10.0 * std::log10((std::pow(10.0, *zero / 10.0) + *avg) * 0.5);
    else
      p1 -= *zero;
  } else if (down(CalButton::SBTSACalib)) {
    *zero = p1;
  }
  if (calibM40Done) {
    // The weight follows the distance from -40 dB: at -40 the stored value counts in full, at -20
    // only a hundredth of it. Below -40 the capped form stays at full weight while the other keeps
    // growing.
    double c = s_.tsa().M40CalAlgorithm == 0 ? m40CorrectionCapped(-p1 - 40, *m40) : m40Correction(-p1 - 40, *m40);
    // std::clamp requires its lower bound not to exceed the upper, so the two limits are sorted in
    // case they are set the wrong way round.
    c = std::clamp(c, std::min(s_.tsa().M40minApp, s_.tsa().M40maxApp),
                   std::max(s_.tsa().M40minApp, s_.tsa().M40maxApp));
    if (p1 >= s_.tsa().M40threshold) p1 -= c;
  } else if (down(CalButton::SBTSACalibM40)) {
    // A -40 dB standard reads far below the 0 dB level; a point above -20 dB
    // means the standard is not in place, and the whole sweep is refused.
    if (p1 > -20) {
      char b[32];
      std::snprintf(b, sizeof b, "%f", p1);
      log("Calibration -40dB aborted due to an invalid reads", b, -1);
      setCalibM40State(false, false);
      stopTSA();
      return false;
    }
    // p1 is already relative to 0 dB here, so e is the error against -40. For -38, algorithm 0
    // stores 2 and the other 2 x 10^0.2, about 3.17; applied at -38 before clamping, the latter
    // gives back 2 and hence -40.
    const double e = p1 + 40;
    *m40 = s_.tsa().M40CalAlgorithm == 0 ? e : m40Correction(e, e);
  }
  return true;
}

// Only calibrations that are still unset and whose switch is on are completed, so an ordinary
// sweep changes nothing. Completing one also releases its switch, which ends the recording.
void NetCalibration::sweepEnd() {
  if (calibState == 0 && down(CalButton::SBTSACalib)) setCalibState(2, false);
  if (!calibM40Done && down(CalButton::SBTSACalibM40)) setCalibM40State(true, false);
  if (!calibAvgDone && down(CalButton::SBTSACalibAvg)) setCalibAvgState(true, false);
  if (calibStateTHRU == 0 && down(CalButton::SBTSATHRUCalib)) setCalibState_THRU(2, false);
}
