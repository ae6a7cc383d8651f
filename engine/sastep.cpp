/*
 * Runs the SA sweep in small steps from a timer or a worker, one chunk or point at a time. Each
 * tick picks a reader by device category: the SDR step, the sweep-analyser step, the spectrometer
 * step, or the collection of traces from the threaded processor. The SDR step can leave in the
 * middle of a chunk while the device retunes or reads in the background; the resume code kept in
 * the poll object brings it back to the right stage. Chunk index, filter cycle and trigger flag
 * are shared by the readers, which all finish a sweep through endSweep, where it is counted, shown
 * and announced.
 */
#include "engine/sastep.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/sdrdevice.h"
#include "dsp/windowenbw.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/saspan.h"
#include "engine/sasubsteps.h"
#include "devices/serial/controllerbox.h"
#include "platform/serialport.h"

namespace {

// Ratios that are at least 1 by construction; a loaded 0, negative or
// non-finite value counts as 1 rather than being divided by.
double atLeastOneStep(double r) { return (std::isfinite(r) && r >= 1.0) ? r : 1.0; }

// Positions of one SDR step in order; a resume code enters at one of them.
enum Pos {
  // The order is the order of execution: stepFrom compares positions with <=, so a stage put in
  // the wrong place would be skipped or run twice after a resume.
  kStart, kHFReadA, kHFFeedA, kHFReadB, kHFFeedB, kChunkRetune, kMainRead, kAfterMainRead, kMirrorRead,
  kAfterMirrorRead
};

// The codes are not in the order of the stages, so they cannot be compared directly. Code 0 and
// unknown codes start the chunk from the beginning.
Pos positionOf(int resume) {
  switch (resume) {
    case 1: return kMainRead;
    case 2: return kMirrorRead;
    case 3: return kHFReadA;
    case 4: return kHFReadB;
    case 5: return kChunkRetune;
    case 6: return kAfterMainRead;
    case 7: return kHFFeedA;
    case 8: return kHFFeedB;
    case 9: return kAfterMirrorRead;
    default: return kStart;
  }
}

// Result of a device operation that may go to the background.
constexpr int kPending = 1;

void log(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}


// Models that retune and read in the background.
bool usesAsyncRetune(int model) {
  switch (model) {
    case 1: case 8: case 9: case 11: case 12: case 13: case 14: case 15: case 24: case 35: case 44: case 48:
      return true;
    default:
      return false;
  }
}


// Each of these models also retunes in the background, but not the reverse: model 1, for example,
// retunes that way and still reads directly.
bool usesAsyncRead(int model) {
  return model == 8 || model == 9 || model == 24 || model == 44 || model == 48;
}


bool saProcRuns(const ModeControl& m) { return m.saProc && m.saProc->isRunning(); }

}  // namespace

SAStep::SAStep(MainSettings& settings, ModeControl& modes, SAStepWindow& window, const ActiveDevices& devices)
    : guards(guardPort_, modes.fastCycleDisabled, modes.keepFFTSizeSA),
      chainA([this](double* s, int n) { router.SLGenericReal7ProcessData(s, n); }),
      chainB([this](double* s, int n) { router.SLGenericReal8ProcessData(s, n); }),
      s_(settings),
      modes_(modes),
      layout_(modes.layout()),
      win_(window),
      rx_(rxRole(devices)) {
  // Both chains get the window type at once, so getWindowENBW has a valid type before the first
  // startChains.
  setWindowRectangular(modes_.state.sa.on(SAOption::RectWindowing));
}

void SAStep::updateVFReadout() {
  if (modes_.filters) modes_.filters->updateVFReadout();
}

// The user's choice and the guards' veto are kept apart, so a veto does not overwrite the setting.
bool SAStep::fastCycleInForce() const { return s_.sa().boostSA && !guards.fastCycleDisabled; }

// The guards keep fastCycleDisabled (in the window's flag); the settings
// keep the user's choices.
void SAStep::pullGuardSettings() {
  // Runs at the start of each tick, so a changed setting takes effect without a restart. Negative
  // load times are raised to 0 before the cast, since a negative number would become a huge
  // unsigned one.
  guards.boostSA = s_.sa().boostSA;
  guards.fupdateMarkerSASync = s_.sa().fupdateMarkerSASync;
  guards.timerOverlapFactorSA = s_.sa().timerOverlapFactorSA;
  guards.timerOverlapFactorSAmarkerUpdate = s_.sa().timerOverlapFactorSAmarkerUpdate;
  guards.boostSATimeout_ms = s_.sa().boostSATimeout_ms;
  guards.boostSSASATimeout_ms = s_.sa().boostSSASATimeout_ms;
  guards.SAResourceMonitor = s_.sa().SAResourceMonitor;
  guards.SALoadThresholdms = static_cast<unsigned>(std::max(0, s_.sa().SALoadThresholdms));
  guards.SALoadRestorems = static_cast<unsigned>(std::max(0, s_.sa().SALoadRestorems));
  poll.SATimerAsync_wr_th = s_.sa().SATimerAsync_wr_th;
  poll.SATimerAsync_Sleepn_max = s_.sa().SATimerAsync_Sleepn_max;
}

// Mode control tunes with the fast flag of the state in force.

// ---------------------------------------------------------------- drivers

void SAStep::TimerSATimer() {
  // The worker drives the step unless the threaded processor runs.
  if (workerOn_ && !saProcRuns(modes_)) return;
  saTimerStep(!s_.sa().useVrSAThread);
}

void SAStep::VrSAThreadExecute() {
  // Asked before the other conditions, so the guards see each pass, even one that is dropped
  // below.
  if (guards.workerPassSkipped()) return;
  if (saProcRuns(modes_) || saStepBusy || !workerOn_) return;
  // Marks the pass as running; a further pass that arrives before it ends is dropped instead of
  // entering the step a second time.
  saStepBusy = true;
  saTimerStep(false);
  saStepBusy = false;
}

