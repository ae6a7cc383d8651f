/*
 * Turns a device's async state, trigger inputs, channel readings and the clock into the decisions
 * the sweep step acts on. The async poll works as a pair: setSAStepError loads a budget when an
 * operation goes to the background, and poll spends it on later ticks, then adjusts the allowance
 * for that resume code once the device is done. The trigger memory and the scope throttle also
 * keep state between calls, while the free functions work on their arguments alone.
 */
#include "engine/sareading.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/tempo.h"

void SAAsyncPoll::setSAStepError(int code) {
  saPendingStep = code;
  // A code outside the table is still stored but gets no budget, and poll returns it without
  // learning from it.
  saStepSleepBudget = (code >= 0 && code < kCodes) ? saStepSleepAllowance[code] : 0;
  saStepWaitCount = 0;
}

void SAAsyncPoll::clearSAStepErrors() {
  std::fill(std::begin(saStepSleepAllowance), std::end(saStepSleepAllowance), 0);
  std::fill(std::begin(saStepWaitRuns), std::end(saStepWaitRuns), 0);
}

int SAAsyncPoll::poll(int asyncState, bool maySleep) {
  if (asyncState > 0) {
    if (saStepSleepBudget <= 0) {
      ++saStepWaitCount;
    } else {
      --saStepSleepBudget;
      if (maySleep) tempo::sleepMs(kSleepMs);
    }
    return 0;
  }
  if (asyncState < 0) return asyncState;

  const int code = saPendingStep;
  if (code >= 0 && code < kCodes) {
    int& runs = saStepWaitRuns[code];
    int& allowance = saStepSleepAllowance[code];
    // A completion without counted waits ends the run and lowers the allowance by one. With the
    // threshold at 30, the 31st waiting completion in a row raises it by one, worth one more 15 ms
    // sleep next time.
    runs = saStepWaitCount == 0 ? 0 : runs + 1;
    if (runs == 0) {
      allowance = std::max(0, allowance - 1);
    } else if (runs > SATimerAsync_wr_th) {
      runs = 0;
      if (allowance < SATimerAsync_Sleepn_max) ++allowance;
    }
  }
  saPendingStep = 0;
  return code;
}

bool TriggerLevelMemory::test(bool lineAsserted, int condition) {
  if (condition < 0 || condition > 4) return false;
  const int level = lineAsserted ? 0 : 1;
  const int previous = level_;
  level_ = level;
  if (previous < 0) return false;
  switch (condition) {
    case 0: return level == 0;
    case 1: return level == 1;
    case 2: return level != previous;
    case 3: return previous == 1 && level == 0;
    default: return previous == 0 && level == 1;
  }
}

int64_t spectrometerPointFrequency(int64_t converter, int64_t fSA, int k, int64_t SampleSA, int nspan) {
  // With SampleSA 20 MHz and nspan 4 the step is 10 MHz, so the points lie at -15, -5, +5 and +15
  // MHz from fSA.
  const int64_t step = SampleSA / 2;
  return converter + fSA + k * step + step / 2 - (step * nspan) / 2;
}

double spectrometerPointLevel(int64_t fp, const double* values, const int64_t* channelFreq, int count,
                              int bandwidthHz, bool rectWindowing) {
  if (!values || !channelFreq || count <= 0) return 0;
  if (rectWindowing) {
    const int64_t half = bandwidthHz / 2;
    for (int c = 0; c < count; ++c)
      if (fp >= channelFreq[c] - half && fp <= channelFreq[c] + half) return values[c];
    return 0;
  }
  // exp(-(x - mu)^2 / (2 sigma^2)) with sigma = 8.5 MHz: 2 sigma^2 = 144.5 MHz^2.
  double sum = 0;
  for (int c = 0; c < count; ++c) {
    const double dMHz = static_cast<double>(fp - channelFreq[c]) / 1e6;
    // The weights are not normalised, so overlapping channels add up; one 8.5 MHz away counts with
    // exp(-0.5), about 0.61.
    sum += values[c] * std::exp(-dMHz * dMHz / 144.5);
  }
  return sum;
}

bool rawVideoTriggerHit(const double* q, size_t count, int triggerSATH, double levelScale) {
  if (!q) return false;
  const double threshold = triggerSATH * levelScale;
  for (size_t i = 0; i < count; ++i)
    if (triggerSATH > 0 ? q[i] > threshold : q[i] < threshold) return true;
  return false;
}

bool completeVFCycle(int& vfCycleCount, int& vfCycleTarget, bool vfPerChunk, int rnVF) {
  if (vfCycleCount != vfCycleTarget) return false;
  vfCycleCount = 0;
  if (vfPerChunk || vfCycleTarget >= rnVF) return false;
  // With rnVF 3 the cycles last 1, 2 and then 3 sweeps, and stay at 3.
  ++vfCycleTarget;
  return true;
}

void ScopeUpdateThrottle::restart() {
  tempo t;
  deadline_ = t.deadlineMs(static_cast<uint32_t>(std::max(0, minUpdateTimeSAScope)));
}

bool ScopeUpdateThrottle::due(bool held, bool waitingForTrigger) {
  if (held || waitingForTrigger) return false;
  tempo t;
  if (!t.expiredMs(deadline_)) return false;
  deadline_ = t.deadlineMs(static_cast<uint32_t>(std::max(0, minUpdateTimeSAScope)));
  return true;
}
