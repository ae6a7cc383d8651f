#pragma once
// The tracking analyser's and the sweeper's start and stop as commands, the
// same entry for their buttons, a remote client or the console, and the
// steps of the tracking scan that belong to neither start nor stop (init,
// scan range, X axis, FFT size, the restart after a changed parameter).
// Mode control owns it (ModeControl::tsa). The scan range, points, gains and
// level are the TSA panel's (display/tsapanel.h) until their calibration
// checks move down.
#include <cstdint>

class ModeControl;

class TSAControl {
 public:
  static constexpr int kDone = 0;
  // The devices cannot run the tracking analyser.
  static constexpr int kRefused = -1;

  explicit TSAControl(ModeControl& modes) : m_(modes) {}
  TSAControl(const TSAControl&) = delete;
  TSAControl& operator=(const TSAControl&) = delete;

  // 0 started or already running, kRefused, or tsa_start's error with the
  // buttons released; stop: 0 stopped or not running, or tsa_stop's error.
  int start();
  int stop();
  // The TSA and the sweeper follow their mode switches (their buttons): a
  // switch turned on starts the mode, left off after a failed start; off
  // stops it.
  void applySwitch();
  void applySweeperSwitch();
  // The devices can run the tracking analyser (and the capabilities of
  // power-on are imported).
  bool isTSACapable();

  int tsa_init();
  int sweeper_init();
  void setXAxisTSA();
  // The TSA range of the scan method from the settings (start and stop keys,
  // or the harmonic ones divided by the factor).
  void takeScanRangeFromSettings();
  // A changed TSA parameter: the running TSA (sweeper) stops and the
  // connection machine starts it again (states 7 and 8).
  void scheduleTSARestart();
  int changeFFTSizeTSA();
  // The smallest gap between TSA start and stop.
  int64_t minTSASpan();

 private:
  ModeControl& m_;
};