// A result other than 0 stops the SA, so a reader that just waits for a trigger or a device has to
// return 0. Without an RX device, or with a non-zero cellulaState, the tick ends before beginTick,
// which keeps beginTick and endTick paired.
void SAStep::saTimerStep(bool multi) {
  if ((cellulaState && *cellulaState != 0) || !rx_) return;
  pullGuardSettings();
  saSubStepCount = guards.subStepCount(multi);
  const int kind = rx_->getDeviceCategory();
  guards.beginTick(kind);
  // The running state is tested before each sub-step, because a failing reader calls sa_stop from
  // inside this loop and the remaining sub-steps must then not run.
  for (saSubStep = 0; saSubStep < saSubStepCount && modes_.isSARunning(); ++saSubStep) {
    // A sub-step the marker evaluation still needs is spent on one marker.
    if (subStepWork && subStepWork->takeSubStep()) continue;
    int r = 0;
    const char* text = "";
    if (kind == kCategorySweepAnalyser) {
      r = readInputs();
      text = "standardSASSATimer return ";
    } else if (kind == kCategorySpectrometer) {
      r = standardSASPMTimer();
      text = "standardSASPMTimer return ";
    } else if (saProcRuns(modes_)) {
      // With the processor running, the tick does no reading of its own and just collects finished
      // traces.
      r = modes_.proc.SAProcThreaded();
      text = "SAProcThreaded return ";
    } else {
      r = standardSATimer();
      text = "standardSATimer return ";
    }
    if (r != 0) {
      log(text, std::to_string(r), -1);
      modes_.sa_stop();
    }
  }
  guards.endTick();
}

// The timer is started even when the worker drives. TimerSATimer gives way to the worker until the
// threaded processor runs; from then on the worker's passes return early and the timer collects
// the traces.
void SAStep::enableSADrive(bool on) {
  if (!on) {
    driveWorker(false);
    driveTimer(false);
    return;
  }
  pullGuardSettings();
  const int kind = rx_ ? rx_->getDeviceCategory() : 0;
  driveWorker(guards.driveUsesWorker(s_.sa().useVrSAThread, rx_ != nullptr, kind));
  driveTimer(true);
}

void SAStep::driveTimer(bool on) {
  // The flag records the request even when no ticker is attached, and saDriveEnabled and
  // waitSAThreadIdle go by the flags.
  timerOn_ = on;
  if (timerTicker) on ? timerTicker->start() : timerTicker->stop();
}

void SAStep::driveWorker(bool on) {
  workerOn_ = on;
  if (workerTicker) on ? workerTicker->start() : workerTicker->stop();
}

void SAStep::setTimerSAFast() { setTimerSAInterval(1); }

bool SAStep::saDriveEnabled() { return timerOn_ || workerOn_; }

// The drive is off while the interval changes. The running state is noted on entry and compared
// afterwards, and the drive is switched again just when the two differ. The processor gets the
// parameters in either case.
void SAStep::setTimerSAInterval(int ms) {
  const bool running = modes_.isSARunning();
  if (running) enableSADrive(false);
  if (timerTicker) timerTicker->setIntervalMs(ms);
  if (modes_.isSARunning() != running) enableSADrive(running);
  modes_.proc.SAProcPushParams();
}

void SAStep::setFastCycle(bool on) {
  s_.sa().boostSA = on;
  modes_.state.sa.set(SAOption::BoostST, on);
  // Switching on by hand lifts a veto the guards set earlier; otherwise fastCycleInForce would
  // stay false in spite of the new setting.
  if (on) guards.fastCycleDisabled = false;
  pullGuardSettings();
  setTimerSAFast();
}

void SAStep::SBBoostSTClick() {
  setFastCycle(modes_.state.sa.on(SAOption::BoostST));
  guards.keepFastCycleState = true;
}

// The button has put its state into the option already.
void SAStep::SBRemoveLOImgClick() { setRemoveSALOImage(modes_.state.sa.on(SAOption::RemoveLOImg)); }

void SAStep::setRemoveSALOImage(bool on) {
  // Setting and option are both written before the calls below, so whatever these read, they meet
  // the new choice.
  s_.sa().RemoveSALOImage = on;
  modes_.state.sa.set(SAOption::RemoveLOImg, on);
  if (modes_.filters) modes_.filters->showFilterSettingsTab(modes_.state.saImageFilterOn());
  modes_.checkErrFunc(142, modes_.SAProcCheck(142));
  modes_.checkErrFunc(102, modes_.applyCenterSA());
}

bool SAStep::waitSAThreadIdle() {
  // Waits at most 100 x 20 ms, about 2 s, for another party to clear the flag. It does not stop
  // the worker itself, and false means the worker was still on at the end.
  for (int i = 0; i < 100 && workerOn_; ++i) tempo::sleepMs(20);
  return !workerOn_;
}

void SAStep::SAresourcemonitorfeature1Click() { s_.sa().SAResourceMonitor = !s_.sa().SAResourceMonitor; }

// The processor now does the reading, so the worker is not needed; the timer stays on to collect
// the traces.
void SAStep::onSAProcThreadStart() { driveWorker(false); }

void SAStep::onSAProcThreadTerminate(bool stopping) {
  // A requested stop needs nothing more. Any other end is logged, and the SA is stopped if it
  // still runs.
  if (stopping) return;
  log("The SA thread unexpectedly stopped", "", -1);
  if (modes_.isSARunning()) modes_.sa_stop();
}

// ---------------------------------------------------------------- run state

void SAStep::resetRunStatistics() {
  // One time stamp serves both counters, so the first sweep and display intervals are measured
  // from the start of the run.
  const auto now = static_cast<int64_t>(tempo::tickCountMs());
  saReadCount = 0;
  saDisplayCount = 0;
  saDisplayInterval = 0;
  lastDisplayTime = now;
  guards.sweepCount = 0;
  guards.sweepInterval = 0;
  guards.lastSweepTime = now;
  scopeUpdate.minUpdateTimeSAScope = s_.sa().minUpdateTimeSAScope;
  scopeUpdate.restart();
  clearSAStepErrors();
  // Drops a resume code left from an earlier run; otherwise the first step would enter a chunk
  // halfway.
  poll.saPendingStep = 0;
}

