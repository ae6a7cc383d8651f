/*
 * Turns raw bin levels into scan points, one call per bin. A level gets its gain, offset and
 * calibration terms, passes the video filter that works across sweeps, and on the last pass of a
 * filter cycle feeds the holds and the display. The write cursor moves on by one per accepted
 * value and is not rewound here, nor are the cycle count and the offset-tuning counter reset, so
 * the caller has to do that.
 */
#include "engine/sapoint.h"

#include <algorithm>
#include <cmath>

namespace {
// Infinity needs its own test: it passes r >= 1.0 and would bring the bin count to 0.
double atLeastOnePoint(double r) { return (std::isfinite(r) && r >= 1.0) ? r : 1.0; }
}  // namespace

double spanBinsOf(double bins, double ratioSA, double SASDivRett) {
  return bins / atLeastOnePoint(ratioSA) / atLeastOnePoint(SASDivRett);
}

double deepSmoothingStep(double cycleTimeMs, double VFDeepSmoothing) {
  // Negated comparisons let NaN end here too. A 20 ms cycle with a smoothing of 0.01 gives 20 / 10
  // = 2 dB per sweep.
  if (!(cycleTimeMs > 0) || !(VFDeepSmoothing > 0)) return 0;
  return cycleTimeMs / (VFDeepSmoothing * 1000.0);
}

double SAPointProcessor::offsetTuningCorrection() {
  const double bins = spanBinsOf(sRxBufferSA, ratioSA, SASDivRett);
  // With 1024 bins, ratio 2 and division 1 the ramp spans 512 points: a factor of 2.0 adds 0 dB at
  // counter 0 and 1 dB at counter 256.
  const double r = bins > 0 ? offsetTuningCorrectionFactor / bins * offsetTuningCounter : 0;
  ++offsetTuningCounter;
  return r;
}

bool SAPointProcessor::drawCondition() const {
  return !boostSA || fastCycleDisabled || saSubStep == saSubStepCount - 1 ||
         (saSubStepCount > 1 && saTriggeredSweep) || useVrSAThread || vfCycleTarget > 1 || nspan > 1;
}

void SAPointProcessor::draw(int channel, double value) {
  if (persistentDisplay && nspan > 1) {
    updatePersistentTracePoint(channel, deviceKind == 1, saPoints[saPointIndex].frequency, value);
  } else if (view && drawCondition()) {
    view->appendPoint(channel, value);
  }
}

