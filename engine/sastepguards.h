#pragma once
// The time rules of the SA step: the sub-step count and budget of a tick,
// the fast-cycle overrun rule, the resource monitor that sheds load under
// overload (fast cycle, then video-filter size, then FFT size) and restores
// it when the load falls, and the sweep counter. The step calls beginTick
// before its sub-steps and endTick after them; time comes from tempo.
#include <cstdint>
#include <vector>

#include "base/tempo.h"

// What the guards read and change in the window.
class SAStepHost {
 public:
  virtual ~SAStepHost() = default;
  virtual int deviceKind() = 0;  // 0 SDR, 1 sweep analyser, 4 spectrometer
  virtual bool vrSAThreadEnabled() = 0;
  virtual void setTimerSAFast() = 0;
  virtual int rnVF() = 0;
  virtual void setRnVF(int n) = 0;
  virtual bool vfPerChunk() = 0;
  // Recreates the SA RX buffer and resets the video-filter state and readout.
  virtual void resetVideoFilter() = 0;
  virtual int FFTSizeSA() = 0;
  virtual void setFFTSizeSA(int n) = 0;
  virtual void updateFFTSizeReadout() = 0;
  virtual const std::vector<int>& fftSizeList() = 0;
  virtual int DMDFFTSizeMinPref() = 0;
  virtual int SAProcStop(int n) = 0;
  virtual int SAProcCheck(int n) = 0;
  virtual int updateSpanSA() = 0;
  // Logs and stops the mode of operation n on a non-zero code; returns code.
  virtual int checkErrFunc(int n, int code) = 0;
};

class SAStepGuards {
 public:
  // fastCycleDisabled: where mode control keeps "fast cycle switched off by
  // a time-out"; keepFFTSizeSA: where it marks the user's own FFT-size choice.
  SAStepGuards(SAStepHost& host, bool& fastCycleDisabled, bool& keepFFTSizeSA)
      : fastCycleDisabled(fastCycleDisabled), keepFFTSizeSA(keepFFTSizeSA), host_(host) {}

  // Settings (keys of the same names).
  bool boostSA = true;
  bool& fastCycleDisabled;
  bool fupdateMarkerSASync = true;
  int timerOverlapFactorSA = 10;
  int timerOverlapFactorSAmarkerUpdate = 5;
  int boostSATimeout_ms = 500;
  int boostSSASATimeout_ms = 3000;
  bool SAResourceMonitor = true;
  unsigned SALoadThresholdms = 100;
  unsigned SALoadRestorems = 30;

  // Resource monitor state.
  bool saCutbackActive = false;
  bool savedFastCycleDisabled = false;
  int savedRnVF = 1;
  int savedFFTSizeSA = 1024;
  bool keepFastCycleState = false;
  bool& keepFFTSizeSA;
  bool keepVFSize = false;

  // Sweep counting.
  double sweepInterval = 0;
  int64_t lastSweepTime = 0;
  int sweepCount = 0;

  // Sub-steps of one tick.
  int subStepCount(bool multi) const;
  // Time budget of one tick for a device kind.
  int budgetMs(int deviceKind) const;
  // Starts the tick's deadline and time.
  void beginTick(int deviceKind);
  // The overrun rule and the load watches, after the sub-steps.
  void endTick();

  void degradeSALoad(int ms);
  void restoreSACutbacks();
  void countSweep();

  int overrunCounter() const { return overrun_; }

  // The worker loop gives the window one pass every 10 ms: true when this
  // pass is to be skipped (and the next skip is 10 ms away).
  bool workerPassSkipped();

  // Whether switching the SA drive on runs the worker beside the timer:
  // only in fast cycle with the worker chosen, and never for a spectrometer.
  bool driveUsesWorker(bool useVrSAThread, bool hasDevice, int deviceKind) const;

 private:
  SAStepHost& host_;
  tempo clock_;
  uint64_t deadline_ = 0;
  uint64_t vrSAThreadDeadline_ = 0;
  uint64_t startMs_ = 0;
  int overrun_ = 0;
  int overload_ = 0;
  int quiet_ = 0;
};
