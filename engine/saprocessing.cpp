// Threaded spectrum processing: whether the processor can take the SA, its
// pause, configuration and restart around every parameter change, the
// settings it takes while running, and the collection of its traces.
#include "engine/saprocessing.h"

#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/satrigger.h"

namespace {

// Window without the threaded-processing controls.
SAProcHost& noWindow() {
  // One shared instance with empty bodies, so procHost can return a reference and its callers need
  // no null test.
  static SAProcHost none;
  return none;
}

bool isSpectrometer(sdrdevice* d) { return d && d->getDeviceCategory() == kCategorySpectrometer; }

}  // namespace

SAProcHost& SAProcessing::procHost() { return m_.saProcHost ? *m_.saProcHost : noWindow(); }

// Stops a running processor; a time-out is a failure of the caller.
int SAProcessing::stopSAProcLogged(const char* caller) {
  if (!m_.saProc->stop(false)) {
    m_.log(std::string("SAProcess Stop return error (") + caller + ")", "", -1);
    return -2;
  }
  // The processor no longer runs, so the controls it had disabled are released here.
  updateSAThreadControls();
  return 0;
}


// The processor takes only a sweep of one chunk, with saImageFilterOn false. A MaxInstantMSPS of 0
// means no rate limit, and a rate that cannot be read does not rule the processor out.
bool SAProcessing::canRunSAProcThreaded() {
  if (m_.layout_.nspan != 1) return false;
  int64_t rate = 0;
  if (m_.s_.sa().MaxInstantMSPS != 0 && m_.rxDevice && m_.rxDevice->get_sampling_frequency(rate, false) == 0 &&
      rate > m_.s_.sa().MaxInstantMSPS)
    return false;
  return !m_.state.saImageFilterOn();
}

// Gathers what is handed over once per start. A change to one of these values reaches a running
// processor only through a restart, unlike the values SAProcPushParams posts.
int SAProcessing::startSAProc() {
  SAProcStartArgs a;
  a.pointCount = m_.saPointCount;
  a.persistenceRows = m_.s_.sa().DPXDisplay ? m_.s_.sa().ndpxcamp : 0;
  a.fftSize = 1u << m_.layout_.saFFTOrder;
  a.zeroSpan = m_.zeroSpanActive != 0;
  a.FoldingBlocks = m_.s_.sa().FoldingBlocks;
  DemodSettings& d = a.demod;
  d.DMDType = m_.s_.gen().DMDType;
  d.DMDVolume = m_.s_.gen().DMDVolume;
  const bool amOrSSB = m_.s_.gen().DMDType == 1 || m_.s_.gen().DMDType == 6 || m_.s_.gen().DMDType == 7;
  d.afGain = amOrSSB ? m_.s_.gen().DMDAFGainAMSSB : m_.s_.gen().DMDAFGain;
  d.DMDAFBw = m_.s_.gen().DMDAFBw;
  d.refGainSA = m_.layout_.refGainSA;
  d.DMDFMSquelch = m_.s_.gen().DMDFMSquelch;
  d.DMDSSBProcessType = m_.s_.gen().DMDSSBProcessType;
  d.DMDFMDemodType = m_.s_.gen().DMDFMDemodType;
  d.sampleRate = static_cast<int64_t>(m_.layout_.SampleSA);
  a.rbw = m_.getRBWSA();
  a.ZeroSpanMode = m_.s_.sa().ZeroSpanMode;
  a.ZSIFBwZS = m_.s_.sa().ZSIFBwZS;
  a.fDecimIFZS = m_.s_.sa().fDecimIFZS;
  a.boxFirmwareVersion = m_.boxFirmwareVersion;
  a.cumulativeFolding = m_.fold().cumulativeFoldingChecked();
  a.waterfallMaxHold = m_.s_.sa().WFON && ((m_.s_.sa().WFSelected == 1 && m_.s_.sa().MaxHoldPlotTimerWFExt) ||
                                           (m_.s_.sa().WFSelected == 0 && m_.s_.sa().MaxHoldPlotTimerWFInt));
  if (int r = m_.saProc->start(a); r != 0) {
    m_.log("SAProcess Start return ", std::to_string(r), -1);
    return -3;
  }
  return 0;
}


