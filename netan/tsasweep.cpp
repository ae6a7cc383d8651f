/*
 * Steps the tracking sweeps from a timer and hands each finished one to the view and the
 * subscribers. A tick goes through measure, which runs the point elaboration, draws the point it
 * stored and, on a result of 1, calls the sweep end of the sub-mode. That end publishes the
 * records, sees to the trigger and prepares the next sweep. The scan's tsaScanCompleted flag
 * decides where points go: slot 3t of a record holds trace t's completed value and slot 3t + 1 its
 * live one.
 */
#include "netan/tsasweep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/serial/controllerbox.h"
#include "devices/sdrdevice.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"
#include "netan/smithchart.h"
#include "netan/vnaelab.h"

namespace {

void sweepLog(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

}  // namespace

TSASweep::TSASweep(MainSettings& s, ModeControl& modes, NetCalibration& cal, const ActiveDevices& devices)
    : s_(s), modes_(modes), cal_(cal), rxDevice(rxRole(devices)), txDevice(txRole(devices)) {
  // A start begins with the first sweep's header and an armed trigger.
  runSub_ = modes_.events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (c.mode != EngineMode::TSA || !c.running) return;
    // Cleared so that the first sweep lasting a second or more is reported even if it takes as
    // long as the last one of the previous run.
    tsaLastSweepSec = 0;
    // VSWR traces take the return loss converted point by point.
    const int sub = modes_.tx.tsaSubMode();
    modes_.tsaElab.vswrTrace1 = formats_ && formats_->currentFormat(sub).traceSlots[0].quantity == QuantityVSWR;
    modes_.tsaElab.vswrTrace2 = formats_ && formats_->currentFormat(sub).traceSlots[1].quantity == QuantityVSWR;
    view_->reapplyChannelColours();
    buildScanTextHeader(modes_.tx.scan.text, false, view_->scanTextHeader());
    lockCompatibleYAxes();
    armTSATrigger(true);
  });
}

void TSASweep::armTSATrigger(bool /*reset*/) { modes_.tx.scan.markSweepStart(); }

bool TSASweep::syncOutStart(int index) { return !box || box->syncOutStart(index); }

void TSASweep::syncOutEnd() {
  if (box) box->syncOutEnd();
}

int TSASweep::stop() { return modes_.tsa_stop(true); }

bool TSASweep::traceUsed(int t) const {
  if (!formats_) return t == 0;
  return !formats_->currentFormat(modes_.tx.tsaSubMode()).traceSlots[static_cast<size_t>(t)].off();
}

std::string TSASweep::traceName(int t) const {
  if (!formats_) return "";
  return formats_->currentFormat(modes_.tx.tsaSubMode()).traceSlots[static_cast<size_t>(t)].label;
}

std::string TSASweep::traceUnit(int t) const {
  if (!formats_) return "";
  return unitTextByCode(formats_->currentFormat(modes_.tx.tsaSubMode()).traceSlots[static_cast<size_t>(t)].quantity);
}

int TSASweep::traceUnitGroup(int t) const {
  if (!formats_) return t == 0 ? 1 : 0;
  return formats_->currentFormat(modes_.tx.tsaSubMode()).traceSlots[static_cast<size_t>(t)].unitGroup;
}

// Before the first sweep completes the points go to the completed
// channels, afterwards to the live ones.
void TSASweep::drawLastPoint(int fillBefore, bool vna) {
  // A stored point raises tsaPointFill by one, so i equals fillBefore just when this elaboration
  // stored one: 4 before and 5 after give i = 4. If the fill has not moved, i is 3 and nothing is
  // drawn.
  const int i = modes_.tsaElab.tsaPointFill - 1;
  const TSAScan& sc = modes_.tx.scan;
  if (i != fillBefore || i < 0 || i >= sc.tsaPointCount()) return;
  const TSAPoint& p = sc.tsaPoints[static_cast<size_t>(i)];
  const int live = sc.tsaScanCompleted ? 1 : 0;
  for (int t = 0; t < 3; ++t) {
    if (t > 0 && !traceUsed(t)) continue;
    view_->appendPoint(3 * t + live, p.level[static_cast<size_t>(3 * t + live)]);
  }
  pointStored.emit({i, live == 1, vna});
}