void SAPointProcessor::processSAPoint(double value) {
  if (!saPoints || saPointIndex < 0 || saPointIndex >= saPointCount) return;
  ScanPoint& p = saPoints[saPointIndex];

  // 1. Level.
  const bool armed = triggerVideoArmed && !saTriggeredSweep;
  double L;
  // Until the trigger fires, these cases blank the point. VTType 1 on an SDR still needs the real
  // level, because the threshold test below compares it.
  if (armed && (VTType == 0 || deviceKind == 1)) {
    L = outOfScaledB;
  } else {
    L = value + rxGainInUse;
    if (e4000OffsetTuning) L += offsetTuningCorrection();
    L -= RXLevOffset;
    if (fRXCalibSA) {
      const double corr = harmonicOrderSA == 3 ? p.correction3 : harmonicOrderSA == 5 ? p.correction5 : p.correction1;
      L += corr - saCorrectionRef;
    }
    if (VTType == 1 && deviceKind == 0 && armed && L >= triggerSATHFFT) saTriggeredSweep = true;
  }
  if (cfAccumulator && cumulativeFolding && saPointIndex < static_cast<int>(cfAccumulator->size()))
    (*cfAccumulator)[static_cast<size_t>(saPointIndex)] += std::pow(10.0, L / 10.0);

  // 2. Sweep-domain video filter.
  if (vfCycleCount == 1) {
    // Smoothing carries the level over from the previous cycle, so only a point that has none yet
    // is seeded. The other types start afresh from L.
    if (VFType == kVFSmoothing) {
      if (p.level == outOfScaledB) p.level = L;
    } else if (VFType == kVFSmoothSdB) {
      if (p.level == outOfScaledB) p.level = rxGainInUse;
    } else {
      p.level = L;
      if (rnVF > 1) p.powerSum = std::pow(10.0, L / 10.0);
    }
  } else if (VFType == kVFPeakHold) {
    p.level = std::max(p.level, L);
  } else if (VFType == kVFAverage) {
    p.powerSum += std::pow(10.0, L / 10.0);
    // The mean is taken over power, not dB: passes of -30 and -40 dB give 0.0011 / 2, about -32.6
    // dB.
    p.level = vfCycleCount >= 1 ? 10.0 * std::log10(p.powerSum / vfCycleCount) : 10.0 * std::log10(p.powerSum);
  }
  if (VFType == kVFSmoothing) {
    // A jump beyond the window is taken at once, a smaller one in steps that stop at L. With
    // attack 0.2 and window 100, a level of -80 meeting -50 becomes -79.8.
    if (L > p.level + VFSmoothingAttackWindow || L < p.level - VFSmoothingDecayWindow) p.level = L;
    else if (L > p.level) p.level = std::min(p.level + VFSmoothingAttack, L);
    else if (L < p.level) p.level = std::max(p.level - VFSmoothingDecay, L);
  } else if (VFType == kVFSmoothSdB) {
    if (L > p.level) p.level = std::min(p.level + vfDeepStep, L);
    if (L < p.level) p.level = std::max(p.level - vfDeepStep, L);
  }

  // 3. Holds and drawing, on the last pass of a cycle.
  if (vfCycleCount == vfCycleTarget) {
    const double v = p.level;
    if (maxHoldOn) {
      p.maxHold = std::max(p.maxHold, v);
      draw(1, p.maxHold);
    }
    if (minHoldOn) {
      p.minHold = std::min(p.minHold, v);
      draw(2, p.minHold);
    }
    draw(0, v);
    // Advanced only after the draws above, because all three traces use this count as their write
    // index.
    if (persistentDisplay && nspan > 1 && saChunkDisplayCount < saPointCount) ++saChunkDisplayCount;
  }
  ++saPointIndex;
}

void SAPointProcessor::updatePersistentTracePoint(int type, bool sweepAnalyser, int64_t frequency, double value) {
  if (type < 0 || type > 2) return;
  std::vector<double>& trace = type == 0 ? saTraceLive : type == 1 ? saTraceMax : saTraceMin;
  if (trace.size() < static_cast<size_t>(std::max(saPointCount, 0))) trace.resize(static_cast<size_t>(saPointCount), outOfScaledB);
  const bool sdrOrSpm = deviceKind == 0 || deviceKind == 4;

  if (saChunkDisplayCount < saPointCount) {
    if (view) view->appendPoint(type, value);
    trace[static_cast<size_t>(std::max(saChunkDisplayCount, 0))] = value;
    if (type == 0 && sdrOrSpm && view && view->cursor4Visible()) view->showCursor4(false);
    return;
  }
  if (saPointIndex < 0 || saPointIndex >= saPointCount) return;
  trace[static_cast<size_t>(saPointIndex)] = value;
  const bool last = saPointIndex == saPointCount - 1;
  // Once the trace has been filled, the scope gets the whole array on every 12th stored point and
  // at the last one, counted separately for each trace.
  if (!last && ++refreshCount_[type] < 12) return;
  refreshCount_[type] = 0;
  if (type == 0 && !last) {
    if (cycleTimeMs > 1000) {
      if (sweepAnalyser) {
        // The dip marks the sweep position; the next point's own value overwrites it.
        if (saPointIndex + 1 < saPointCount) trace[static_cast<size_t>(saPointIndex + 1)] -= 2.0;
      } else if (view) {
        view->showCursor4(true);
        view->setCursor4X(frequency / 1000000);
      }
    } else if (sdrOrSpm && view) {
      view->showCursor4(false);
    }
  }
  if (view) view->setChannelData(type, trace);
}
