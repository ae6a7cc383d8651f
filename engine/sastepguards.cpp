/*
 * Times each SA tick and sheds or restores load through the host when ticks run long or short.
 * beginTick stores the deadline and start time that endTick compares against, so the two calls
 * belong in pairs around the sub-steps. endTick applies two separate rules: repeated budget
 * overruns switch fast cycling off, and the load watch calls degradeSALoad or restoreSACutbacks.
 * Both rules and the sub-step count share fastCycleDisabled, a reference to state held outside
 * this class.
 */
#include "engine/sastepguards.h"

#include <algorithm>
#include <string>

#include "base/levellog.h"

namespace {
void logLine(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}
}  // namespace

// With the default settings a multi-step tick has 10 sub-steps in fast cycle, otherwise 1 with
// synchronous marker updates and 5 without.
int SAStepGuards::subStepCount(bool multi) const {
  if (!multi) return 1;
  // A factor loaded as 0 or less would leave the SA without any sub-step.
  if (boostSA && !fastCycleDisabled) return std::max(1, timerOverlapFactorSA);
  return fupdateMarkerSASync ? 1 : std::max(1, timerOverlapFactorSAmarkerUpdate);
}

int SAStepGuards::budgetMs(int deviceKind) const {
  return (deviceKind == 1 || deviceKind == 4) ? boostSSASATimeout_ms : boostSATimeout_ms;
}

void SAStepGuards::beginTick(int deviceKind) {
  // A negative budget is raised to 0 before the cast; as unsigned, -1 would become a budget of
  // about 49 days.
  deadline_ = clock_.deadlineMs(static_cast<uint32_t>(std::max(0, budgetMs(deviceKind))));
  startMs_ = tempo::tickCountMs();
}

void SAStepGuards::endTick() {
  const int64_t elapsed = static_cast<int64_t>(tempo::tickCountMs() - startMs_);

  // Two overruns in a row end fast cycling.
  if (clock_.expiredMs(deadline_) && boostSA && !fastCycleDisabled) {
    if (overrun_ <= 0) {
      ++overrun_;
    } else {
      logLine("Fast cycle disabled due to timeout. ms: ", std::to_string(elapsed), -3);
      fastCycleDisabled = true;
      host_.setTimerSAFast();
    }
  } else if (overrun_ > 0) {
    --overrun_;
  }

  if (!SAResourceMonitor) return;
  if (elapsed > static_cast<int64_t>(SALoadThresholdms)) {
    // The counter stops at 2, so the third slow tick makes the first cut and each further slow
    // tick in a row makes another.
    if (overload_ < 2) ++overload_;
    else degradeSALoad(static_cast<int>(elapsed));
  } else if (overload_ > 0) {
    --overload_;
  }
  // Ticks between the two thresholds lower both counters, which keeps the load from swinging back
  // and forth.
  if (elapsed < static_cast<int64_t>(SALoadRestorems) && saCutbackActive) {
    if (quiet_ >= 2) {
      saCutbackActive = false;
      restoreSACutbacks();
    } else {
      ++quiet_;
    }
  } else if (quiet_ > 0) {
    --quiet_;
  }
}

void SAStepGuards::degradeSALoad(int ms) {
  if (host_.deviceKind() != 0) return;
  // The originals are saved only at the first cut; later cuts would overwrite them with reduced
  // values. A keep flag set after this point blocks the restore of its setting.
  if (!saCutbackActive) {
    savedFastCycleDisabled = fastCycleDisabled;
    savedRnVF = host_.rnVF();
    savedFFTSizeSA = host_.FFTSizeSA();
    saCutbackActive = true;
    keepFastCycleState = keepFFTSizeSA = keepVFSize = false;
  }
  const std::string detail = std::to_string(ms);
  if (!host_.vrSAThreadEnabled() && boostSA && !fastCycleDisabled) {
    fastCycleDisabled = true;
    host_.setTimerSAFast();
    logLine("Fast cycle disabled due to timeout exceeded ms: ", detail, -3);
    return;
  }
  if (host_.vfPerChunk() && host_.rnVF() > 1) {
    host_.setRnVF(host_.rnVF() - 1);
    host_.resetVideoFilter();
    logLine("Video filter size decreased due to timeout exceeded ms: ", detail, -3);
    return;
  }
  // Picks the largest listed size below the current one, in any list order: from 2048 with 512,
  // 1024 and 2048 it takes 1024. 0 means nothing smaller is left.
  int smaller = 0;
  for (int s : host_.fftSizeList())
    if (s < host_.FFTSizeSA() && s > smaller) smaller = s;
  if (smaller == 0) return;
  host_.setFFTSizeSA(smaller);
  if (host_.checkErrFunc(138, host_.SAProcStop(138)) != 0) return;
  if (host_.checkErrFunc(118, host_.updateSpanSA()) != 0) return;
  if (host_.checkErrFunc(138, host_.SAProcCheck(138)) != 0) return;
  logLine("FFT size decreased due to timeout exceeded ms: ", detail, -3);
}

void SAStepGuards::restoreSACutbacks() {
  if (host_.deviceKind() != 0) return;
  if (!host_.vrSAThreadEnabled() && boostSA && !keepFastCycleState) {
    fastCycleDisabled = savedFastCycleDisabled;
    host_.setTimerSAFast();
    logLine("Fast cycle state restored", "", 1);
  }
  if (host_.vfPerChunk() && !keepVFSize) {
    host_.setRnVF(savedRnVF);
    host_.resetVideoFilter();
    logLine("Video filter size restored", "", 1);
  }
  if (host_.checkErrFunc(154, host_.SAProcStop(154)) != 0) return;
  if (host_.FFTSizeSA() < host_.DMDFFTSizeMinPref() && !keepFFTSizeSA) {
    host_.setFFTSizeSA(savedFFTSizeSA);
    host_.updateFFTSizeReadout();
    if (host_.checkErrFunc(117, host_.updateSpanSA()) != 0) return;
    logLine("FFT size restored", "", 1);
  }
  host_.checkErrFunc(154, host_.SAProcCheck(154));
}

void SAStepGuards::countSweep() {
  const int64_t now = static_cast<int64_t>(tempo::tickCountMs());
  sweepInterval = static_cast<double>(now - lastSweepTime);
  lastSweepTime = now;
  ++sweepCount;
}

bool SAStepGuards::workerPassSkipped() {
  if (!clock_.expiredMs(vrSAThreadDeadline_)) return false;
  // Renewed only after expiry, so passes within the next 10 ms return false.
  vrSAThreadDeadline_ = clock_.deadlineMs(10);
  return true;
}

bool SAStepGuards::driveUsesWorker(bool useVrSAThread, bool hasDevice, int deviceKind) const {
  return useVrSAThread && boostSA && !fastCycleDisabled && (!hasDevice || deviceKind != 4);
}