// ---------------------------------------------------------------- ticks

void TSASweep::tick() {
  if (modes_.tx.tsaSubMode() == 2) {
    vnaTimerStep();
    return;
  }
  if (!rxDevice || !txDevice) return;
  if (modes_.tx.bufferStabilizeTick(false)) return;
  measure([this] { return modes_.tsaElab.TSAElab(); }, "TSAElab return ", false);
}

void TSASweep::vnaTimerStep() {
  if ((modes_.cellulaState && *modes_.cellulaState != 0) || !rxDevice) return;
  if (!txDevice || modes_.tx.bufferStabilizeTick(false)) return;
  // The chart's pixels are kept only while it shows (it can be closed any time).
  if (vna_) vna_->smithShown = view_->smithChartShown();
  measure([this] { return vna_ ? vna_->VNAElab() : -1; }, "VNAElab return ", true);
}

// Passes a row of gates first, then measures one or more points. A gate that refuses ends the tick
// with the step index and the frequency untouched, so a later tick takes up the same point. elab
// must return 1 at the end of a sweep and a negative number on failure; 0 means more points
// follow.
template <class Elab>
void TSASweep::measure(Elab&& elab, const char* what, bool vna) {
  sdrdevice* td = txDevice;
  if (td->isTXSettled() == 0) return;
  Switches<TSAOption>& o = modes_.state.tsa;
  if (o.on(TSAOption::ManualTrigger) && !o.on(TSAOption::Trigger)) return;
  if (o.on(TSAOption::Pause)) {
    if (!o.on(TSAOption::Step)) return;
    o.set(TSAOption::Step, false);  // one point a press
  }
  TSAScan& sc = modes_.tx.scan;
  if (!syncOutStart(sc.tsaStepIndex)) return;
  // Besides the boost setting, several points a tick need the TX device to report 2 and a sweep
  // longer than the threshold: with boostTSANStep_th at 500, 500 steps run one point a tick and
  // 501 run timerOverlapFactorTSA of them.
  const bool boost =
      s_.tsa().boostTSA && !tsaBoostTimedOut && s_.tsa().fNStep > s_.tsa().boostTSANStep_th && td->isTXSettled() == 2;
  tsaStepsPerTick = boost ? std::max(1, s_.tsa().timerOverlapFactorTSA) : 1;
  // A negative timeout is raised to 0 before the cast; as an unsigned number it would become a
  // huge budget.
  const uint64_t deadline = clock_.deadlineMs(static_cast<uint32_t>(std::max(0, s_.tsa().boostTSATimeout_ms)));
  // The mode is asked again before each point, because a sweep end inside the loop can stop it.
  for (int i = 0; i < tsaStepsPerTick && modes_.isTSARunning(); ++i) {
    // Has to precede elab, since VNAElab moves the step index and the frequency on to the next
    // point.
    modes_.tx.gen().updateSweepOut(s_.tsa().fNStep, sc.tsaStepIndex, sc.tsaFreq * s_.tsa().hFactor);
    const int fill = modes_.tsaElab.tsaPointFill;
    const int r = elab();
    drawLastPoint(fill, vna);
    view_->setProgress(sc.tsaStepIndex);
    if (r < 0) {
      sweepLog(what, std::to_string(r), -1);
      stop();
      return;
    }
    if (r == 1) {
      if (vna)
        vnaSweepEnd();
      else
        tsaSweepEnd();
    }
  }
  // Checked after the loop: the tick that overran still finishes its points, and the flag holds
  // later ticks to one point each while it is set.
  if (clock_.expiredMs(deadline)) tsaBoostTimedOut = true;
}

// ---------------------------------------------------------------- sweep ends

void TSASweep::nameChannels(int traces) {
  for (int t = 0; t < traces; ++t) {
    if (t > 0 && !traceUsed(t)) continue;
    const std::string name = traceName(t);
    view_->nameChannel(3 * t, "Completed " + name);
    view_->nameChannel(3 * t + 1, "Live " + name);
  }
}

