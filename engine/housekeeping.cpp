/*
 * Runs the window's periodic duties from idleHousekeeping, which does nothing while the connection
 * is powered off. Each duty compares its own deadline with mainTempo and sets the next one when it
 * fires, so the passes may come at any pace. Producers feed the rate meters between passes; the
 * one-second block turns the counts into periods, and the indicator block later compares these
 * with their limits. Results leave as events, while deferred actions and mode stops or restarts go
 * through the links.
 */
#include "engine/housekeeping.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <unistd.h>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "base/levellog.h"
#include "devices/extmodthreadbase.h"
#include "engine/modestate.h"
#include "dsp/videofilter.h"

namespace {

// Channels 0 to 8 are fixed, so 9 is the first index that may be removed.
constexpr int kFixedScopeChannels = 9;
constexpr int kTypeomodExt = 5;

}  // namespace

uint32_t blinkNumEditColour(uint32_t rgb) {
  if (rgb == kNumEditSkyBlue) return kNumEditAqua;
  if (rgb == kNumEditAqua) return kNumEditSkyBlue;
  return rgb;
}

// With an open window and 10 events or fewer, count and stamp are kept, so slow events add up over
// several calls. At 4 events a second and one call a second, the count reaches 12 on the third
// call after the opening one, and the period becomes 3000 / 12 = 250 ms.
void RateMeter::evaluate(uint64_t nowMs) {
  if (count > 10 && stampMs != 0) {
    periodMs = static_cast<double>(nowMs - stampMs) / count;
    count = 0;
    stampMs = nowMs;
  } else {
    periodMs = lastIntervalMs;
    // The first evaluation of a run opens the window the mean is taken over;
    // measured from 0 it would span the whole uptime.
    if (stampMs == 0) {
      stampMs = nowMs;
      count = 0;
    }
  }
}

void RateMeter::restart() {
  count = 0;
  stampMs = 0;
}

Housekeeping::Housekeeping(MainSettings& s, const ActiveDevices& dev, HousekeepingLinks links, HousekeepingHost& host)
    : log([](const std::string& text, const std::string& detail, int level) {
        mainLevelLog().traceLog(text, detail, level);
      }),
      s_(s),
      dev_(dev),
      links_(links),
      host_(host) {
  // The first folding autosave comes one period after the window's creation.
  foldingSaveDeadline = mainTempo.deadlineSeconds(static_cast<uint32_t>(std::max(1, s_.sa().SACFUpdateTimeSec)));
}

// Gives callers an object in either case, so they need no null check.
SAFolding& Housekeeping::fold() { return folding ? *folding : noFolding(); }

// A deferred action's deadline that is armed and has passed: cleared and true.
bool Housekeeping::armed(uint64_t& deadline) {
  if (deadline == 0 || !mainTempo.expiredMs(deadline)) return false;
  // Clearing before the caller acts makes the deadline fire once and lets the action arm it again.
  deadline = 0;
  return true;
}

void Housekeeping::sweepCounted(double intervalMs) {
  ++saCycle.count;
  saCycle.lastIntervalMs = intervalMs;
}

void Housekeeping::waterfallFed(bool window, double intervalMs) {
  RateMeter& m = window ? extWF : wf;
  ++m.count;
  m.lastIntervalMs = intervalMs;
}

void Housekeeping::sweepShown(double intervalMs) {
  ++saDisplay.count;
  saDisplay.lastIntervalMs = intervalMs;
}

