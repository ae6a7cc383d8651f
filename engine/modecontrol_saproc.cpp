// Threaded spectrum processing: whether the processor can take the SA, its
// pause, configuration and restart around every parameter change, the
// settings it takes while running, and the collection of its traces.
#include <cmath>

#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/satrigger.h"

namespace {

// Window without the threaded-processing controls.
SAProcHost& noWindow() {
  static SAProcHost none;
  return none;
}

bool isSpectrometer(sdrdevice* d) { return d && d->getDeviceCategory() == kCategorySpectrometer; }

}  // namespace

SAProcHost& ModeControl::procHost() { return saProcHost ? *saProcHost : noWindow(); }

// Stops a running processor; a time-out is a failure of the caller.
int ModeControl::stopSAProcLogged(const char* caller) {
  if (!saProc->stop(false)) {
    log(std::string("SAProcess Stop return error (") + caller + ")", "", -1);
    return -2;
  }
  updateSAThreadControls();
  return 0;
}

int ModeControl::SAProcStop(int op) {
  if (!isSARunning() || !s_.rSAProcThread) return 0;
  if (!saProc || !saProc->exists()) return -1;
  log("SAProcStop()", std::to_string(op), 20);
  if (!saProc->isRunning()) return 0;
  return stopSAProcLogged("SAProcStop()");
}

bool ModeControl::canRunSAProcThreaded() {
  if (layout_.nspan != 1) return false;
  int64_t rate = 0;
  if (s_.MaxInstantMSPS != 0 && rxDevice && rxDevice->get_sampling_frequency(rate, false) == 0 &&
      rate > s_.MaxInstantMSPS)
    return false;
  return !state.saImageFilterOn();
}

int ModeControl::startSAProc() {
  SAProcStartArgs a;
  a.pointCount = saPointCount;
  a.persistenceRows = s_.DPXDisplay ? s_.ndpxcamp : 0;
  a.fftSize = 1u << layout_.saFFTOrder;
  a.zeroSpan = zeroSpanActive != 0;
  a.FoldingBlocks = s_.FoldingBlocks;
  DemodSettings& d = a.demod;
  d.DMDType = s_.DMDType;
  d.DMDVolume = s_.DMDVolume;
  const bool amOrSSB = s_.DMDType == 1 || s_.DMDType == 6 || s_.DMDType == 7;
  d.afGain = amOrSSB ? s_.DMDAFGainAMSSB : s_.DMDAFGain;
  d.DMDAFBw = s_.DMDAFBw;
  d.refGainSA = layout_.refGainSA;
  d.DMDFMSquelch = s_.DMDFMSquelch;
  d.DMDSSBProcessType = s_.DMDSSBProcessType;
  d.DMDFMDemodType = s_.DMDFMDemodType;
  d.sampleRate = static_cast<int64_t>(layout_.SampleSA);
  a.rbw = getRBWSA();
  a.ZeroSpanMode = s_.ZeroSpanMode;
  a.ZSIFBwZS = s_.ZSIFBwZS;
  a.fDecimIFZS = s_.fDecimIFZS;
  a.boxFirmwareVersion = boxFirmwareVersion;
  a.cumulativeFolding = fold().cumulativeFoldingChecked();
  a.waterfallMaxHold =
      s_.WFON && ((s_.WFSelected == 1 && s_.MaxHoldPlotTimerWFExt) || (s_.WFSelected == 0 && s_.MaxHoldPlotTimerWFInt));
  if (int r = saProc->start(a); r != 0) {
    log("SAProcess Start return ", std::to_string(r), -1);
    return -3;
  }
  return 0;
}

int ModeControl::SAProcCheck(int op) {
  if (!isSARunning() || !s_.rSAProcThread) return 0;
  if (!saProc || !saProc->exists()) return -1;
  log("SAProcCheck()", std::to_string(op), 20);
  if (saProc->isRunning()) {
    if (int r = stopSAProcLogged("SAProcCheck()"); r != 0) return r;
  }
  if (canRunSAProcThreaded()) {
    SAProcPushParams();
    SAProcPushPersistenceRange();
    if (int r = startSAProc(); r != 0) return r;
    updateSAThreadControls();
    SAProcPushScanPoints();
    return 0;
  }
  leaveZeroSpan();
  acq().enableSADrive(true);
  return recreateRXBufSA() != 0 ? -4 : 0;
}

