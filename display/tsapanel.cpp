/*
 * Keeps the TSA panel's fields, the stored settings, the scan and the running devices in step. A
 * field edit or knob turn is held within its limits, stored and shown, and followed by calibration
 * checks and a restart of the scan or a direct write to the devices. The edges exist twice: as
 * shown and stored, and as the fundamental edges the scan uses, which differ by hFactor in the
 * harmonic methods. Changing the unit or the scan method ends by reading both edges back from
 * their fields, so they must be shown first.
 */
#include "display/tsapanel.h"

#include <algorithm>
#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "base/numformat.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"

namespace {
constexpr int kPointsMin = 50;
constexpr int kPointsMax = 4096;
}  // namespace

TSAPanel::TSAPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices,
                   TSAPanelHost& host)
    : tsaCapsDevice(sampleRateRole(devices)), s_(s), modes_(modes), rx_(rxRole(devices)), tx_(txRole(devices)), host_(host) {}

bool TSAPanel::harmonic() const { return ScanMethod::isHarmonic(s_.tsa().FTXRXOffset); }
// Hz per unit of the edge fields. A factor of zero or less counts as 1, so it can always be
// divided by.
int64_t TSAPanel::unit() const { return s_.tsa().TSAfFact > 0 ? s_.tsa().TSAfFact : 1; }

// This and the next four calls do nothing while no calibration is attached.
void TSAPanel::checkCalib() {
  if (cal_) cal_->checkCalib();
}
void TSAPanel::checkCalib_THRU() {
  if (cal_) cal_->checkCalib_THRU();
}
void TSAPanel::checkCalib_VNA() {
  if (cal_) cal_->checkCalib_VNA();
}
void TSAPanel::createTSACalBuffers() {
  if (cal_) cal_->createTSACalBuffers();
}
void TSAPanel::setVNAProcPoints() {
  if (cal_) cal_->setVNAProcPoints();
}
void TSAPanel::calcfStep() { modes_.scanMethod.calcfStep(); }
void TSAPanel::scheduleTSARestart() { modes_.tsa.scheduleTSARestart(); }

void TSAPanel::restartIn200ms() {
  // Each knob event sets the deadline anew, 200 ms from now, before the restart is scheduled, so
  // it keeps moving on while the knob turns.
  if (modes_.tsaRestartDeadline) *modes_.tsaRestartDeadline = clock_.deadlineMs(200);
  scheduleTSARestart();
}

// ---------------------------------------------------------------- showing

// Below 1 MHz the MHz unit cannot show the edge: the panel changes to kHz
// and takes both edges over again in the new unit.
void TSAPanel::setStartTSAEdit(int64_t hz) { showEdge(true, hz); }
void TSAPanel::setStopTSAEdit(int64_t hz) { showEdge(false, hz); }

void TSAPanel::showEdge(bool start, int64_t hz) {
  const auto show = [this](bool startEdge, int64_t value) {
    host_.showField(startEdge ? TSAField::Start : TSAField::Stop, static_cast<double>(value));
  };
  // unitSwitch_ keeps a unit change in progress from starting another: a switch to MHz with an
  // edge at 500 kHz would otherwise fall back to kHz at once. The division drops fractions, so the
  // field gets whole units.
  if (hz >= 1000000 || s_.tsa().TSAfFact != 1000000 || unitSwitch_) {
    show(start, hz / unit());
    return;
  }
  // The other edge is read while its number still counts in MHz. With a start of 500000 Hz and a
  // stop field of 30, other is 30000000, and the fields then show 500 and 30000.
  const double otherField = host_.field(start ? TSAField::Stop : TSAField::Start);
  const int64_t other = static_cast<int64_t>(std::trunc(otherField * static_cast<double>(unit())));
  s_.tsa().TSAfFact = 1000;
  show(start, hz / 1000);
  show(!start, other / 1000);
  applyTSAFreqUnit();
}

std::string TSAPanel::freqFactorUnitText(int64_t factor) {
  if (factor == 1000) return "kHz";
  if (factor == 1000000) return "MHz";
  return "?";
}

void TSAPanel::setTSAFreqUnitLabels() {
  if (s_.tsa().TSAfFact == 1000 || s_.tsa().TSAfFact == 1000000)
    host_.showText(TSAText::FreqUnit, freqFactorUnitText(s_.tsa().TSAfFact));
}