// Brings the processor in line with the current settings. If it can take the SA, settings and
// persistence range go out first, then it is started unless already running, then the scan points
// follow. If not, a running one is stopped and the stepped drive takes over. Returns 0 on success
// or when there is nothing to do, -1 without a processor, -2 when the stop times out, -3 when the
// start fails and -4 when the buffer cannot be recreated; op is only logged.
int SAProcessing::SAProcUpdCheck(int op) {
  if (!m_.isSARunning() || !m_.s_.sa().rSAProcThread) return 0;
  if (!m_.saProc || !m_.saProc->exists()) return -1;
  m_.log("SAProcUpdCheck()", std::to_string(op), 20);
  if (canRunSAProcThreaded()) {
    SAProcPushParams();
    SAProcPushPersistenceRange();
    if (!m_.saProc->isRunning()) {
      if (int r = startSAProc(); r != 0) return r;
      updateSAThreadControls();
    }
    m_.points.SAProcPushScanPoints();
    return 0;
  }
  if (m_.saProc->isRunning()) {
    if (int r = stopSAProcLogged("SAProcUpdCheck()"); r != 0) return r;
    m_.zeroSpan.leaveZeroSpan();
    m_.acq().enableSADrive(true);
    if (m_.recreateRXBufSA() != 0) return -4;
  }
  return 0;
}

// Posts the full set each time, so a caller that changed one setting needs no other call. Without
// a processor it does nothing; the next SAProcUpdCheck posts the values again before a start.
void SAProcessing::SAProcPushParams() {
  if (!m_.saProc || !m_.saProc->exists()) return;
  SAProcSettings p;
  p.triggerLineExtReq = m_.s_.sa().triggerLineExtReq;
  p.rnVF = m_.s_.sa().rnVF;
  p.triggerSATH = m_.s_.sa().triggerSATH;
  p.triggerSATHFFT = m_.s_.sa().triggerSATHFFT;
  p.triggerSATHFFTRange = m_.s_.sa().triggerSATHFFTRange;
  p.VFType = m_.s_.sa().VFType;
  p.VFSmoothingAttack = m_.s_.sa().VFSmoothingAttack;
  p.VFSmoothingDecay = m_.s_.sa().VFSmoothingDecay;
  p.VFSmoothingAttackWindow = m_.s_.sa().VFSmoothingAttackWindow;
  p.VFSmoothingDecayWindow = m_.s_.sa().VFSmoothingDecayWindow;
  p.levelK = getRXGainInUse();
  p.triggerLFSATH = m_.s_.sa().triggerLFSATH;
  // An offset of 10000 Hz at 2343.75 Hz per bin is 4.27, rounded to 4 bins. The spacing is 0 in
  // zero span, so it is tested before the division.
  p.startBinOffset =
      m_.fLOOffsetSA > 0 && m_.layout_.fStepSA > 0 ? static_cast<int>(std::lround(m_.fLOOffsetSA / m_.layout_.fStepSA)) : 0;
  p.ZeroSpanNBin = m_.s_.sa().ZeroSpanNBin;
  p.harmonic = m_.rxDevice ? m_.rxDevice->harmonic : 1;
  p.VFDeepSmoothing = m_.s_.sa().VFDeepSmoothing;
  p.ZeroSpanType = m_.s_.sa().ZeroSpanType;
  // What the processor reads of the window besides the posted values.
  p.divisionRatio = m_.layout_.SASDivRett;
  p.lineTrigger = m_.state.sa.on(SAOption::TriggerLine);
  p.extTrigger = m_.state.sa.on(SAOption::TriggerExt);
  p.videoTrigger = m_.state.sa.on(SAOption::TriggerVideo);
  p.VTType = m_.s_.sa().VTType;
  p.VTTypeZS = m_.s_.sa().VTTypeZS;
  p.RXLevOffset = m_.s_.tsa().RXLevOffset;
  p.maxHold = m_.state.sa.on(SAOption::MaxHold);
  p.minHold = m_.state.sa.on(SAOption::MinHold);
  p.windowType = m_.state.sa.on(SAOption::RectWindowing) ? xwtRect : xwtCosSum;
  p.TriggerINDevice = m_.s_.io().TriggerINDevice;
  p.fRXCalibSA = m_.s_.sa().fRXCalibSA;
  p.displayHold = m_.state.sa.on(SAOption::Hold);
  m_.saProc->postSettings(p);
}

