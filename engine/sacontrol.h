#pragma once
// The spectrum analyser's commands, each taking its value: the one entry for
// an action whoever asks for it (the panel's fields and knobs, the side
// panel's twins, the markers, later a remote client or the console). Each
// applies the limits and steps of its action, shows the value on the SA
// panel and reports the first step that failed; the error checker has then
// logged it and stopped the SA.
//
// Mode control owns it (ModeControl::sa) and lends it the devices, the
// layout and the processor; it keeps no state of its own.
#include <cstdint>

#include "platform/panelrules.h"

class ModeControl;

class SAControl {
 public:
  // Results of the value commands.
  static constexpr int kDone = 0;
  // No RX device, a device without frequency or span edits, a value out of
  // the command's domain, or zero span where the command has no meaning.
  static constexpr int kRefused = -1;
  // The span limit failed (setCentre, setSpan), or the RX device is not
  // connected (setRXGain).
  static constexpr int kLimitFailed = -2;
  // The retune (setCentre), the processor pause, span layout or restart
  // (setSpan, setFFTSize) or the device's gain (setRXGain) failed.
  static constexpr int kApplyFailed = -3;

  explicit SAControl(ModeControl& modes) : m_(modes) {}
  SAControl(const SAControl&) = delete;
  SAControl& operator=(const SAControl&) = delete;

  // The centre, clamped to the device's SA range; full band ends first. The
  // span narrows where the sweep would leave the range widened by half a
  // chunk (never below the device's smallest span).
  int setCentre(int64_t hz);
  // The span, clamped to the device's smallest and largest span and rounded
  // by the device to a span its rates give; narrowed like setCentre's.
  int setSpan(int64_t hz);
  // The RX gain, clamped to the gain range over the sweep (the device's
  // whole range while none is known; not a number gives the minimum). A
  // running SA in manual gain mode takes it at once.
  int setRXGain(double dB);
  // An FFT size of the list that the device's buffer takes; the choice is
  // kept against the resource monitor. Refused in zero span.
  int setFFTSize(int size);
  // The RBW nearest to hz that an FFT size of the list gives at the sample
  // rate in force (the rate itself follows span and rate limit).
  int setRBW(int64_t hz);
  // Start and stop of the analyser. start: 0 started or already running,
  // kRefused when the RX device cannot run the SA, else sa_start's error.
  // stop: 0 stopped or not running, else sa_stop's error.
  int start();
  int stop();
  // The SA follows its mode switch (its button): on starts it, left off
  // after a failed start; off stops a running SA, and a switch found off
  // while the SA is stopped is turned on again.
  void applySwitch();
  bool isSACapableRXDevice();
  // Full band: the device's whole range with a peak-hold video filter and a
  // small FFT, the centre and span controls locked; leaving gives back the
  // centre, span, FFT size and video filter it replaced.
  void enterFullBand();
  void leaveFullBand();

  // Knob steps (dir +1 or -1; 0 only counts the turn). The centre moves by
  // the knob's step times the acceleration inside the SA range and is
  // retuned at once where one chunk covers the span, the full re-centre
  // following 200 ms after the last turn; the span moves by its unit and is
  // applied 1 s after the last turn; the gain moves by the device's step.
  // noFeedthroughGap: the running chains have no LO-feedthrough gap.
  void stepCentre(int dir, int64_t step, bool noFeedthroughGap);
  void stepSpan(int dir, int64_t unit);
  int stepRXGain(int dir);

  // ---- RBW, sample-rate limit and FFT size by knob (sacontrol_rbw.cpp) ----
  // The knob handlers' bodies, after the half-turn rule gave dir. The RBW
  // knob raises or lowers the rate limit and, at its end, steps an SDR's FFT
  // size on every fourth event; in zero span the RBW and FFT-size knobs step
  // the zero-span bandwidth.
  void stepRBW(int dir);
  void mKnobRBWStep(int dir);
  // The compact panel's RBW twin: only while the SA runs, every fourth step
  // acts (whatever the directions in between); a restart ends at the first
  // failure.
  void mKnobRBW_PStep(int dir);
  void mKnobFSampLimitStep(int dir);
  void mKnobFFTSizeStep(int dir);
  int stepSampleSAOffset(int dir);
  // A sweep analyser toggles between its highest and lowest rate.
  void LRBWvDblClick();
  // The rate limit one step (the device's rate step times the acceleration)
  // up or down; false at its end.
  bool stepCampLimitSA(bool up);
  // The next size of the list up or down, 0 when there is none.
  int neighbourFFTSize(bool larger) const;

 private:
  bool stepRBWBy(bool up);
  void stepZeroSpanBandwidth(bool up);

  ModeControl& m_;
  // Event counters and accelerations of the RBW, rate-limit, FFT-size and
  // offset knobs.
  panelrules::EveryNth rbwUpCalls_{4}, rbwDownCalls_{4}, rbwEvents_{4}, rbwTwinEvents_{4}, limitEvents_{4}, fftEvents_{7};
  panelrules::KnobAccelCounter rbwAccel_, rbwTwinAccel_, limitAccel_, fftAccel_, offsetAccel_;
};
