#pragma once
// Pure rules of the SA sweep readers: the polling of a device that retunes
// or reads in the background, with a sleep allowance learned per resume
// point; the line and external trigger levels; the spectrometer's points.
#include <cstddef>
#include <cstdint>

// Resume points of the SDR step: 1 main read after a chunk retune, 2 mirror
// read after the mirror retune, 3 and 4 the unwanted-components reads after
// their retunes, 5 chunk retune after those stages, 6 trigger and processing
// after the main read, 7 and 8 feeding of the unwanted-components reads,
// 9 trigger and processing after the mirror read.
class SAAsyncPoll {
 public:
  static constexpr int kCodes = 10;
  static constexpr int kSleepMs = 15;

  int saPendingStep = 0;
  int saStepSleepBudget = 0;
  int saStepSleepAllowance[kCodes] = {};
  int saStepWaitRuns[kCodes] = {};
  int64_t saStepWaitCount = 0;
  int SATimerAsync_wr_th = 30;
  int SATimerAsync_Sleepn_max = 40;

  // Remembers the resume code and loads its sleep budget.
  void setSAStepError(int code);
  // Forgets everything learned (SA start).
  void clearSAStepErrors();

  // One poll of the pending step, given the device's async state (1 busy,
  // 0 done, negative error). Busy: sleeps 15 ms while budget is left and
  // sleeping is allowed, else counts a wait; returns 0. Negative: returned
  // unchanged. Done: learns, clears the pending step and returns its code.
  int poll(int asyncState, bool maySleep);

  // Codes 1 to 5 complete a retune (the correction reference follows it).
  static bool isRetune(int code) { return code >= 1 && code <= 5; }
};

// Line and external trigger input: the level is 1 while the modem line is
// not asserted. Conditions: 0 level 0, 1 level 1, 2 any change, 3 falling
// edge, 4 rising edge; a test without a remembered level only learns it.
// Condition 5 (the box's trigger bytes) and above are not level tests.
class TriggerLevelMemory {
 public:
  bool test(bool lineAsserted, int condition);
  void forget() { level_ = -1; }  // the box's port was (re)opened

 private:
  int level_ = -1;
};

// A trigger byte from the box starts the sweep.
inline bool isBoxTriggerByte(uint8_t b) { return b == 137 || b == 144; }

// Frequency of spectrometer point k of a sweep of nspan points spaced
// SampleSA / 2 around fSA, shifted by the RX converter (integer divisions).
int64_t spectrometerPointFrequency(int64_t converter, int64_t fSA, int k, int64_t SampleSA, int nspan);

// Level of a spectrometer point at fp. Rectangular windowing: the value of
// the first channel whose band (channel frequency +- bandwidth / 2) holds
// fp, else 0. Otherwise the Gaussian blend of all channels, sigma 8.5 MHz,
// each channel weighted 1 at its own frequency.
double spectrometerPointLevel(int64_t fp, const double* values, const int64_t* channelFreq, int count,
                              int bandwidthHz, bool rectWindowing);

// Video trigger on raw samples: threshold = triggerSATH x the device's level
// scale; a positive triggerSATH looks for a Q sample above it, zero or a
// negative one for a sample below it.
bool rawVideoTriggerHit(const double* q, size_t count, int triggerSATH, double levelScale);

// End of a sweep for the sweep-domain video filter: a finished cycle starts
// again, and while the filter works per sweep the cycle lengthens by one up
// to rnVF. True when the cycle length changed (its readout is refreshed).
bool completeVFCycle(int& vfCycleCount, int& vfCycleTarget, bool vfPerChunk, int rnVF);

// The scope is released at most every minUpdateTimeSAScope milliseconds,
// never while held or while an armed trigger has not fired.
class ScopeUpdateThrottle {
 public:
  int minUpdateTimeSAScope = 100;
  // Restarts the interval (SA start).
  void restart();
  // True when this finished sweep may update the scope; then restarts.
  bool due(bool held, bool waitingForTrigger);

 private:
  uint64_t deadline_ = 0;
};