void SAProcessing::SAProcPushPersistenceRange() {
  if (!m_.saProc || !m_.saProc->exists()) return;
  const uint8_t depth = static_cast<uint8_t>(m_.s_.sa().dpxphogrd);
  if (isSpectrometer(m_.rxDevice))
    m_.saProc->setPersistenceRange(m_.s_.sa().maxdpxwdBSPM, m_.s_.sa().mindpxwdBSPM, depth);
  else
    m_.saProc->setPersistenceRange(m_.s_.sa().maxdpxwdB, m_.s_.sa().mindpxwdB, depth);
}

// The tracking analyzer takes precedence over the SA. With neither running the result is 0, and
// settings pushed then carry a level constant of 0.
double SAProcessing::getRXGainInUse() {
  if (m_.isTSARunning()) return m_.tsaElab.tsaRXGainInUse();
  if (!m_.isSARunning()) return 0;
  return m_.saGainManual ? m_.layout_.refGainSA : m_.layout_.refGainAutoSA;
}

// Polls for a finished trace: 1 is a new one, -1 is passed on as a failure, and anything else
// means none yet. Each new trace is announced through sweepFinished even when the display is held;
// the hold only keeps it off the scope.
int SAProcessing::SAProcThreaded() {
  SAProcHost& h = procHost();
  if (!saTraceTimeSet_) {
    // The first poll starts the clock, so the first interval and the zero-span wait count from
    // here.
    lastSATraceMs_ = tempo::tickCountMs();
    saTraceTimeSet_ = true;
  }
  // A table shorter than its count is never handed out to be filled.
  const int count = m_.saPointCount <= static_cast<int>(m_.saPoints.size()) ? m_.saPointCount : -1;
  const int r = m_.saProc ? m_.saProc->getTrace(m_.saPoints.data(), count) : 0;
  if (r == -1) return -1;
  if (r == 1) {
    const uint64_t now = tempo::tickCountMs();
    SweepResult sweep;
    sweep.reader = SweepReader::Threaded;
    // A view into saPoints, not a copy, and the layout goes along as a pointer. A listener that
    // needs either after the event must copy it.
    sweep.trace = std::span<const ScanPoint>(m_.saPoints.data(), static_cast<size_t>(m_.saPointCount));
    sweep.layout = &m_.layout_;
    sweep.sweepIntervalMs = static_cast<double>(now - lastSATraceMs_);
    sweep.finishedMs = now;
    lastSATraceMs_ = now;
    SAAcquisition& a = m_.acq();
    a.noteThreadedTrace(m_.state.saTriggerArmed(), m_.s_.sa().rnVF);
    if (!m_.state.sa.on(SAOption::Hold)) {
      sweep.displayed = true;
      // A trace can count as displayed without reaching the scope, when no update is due yet; the
      // two flags tell listeners which happened.
      if (a.scopeUpdateDue()) {
        sweep.scopeUpdated = true;
        const size_t n = static_cast<size_t>(m_.saPointCount);
        a.clearChannelsAtSweepStart();
        std::vector<double> v(n);
        if (m_.state.sa.on(SAOption::MaxHold)) {
          for (size_t i = 0; i < n; ++i) v[i] = m_.saPoints[i].maxHold;
          h.setScopeChannel(1, v);
        }
        if (m_.state.sa.on(SAOption::MinHold)) {
          for (size_t i = 0; i < n; ++i) v[i] = m_.saPoints[i].minHold;
          h.setScopeChannel(2, v);
        }
        for (size_t i = 0; i < n; ++i) v[i] = m_.saPoints[i].level;
        h.setScopeChannel(0, v);
        // The trace arrives whole, so the cursor goes straight to the end of the table.
        m_.saPointIndex = m_.saPointCount;
        h.setScopeHold(false);
      }
    }
    m_.events.sweepFinished.emit(sweep);
    // Set again only after the listeners have run, and also when the scope was left untouched.
    h.setScopeHold(true);
    h.yAutoZoomStep(0);
  } else if (m_.zeroSpanActive && m_.state.sa.on(SAOption::ZSTClear)) {
    // A zero-span display that no trigger fires clears itself after one
    // display time and a second.
    const double waitMs = m_.getFrameTimeSA() * m_.saPointCount * 1000.0 + 1000.0;
    const uint64_t now = tempo::tickCountMs();
    if (static_cast<double>(now - lastSATraceMs_) > waitMs) {
      // Restarting the clock leaves a full wait before the next clear.
      lastSATraceMs_ = now;
      h.clearScopeChannel(0);
      h.setScopeHold(false);
      h.setScopeHold(true);
    }
  }
  h.updateXAxisLabel();
  return 0;
}