void TSAPanel::LSTSAFFactClick() {
  s_.tsa().TSAfFact = s_.tsa().TSAfFact == 1000 ? 1000000 : 1000;
  applyTSAFreqUnit();
}

void TSAPanel::applyTSAFreqUnit() {
  // The old flag is put back at the end instead of false, so a nested call does not lift the guard
  // of the outer one.
  const bool nested = unitSwitch_;
  unitSwitch_ = true;
  setTSAFreqUnitLabels();
  modes_.tx.calcHarmonicFreqLimits();
  setTSAFreqEditLimits();
  // The edges are shown in the new unit before they are read back, or the old numbers would be
  // taken in the wrong unit. The stop goes first, so the start is checked against the new stop.
  showTSAStartStop();
  setStopFreqTSA();
  setStartFreqTSA();
  unitSwitch_ = nested;
}

void TSAPanel::showSweepFreq() {
  if (!modes_.isTSARunning() && !modes_.isSweeperRunning()) return;
  // tsaFreq is multiplied by hFactor for the label: 100 MHz with factor 3 shows 300 MHz. A factor
  // below 1 counts as 1.
  const int64_t f = modes_.tx.scan.tsaFreq * (s_.tsa().hFactor > 0 ? s_.tsa().hFactor : 1);
  host_.showText(TSAText::SweepFreq, numformat::formatN(static_cast<double>(f) / 1e6, 3));
}

void TSAPanel::setResTSAEdit(int n) { host_.showField(TSAField::Points, n); }
void TSAPanel::setRXGainTSAEdit(double gain) { host_.showField(TSAField::RXGain, gain); }
void TSAPanel::setRXGainTSACh2Edit(double gain) { host_.showField(TSAField::RXGainCh2, gain); }

void TSAPanel::setTXAttTSAEdit(double att) {
  // The field shows a level, the setting holds an attenuation: -10 with a level of 5 at 0 dB and
  // an offset of 2 shows -3. getTXAttTSA subtracts the same sum.
  if (tx_) host_.showField(TSAField::TXLevel, att + tx_->TXLevelAt0dB + s_.tsa().TXLevOffset);
}

void TSAPanel::showOffsetValue(int64_t hz) { host_.showField(TSAField::Offset, static_cast<double>(hz / 1000)); }

void TSAPanel::showTSAStartStop() {
  setStartTSAEdit(harmonic() ? s_.tsa().UserHfStart : s_.tsa().TSAfStart);
  setStopTSAEdit(harmonic() ? s_.tsa().UserHfEnd : s_.tsa().fEnd);
}

void TSAPanel::setMultOffsetCombo(int n) {
  // Item 0 of the combo is multiplier 1, so the item is n - 1, and readMultOffsetCombo adds the 1
  // again. A multiplier below 1 leaves the combo alone.
  if (n >= 1) host_.showField(TSAField::MultOffset, n - 1);
}

// Without a transmitter there is no scan to judge; without a receiver (or
// one that cannot receive) nothing is held against the edge.
void TSAPanel::showEdgeAvailability(bool start) {
  if (!tx_ || !tx_->canTX()) return;
  bool available = true;
  if (rx_ && rx_->canRX())
    available = start ? modes_.tx.isTSAStartFreqRXAvailable() : modes_.tx.isTSAStopFreqRXAvailable();
  host_.showFreqAvailability(start, available);
}

void TSAPanel::showTSAStartFreqAvailability() { showEdgeAvailability(true); }
void TSAPanel::showTSAStopFreqAvailability() { showEdgeAvailability(false); }

void TSAPanel::setTSAFreqEditLimits() {
  if (!rx_) return;
  const TXControl& t = modes_.tx;
  const int64_t lo = harmonic() ? t.fMinHarmonicTX : t.tsaFreqMin;
  const int64_t hi = harmonic() ? t.fMaxHarmonicTX : t.tsaFreqMax;
  host_.setFieldLimits(TSAField::Start, static_cast<double>(lo / unit()), static_cast<double>(hi / unit()));
}

// ---------------------------------------------------------------- reading back

int TSAPanel::readResTSAEdit() {
  const double v = host_.field(TSAField::Points);
  // Clamped while still a double, as casting a number too large for int is undefined. 5000 becomes
  // 4096, and a value that is not finite becomes 50.
  const int n = std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), double(kPointsMin), double(kPointsMax)))
                                 : kPointsMin;
  host_.showField(TSAField::Points, n);
  return n;
}

