#pragma once
// The SA trigger's settings and controls: the video, line and external
// buttons, the threshold and range knobs, the labels that explain them,
// the enabling of the line and external buttons, and the arming of the
// controller box's level trigger. The tests themselves run in the readers,
// the per-point processing and the threaded processor.
//
// Free of the window system: the panel that owns the controls implements
// SATriggerView with screen work only.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "base/tempo.h"
#include "devices/activedevices.h"

struct MainSettings;

class ControllerBox;
class ModeControl;
class sdrdevice;

struct TriggerButtons {
  bool video = false, line = false, ext = false;
};

// What the trigger labels are made from.
struct TriggerLabelInputs {
  TriggerButtons buttons;
  bool zeroSpan = false;
  // RX device category, -1 without a device.
  int deviceCategory = -1;
  int VTType = 0, VTTypeZS = 0;
  int triggerLineExtReq = 0;
  int triggerSATH = 0;
  int triggerLFSATH = 0;
  double triggerSATHFFT = -30.0;
  double triggerSATHFFTRange = 0.01;
  // The unit text of the current measurement.
  std::string unit;
};

// LTriggerSATH (text, hint; clickable: its own colour, hand cursor and
// underline), LTriggerSATHRange, the caption of LVT, and whether the range
// controls (LVTRange, mKnobTriggerSATHRange, LTriggerSATHRange) are enabled.
struct TriggerLabels {
  std::string level;
  std::string range = "-";
  std::string hint;
  std::string lvt = "Level";
  bool rangeEnabled = false;
  bool clickable = false;
};

TriggerLabels triggerLabels(const TriggerLabelInputs& in);

// The largest raw video threshold for a device with R raw sample codes.
int rawThresholdLimit(int R);

class SATriggerView {
 public:
  virtual ~SATriggerView() = default;
  virtual TriggerButtons triggerButtons() { return {}; }
  virtual void showTriggerLabels(const TriggerLabels& /*labels*/) {}
  // SBTriggerLineSA and SBTriggerEXTSA: enabled, or released and disabled.
  virtual void enableLineExtButtons(bool /*on*/) {}
  virtual std::string unitText() { return ""; }
};

class SATrigger {
 public:
  SATrigger(MainSettings& settings, ModeControl& modes, const ActiveDevices& devices);
  SATrigger(const SATrigger&) = delete;
  SATrigger& operator=(const SATrigger&) = delete;

  void attachView(SATriggerView& v) { view_ = &v; }

  // Button handlers (the button's new state is already shown).
  void SBTriggerVideoSAClick();
  void SBTriggerLineSAClick();
  void SBTriggerEXTSAClick();
  // Knob handlers: dir +1, -1 or 0 (a wrap: the previous direction holds);
  // coarse while the middle mouse button is held.
  void mKnobTriggerSATHChange(int dir, bool coarse);
  void mKnobTriggerSATHRangeChange(int dir, bool coarse);
  void LTriggerSATHClick();
  // Left click on "Level" (right: the context pop-up).
  void LVTClick(bool right);

  void updateTriggerLabels();
  void updateSATriggerButtons();
  // Arms (or disarms) the controller box's level trigger; 0, or the
  // serial layer's failure.
  int sendTriggerStateVELTA(bool disarm);
  // The box's port was (re)opened: the box learns the trigger state.
  void boxPortOpened();

  // The controller box (power control's).
  ControllerBox* box = nullptr;

 private:
  void tail(bool disarm, bool forward);
  void forwardTriggerState(bool disarm);
  int rawRange() const;
  int stepDir(int dir, int& last);

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  SATriggerView noView_;
  SATriggerView* view_ = &noView_;
  int lastDir_ = 1, lastRangeDir_ = 1;
  Subscription runSub_;
};