int ModeControl::SAProcUpdCheck(int op) {
  if (!isSARunning() || !s_.rSAProcThread) return 0;
  if (!saProc || !saProc->exists()) return -1;
  log("SAProcUpdCheck()", std::to_string(op), 20);
  if (canRunSAProcThreaded()) {
    SAProcPushParams();
    SAProcPushPersistenceRange();
    if (!saProc->isRunning()) {
      if (int r = startSAProc(); r != 0) return r;
      updateSAThreadControls();
    }
    SAProcPushScanPoints();
    return 0;
  }
  if (saProc->isRunning()) {
    if (int r = stopSAProcLogged("SAProcUpdCheck()"); r != 0) return r;
    leaveZeroSpan();
    acq().enableSADrive(true);
    if (recreateRXBufSA() != 0) return -4;
  }
  return 0;
}

void ModeControl::SAProcPushParams() {
  if (!saProc || !saProc->exists()) return;
  SAProcSettings p;
  p.triggerLineExtReq = s_.triggerLineExtReq;
  p.rnVF = s_.rnVF;
  p.triggerSATH = s_.triggerSATH;
  p.triggerSATHFFT = s_.triggerSATHFFT;
  p.triggerSATHFFTRange = s_.triggerSATHFFTRange;
  p.VFType = s_.VFType;
  p.VFSmoothingAttack = s_.VFSmoothingAttack;
  p.VFSmoothingDecay = s_.VFSmoothingDecay;
  p.VFSmoothingAttackWindow = s_.VFSmoothingAttackWindow;
  p.VFSmoothingDecayWindow = s_.VFSmoothingDecayWindow;
  p.levelK = getRXGainInUse();
  p.triggerLFSATH = s_.triggerLFSATH;
  p.startBinOffset =
      fLOOffsetSA > 0 && layout_.fStepSA > 0 ? static_cast<int>(std::lround(fLOOffsetSA / layout_.fStepSA)) : 0;
  p.ZeroSpanNBin = s_.ZeroSpanNBin;
  p.harmonic = rxDevice ? rxDevice->harmonic : 1;
  p.VFDeepSmoothing = s_.VFDeepSmoothing;
  p.ZeroSpanType = s_.ZeroSpanType;
  // What the processor reads of the window besides the posted values.
  p.divisionRatio = layout_.SASDivRett;
  p.lineTrigger = state.sa.on(SAOption::TriggerLine);
  p.extTrigger = state.sa.on(SAOption::TriggerExt);
  p.videoTrigger = state.sa.on(SAOption::TriggerVideo);
  p.VTType = s_.VTType;
  p.VTTypeZS = s_.VTTypeZS;
  p.RXLevOffset = s_.RXLevOffset;
  p.maxHold = state.sa.on(SAOption::MaxHold);
  p.minHold = state.sa.on(SAOption::MinHold);
  p.windowType = state.sa.on(SAOption::RectWindowing) ? xwtRect : xwtCosSum;
  p.TriggerINDevice = s_.TriggerINDevice;
  p.fRXCalibSA = s_.fRXCalibSA;
  p.displayHold = state.sa.on(SAOption::Hold);
  saProc->postSettings(p);
}

void ModeControl::SAProcPushPersistenceRange() {
  if (!saProc || !saProc->exists()) return;
  const uint8_t depth = static_cast<uint8_t>(s_.dpxphogrd);
  if (isSpectrometer(rxDevice))
    saProc->setPersistenceRange(s_.maxdpxwdBSPM, s_.mindpxwdBSPM, depth);
  else
    saProc->setPersistenceRange(s_.maxdpxwdB, s_.mindpxwdB, depth);
}

double ModeControl::getRXGainInUse() {
  if (isTSARunning()) return tsaElab.tsaRXGainInUse();
  if (!isSARunning()) return 0;
  return saGainManual ? layout_.refGainSA : layout_.refGainAutoSA;
}