void Housekeeping::idleHousekeeping() {
  if (!links_.connection.isPoweredOn()) return;

  // The code is reset before the modes are stopped, so one error causes one stop. The early return
  // leaves the remaining duties to the next pass.
  if (const int code = mathErrorCode ? mathErrorCode->load() : 0; code != 0) {
    char b[96];
    std::snprintf(b, sizeof b, "Initiating shutdown due to math errors code:%d", code);
    *mathErrorCode = 0;
    links_.modes.stopModesWithReason(b);
    return;
  }

  HousekeepingTick pass{tempo::tickCountMs()};
  if (autoZoomActive) {
    autoZoomY.emit({});
    // A zero deadline sets no time limit: the zoom then stays active until autoZoomActive is
    // cleared elsewhere. The event goes out before this test, so the expiring pass still updates
    // the zoom.
    if (autoZoomDeadline != 0 && mainTempo.expiredMs(autoZoomDeadline)) autoZoomActive = 0;
  }

  deferredActions();

  if (mainTempo.expiredSeconds(secondTickDeadline)) {
    secondTickDeadline = mainTempo.deadlineSeconds(1);
    int& accel = links_.deferredSA.pendingSA().knobAccel;
    // The knob acceleration decays by 10 a second down to 1, for example 25, 15, 5, 1.
    accel = accel <= 10 ? 1 : accel - 10;
    if (knobAccelB > 1) --knobAccelB;
  }

  if (mainTempo.expiredMs(lockCheckDeadline)) {
    lockCheckDeadline = mainTempo.deadlineMs(1000);
    oneSecondBlock();
  }

  if (s_.io().GPSModel > 0 && mainTempo.expiredMs(gpsPollDeadline)) {
    gpsPollDeadline = mainTempo.deadlineMs(300);
    gpsPoll.emit(GpsPollDue{});
  }

  if (mainTempo.expiredSeconds(uiBlinkDeadline)) {
    uiBlinkDeadline = mainTempo.deadlineSeconds(1);
    indicatorBlock();
  }

  if (mainTempo.expiredSeconds(statusRefreshDeadline)) {
    statusRefreshDeadline = mainTempo.deadlineSeconds(5);
    pass.refreshStatus = true;
  }
  // Emitted last, so subscribers run after this pass's own duties.
  tick.emit(pass);
}

void Housekeeping::deferredActions() {
  RunningModes& m = links_.modes;
  DeferredSAActions& sa = links_.deferredSA;
  // armed() clears the deadlines through this const copy, which works because its members are
  // references to them.
  const DeferredSAActions::Pending pending = sa.pendingSA();
  // armed() comes first and consumes the request, so if limiting the span fails the action is
  // dropped, not retried. The event goes out before the centre is applied.
  if (armed(pending.restartDeadline) && m.checkErrFunc(113, sa.limitSpanSAToDeviceRange()) == 0) {
    deferredSAApplied.emit(DeferredSAApplied{true});
    m.checkErrFunc(114, sa.applyCenterSA());
    sa.rebuildScanPoints();
  }
  if (armed(pending.spanDeadline) && m.checkErrFunc(110, sa.limitSpanSAToDeviceRange()) == 0) {
    deferredSAApplied.emit(DeferredSAApplied{false});
    sa.calcfCampLimitSA();
    // SA processing is stopped before the span changes and checked again afterwards; keep this
    // order. The results go to checkErrFunc but do not cut the sequence short.
    m.checkErrFunc(123, sa.SAProcStop(123));
    m.checkErrFunc(111, sa.updateSpanSA());
    m.checkErrFunc(123, sa.SAProcCheck(123));
  }
  if (armed(pendingSAProcCheckDeadline)) m.checkErrFunc(150, sa.SAProcCheck(150));
}

// The loss is only logged and emitted here; ending the session is left to the subscribers of
// sessionLost. The false result makes oneSecondBlock skip its other work.
bool Housekeeping::checkSessionLock() {
  // The lock knows more than the stored pid: a session whose pid never
  // reached a full disk still owns the configuration while it holds the flock.
  if (!sessionLock || sessionLock->stillOwned()) return true;
  const auto pid = static_cast<int32_t>(sessionLock->ownPid());
  char b[96];
  std::snprintf(b, sizeof b, "This session pid=%ul is invalid. Closed", static_cast<unsigned>(pid));
  log(b, "", -1);
  sessionLost.emit(SessionLost{pid});
  return false;
}