// Puts the cursors back to the first chunk and point and the filter cycle back to a length of one
// sweep, from where completeVFCycle lengthens it again. It changes no levels in the table.
void SAStep::resetVFState() {
  saChunkIndex = 0;
  proc.vfCycleCount = 0;
  proc.saPointIndex = 0;
  modes_.saPointIndex = 0;
  proc.vfCycleTarget = 1;
  const double bins = spanBinsOf(layout_.sRxBufferSA, rx_ ? rx_->rateToSpanRatio : 2.0, layout_.SASDivRett) * 0.5;
  // Half the span's bins need not be a whole number: 1025 bins give 512.5, and the router gets the
  // 0.5 together with an empty carry.
  router.centreBinFraction = bins - std::trunc(bins);
  router.binFractionCarry = 0;
  extSweepCallCount = 0;
  saFirstSweepPending = true;
  // A table laid out anew starts the persistent traces from its own
  // floors (the minimum at the ceiling).
  if (modes_.saChunkDisplayCount == 0) {
    proc.saChunkDisplayCount = 0;
    proc.saTraceLive = modes_.saTraceLive;
    proc.saTraceMax = modes_.saTraceMax;
    proc.saTraceMin = modes_.saTraceMin;
  }
}

// Mode control keeps the table's cursors for the rest of the window.
void SAStep::syncPointCursors() {
  modes_.saPointIndex = proc.saPointIndex;
  modes_.saChunkDisplayCount = proc.saChunkDisplayCount;
}

void SAStep::clearChannelsAtSweepStart() {
  // A persistent display of several chunks is not cleared, so the old trace stays visible while
  // the new one overwrites it chunk by chunk.
  if ((modes_.persistentDisplay && layout_.nspan > 1) || !win_.liveChannelHasData()) return;
  // Callers invoke this before they raise vfCycleCount, so 0 means the first sweep of a cycle.
  // With a target of 3, the second and third sweeps arrive here with 1 and 2 and clear nothing.
  if (proc.vfCycleTarget == 1 || (proc.vfCycleTarget >= 2 && proc.vfCycleCount == 0)) win_.clearSAChannels();
}

void SAStep::noteSweepDisplayed() {
  const auto now = static_cast<int64_t>(tempo::tickCountMs());
  ++saDisplayCount;
  saDisplayInterval = static_cast<double>(now - lastDisplayTime);
  lastDisplayTime = now;
  if (rates) rates->sweepShown(saDisplayInterval);
}

void SAStep::noteThreadedTrace(bool triggered, int vfCycleCount) {
  // A trace of the processor is a whole sweep: exports stop writing partial
  // copies from here on, as after the first sweep of the unthreaded step.
  saFirstSweepPending = false;
  noteSweepDisplayed();
  proc.saTriggeredSweep = triggered;
  proc.vfCycleCount = vfCycleCount;
}

void SAStep::countSweep() {
  // The guards go first, because they renew the sweepInterval that is handed on in the next line.
  guards.countSweep();
  if (rates) rates->sweepCounted(guards.sweepInterval);
}

bool SAStep::scopeUpdateDue() {
  scopeUpdate.minUpdateTimeSAScope = s_.sa().minUpdateTimeSAScope;
  // Hold and trigger are passed as false because the callers of displaySweep, or displaySweep
  // itself, have tested both before this point.
  return scopeUpdate.due(false, false);
}

bool SAStep::waitingForTrigger() {
  const bool armed = modes_.state.saTriggerArmed();
  return armed && !proc.saTriggeredSweep;
}

// ---------------------------------------------------------------- chains

// Rectangular, or the cosine sum; the chains take it at their next frame.
void SAStep::setWindowRectangular(bool on) {
  const TSLExtendedWindowType t = on ? xwtRect : xwtCosSum;
  chainA.fourier().SetWindowTypeProp(t);
  chainB.fourier().SetWindowTypeProp(t);
}

double SAStep::getWindowENBW() {
  // Chain A speaks for both chains, since setWindowRectangular gives them the same window. Without
  // a device the category is passed as -1.
  return ::getWindowENBW(chainA.fourier().WindowType(), rx_ ? int(rx_->getDeviceCategory()) : -1);
}

void SAStep::setFFTOrder(int order) {
  chainA.fourier().SetOrder(order);
  chainB.fourier().SetOrder(order);
}

void SAStep::startChains() {
  setWindowRectangular(modes_.state.sa.on(SAOption::RectWindowing));
  // Window and order are set before the chains start, so their first frame already has the layout
  // in force.
  setFFTOrder(layout_.saFFTOrder);
  chainA.start();
  chainB.start();
}

void SAStep::stopChains() {
  chainA.stop();
  chainB.stop();
}