namespace {
// The field's value held within lo..hi; clamped tells whether it moved.
double held(double v, double lo, double hi, bool& clamped) {
  // std::clamp needs lo <= hi, so an upper limit below lo is raised to lo. NaN and infinity give
  // lo, and clamped comes out true for them since they differ from r.
  const double r = std::isfinite(v) ? std::clamp(v, lo, std::max(lo, hi)) : lo;
  clamped = r != v;
  return r;
}
}  // namespace

double TSAPanel::getRXGainTSA() {
  bool c = false;
  const double g = held(host_.field(TSAField::RXGain), modes_.tx.tsaRXGainMin, modes_.tx.tsaRXGainMax, c);
  if (c) host_.showField(TSAField::RXGain, g);
  return g;
}

double TSAPanel::getRXGainTSACh2() {
  bool c = false;
  const double g = held(host_.field(TSAField::RXGainCh2), modes_.tx.tsaRXGainMin, modes_.tx.tsaRXGainMax, c);
  if (c) host_.showField(TSAField::RXGainCh2, g);
  return g;
}

double TSAPanel::getTXAttTSA() {
  if (!tx_) return -100;
  const double raise = tx_->TXLevelAt0dB + s_.tsa().TXLevOffset;
  bool c = false;
  // The limits apply to the attenuation, so the sum is taken off before the clamp and added again
  // for the field: 20 shown with a sum of 7 is 13, and a TXAttMax of 0 makes it 0, shown as 7.
  const double att = held(host_.field(TSAField::TXLevel) - raise, tx_->TXAttMin, tx_->TXAttMax, c);
  if (c) host_.showField(TSAField::TXLevel, att + raise);
  return att;
}

void TSAPanel::readOffsetEdit() {
  const double v = host_.field(TSAField::Offset) * 1000.0;
  // A terahertz bound keeps the sums of offsets and edges far from overflow.
  s_.tsa().fOffset = std::isfinite(v) ? static_cast<int64_t>(std::trunc(std::clamp(v, -1e12, 1e12))) : 0;
}

void TSAPanel::readMultOffsetCombo() {
  s_.tsa().fRXMultOffset = static_cast<int>(host_.field(TSAField::MultOffset)) + 1;
}

// ---------------------------------------------------------------- edges

// One edge taken from its field: first kept the minimum span from the other
// edge (by pushing that one, or, when it cannot move, by giving way), then
// held within the limits of the scan method.
void TSAPanel::fromEditEdge(bool start) {
  const int64_t m = modes_.tsa.minTSASpan();
  TXControl& t = modes_.tx;
  TSAScan& sc = t.scan;
  const double units = host_.field(start ? TSAField::Start : TSAField::Stop);
  int64_t f = static_cast<int64_t>(std::trunc(units * static_cast<double>(unit())));
  // Looked up anew at each use, because the push below can change the other edge. In the harmonic
  // methods the user's edges are compared, as f is then a harmonic frequency too.
  auto other = [&] {
    if (harmonic()) return start ? s_.tsa().UserHfEnd : s_.tsa().UserHfStart;
    return start ? sc.stopFreqTSA : sc.startFreqTSA;
  };
  auto tooClose = [&] { return start ? f > other() - m : f < other() + m; };
  auto show = [&](int64_t hz) {
    if (start)
      setStartTSAEdit(hz);
    else
      setStopTSAEdit(hz);
  };
  // The pushed edge only takes its limits: it never pushes back (a field
  // that cannot show the pushed value would otherwise push for ever).
  if (!pushing_ && tooClose()) {
    // With a minimum span of 10 MHz, a stop of 100 at its upper limit and a start of 95, the stop
    // is pushed to 105, held back at 100, and the start gives way to 90.
    pushing_ = true;
    if (start) {
      setStopTSAEdit(f + m);
      fromEditEdge(false);
    } else {
      setStartTSAEdit(f - m);
      fromEditEdge(true);
    }
    pushing_ = false;
    if (tooClose()) {
      f = start ? other() - m : other() + m;
      show(f);
    }
  }
  // The limits come after the span and have the last word, so f can end closer to the other edge
  // than the span.
  const int64_t lo = harmonic() ? t.fMinHarmonicTX : t.tsaFreqMin;
  const int64_t hi = harmonic() ? t.fMaxHarmonicTX : t.tsaFreqMax;
  if (f < lo || f > hi) {
    f = f < lo ? lo : hi;
    show(f);
  }
  int64_t& stored =
      harmonic() ? (start ? s_.tsa().UserHfStart : s_.tsa().UserHfEnd) : (start ? s_.tsa().TSAfStart : s_.tsa().fEnd);
  stored = f;
  // The settings keep the edge as the user sees it, the scan gets the fundamental: 300 MHz with
  // factor 3 becomes 100 MHz.
  const int64_t fundamental = harmonic() && s_.tsa().hFactor > 0 ? f / s_.tsa().hFactor : f;
  (start ? sc.startFreqTSA : sc.stopFreqTSA) = fundamental;
  revalidateOffsets();
}