int ModeControl::SAProcThreaded() {
  SAProcHost& h = procHost();
  if (!saTraceTimeSet_) {
    lastSATraceMs = tempo::tickCountMs();
    saTraceTimeSet_ = true;
  }
  // A table shorter than its count is never handed out to be filled.
  const int count = saPointCount <= static_cast<int>(saPoints.size()) ? saPointCount : -1;
  const int r = saProc ? saProc->getTrace(saPoints.data(), count) : 0;
  if (r == -1) return -1;
  if (r == 1) {
    const uint64_t now = tempo::tickCountMs();
    SweepResult sweep;
    sweep.reader = SweepReader::Threaded;
    sweep.trace = std::span<const ScanPoint>(saPoints.data(), static_cast<size_t>(saPointCount));
    sweep.layout = &layout_;
    sweep.sweepIntervalMs = static_cast<double>(now - lastSATraceMs);
    sweep.finishedMs = now;
    lastSATraceMs = now;
    SAAcquisition& a = acq();
    a.noteThreadedTrace(state.saTriggerArmed(), s_.rnVF);
    if (!state.sa.on(SAOption::Hold)) {
      sweep.displayed = true;
      if (a.scopeUpdateDue()) {
        sweep.scopeUpdated = true;
        const size_t n = static_cast<size_t>(saPointCount);
        a.clearChannelsAtSweepStart();
        std::vector<double> v(n);
        if (state.sa.on(SAOption::MaxHold)) {
          for (size_t i = 0; i < n; ++i) v[i] = saPoints[i].maxHold;
          h.setScopeChannel(1, v);
        }
        if (state.sa.on(SAOption::MinHold)) {
          for (size_t i = 0; i < n; ++i) v[i] = saPoints[i].minHold;
          h.setScopeChannel(2, v);
        }
        for (size_t i = 0; i < n; ++i) v[i] = saPoints[i].level;
        h.setScopeChannel(0, v);
        saPointIndex = saPointCount;
        h.setScopeHold(false);
      }
    }
    events.sweepFinished.emit(sweep);
    h.setScopeHold(true);
    h.yAutoZoomStep(0);
  } else if (zeroSpanActive && state.sa.on(SAOption::ZSTClear)) {
    // A zero-span display that no trigger fires clears itself after one
    // display time and a second.
    const double waitMs = getFrameTimeSA() * saPointCount * 1000.0 + 1000.0;
    const uint64_t now = tempo::tickCountMs();
    if (static_cast<double>(now - lastSATraceMs) > waitMs) {
      lastSATraceMs = now;
      h.clearScopeChannel(0);
      h.setScopeHold(false);
      h.setScopeHold(true);
    }
  }
  h.refreshXAxisLabel();
  return 0;
}

void ModeControl::updateSAThreadControls() {
  SAProcHost& h = procHost();
  if (rxDevice && !isSpectrometer(rxDevice)) {
    const bool free = !(saProc && saProc->isRunning());
    h.enableControl(SAProcControl::SBBoostST, free);
    h.enableControl(SAProcControl::SBRTP, free);
  }
  if (filters) filters->updateVFLabels();
  if (trigger) trigger->updateSATriggerButtons();
}

std::string ModeControl::getRXGainModeSAText() {
  const std::vector<std::string> items = procHost().rxGainModeItems();
  if (s_.RXGainModeSA < 0 || s_.RXGainModeSA >= static_cast<int>(items.size())) s_.RXGainModeSA = 0;
  return items.empty() ? std::string() : items[static_cast<size_t>(s_.RXGainModeSA)];
}

void ModeControl::fillRXGainModesSA() { procHost().setRXGainModeItems(rxGainModeItems(rxDevice)); }

void ModeControl::CBVFTypeChange(int index) {
  const int prev = vfTypePrev;
  const bool smoothingOrFolding = prev == 2 || prev == 3 || prev == 4;
  s_.VFType = index;
  bool restart = prev == 4;
  switch (index) {
    case 0:
    case 1:
      if (smoothingOrFolding) s_.rnVF = rnVFSaved;
      break;
    case 2:
    case 3:
      vfDeepStep = 0;
      s_.rVFSync = false;
      vfPerChunk = false;
      if (!smoothingOrFolding) rnVFSaved = s_.rnVF;
      s_.rnVF = 1;
      break;
    case 4:
      s_.rVFSync = false;
      vfPerChunk = false;
      if (!smoothingOrFolding) rnVFSaved = s_.rnVF;
      s_.rnVF = s_.FoldingrnVF;
      restart = true;
      break;
    default:
      break;
  }
  vfTypePrev = index;
  recreateRXBufSA();
  acq().resetVFState();
  if (filters) {
    filters->updateVFLabels();
    filters->updateVFReadout();
  }
  if (restart)
    checkErrFunc(149, SAProcCheck(149));
  else
    SAProcPushParams();
}