// Copies settings, layout and device figures into the point processor and the router, so one step
// works with one consistent set. It must run before any point is processed, because the table may
// have been allocated anew since the last step and the pointer has to follow it.
void SAStep::preparePointProcessing() {
  SAPointProcessor& p = proc;
  p.saPoints = modes_.saPoints.empty() ? nullptr : modes_.saPoints.data();
  // Limited to the real size of the vector, so a count that is ahead of the table cannot lead past
  // its end.
  p.saPointCount = std::min(modes_.saPointCount, static_cast<int>(modes_.saPoints.size()));
  p.outOfScaledB = s_.io().outOfScaledB;
  p.deviceKind = rx_ ? rx_->getDeviceCategory() : 0;
  p.e4000OffsetTuning = rx_ && rx_->isE4000OffsetTuning();
  p.harmonicOrderSA = rx_ ? rx_->harmonic : 1;
  p.rxGainInUse = modes_.proc.getRXGainInUse();
  p.RXLevOffset = s_.tsa().RXLevOffset;
  p.fRXCalibSA = s_.sa().fRXCalibSA;
  p.saCorrectionRef = modes_.saCorrectionRef;
  p.sRxBufferSA = layout_.sRxBufferSA;
  p.ratioSA = rx_ ? rx_->rateToSpanRatio : 2.0;
  p.SASDivRett = layout_.SASDivRett;
  p.triggerVideoArmed = modes_.state.sa.on(SAOption::TriggerVideo);
  p.VTType = s_.sa().VTType;
  p.triggerSATHFFT = s_.sa().triggerSATHFFT;
  p.VFType = s_.sa().VFType;
  p.rnVF = std::max(1, s_.sa().rnVF);
  p.VFSmoothingAttack = s_.sa().VFSmoothingAttack;
  p.VFSmoothingDecay = s_.sa().VFSmoothingDecay;
  p.VFSmoothingAttackWindow = s_.sa().VFSmoothingAttackWindow;
  p.VFSmoothingDecayWindow = s_.sa().VFSmoothingDecayWindow;
  p.maxHoldOn = modes_.state.sa.on(SAOption::MaxHold);
  p.minHoldOn = modes_.state.sa.on(SAOption::MinHold);
  p.boostSA = s_.sa().boostSA;
  p.fastCycleDisabled = guards.fastCycleDisabled;
  p.useVrSAThread = s_.sa().useVrSAThread;
  p.saSubStep = saSubStep;
  p.saSubStepCount = saSubStepCount;
  p.nspan = layout_.nspan;
  p.persistentDisplay = modes_.persistentDisplay != 0;
  p.cycleTimeMs = rates ? rates->cycleTimeMs() : -1;
  // Uses the cycle time set in the line above, so the two must stay in this order.
  p.vfDeepStep = deepSmoothingStep(p.cycleTimeMs, s_.sa().VFDeepSmoothing);
  p.view = win_.traceView();

  router.RXHFDiscriminatorLevel = s_.sa().RXHFDiscriminatorLevel;
  router.fLOOffsetSA = modes_.fLOOffsetSA;
  router.fStepSA = layout_.fStepSA;
  router.vfPerChunk = modes_.vfPerChunk;
  modes_.rnVF = p.rnVF;
}

// ---------------------------------------------------------------- SDR reader

int64_t SAStep::chunkWidth() {
  const double ratio = atLeastOneStep(rx_->rateToSpanRatio);
  // SampleSA 20 MHz at ratio 2 gives 10 MHz; with SASDivRett 2 just half of that belongs to the
  // span, which leaves 5 MHz.
  return std::llround(static_cast<double>(layout_.SampleSA) / ratio / atLeastOneStep(layout_.SASDivRett));
}

// The tuning of a chunk centre x puts the first chunk's LO at
// x + W/2 - W*nspan/2. With harmonic mixing the LO may go past the RX range
// up to the harmonic limit, but both reads must then mix the same way.
bool SAStep::chunkLOPairInRange(int64_t u, int64_t v) {
  if (!rx_) return false;
  const int64_t W = static_cast<int64_t>(std::trunc(static_cast<double>(layout_.SampleSA) /
                                                    atLeastOneStep(rx_->rateToSpanRatio) / atLeastOneStep(layout_.SASDivRett)));
  // With W = 10 MHz and 3 chunks the shift is 5 - 15 = -10 MHz, the distance from the sweep's
  // centre to its first chunk.
  const int64_t shift = W / 2 - (W * std::max(1, layout_.nspan)) / 2;
  const int64_t p = u + shift, q = v + shift;
  const int64_t loMax = rx_->harmonicMode ? rx_->fmaxSAHarmonic : rx_->fmaxRX;
  if (p < rx_->fminRX || q < rx_->fminRX || p > loMax || q > loMax) return false;
  if (!rx_->harmonicMode) return true;
  return (p > rx_->fmaxRX) == (q > rx_->fmaxRX);
}

// The line trigger comes before the external one and counts only while the box is open. With
// neither armed the sweep may start, but saTriggeredSweep stays false, so an armed video trigger
// still has to fire.
bool SAStep::sweepStartTrigger() {
  proc.saTriggeredSweep = false;
  bool fired;
  if (box && box->isOpen() && modes_.state.sa.on(SAOption::TriggerLine))
    fired = testTriggerInput(false, s_.sa().triggerLineExtReq);
  else if (modes_.state.sa.on(SAOption::TriggerExt))
    fired = testTriggerInput(true, s_.sa().triggerLineExtReq);
  else
    return true;
  proc.saTriggeredSweep = fired;
  return fired;
}

bool SAStep::testTriggerInput(bool external, int condition) {
  if (condition >= 0 && condition <= 4) {
    ModemLines lines;
    bool asserted = false;
    if (box && box->modemLines(lines) == 0) asserted = external ? lines.ri : lines.dcd;
    // Line and external input each have their own memory, so a change of source is not mistaken
    // for an edge. If the lines cannot be read, the input counts as not asserted, which is level
    // 1.
    return (external ? extTrigger : lineTrigger).test(asserted, condition);
  }
  if (condition != 5 || !box || !box->isOpen() || s_.io().TriggerINDevice != 1) return false;
  bool fired = false;
  const int waiting = box->readTriggerEvent(fired);
  // Zero means nothing has arrived and a negative count is an error; both leave the trigger
  // waiting.
  if (waiting <= 0) return false;
  // A burst means the box fired more often than the sweep could follow.
  win_.setTriggerButtonAlert(waiting > 1);
  return fired;
}

// When the video filter works per chunk, one read fetches all its frames at once: a frame of 4096
// samples with rnVF 8 needs 32768.
void SAStep::resizeMain(std::vector<double>& I, std::vector<double>& Q) {
  const size_t n =
      static_cast<size_t>(std::max(1, layout_.sRxBufferSA) * (modes_.vfPerChunk ? std::max(1, s_.sa().rnVF) : 1));
  I.resize(n);
  Q.resize(n);
}