// A new scan edge can leave the offset or the multiplier outside what the
// range allows.
void TSAPanel::revalidateOffsets() {
  s_.tsa().fOffset = modes_.scanMethod.clampOffsetToTSARange(s_.tsa().fOffset);
  showOffsetValue(s_.tsa().fOffset);
  if (!harmonic()) {
    s_.tsa().fRXMultOffset = modes_.scanMethod.validateMultOffset(s_.tsa().fRXMultOffset);
    setMultOffsetCombo(s_.tsa().fRXMultOffset);
  }
}

// These two take an edge over without calling tailAfterEdge themselves, unlike setStartFreqTSA and
// setStopFreqTSA.
void TSAPanel::setTSAStartFromEdit() { fromEditEdge(true); }
void TSAPanel::setTSAStopFromEdit() { fromEditEdge(false); }

void TSAPanel::showRXGainLimitsIfChanged() {
  if (!modes_.tx.adjustTSARXGainRangeFromFreqRange()) return;
  host_.setFieldLimits(TSAField::RXGain, modes_.tx.tsaRXGainMin, modes_.tx.tsaRXGainMax);
  setRXGainTSAEdit(s_.tsa().rxGain);
}

void TSAPanel::tailAfterEdge(bool start) {
  // The offset mode is applied first and the restart scheduled last, so the step, the checks and
  // the new scan work from the final edge and offset.
  modes_.scanMethod.applyOffsetMode();
  if (start)
    showTSAStartFreqAvailability();
  else
    showTSAStopFreqAvailability();
  modes_.tx.updateTSATXLevelingIndicator();
  calcfStep();
  showRXGainLimitsIfChanged();
  checkCalib();
  checkCalib_THRU();
  checkCalib_VNA();
  scheduleTSARestart();
}

void TSAPanel::setStartFreqTSA() {
  fromEditEdge(true);
  tailAfterEdge(true);
}

void TSAPanel::setStopFreqTSA() {
  fromEditEdge(false);
  tailAfterEdge(false);
}

// ---------------------------------------------------------------- points, gains, level

void TSAPanel::applyResTSA() {
  // The new count is stored before the buffers, step and checks are renewed. Unlike the knob's
  // handler, this one does not set the 200 ms deadline.
  s_.tsa().fNStep = readResTSAEdit();
  createTSACalBuffers();
  calcfStep();
  checkCalib();
  checkCalib_THRU();
  setVNAProcPoints();
  checkCalib_VNA();
  scheduleTSARestart();
}

// One point per event, held at 50 and 4096. A dir of 0 changes no count but still runs the rest,
// restart included.
void TSAPanel::mKnobResTSAChange(int dir) {
  if (dir > 0)
    s_.tsa().fNStep = std::min(s_.tsa().fNStep + 1, kPointsMax);
  else if (dir < 0)
    s_.tsa().fNStep = std::max(s_.tsa().fNStep - 1, kPointsMin);
  createTSACalBuffers();
  calcfStep();
  restartIn200ms();
  checkCalib();
  checkCalib_THRU();
  setVNAProcPoints();
  checkCalib_VNA();
  setResTSAEdit(s_.tsa().fNStep);
}

