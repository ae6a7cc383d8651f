#pragma once
// The tracking analyser's start and stop as commands, the same entry for
// its buttons, a remote client or the console. Mode control owns it
// (ModeControl::tsa). The scan range, points, gains and level are the TSA
// panel's (display/tsapanel.h) until their calibration checks move down.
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

 private:
  ModeControl& m_;
};