// Gives 0 when the tuning is done, kPending when it goes on in the background, or the caller's
// failure code. The resume code is stored after the device has accepted the request, so a refused
// one leaves no pending step.
int SAStep::tune(int64_t f, int code, bool async, int failure) {
  if (async) {
    if (modes_.tuneRXSAAsync(f) != 0) return failure;
    setSAStepError(code);
    return kPending;
  }
  return modes_.tuneRXSA(f) != 0 ? failure : 0;
}

int SAStep::read(std::vector<double>& I, std::vector<double>& Q, int code, bool async, bool& pending) {
  pending = false;
  resizeMain(I, Q);
  // Stale buffers are dropped after a retune or before a triggered sweep;
  // only a fast single-chunk run streams back to back.
  const bool keep = fastCycleInForce() && layout_.nspan == 1 && router.diffSAData == 0 && !proc.saTriggeredSweep &&
                    router.saRouteMode != kRouteUnwantedCombine;
  const int n = static_cast<int>(I.size());
  if (!async) return rx_->readRX(I.data(), Q.data(), n, !keep);
  // The device gets pointers into member buffers and may still fill them after this call returns.
  // They must not be resized until the step resumes, and the resume positions after a read
  // therefore skip this method.
  const int r = rx_->readRXAsync(I.data(), Q.data(), n, !keep);
  if (r != 0) return r;
  setSAStepError(code);
  pending = true;
  return 0;
}

// Tests raw samples while no averaging over sweeps is in force. Once a chunk has fired, the flag
// keeps the rest of the sweep from testing again. A sweep of several chunks is never held back
// here, because a later chunk may still fire; a single chunk is.
bool SAStep::rawTriggerWaits(const std::vector<double>& q) {
  if (!(s_.sa().VTType == 0 && modes_.state.sa.on(SAOption::TriggerVideo) && (s_.sa().rnVF == 1 || modes_.vfPerChunk) &&
        !proc.saTriggeredSweep))
    return false;
  if (rawVideoTriggerHit(q.data(), q.size(), s_.sa().triggerSATH, rx_->sampleScale)) {
    proc.saTriggeredSweep = true;
    return false;
  }
  return layout_.nspan == 1;
}

// Feeds one chunk to the two FFT chains. On the first chunk the channels are cleared before
// vfCycleCount rises, since clearChannelsAtSweepStart takes 0 as the start of a cycle. With a
// mirror read, the upper half comes from the mirror buffers in place of the main ones.
void SAStep::processChunk(bool mirror) {
  if (saChunkIndex == 0) {
    clearChannelsAtSweepStart();
    proc.saPointIndex = 0;
    router.binFractionCarry = 0;
    ++proc.vfCycleCount;
  }
  proc.offsetTuningCounter = 0;
  const int frame = layout_.sRxBufferSA;
  // Chain B first: Q as real and I as imaginary input give the mirror
  // image, the lower half of the band; then chain A the upper half.
  feedSAChains(router, chainB, rxQ.data(), rxI.data(), rxI.size(), frame);
  if (mirror)
    feedSAChains(router, chainA, mirrorI.data(), mirrorQ.data(), mirrorI.size(), frame);
  else
    feedSAChains(router, chainA, rxI.data(), rxQ.data(), rxI.size(), frame);
  syncPointCursors();
}

int SAStep::standardSATimer() {
  if (!rx_ || !rx_->isConnected() || !rx_->RXbufReady()) return -1;
  // Also needed on a resume, because settings or the table may have changed while the device was
  // busy.
  preparePointProcessing();
  int resume = 0;
  if (poll.saPendingStep != 0) {
    const int state = rx_->getAsyncState();
    // Sleeping in a timer tick would hold up the timer's own thread, so it is allowed for the
    // worker, or in a fast cycle with several sub-steps.
    const bool maySleep = workerOn_ || (fastCycleInForce() && saSubStepCount > 1);
    const int r = poll.poll(state, maySleep);
    // poll gives 0 for a busy device, and 0 as a resume code would start the chunk again, so the
    // busy case leaves here first.
    if (state > 0) return 0;
    if (r < 0) return r;
    resume = r;
    if (SAAsyncPoll::isRetune(resume)) modes_.points.calcSACorrectionRef();
  }
  return stepFrom(resume);
}