// Steps 2 and 3 of the gain sequence: the running TSA's receiver, and in
// the VNA sub-mode the second channels and the reference receiver (unless
// the loop-back second channel keeps its own gain). A failure ends it.
void TSAPanel::rxGainToDevices(double gain, int opMain, int op2nd) {
  // rx_ is used without a test, so callers check it first. A receiver without gain control skips
  // only the first write; the VNA sub-mode's writes still follow.
  if (!modes_.isTSARunning()) return;
  if (rx_->hasRXGain() && modes_.checkErrFunc(opMain, rx_->setRXGain(gain)) != 0) return;
  if (modes_.tx.tsaSubMode() != 2) return;
  const bool loop = s_.tsa().frxGainCh2ndLoopback;
  if (!loop && modes_.checkErrFunc(op2nd, rx_->setRXGainCh2nd(gain)) != 0) return;
  sdrdevice* ref = modes_.tx.refRXDevice;
  if (!ref) return;
  if (modes_.checkErrFunc(opMain, ref->setRXGain(gain)) != 0) return;
  if (!loop) modes_.checkErrFunc(op2nd, ref->setRXGainCh2nd(gain));
}

void TSAPanel::applyRXGainTSA() {
  if (!rx_) return;
  s_.tsa().rxGain = getRXGainTSA();
  checkCalib();
  rxGainToDevices(s_.tsa().rxGain, 201, 209);
}

void TSAPanel::mKnobRXTSAGainChange(int dir) {
  if (!rx_ || dir == 0) return;
  const TXControl& t = modes_.tx;
  // Steps from the stored gain, not from the field, which is brought up to date afterwards. The
  // inner max keeps the clamp's bounds in order if the limits cross.
  s_.tsa().rxGain =
      std::clamp(s_.tsa().rxGain + dir * rx_->RXGainStep, t.tsaRXGainMin, std::max(t.tsaRXGainMin, t.tsaRXGainMax));
  checkCalib();
  setRXGainTSAEdit(s_.tsa().rxGain);
  host_.checkGainStep(TSAField::RXGain);
  rxGainToDevices(s_.tsa().rxGain, 202, 210);
}

void TSAPanel::applyRXGainTSACh2() {
  if (!rx_) return;
  s_.tsa().rxGainCh2nd = getRXGainTSACh2();
  checkCalib_THRU();
  if (modes_.isTSARunning() && rx_->hasRXGain()) modes_.checkErrFunc(201, rx_->setRXGainCh2nd(s_.tsa().rxGainCh2nd));
}

// The level to the running TSA or sweeper: the TSA path (op), then in the
// VNA sub-mode the second TX channel, whose failure ends the knob's handler.
int TSAPanel::sendTXLevel(int op, bool vnaEnds) {
  TXControl& t = modes_.tx;
  if (!modes_.isTSARunning() && !modes_.isSweeperRunning()) return 0;
  const int64_t fLO = tx_ ? tx_->getfLOTX() : -1;
  const int64_t f = t.scan.tsaFreq + s_.tsa().fTXOffset;
  if (int r = modes_.checkErrFunc(op, t.setTXAttTSA(fLO, f, s_.tsa().txAtt)); r != 0) return r;
  if (modes_.isTSARunning() && modes_.tx.tsaSubMode() == 2 && tx_ && tx_->getTXChannels() > 1) {
    // A failure here is returned only to a caller that asks for it with vnaEnds; otherwise the
    // result stays 0.
    const int r = t.setTXAttVNA(fLO, f);
    if (vnaEnds) return r;
  }
  return 0;
}

void TSAPanel::applyTXAttTSA() {
  s_.tsa().txAtt = getTXAttTSA();
  checkCalib();
  checkCalib_THRU();
  sendTXLevel(205, false);
}

void TSAPanel::mKnobTXTSAAttChange(int dir) {
  if (!tx_ || dir == 0) return;
  s_.tsa().txAtt =
      std::clamp(s_.tsa().txAtt + dir * tx_->TXAttStep, tx_->TXAttMin, std::max(tx_->TXAttMin, tx_->TXAttMax));
  checkCalib();
  checkCalib_THRU();
  setTXAttTSAEdit(s_.tsa().txAtt);
  // With nothing running sendTXLevel returns 0, so the indicator is still renewed; after a failed
  // write it is not.
  if (sendTXLevel(206, true) != 0) return;
  modes_.tx.updateTSATXLevelingIndicator();
}

// ---------------------------------------------------------------- start and stop knobs

void TSAPanel::mKnobSFTSAChange(int position, int max) {
  if (harmonic())
    stepStartFreqTSAKnobHarmonic(position, max);
  else
    stepStartFreqTSAKnob(position, max);
}

void TSAPanel::mKnobTFTSAChange(int position, int max) {
  if (harmonic())
    stepStopFreqTSAKnobHarmonic(position, max);
  else
    stepStopFreqTSAKnob(position, max);
}