void TSASweep::clearLive(std::initializer_list<int> channels) {
  view_->reapplyChannelColours();
  for (int ch : channels) view_->clearChannel(ch);
  view_->reapplyChannelColours();
}

void TSASweep::timingMessage(const char* format, int64_t bytes) {
  const int s = modes_.tx.scan.secondsSinceSweepStart();
  // A message appears when the whole seconds change: sweeps of 3, 3 and 4 seconds log two lines. A
  // 0 is remembered as well, so 3, 0 and 3 log the 3 twice.
  if (s == tsaLastSweepSec) return;
  tsaLastSweepSec = s;
  // A sweep under a second after a longer one: no rate to tell.
  if (s <= 0) return;
  char b[160];
  std::snprintf(b, sizeof b, format, s, static_cast<double>(bytes) / s * 1e-6);
  mainLevelLog().logLine(b);
}

// Both sweep ends: back to the first point, the completed sweep shown,
// copied and announced, and a new header for the next one's lines.
void TSASweep::publishSweep(bool vna) {
  TSAScan& sc = modes_.tx.scan;
  TXControl& tx = modes_.tx;
  sc.tsaFreq = sc.startFreqTSA;
  sc.tsaStepIndex = 0;
  tx.gen().updateSweepOut(s_.tsa().fNStep, 0, sc.startFreqTSA * s_.tsa().hFactor);
  view_->setProgress(0);
  const bool first = sc.tsaScanCompleted == 0;
  if (!first) {
    // Later sweeps filled the live slots and lines, so these are copied over the completed ones
    // before plotTSAPoints reads them.
    sc.text.tsaScanLines = sc.text.tsaScanLinesLive;
    snapshotTSAPoints();
  } else {
    // The first sweep wrote straight into the completed slots and needs no copy. From here on
    // drawLastPoint uses the live channels.
    sc.tsaScanCompleted = 1;
    nameChannels(vna ? 3 : 2);
  }
  modes_.tsaElab.tsaPointFill = 0;
  plotTSAPoints();
  modes_.events.tsaSweepFinished.emit({vna, first, modes_.state.sa.on(SAOption::Hold)});
  buildScanTextHeader(sc.text, true, view_->scanTextHeader());
}

// A manual trigger lets one sweep go; otherwise the next one is armed at once.
void TSASweep::rearmTrigger() {
  if (modes_.state.tsa.on(TSAOption::ManualTrigger)) {
    // With Trigger cleared below, measure returns early on each tick until it is set again, and
    // the TX is switched off for that wait.
    modes_.tx.gen().genTXOff();
    modes_.state.tsa.set(TSAOption::TriggerHeld, false);
    modes_.state.tsa.set(TSAOption::Trigger, false);
  } else {
    armTSATrigger(false);
  }
}

void TSASweep::tsaSweepEnd() {
  TSAScan& sc = modes_.tx.scan;
  TXControl& tx = modes_.tx;
  syncOutEnd();
  if (s_.tsa().TSARetrace) {
    // A step of 0 or less would keep the loop from ending, hence at least 1. From 130 down to 100
    // in steps of 10 the LO visits 130, 120 and 110; startNextSweep tunes 100 itself.
    const int64_t step = std::max<int64_t>(1, s_.tsa().TSARetraceStep);
    for (int64_t f = sc.stopFreqTSA; f > sc.startFreqTSA; f -= step) {
      sc.tsaFreq = f;
      if (tx.setfLOTSA(tx.rxFreqOfPoint(f)) == -1) {
        sweepLog("setfLOTSA return ", "-1", -1);
        break;
      }
    }
  }
  // Has to follow the retrace, which moved tsaFreq; this call sets it back to the start.
  publishSweep(false);
  if (modes_.tx.tsaSubMode() == 1)
    clearLive({1, 4, 7});
  else
    clearLive({1});
  timingMessage("The TSA scan was performed in %d seconds. Process throughput is about %.3f Mb/s",
                [&] {
                  const sdrdevice* rx = rxDevice;
                  const int reads = !rx ? 1 : s_.tsa().TSAEFEnable ? rx->nlettureTSAEF : rx->nlettureTSA;
                  return static_cast<int64_t>(reads) * tx.sRxBuffer * 4 * s_.tsa().fNStep * 10;
                }());
  rearmTrigger();
  cal_.sweepEnd();
  sweepShown.emit(TSASweepShown{false});
  startNextSweep(true);
}