// Runs one chunk from the given resume code to its end or to the next background operation. For a
// model that retunes and reads in the background, with several chunks and no filters, the first
// call tunes and stores code 1, the second starts the read and stores code 6, and the third
// processes the data. The frequencies are worked out again on each entry and come out the same, as
// saChunkIndex moves on just at the end.
int SAStep::stepFrom(int resume) {
  const Pos at = positionOf(resume);
  const int model = rx_->getModelIndex();
  const bool asyncTune = usesAsyncRetune(model);
  const bool asyncRead = usesAsyncRead(model);
  const double ratio = atLeastOneStep(rx_->rateToSpanRatio);
  const double divRett = atLeastOneStep(layout_.SASDivRett);
  const double fStep = layout_.fStepSA;
  // The centre for this chunk: with chunks of 10 MHz, index 2 lies 20 MHz above fSA.
  const int64_t fc = rx_->fSA + saChunkIndex * chunkWidth();
  const int64_t hb = std::llround(static_cast<double>(layout_.SampleSA) / (2 * ratio) / divRett);
  const int64_t loShift = std::llround(router.diffSAData * fStep);
  // The second read with the LO on the other side is made when the LO is offset by diffSAData bins
  // and fLOOffsetSA is 0.
  const bool mirror = router.diffSAData != 0 && modes_.fLOOffsetSA == 0;
  bool pending = false;
  int r = 0;

  if (at == kStart) {
    // The trigger is tested at the first chunk of a new filter cycle; later chunks and sweeps of
    // the cycle go on without it. A wait still counts as a sweep.
    if (saChunkIndex == 0 && proc.vfCycleCount == 0 && !sweepStartTrigger()) {
      countSweep();
      return 0;
    }
    // Set on a fresh start alone: a resumed chunk has to keep the route it had when it left.
    router.saRouteMode = kRouteNormal;
  }

  // Unwanted-signal-components filter: the chunk read with the LO at both
  // edges of the band; the normal read then combines with them.
  const bool hf =
      s_.sa().RXHarmonicFilter && chunkLOPairInRange(std::llround(fc - hb + fStep), std::llround(fc + hb - fStep));
  // Two extra reads come before the normal one. Each route is set before its tuning, because a
  // background retune leaves the method there and the resumed call no longer passes the
  // assignment.
  if (hf && at <= kHFFeedB) {
    if (at <= kStart) {
      router.saRouteMode = kRouteUnwantedLow;
      if ((r = tune(std::llround(fc - hb + fStep), 3, asyncTune, -3)) != 0) return r == kPending ? 0 : r;
    }
    if (at <= kHFReadA) {
      if ((r = read(rxI, rxQ, 7, asyncRead, pending)) != 0) return r;
      if (pending) return 0;
    }
    if (at <= kHFFeedA) {
      // Feeds the first read under the low route; the switch to the high route has to come after
      // it.
      feedSAChains(router, chainA, rxI.data(), rxQ.data(), rxI.size(), layout_.sRxBufferSA);
      router.saRouteMode = kRouteUnwantedHigh;
      if ((r = tune(std::llround(fc + hb - fStep), 4, asyncTune, -3)) != 0) return r == kPending ? 0 : r;
    }
    if (at <= kHFReadB) {
      if ((r = read(rxI, rxQ, 8, asyncRead, pending)) != 0) return r;
      if (pending) return 0;
    }
    feedSAChains(router, chainA, rxQ.data(), rxI.data(), rxI.size(), layout_.sRxBufferSA);
    router.saRouteMode = kRouteUnwantedCombine;
    // A single chunk without a mirror read is not retuned below, so the LO is brought back from
    // the band edge here.
    if (layout_.nspan == 1) {
      if ((r = tune(rx_->fSA, 5, asyncTune, -3)) != 0) return r == kPending ? 0 : r;
    }
  }

  // A single chunk without a mirror read keeps its tuning, which lets consecutive reads stream
  // without a gap.
  if (at <= kChunkRetune && (layout_.nspan > 1 || mirror)) {
    if ((r = tune(fc + loShift, 1, asyncTune, -3)) != 0) return r == kPending ? 0 : r;
  }
  if (at <= kMainRead) {
    if ((r = read(rxI, rxQ, 6, asyncRead, pending)) != 0) return r;
    if (pending) return 0;
  }
  if (at <= kAfterMainRead) {
    ++saReadCount;
    // With the mirror read still to come a single chunk goes on.
    if (rawTriggerWaits(rxQ) && !mirror) {
      // The chunk index and the cycle count stay as they are, so the next step reads the same
      // chunk again.
      countSweep();
      return 0;
    }
    win_.feedExtScopeIQ(rxI.data(), rxQ.data(), static_cast<int>(rxI.size()));
    if (mirror) {
      // A failure of this second tuning gives -4, which tells it apart from the -3 of the others.
      if ((r = tune(fc - loShift, 2, asyncTune, -4)) != 0) return r == kPending ? 0 : r;
    }
  }
  if (mirror) {
    if (at <= kMirrorRead) {
      if ((r = read(mirrorI, mirrorQ, 9, asyncRead, pending)) != 0) return r;
      if (pending) return 0;
    }
    if (rawTriggerWaits(mirrorQ)) {
      countSweep();
      return 0;
    }
  }

  processChunk(mirror);
  // The index moves on after the data has been fed; endSweep puts it back to 0.
  if (++saChunkIndex >= std::max(1, layout_.nspan)) endSweep(0);
  return 0;
}

// ---------------------------------------------------------------- sweep analysers and spectrometers

int SAStep::startExtSweepChunk(int64_t f) {
  if (!rx_) return -1;
  const int count = std::max(1, s_.sa().nspanEXTSweep);
  // One startRXSweep covers nspanEXTSweep calls: with 4, the first call starts the device and the
  // next three return 0 at once, then the counter wraps to 0.
  const bool first = extSweepCallCount == 0;
  if (++extSweepCallCount >= count) extSweepCallCount = 0;
  if (!first) return 0;
  const int64_t step = layout_.SampleSA / 2;
  // With a step of 10 MHz and 4 points, the first one lies at f + 5 - 20 = f - 15 MHz.
  const int64_t start = f + step / 2 - (step * std::max(1, layout_.nspan)) / 2;
  return rx_->startRXSweep(start, step, count);
}

// Takes one value per call, so a sweep of nspan points needs at least nspan calls. The trigger is
// tested before the tuning, so a waiting sweep does not move the device.
int SAStep::readInputs() {
  if (!rx_ || !rx_->isConnected() || !rx_->RXbufReady()) return -1;
  preparePointProcessing();
  const int nspan = std::max(1, layout_.nspan);
  if (sweepStartWaits()) return 0;
  if (nspan > 1) {
    const int64_t f = rx_->fSA + saChunkIndex * (layout_.SampleSA / 2);
    const int r = s_.sa().SSAUseEXTSweep ? startExtSweepChunk(f) : modes_.tuneRXSA(f);
    if (r != 0) return -3;
  }

  double v = s_.io().outOfScaledB, v2 = s_.io().outOfScaledB;
  // An LO clamped to the device's range leaves the point without a reading.
  if (modes_.fLOOffsetSA == 0) {
    int r;
    const char* text;
    if (s_.sa().SSAUseEXTSweep) {
      r = rx_->readInputsSweep(&v, &v2);
      text = "readInputsSweep returns";
      // A result of 1 replaces both values with the floor, and any positive result then counts as
      // success.
      if (r == 1) v = v2 = s_.io().outOfScaledB;
      if (r > 0) r = 0;
    } else {
      r = rx_->readInputs(v, v2);
      text = "readInputs returns";
    }
    // Here -3 is no failure: the displays are refreshed and the point index stays where it is.
    if (r == -3) {
      win_.refreshSADisplays();
      return 0;
    }
    if (r != 0) {
      log(text, std::to_string(r), 20);
      return -1;
    }
  }
  ++saReadCount;
  if (!acceptPoint(v, nspan)) return 0;
  proc.processSAPoint(v);
  syncPointCursors();
  if (++saChunkIndex < nspan) {
    win_.yAutoZoomStep(0);
    return 0;
  }
  endSweep(1);
  return 0;
}