namespace {
// +1 / -1 for a move of less than half the range, 0 for none or a wrap.
int knobDirection(int position, int& last, int max) {
  // With max 100 a move from 10 to 13 gives +1, not 3; 98 to 2 is 96 apart and counts as a wrap.
  // last is updated then too, so the next event is measured from 2.
  const int d = std::abs(position - last);
  int dir = 0;
  if (d < max / 2) dir = position > last ? 1 : (position < last ? -1 : 0);
  last = position;
  return dir;
}
}  // namespace

void TSAPanel::refreshAfterKnob(bool start, bool fundamental) {
  calcfStep();
  showRXGainLimitsIfChanged();
  checkCalib();
  checkCalib_THRU();
  checkCalib_VNA();
  if (start) {
    setStartTSAEdit(fundamental ? modes_.tx.scan.startFreqTSA : s_.tsa().UserHfStart);
    showTSAStartFreqAvailability();
  } else {
    setStopTSAEdit(fundamental ? modes_.tx.scan.stopFreqTSA : s_.tsa().UserHfEnd);
    showTSAStopFreqAvailability();
  }
  modes_.tx.updateTSATXLevelingIndicator();
  // Stored last, because showing an edge can change the unit and read both edges back into the
  // scan. The harmonic routines have already written the user's edges themselves.
  if (fundamental) {
    s_.tsa().TSAfStart = modes_.tx.scan.startFreqTSA;
    s_.tsa().fEnd = modes_.tx.scan.stopFreqTSA;
  }
}

// The steps of the four start/stop routines, once the knob gave a direction.
void TSAPanel::knobTSAStart(int dir) {
  TXControl& t = modes_.tx;
  TSAScan& sc = t.scan;
  // The acceleration counts in the shown unit: 5 in kHz is a step of 5000 Hz.
  const int64_t step = static_cast<int64_t>(modes_.knobAccel) * unit();
  if (dir != 0) {
    // Unlike an edit, the knob does not push the other edge: with a stop of 110 MHz and a span of
    // 10, a start of 98 stepped up by 5 ends at 100. Downward only the lower limit holds it.
    const int64_t m = modes_.tsa.minTSASpan();
    if (dir > 0)
      sc.startFreqTSA = std::min({sc.startFreqTSA + step, sc.stopFreqTSA - m, t.tsaFreqMax});
    else
      sc.startFreqTSA = std::max(sc.startFreqTSA - step, t.tsaFreqMin);
    revalidateOffsetsAfterKnob();
  }
  refreshAfterKnob(true, true);
}

void TSAPanel::knobTSAStop(int dir) {
  TXControl& t = modes_.tx;
  TSAScan& sc = t.scan;
  const int64_t step = static_cast<int64_t>(modes_.knobAccel) * unit();
  if (dir != 0) {
    // The mirror of the start knob: downward the stop is held at start + m, upward at tsaFreqMax.
    const int64_t m = modes_.tsa.minTSASpan();
    if (dir > 0)
      sc.stopFreqTSA = std::min(sc.stopFreqTSA + step, t.tsaFreqMax);
    else
      sc.stopFreqTSA = std::max({sc.stopFreqTSA - step, sc.startFreqTSA + m, t.tsaFreqMin});
    revalidateOffsetsAfterKnob();
  }
  refreshAfterKnob(false, true);
}

void TSAPanel::knobTSAStartHarmonic(int dir) {
  TXControl& t = modes_.tx;
  const int64_t step = static_cast<int64_t>(modes_.knobAccel) * unit();
  if (dir != 0) {
    const int64_t m = modes_.tsa.minTSASpan();
    if (dir > 0)
      s_.tsa().UserHfStart = std::min({s_.tsa().UserHfStart + step, s_.tsa().UserHfEnd - m, t.fMaxHarmonicTX});
    else
      s_.tsa().UserHfStart = std::max(s_.tsa().UserHfStart - step, t.fMinHarmonicTX);
    // The user's edge is what moves; the scan's edge follows by division: 305 MHz with factor 5
    // gives 61 MHz.
    t.scan.startFreqTSA = s_.tsa().hFactor > 0 ? s_.tsa().UserHfStart / s_.tsa().hFactor : s_.tsa().UserHfStart;
  }
  refreshAfterKnob(true, false);
}