void Housekeeping::oneSecondBlock() {
  if (!checkSessionLock()) return;

  HousekeepingSecond sec;
  // An active auto zoom blinks LZReset with its own phase. Otherwise the plain look is sent here
  // for the new zoom style, while indicatorBlock sets the label for the old one.
  if (autoZoomActive) {
    lzPhase_ = !lzPhase_;
    sec.showLZReset = true;
    sec.lzReset = IndicatorLook{true, lzPhase_};
  } else if (!s_.sa().XYZoomOldStyle) {
    sec.showLZReset = true;
  }

  sec.saRunning = links_.modes.isSARunning();
  if (sec.saRunning) {
    // Must run before the coefficient below, which uses the cycle period renewed here.
    rateMeters();
    if (s_.sa().VFType == kVFSmoothSdB) {
      // The coefficient is the inverse of the number of cycles in the smoothing time: with
      // VFDeepSmoothing 2 and a 50 ms cycle, 2 * 1000 / 50 = 40 cycles give 0.025. A period of
      // zero, before anything was measured, gives 0 instead of a division by zero.
      vfCoefficient = saCyclePeriodMs > 0 ? 1.0 / (s_.sa().VFDeepSmoothing * 1000.0 / saCyclePeriodMs) : 0.0;
    } else if (s_.sa().VFType == kVFFolding) {
      sec.refreshVFReadout = true;
    }
    if (links_.connection.saProcRunning()) {
      refillPeriodMs = links_.connection.saProcRefillTime();
      sec.refreshDPXPersistence = true;
    } else if (refill.count > 0) {
      const uint64_t now = tempo::tickCountMs();
      // The first refills after a restart only open the window, as there is no start time to
      // measure from. Later, 4 refills in 2000 ms give 500 ms. Unlike RateMeter::evaluate, a
      // single refill is enough to close a window.
      if (refill.stampMs != 0) {
        refillPeriodMs = static_cast<double>(now - refill.stampMs) / refill.count;
        sec.refreshDPXPersistence = true;
      }
      refill.count = 0;
      refill.stampMs = now;
    }
    sec.refreshTriggerLabels = links_.state && links_.state->saTriggerArmed();
    if (fold().cumulativeFoldingChecked()) {
      if (mainTempo.expiredSeconds(foldingSaveDeadline)) {
        // The lower limit of 1 keeps a zero or negative setting from becoming an immediate or,
        // after the unsigned cast, a huge delay.
        foldingSaveDeadline = mainTempo.deadlineSeconds(static_cast<uint32_t>(std::max(1, s_.sa().SACFUpdateTimeSec)));
        fold().endCumulativeFolding(true);
      } else {
        fold().endCumulativeFolding(false);
      }
    }
  } else {
    // The next run measures from its own start, not across the pause.
    for (RateMeter* m : {&saCycle, &wf, &extWF, &saDisplay, &refill}) m->restart();
  }

  extModStreamEnd();

  sec.tsaRunning = links_.modes.isTSARunning();
  // armed() clears the deadline, so the request to hide the label is sent once.
  sec.hidePeakThreshold = armed(peakThresholdLabelDeadline);
  second.emit(sec);
  temperatures();
}

void Housekeeping::rateMeters() {
  const uint64_t now = tempo::tickCountMs();
  // The cycle period has three sources in order of preference: the SA processor's frame time, the
  // spectrometer's own value, or the counted sweeps. The first two write through the reference
  // into saCycle.periodMs, so cycleTimeMs() returns the right one in each case.
  if (links_.connection.saProcRunning()) {
    saCyclePeriodMs = links_.connection.saProcFrameTime();
  } else if (dev_.rxDevice != nullptr && dev_.rxDevice->getDeviceCategory() == kCategorySpectrometer) {
    saCyclePeriodMs = dev_.rxDevice->getLevelFactor();
  } else {
    saCycle.evaluate(now);
  }
  wf.evaluate(now);
  extWF.evaluate(now);
  saDisplay.evaluate(now);
}

void Housekeeping::restartAfterExtMod() {
  const int mode = extModRestartMode;
  // The request is consumed before the start, so a failed start is not repeated and a second call
  // does nothing until a new mode is set.
  extModRestartMode = 0;
  if (mode == 1) {
    const int r = links_.modes.gen_start();
    if (r != 0) {
      log("gen_start return ", std::to_string(r), -1);
      if (links_.state) links_.state->modes.set(ModeSwitch::GEN, false);
    }
  } else if (mode == 2) {
    const int r = links_.modes.sweeper_start();
    if (r != 0) {
      log("sweeper_start return ", std::to_string(r), -1);
      if (links_.state) links_.state->modes.set(ModeSwitch::Sweeper, false);
    }
  }
}