// One reading of the spectrum holds the whole sweep, so all points are worked out in a single
// call, unlike readInputs with its one point per call.
int SAStep::standardSASPMTimer() {
  if (!rx_ || !rx_->isConnected()) return -1;
  const int count = rx_->spectralChannels;
  if (count <= 0) return -1;
  std::vector<double> values(static_cast<size_t>(count));
  std::vector<int64_t> freqs(static_cast<size_t>(count));
  if (int r = rx_->readSpectrum(values.data(), freqs.data(), count); r != 0) {
    log("readInputs returns", std::to_string(r), 20);
    return -1;
  }
  ++saReadCount;
  preparePointProcessing();
  const int nspan = std::max(1, layout_.nspan);
  const bool rect = modes_.state.sa.on(SAOption::RectWindowing);
  while (saChunkIndex < nspan) {
    // Has an effect on the first point of a cycle alone; for later points it returns false at
    // once.
    if (sweepStartWaits()) return 0;
    const int64_t fp =
        spectrometerPointFrequency(rx_->getRXConverter(), rx_->fSA, saChunkIndex, layout_.SampleSA, nspan);
    const double v = spectrometerPointLevel(fp, values.data(), freqs.data(), count, rx_->spectralChannelWidth, rect);
    if (!acceptPoint(v, nspan)) return 0;
    applyPointVideoFilter(v);
    if (++saChunkIndex >= nspan) {
      endSweep(4);
      break;
    }
    // The scope is held between points so that it does not draw a half-finished sweep.
    win_.setScopeHold(true);
    win_.yAutoZoomStep(0);
  }
  return 0;
}

// Sweep start of the one-value readers: the line or external trigger, and
// the scope held while the video trigger waits. True when the step waits
// (the wait counts as a sweep).
bool SAStep::sweepStartWaits() {
  if (saChunkIndex != 0 || proc.vfCycleCount != 0) return false;
  if (!sweepStartTrigger()) {
    countSweep();
    return true;
  }
  if (modes_.state.sa.on(SAOption::TriggerVideo)) win_.setScopeHold(true);
  return false;
}

// The video trigger on one reading and the cursors of a sweep's first
// point. False when a single-point sweep waits for the trigger.
bool SAStep::acceptPoint(double v, int nspan) {
  if (modes_.state.sa.on(SAOption::TriggerVideo) && s_.sa().rnVF == 1 && !proc.saTriggeredSweep) {
    // The reading is compared with the threshold directly, without the device's sample scale that
    // the raw-sample trigger applies. A sweep of several points goes on without firing, since a
    // later point may exceed the threshold.
    if (v > s_.sa().triggerSATH) {
      proc.saTriggeredSweep = true;
    } else if (nspan == 1) {
      countSweep();
      return false;
    }
  }
  if (saChunkIndex == 0) {
    clearChannelsAtSweepStart();
    proc.saPointIndex = 0;
    ++proc.vfCycleCount;
  }
  return true;
}

// Filters one spectrometer reading into its table point and, when the filter cycle is complete,
// passes it to the holds and the view. The cursor moves on in either case, so the sweeps of a
// cycle stay aligned point by point.
void SAStep::applyPointVideoFilter(double reading) {
  if (!proc.saPoints || proc.saPointIndex >= proc.saPointCount) return;
  ScanPoint& p = proc.saPoints[proc.saPointIndex];
  double v = 0.0;
  // An armed video trigger that has not fired shows nothing yet.
  if (!modes_.state.sa.on(SAOption::TriggerVideo) || proc.saTriggeredSweep) {
    v = reading;
    if (s_.sa().fRXCalibSA)
      v += proc.harmonicOrderSA == 3 ? p.correction3 : proc.harmonicOrderSA == 5 ? p.correction5 : p.correction1;
  }
  const int type = s_.sa().VFType;
  const int n = proc.vfCycleCount;
  if (n == 1) {
    if (type == kVFSmoothing) {
      // Smoothing carries its level over from the cycle before; a level of exactly 0 is taken as
      // not yet set and receives the reading.
      if (p.level == 0) p.level = v;
    } else {
      p.level = v;
      p.powerSum = v;
    }
  } else if (type == kVFPeakHold) {
    p.level = std::max(p.level, v);
  } else if (type == kVFAverage) {
    p.powerSum += v;
    // Readings of 10, 20 and 30 add up to 60, so the third sweep shows 20.
    p.level = n > 0 ? p.powerSum / n : p.powerSum;
  }
  if (type == kVFSmoothing) {
    const double L = p.level;
    // With level -60, attack 2 and an attack window of 10, a reading of -55 moves the level to
    // -58, while -45 lies beyond the window and is taken at once. Falling readings use the decay
    // pair in the same way.
    if (v > L + s_.sa().VFSmoothingAttackWindow || v < L - s_.sa().VFSmoothingDecayWindow)
      p.level = v;
    else if (v > L)
      p.level = std::min(L + s_.sa().VFSmoothingAttack, v);
    else if (v < L)
      p.level = std::max(L - s_.sa().VFSmoothingDecay, v);
  }
  // With a target of 4, the first three sweeps change just the point's level; holds and view
  // receive the filtered result of the fourth.
  if (n == proc.vfCycleTarget) {
    SATraceView* view = win_.traceView();
    if (modes_.state.sa.on(SAOption::MaxHold)) {
      p.maxHold = std::max(p.maxHold, p.level);
      if (view) view->appendPoint(1, p.maxHold);
    }
    if (modes_.state.sa.on(SAOption::MinHold)) {
      p.minHold = std::min(p.minHold, p.level);
      if (view) view->appendPoint(2, p.minHold);
    }
    if (view) view->appendPoint(0, p.level);
    if (proc.saChunkDisplayCount < proc.saPointCount) ++proc.saChunkDisplayCount;
  }
  ++proc.saPointIndex;
  syncPointCursors();
}