void TSAPanel::knobTSAStopHarmonic(int dir) {
  TXControl& t = modes_.tx;
  const int64_t step = static_cast<int64_t>(modes_.knobAccel) * unit();
  if (dir != 0) {
    const int64_t m = modes_.tsa.minTSASpan();
    if (dir > 0)
      s_.tsa().UserHfEnd = std::min(s_.tsa().UserHfEnd + step, t.fMaxHarmonicTX);
    else
      s_.tsa().UserHfEnd = std::max({s_.tsa().UserHfEnd - step, s_.tsa().UserHfStart + m, t.fMinHarmonicTX});
    t.scan.stopFreqTSA = s_.tsa().hFactor > 0 ? s_.tsa().UserHfEnd / s_.tsa().hFactor : s_.tsa().UserHfEnd;
  }
  refreshAfterKnob(false, false);
}

// A fundamental edge moved by a knob: the offset and multiplier must still
// fit the new range.
void TSAPanel::revalidateOffsetsAfterKnob() {
  // Offset and multiplier are corrected before applyOffsetMode, which is called here because
  // refreshAfterKnob does not call it.
  s_.tsa().fOffset = modes_.scanMethod.clampOffsetToTSARange(s_.tsa().fOffset);
  showOffsetValue(s_.tsa().fOffset);
  s_.tsa().fRXMultOffset = modes_.scanMethod.validateMultOffset(s_.tsa().fRXMultOffset);
  setMultOffsetCombo(s_.tsa().fRXMultOffset);
  modes_.scanMethod.applyOffsetMode();
}

// One event of a start/stop knob: each knob and routine keeps its own last
// position, so switching the scan method never reads another's turn.
void TSAPanel::turnEdgeKnob(KnobState& k, int position, int max, void (TSAPanel::*routine)(int)) {
  if (!rx_ || !tx_) return;
  // Runs before the direction is known, so a wrap or an event without movement also moves the
  // deadline.
  restartIn200ms();
  const int dir = knobDirection(position, k.last, max);
  (this->*routine)(dir);
  // Counted after the routine, so the step just made used the acceleration from before this event.
  k.accel.count(modes_.knobAccel);
}

void TSAPanel::stepStartFreqTSAKnob(int position, int max) {
  turnEdgeKnob(startKnob_, position, max, &TSAPanel::knobTSAStart);
}
void TSAPanel::stepStopFreqTSAKnob(int position, int max) {
  turnEdgeKnob(stopKnob_, position, max, &TSAPanel::knobTSAStop);
}
void TSAPanel::stepStartFreqTSAKnobHarmonic(int position, int max) {
  turnEdgeKnob(startKnobH_, position, max, &TSAPanel::knobTSAStartHarmonic);
}
void TSAPanel::stepStopFreqTSAKnobHarmonic(int position, int max) {
  turnEdgeKnob(stopKnobH_, position, max, &TSAPanel::knobTSAStopHarmonic);
}

// ---------------------------------------------------------------- compact-panel twins

// The compact panel's knobs act on a scan that runs or is about to restart.
bool TSAPanel::compactKnobsAct() {
  return modes_.isTSARunning() || (modes_.cellulaState && *modes_.cellulaState == 7);
}

void TSAPanel::mKnobSFTSA_PChange(int position, int max) {
  if (!compactKnobsAct()) return;
  // One state serves both routines here, since it holds the position of one knob. It is kept apart
  // from the states of the main start knob.
  turnEdgeKnob(startKnobP_, position, max,
               harmonic() ? &TSAPanel::knobTSAStartHarmonic : &TSAPanel::knobTSAStart);
}

void TSAPanel::mKnobTFTSA_PChange(int position, int max) {
  if (!compactKnobsAct()) return;
  turnEdgeKnob(stopKnobP_, position, max, harmonic() ? &TSAPanel::knobTSAStopHarmonic : &TSAPanel::knobTSAStop);
}

void TSAPanel::mKnobResTSA_PChange(int dir) {
  if (compactKnobsAct()) mKnobResTSAChange(dir);
}

// ---------------------------------------------------------------- offset and multiplier

void TSAPanel::applyOffsetField() {
  readOffsetEdit();
  s_.tsa().fOffset = modes_.scanMethod.clampOffsetToTSARange(s_.tsa().fOffset);
  showOffsetValue(s_.tsa().fOffset);
  modes_.scanMethod.applyOffsetMode();
  checkCalib();
  checkCalib_THRU();
  scheduleTSARestart();
}