void TSASweep::vnaSweepEnd() {
  TXControl& tx = modes_.tx;
  syncOutEnd();
  publishSweep(true);
  clearLive({1, 4, 7});
  timingMessage("The VNA scan was performed in %d seconds. Process throughput is about %.3f Mb/s", [&] {
    const sdrdevice* rx = rxDevice;
    return static_cast<int64_t>(s_.tsa().fNStep) * (rx ? rx->nlettureVNA : 1) * tx.sRxBuffer * 4 * 10;
  }());
  rearmTrigger();
  sweepShown.emit(TSASweepShown{true});
  cal_.refreshVNACalButtons();
  // At a fixed frequency the LO was not moved during the sweep, so there is nothing to tune back.
  startNextSweep(!vna_ || !vna_->VNAFixedFreq);
}

void TSASweep::startNextSweep(bool retune) {
  if (retune) {
    TXControl& tx = modes_.tx;
    const int r = tx.setfLOTSA(tx.rxFreqOfPoint(tx.scan.startFreqTSA));
    // A result of -1 stops the mode and leaves sweepStarting unsent. 0 also calls
    // bufferStabilizeTick with true, and other results go straight to the event.
    if (r == -1) {
      sweepLog("setfLOTSA return ", "-1", -1);
      stop();
      return;
    }
    if (r == 0) tx.bufferStabilizeTick(true);
  }
  sweepStarting.emit({});
}

// ---------------------------------------------------------------- records

void TSASweep::plotTSAPoints() {
  const std::vector<TSAPoint>& pts = modes_.tx.scan.tsaPoints;
  const int sub = modes_.tx.tsaSubMode();
  const bool multi = sub == 1 || sub == 2;
  view_->clearChannel(0);
  if (multi) {
    view_->clearChannel(3);
    view_->clearChannel(6);
  }
  std::vector<double> v;
  v.reserve(pts.size());
  for (int t = 0; t < 3; ++t) {
    if (t > 0 && !traceUsed(t)) continue;
    v.clear();
    for (const TSAPoint& p : pts) v.push_back(p.level[static_cast<size_t>(3 * t)]);
    view_->showChannel(3 * t, v);
  }
}

void TSASweep::snapshotTSAPoints() {
  const bool smith = view_->smithChartShown();
  for (TSAPoint& p : modes_.tx.scan.tsaPoints) {
    for (size_t t = 0; t < 3; ++t) p.level[3 * t] = p.level[3 * t + 1];
    p.reCompleted = p.reLive;
    p.imCompleted = p.imLive;
    if (smith) {
      p.smithXCompleted = p.smithXLive;
      p.smithYCompleted = p.smithYLive;
    }
  }
}

void TSASweep::copyTSAPointsToHeld() {
  // Both the completed and the live channel of each trace are held, hence the pairs 0 and 1, 3 and
  // 4, 6 and 7.
  for (TSAPoint& p : modes_.tx.scan.tsaPoints)
    for (size_t ch : {0, 1, 3, 4, 6, 7}) p.held[ch] = p.level[ch];
}

void TSASweep::copyTSAExtPointsToHeld() { smith::copyTSAExtPointsToHeld(modes_.tx.scan); }

bool TSASweep::lockCompatibleYAxes() {
  // By unit group, not unit text: real and imaginary parts share a scale
  // though one reads "j", while VSWR and a real part read alike and do not.
  const int group = traceUnitGroup(0);
  std::vector<int> compatible;
  for (int t = 1; t < 3; ++t)
    if (traceUsed(t) && traceUnitGroup(t) == group) compatible.push_back(t);
  return view_->refreshAdditionalYAxes(compatible);
}