// ---------------------------------------------------------------- sweep end

void SAStep::endSweep(int reader) {
  // Back to the first chunk before anything is shown or announced, so listeners find the step
  // ready for the next sweep.
  saChunkIndex = 0;
  saFirstSweepPending = false;
  countSweep();
  if (completeVFCycle(proc.vfCycleCount, proc.vfCycleTarget, modes_.vfPerChunk, std::max(1, s_.sa().rnVF)))
    updateVFReadout();
  // completeVFCycle has just set the count to 0 if the cycle was finished. With rnVF 1 or less,
  // each sweep counts as a finished cycle.
  const bool cycleDone = s_.sa().rnVF <= 1 || proc.vfCycleCount == 0;
  const SweepReader kind =
      reader == 0 ? SweepReader::SDR : reader == 1 ? SweepReader::SweepAnalyser : SweepReader::Spectrometer;
  bool announced = false;
  if (reader == 0) {
    if (cycleDone) {
      announced = displaySweep(true, kind);
      // Held again after the display, so the next sweep builds up unseen; a persistent display of
      // several chunks stays free to show its progress.
      if (!(modes_.persistentDisplay && layout_.nspan > 1)) win_.setScopeHold(true);
      win_.yAutoZoomStep(0);
    }
  } else if (cycleDone && !waitingForTrigger() && !modes_.state.sa.on(SAOption::Hold) && win_.liveChannelHasData()) {
    announced = displaySweep(false, kind);
    if (reader == 1 && modes_.state.sa.on(SAOption::TriggerVideo)) win_.setScopeHold(true);
  }
  // A sweep that was not shown is announced all the same (folding and the
  // persistence title follow every sweep).
  if (!announced) announceSweep(kind, false, false);
  win_.updateXAxisLabel();
}

// What a finished sweep shows; the shown sweep is announced while the scope
// is still free, so that what follows it (markers) lands in the picture.
bool SAStep::displaySweep(bool sdr, SweepReader reader) {
  if (sdr) {
    // An SDR sweep is counted as displayed even while the trigger or Hold keeps it back. For the
    // other readers endSweep has tested both before calling.
    if (win_.liveChannelHasData()) noteSweepDisplayed();
    if (waitingForTrigger() || modes_.state.sa.on(SAOption::Hold)) return false;
  } else {
    noteSweepDisplayed();
  }
  const bool due = scopeUpdateDue();
  if (due) win_.setScopeHold(false);
  announceSweep(reader, true, due);
  return true;
}

// The result points at the live table and layout and copies neither. The span becomes invalid once
// the table is allocated anew, so a listener that keeps the trace longer has to copy it.
void SAStep::announceSweep(SweepReader reader, bool displayed, bool scopeUpdated) {
  SweepResult r;
  r.reader = reader;
  const size_t n = std::min(modes_.saPoints.size(), static_cast<size_t>(std::max(0, modes_.saPointCount)));
  r.trace = std::span<const ScanPoint>(modes_.saPoints.data(), n);
  r.layout = &layout_;
  r.displayed = displayed;
  r.scopeUpdated = scopeUpdated;
  r.sweepIntervalMs = guards.sweepInterval;
  r.finishedMs = static_cast<uint64_t>(guards.lastSweepTime);
  modes_.events.sweepFinished.emit(r);
}

// ---------------------------------------------------------------- guards' view of the window

int SAStepGuardPort::deviceKind() { return st_.rx_ ? st_.rx_->getDeviceCategory() : 0; }
// Reports whether the worker is driving at this moment, not whether the user has chosen it.
bool SAStepGuardPort::vrSAThreadEnabled() { return st_.workerOn_; }
void SAStepGuardPort::setTimerSAFast() { st_.setTimerSAFast(); }
int SAStepGuardPort::rnVF() { return st_.s_.sa().rnVF; }
void SAStepGuardPort::setRnVF(int n) {
  // Written in both places, because the copy in mode control would otherwise lag until the next
  // preparePointProcessing.
  st_.s_.sa().rnVF = n;
  st_.modes_.rnVF = n;
}
bool SAStepGuardPort::vfPerChunk() { return st_.modes_.vfPerChunk; }
void SAStepGuardPort::resetVideoFilter() {
  // The buffers come first, since resetVFState derives the bin fraction from the buffer size in
  // the layout.
  st_.modes_.recreateRXBufSA();
  st_.resetVFState();
  st_.updateVFReadout();
}
int SAStepGuardPort::FFTSizeSA() { return st_.s_.sa().FFTSizeSA; }
void SAStepGuardPort::setFFTSizeSA(int n) { st_.s_.sa().FFTSizeSA = n; }
void SAStepGuardPort::updateFFTSizeReadout() { st_.modes_.panelView().refreshReadouts(SAFFTSize); }
// The leading :: is needed: without it the method would call itself without end.
const std::vector<int>& SAStepGuardPort::fftSizeList() { return ::fftSizeList(); }
int SAStepGuardPort::DMDFFTSizeMinPref() { return st_.s_.gen().DMDFFTSizeMinPref; }
int SAStepGuardPort::SAProcStop(int n) { return st_.modes_.SAProcStop(n); }
int SAStepGuardPort::SAProcCheck(int n) { return st_.modes_.SAProcCheck(n); }
int SAStepGuardPort::updateSpanSA() { return st_.modes_.updateSpanSA(); }
int SAStepGuardPort::checkErrFunc(int n, int code) { return st_.modes_.checkErrFunc(n, code); }