void TSAPanel::mKnobOffsetChange(int position, int max) {
  restartIn200ms();
  const int dir = knobDirection(position, offsetKnob_.last, max);
  if (dir != 0) {
    // 1 kHz per event times the acceleration: 5 gives 5000 Hz. 1000LL makes the product 64 bits
    // wide.
    s_.tsa().fOffset = modes_.scanMethod.clampOffsetToTSARange(s_.tsa().fOffset + dir * 1000LL * modes_.knobAccel);
    modes_.scanMethod.applyOffsetMode();
  }
  offsetKnob_.accel.count(modes_.knobAccel);
  checkCalib();
  checkCalib_THRU();
  showOffsetValue(s_.tsa().fOffset);
}

void TSAPanel::CBMultOffsetChange() {
  readMultOffsetCombo();
  s_.tsa().fRXMultOffset = modes_.scanMethod.validateMultOffset(s_.tsa().fRXMultOffset);
  setMultOffsetCombo(s_.tsa().fRXMultOffset);
  modes_.scanMethod.applyOffsetMode();
  checkCalib();
  checkCalib_THRU();
  scheduleTSARestart();
}

// ---------------------------------------------------------------- scan method

void TSAPanel::resetFrequencyOffsets() {
  ScanMethod& m = modes_.scanMethod;
  // FTXRXOffset must hold the new method before this call, as harmonic() picks limits and edges by
  // it. The offset is cleared and the range worked out before the edges are shown.
  m.normalizeOffsetMultiplier();
  modes_.tx.calcHarmonicFreqLimits();
  setTSAFreqEditLimits();
  s_.tsa().fOffset = 0;
  showOffsetValue(0);
  m.selectTXToneOffset();
  m.calcTSARangeForScanMethod();
  showTSAStartStop();
  host_.updateCaptions(TSAModeTitles | TSAModePanels);
  m.applyOffsetMode();
  setMultOffsetCombo(s_.tsa().fRXMultOffset);
  modes_.tx.updateTSATXLevelingIndicator();
  // Reading the shown edges back puts them into the settings and the scan, and brings the checks
  // and the restart with it.
  setStopFreqTSA();
  setStartFreqTSA();
}

void TSAPanel::LfOffsetClick() {
  s_.tsa().FTXRXOffset = modes_.scanMethod.nextOffsetMode();
  resetFrequencyOffsets();
}

void TSAPanel::runScanCommand(ScanCommand c) {
  const bool harmonicCommand = c == ScanCommand::Harmonic3rd || c == ScanCommand::Harmonic5th;
  if (harmonicCommand) {
    if (!modes_.scanMethod.harmonicsAllowed()) return;
    const int factor = c == ScanCommand::Harmonic3rd ? 3 : 5;
    // Already harmonic: only the factor changes, the offset is not reset to 0, and the shown edges
    // are divided anew. 300 MHz goes from a fundamental of 100 MHz to 60 MHz, if the limits allow
    // it.
    if (harmonic()) {
      s_.tsa().hFactor = factor;
      host_.updateCaptions(TSAHarmonicFactor);
      modes_.tx.calcHarmonicFreqLimits();
      setTSAFreqEditLimits();
      setStopFreqTSA();
      setStartFreqTSA();
      return;
    }
    const auto to = ScanMethod::commandTarget(c, s_.tsa().FTXRXOffset);
    if (!to) return;
    s_.tsa().hFactor = factor;
    s_.tsa().FTXRXOffset = *to;
    resetFrequencyOffsets();
    host_.updateCaptions(TSAHarmonicFactor);
    setStopFreqTSA();
    setStartFreqTSA();
    return;
  }
  const auto to = ScanMethod::commandTarget(c, s_.tsa().FTXRXOffset);
  // Choosing the method already in use does nothing; a reset would clear the offset.
  if (!to || *to == s_.tsa().FTXRXOffset) return;
  s_.tsa().FTXRXOffset = *to;
  resetFrequencyOffsets();
}

// The factor label switches between the 3rd and 5th harmonic.
void TSAPanel::LhFactorClick() {
  modes_.tx.LhFactorClick();
  host_.updateCaptions(TSAHarmonicFactor);
  // The factor has been switched by now, so the fundamental edges are worked out again from the
  // edges shown.
  setTSAFreqEditLimits();
  setStopFreqTSA();
  setStartFreqTSA();
}