// External modulation can be streamed by the TX device or by a thread, and the end of each is
// noticed here by polling. The modes are stopped before restartAfterExtMod starts the requested
// one, and that restart happens only while the modulation type is still the external one.
void Housekeeping::extModStreamEnd() {
  RunningModes& m = links_.modes;
  auto stopBoth = [&] {
    if (m.isGENOn()) m.gen_stop();
    if (m.isSweeperRunning()) m.sweeper_stop(true);
  };
  sdrdevice* tx = dev_.txDevice;
  if (tx != nullptr && tx->hasExtModStream() && !tx->isExtModRunning()) {
    stopBoth();
    if (s_.gen().typeomod == kTypeomodExt) restartAfterExtMod();
  }
  if (extModThread && extModThread->terminated) {
    // The finished thread is released before the restart, so a thread stored during the restart is
    // not the one dropped here.
    extModThread.reset();
    if (s_.gen().typeomod == kTypeomodExt) {
      stopBoth();
      restartAfterExtMod();
    }
  }
}

EmptyChannelRemoval emptyExtraChannel(const std::vector<bool>& channelEmpty) {
  const int n = static_cast<int>(channelEmpty.size());
  // Searches from the highest index and reports one channel per call, so the indices below it stay
  // valid when it is deleted. With 11 channels, of which 9 and 10 are empty, the result is {10,
  // false}; the next call sees 10 channels and gives {9, true}.
  for (int i = n - 1; i >= kFixedScopeChannels; --i)
    if (channelEmpty[i]) return {i, n - 1 == kFixedScopeChannels};
  return {};
}

void Housekeeping::judge(int device, sdrdevice* d, const std::string& checkLine) {
  auto stop = [this](const std::string& reason) { links_.modes.stopModesWithReason(reason); };
  // Devices are numbered from 1 and their watches from 0. The stop callback lets the temperature
  // check shut the modes down with its own reason.
  const TempVerdict v = watchTemperature(d, temp[device - 1], s_, checkLine, log, stop);
  if (v.read && v.led != TempLed::Unchanged) tempLed.emit(TempLedChange{device, v.led});
}

void Housekeeping::readTemperaturesDev1() { judge(1, dev_.sdrDevice1.get(), ""); }
void Housekeeping::readTemperaturesDev2() { judge(2, dev_.sdrDevice2.get(), "Check temp device 2"); }
void Housekeeping::readTemperaturesDev3() { judge(3, dev_.sdrDevice3.get(), "Check temp device 3"); }

void Housekeeping::restartTemperatureWatch(int extraDevices) {
  if (extraDevices >= 1) {
    // The watch is cleared before the reading, so nothing from the earlier session enters the new
    // verdict.
    temp[1] = TempWatch{};
    readTemperaturesDev2();
  }
  if (extraDevices >= 2) {
    temp[2] = TempWatch{};
    readTemperaturesDev3();
  }
}

void Housekeeping::setTemperaturesUnread() {
  for (TempWatch& w : temp) w = TempWatch{};
}

void Housekeeping::temperatures() {
  sdrdevice* d1 = dev_.sdrDevice1.get();
  // Device 1 gates the whole round: while it is missing or disconnected the other two are not read
  // either. The deadline is not renewed then, so a reading that falls due meanwhile follows as
  // soon as device 1 is back.
  if (d1 == nullptr || !d1->isConnected() || !mainTempo.expiredSeconds(tempDeadline)) return;
  tempDeadline = mainTempo.deadlineSeconds(static_cast<uint32_t>(s_.frame().tdeltaTemp));
  readTemperaturesDev1();
  sdrdevice* d2 = dev_.sdrDevice2.get();
  // Device 2 is read in any set-up but the single one, device 3 only in the triple one.
  if (s_.frame().multdevices != kSingleDevice && d2 != nullptr && d2->isConnected()) readTemperaturesDev2();
  sdrdevice* d3 = dev_.sdrDevice3.get();
  if (s_.frame().multdevices == kTripleDevices && d3 != nullptr && d3->isConnected()) readTemperaturesDev3();
}

