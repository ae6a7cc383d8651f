#pragma once
// Zero span: on and off (with the SA settings it overrides kept and given
// back), the time base and the point count it gives, and the zero-span
// parameters the RBW, rate and time-base knobs step. Mode control owns it
// (ModeControl::zeroSpan); it reaches the SA's layout and processor through
// mode control.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/panelrules.h"

class ModeControl;

class ZeroSpanControl {
 public:
  explicit ZeroSpanControl(ModeControl& modes) : m_(modes) { fillTimeBaseList(); }
  ZeroSpanControl(const ZeroSpanControl&) = delete;
  ZeroSpanControl& operator=(const ZeroSpanControl&) = delete;

  // 0; -1 not possible; -2 the SA could not start; -3 the minimum span
  // could not be set; -4 the processing set-up refused zero span.
  int startZeroSpan();
  void stopZeroSpan();
  // Zero span off with its button, when it is on.
  void leaveZeroSpan();
  void SBZeroSpanClick(bool down);

  // The knob steps; false when nothing changed.
  bool incZeroSpanStep();
  bool decZeroSpanStep();
  bool raiseZSSampleRate();
  bool lowerZSSampleRate();
  void stepZSTimeBase(int dir);
  bool nextLongerTimeBase();
  bool nextShorterTimeBase();

  int timeBaseToPoints(double ms);
  void applyTimeBase();
  void updateTimeBaseLabel();
  // The displayed time of a zero-span trace (seconds) as the label shows it.
  static std::string timeBaseLabel(double seconds);
  // The text of a time base as the list holds it.
  static std::string timeBaseText(double ms);
  void fillTimeBaseList();
  void readZSRateFromSAProc();
  void applyZSDecimation();

  // The zero-span selectors.
  void CBZeroSpanTypeChange(int index);
  void CBZeroSpanModeChange(int index);
  void CBZeroSpanfDecimIFChange(const std::string& item);

  std::vector<std::string> timeBaseList;

 private:
  // In an IF mode the level window follows the live trace for a while.
  void followIFLevel();
  bool stepTimeBase(int dir);
  bool stepZSRate(bool up);

  ModeControl& m_;
  // What zero span overrode, given back when it ends.
  int64_t zsSavedSpan = 0;
  int zsSavedRnVF = 1, zsSavedFFTSizeSA = 0;
  uint8_t zsStateSaved = 0;
  // Event counter and acceleration of the time-base knob.
  panelrules::KnobAccelCounter timeBaseAccel_;
  panelrules::EveryNth timeBaseEvents_{4};
};
