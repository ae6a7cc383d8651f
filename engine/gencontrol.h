#pragma once
// The generator's commands, each taking its value: output frequency, output
// level (as the TX device's attenuation) and the output on or off. The one
// entry for each, whoever asks (the generator panel's field and knobs, later
// a remote client or the console). A running generator takes every change
// at once. Mode control owns it (ModeControl::gen).
#include <cstdint>

class ModeControl;

class GenControl {
 public:
  static constexpr int kDone = 0;
  // No TX device, or (on) a TX device that cannot generate.
  static constexpr int kRefused = -1;
  // The running generator did not take the level or the frequency.
  static constexpr int kApplyFailed = -3;

  explicit GenControl(ModeControl& modes) : m_(modes) {}
  GenControl(const GenControl&) = delete;
  GenControl& operator=(const GenControl&) = delete;

  // The frequency, clamped between the device's lowest generator frequency
  // and the highest its harmonics reach; the harmonic that reaches it is
  // chosen (harmonic()).
  int setFrequency(int64_t hz);
  // The attenuation, clamped to the device's range (not a number gives the
  // lowest).
  int setLevel(double att);
  // Knob steps (dir +1 or -1): the frequency by step, the level by the
  // device's attenuation step.
  int stepFrequency(int dir, int64_t step);
  int stepLevel(int dir);
  // 0 on (or already on), kRefused, or gen_start's error with the output
  // left off; off: 0 off (or already off), or gen_stop's error.
  int on();
  int off();
  // The generator follows its mode switch (its button): on starts it, left
  // off after a failed start; off stops it.
  void applySwitch();
  bool isGENCapable();
  int gen_init();

  // The harmonic the frequency is generated on: 1 the fundamental, -1 when
  // none reaches it (the fundamental is then used).
  int harmonic() const { return harmonic_; }

 private:
  int applyRunning(bool frequency);
  ModeControl& m_;
  int harmonic_ = 1;
};