void Housekeeping::indicatorBlock() {
  // The screen is read once, so that the labels of one round are judged from the same facts.
  const IndicatorScreen scr = host_.indicatorScreen();
  IndicatorBlock out;
  // Flips once per block, so a full blink takes two rounds, about two seconds.
  blinkPhase_ = !blinkPhase_;
  const IndicatorLook blink{false, blinkPhase_}, boldBlink{true, blinkPhase_}, plain{};
  auto rate = [&](Indicator which, int index, int limitMs, double periodMs) {
    // A period equal to the limit is not slow: with a limit of 50 ms, 50 stays plain and 80
    // blinks.
    const bool slow = limitMs < periodMs;
    out.ratePeriodMs[index] = periodMs;
    out.rateSlow[index] = slow;
    out.set(which, slow ? blink : plain);
  };
  rate(Indicator::LMRtimeWF, 0, s_.sa().minUpdateTimeFW, wfPeriodMs);
  rate(Indicator::LMRtimeWFExt, 1, s_.sa().minUpdateTimeFWext, extWFPeriodMs);
  rate(Indicator::LMRtimeSA, 2, s_.sa().minUpdateTimeSAScope, saDisplayPeriodMs);
  out.set(Indicator::LTSATitle, IndicatorLook{false, scr.tsaTitleHarmonic});
  out.set(Indicator::LhFactor, IndicatorLook{false, scr.hFactorLabelVisible});

  const bool sa = links_.modes.isSARunning(), tsa = links_.modes.isTSARunning();
  out.set(Indicator::LVFType,
          sa && s_.sa().VFType == kVFFolding && !links_.connection.saProcRunning() ? boldBlink : plain);
  // With the new zoom style the label is left unset here, because oneSecondBlock already sends its
  // look.
  if (s_.sa().XYZoomOldStyle) out.set(Indicator::LZReset, (sa || tsa) && scr.scopeXZoomed ? boldBlink : plain);
  out.set(Indicator::LWFIntResAdapt, (sa || tsa) && scr.scopeXZoomed && s_.sa().WFResAdaptint ? boldBlink : plain);
  out.set(Indicator::LWFExtResAdapt, (sa || tsa) && scr.extWFYZoomed && s_.sa().WFResAdaptext ? boldBlink : plain);

  const int mod = s_.gen().typeomod;
  // Types 0 to 3, 6 and 7 qualify; the external type 5 is thereby excluded.
  const bool toneMod = (mod >= 0 && mod <= 3) || mod == 6 || mod == 7;
  const bool centreOnly = links_.state && links_.state->gen.on(GenOption::OnlyCenterLevel);
  out.set(Indicator::LFCenterdBGEN,
          scr.genPanelEnabled && centreOnly && scr.genLevelSlider > 0 && toneMod ? blink : plain);
  out.set(Indicator::LSBBoostST, scr.saPanelEnabled && links_.connection.fastCycleOff() ? blink : plain);
  out.set(Indicator::LFFTSize, scr.fftSizeCaptionHasParen ? blink : plain);

  sdrdevice* tx = dev_.txDevice;
  // Either source makes the label blink. A thread counts until it is finished, whereas a device
  // stream also needs a running generator or sweeper, the enabled panel and the external type.
  const bool threadStreams = extModThread && !extModThread->isFinished();
  const bool deviceStreams = tx != nullptr && tx->hasExtModStream() &&
                             (links_.modes.isGENOn() || links_.modes.isSweeperRunning()) && scr.genPanelEnabled &&
                             mod == kTypeomodExt;
  out.set(Indicator::LSBMODEXT, threadStreams || deviceStreams ? blink : plain);

  // The calibration labels keep their weight (bold = that step is due) and
  // only the colour blinks.
  const Indicator cal[] = {Indicator::LShort, Indicator::LOpen, Indicator::LLoad, Indicator::LCalibReq};
  // The order of cal must match the first four entries of calibrationBold; the fifth belongs to
  // LRXDrift.
  for (int i = 0; i < 4; ++i) {
    const bool bold = scr.calibrationBold[i];
    out.set(cal[i], IndicatorLook{bold, scr.tsaPanelEnabled && tsa && bold && blinkPhase_});
  }
  // When no drift calibration is due the label is not set at all, so has() is false for it in this
  // round.
  if (scr.tsaPanelEnabled && scr.calibrationBold[4]) out.set(Indicator::LRXDrift, boldBlink);
  // Stored before the event, so a subscriber that reads lastIndicators finds the current block.
  lastIndicators = out;
  indicators.emit(out);
}