void SAProcessing::updateSAThreadControls() {
  SAProcHost& h = procHost();
  if (m_.rxDevice && !isSpectrometer(m_.rxDevice)) {
    // The two controls are usable only while the processor is idle, so this has to run after every
    // start and stop. For a spectrometer they are left as they are.
    const bool free = !(m_.saProc && m_.saProc->isRunning());
    h.enableControl(SAProcControl::SBBoostST, free);
    h.enableControl(SAProcControl::SBRTP, free);
  }
  if (m_.filters) m_.filters->updateVFLabels();
  if (m_.trigger) m_.trigger->updateSATriggerButtons();
}

std::string SAProcessing::getRXGainModeSAText() {
  // An index outside the list is set back to 0 in the settings themselves, not just for this text.
  if (m_.s_.sa().RXGainModeSA < 0 || m_.s_.sa().RXGainModeSA >= static_cast<int>(rxGainModes.size()))
    m_.s_.sa().RXGainModeSA = 0;
  return rxGainModes.empty() ? std::string() : rxGainModes[static_cast<size_t>(m_.s_.sa().RXGainModeSA)];
}

// Types 2, 3 and 4 impose their own rnVF, so the chosen value is saved on entering that group and
// restored on going back to 0 or 1. From rnVF 8, type 2 saves 8 and sets 1, a move on to 4 sets
// FoldingrnVF and keeps the saved 8, and type 0 brings 8 back.
void SAProcessing::CBVFTypeChange(int index) {
  const int prev = vfTypePrev;
  // Judged by vfTypePrev, the type last handled here. Saving again on a move within the group
  // would replace the chosen value with an imposed one.
  const bool smoothingOrFolding = prev == 2 || prev == 3 || prev == 4;
  m_.s_.sa().VFType = index;
  bool restart = prev == 4;
  switch (index) {
    case 0:
    case 1:
      if (smoothingOrFolding) m_.s_.sa().rnVF = rnVFSaved;
      break;
    case 2:
    case 3:
      m_.vfDeepStep = 0;
      m_.s_.sa().rVFSync = false;
      m_.vfPerChunk = false;
      if (!smoothingOrFolding) rnVFSaved = m_.s_.sa().rnVF;
      m_.s_.sa().rnVF = 1;
      break;
    case 4:
      m_.s_.sa().rVFSync = false;
      m_.vfPerChunk = false;
      if (!smoothingOrFolding) rnVFSaved = m_.s_.sa().rnVF;
      m_.s_.sa().rnVF = m_.s_.sa().FoldingrnVF;
      restart = true;
      break;
    default:
      break;
  }
  vfTypePrev = index;
  m_.recreateRXBufSA();
  m_.acq().resetVFState();
  if (m_.filters) {
    m_.filters->updateVFLabels();
    m_.filters->updateVFReadout();
  }
  // Entering or leaving type 4 needs the restart because FoldingBlocks and the cumulative folding
  // flag are start arguments. Between the other types, posting the settings is enough.
  if (restart)
    m_.checkErrFunc(149, m_.SAProcCheck(149));
  else
    SAProcPushParams();
}
