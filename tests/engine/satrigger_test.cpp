/*
 * Checks the SA trigger's labels, knobs, label clicks and button enabling on a fake serial port.
 * triggerLabels is tested alone from a filled input struct; the other tests set the buttons and
 * settings in a rig, call a handler and read back the settings and what the view was told. The
 * settings carry the state between calls, so in the longer tests a step starts from the result of
 * the one before.
 */
#include <gtest/gtest.h>

#include <memory>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "devices/serial/controllerbox.h"
#include "engine/satrigger.h"
#include "modefixture.h"
#include "peers/fakeserialport.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

struct TriggerView : SATriggerView {
  TriggerButtons buttons;
  TriggerLabels shown;
  // Starts at -1 so that a test can tell a view that was not called from one told to disable the
  // buttons (0).
  int lineExtEnabled = -1;
  TriggerButtons triggerButtons() override { return buttons; }
  void showTriggerLabels(const TriggerLabels& l) override { shown = l; }
  void enableLineExtButtons(bool on) override { lineExtEnabled = on; }
  std::string unitText() override { return "dBm"; }
};

class TriggerDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool trigger = true;
  bool allowsTrigger() override { return trigger; }
};

struct TriggerRig : ModeFlags {
  Journal j;
  MainSettings s;
  RecordingHost host{j};
  TriggerDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  // A reference to the pointer held in devices, so setting r.rx to null takes the receiver away
  // from the trigger as well.
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  TriggerView view;
  SATrigger trigger{s, modes, devices};
  std::shared_ptr<FakeSerialState> port = std::make_shared<FakeSerialState>();
  FakeSerialPort box{port};
  ControllerBox boxLink{s, box};

  TriggerRig() {
    engineDefaults(s);
    s.sa().genericMinValuedBm = -1000;
    s.sa().genericMaxValuedBm = 1000;
    trigger.attachView(view);
    trigger.box = &boxLink;
    box.open();
  }
};

}  // namespace

TEST(TriggerLabels, EachButtonAndConditionExplainsItself) {
  struct Case {
    const char* name;
    TriggerLabelInputs in;
    std::string level, range, lvt;
    bool rangeEnabled, clickable;
    std::string hintStart;
  };
  auto in = [](TriggerButtons b, bool zs, int vt, int vtzs, int req, int lf) {
    TriggerLabelInputs i;
    i.buttons = b;
    i.zeroSpan = zs;
    i.deviceCategory = 0;
    i.VTType = vt;
    i.VTTypeZS = vtzs;
    i.triggerLineExtReq = req;
    i.triggerSATH = -42;
    i.triggerLFSATH = lf;
    // -61.25 is exact in binary, so one decimal is a true tie and rounds to the even digit: the
    // labels read -61.2.
    i.triggerSATHFFT = -61.25;
    i.triggerSATHFFTRange = 0.5;
    i.unit = "dBm";
    return i;
  };
  const TriggerButtons video{true, false, false}, line{false, true, false}, ext{false, false, true}, none{};
  // In zero span the label shows the FFT level and takes its type from VTTypeZS, even with VTType
  // at 0. The box level carries the edge: 1023 is shown as rising at 1023, while 1030 is falling
  // at 1030 - 1024 = 6.
  const Case cases[] = {
      {"video raw", in(video, false, 0, 0, 0, 0), "-42", "-", "ADC Level", false, false, "ADC trigger level"},
      {"video FFT", in(video, false, 1, 0, 0, 0), "-61.2\ndBm", "-", "FFT Level", false, false, "FFT trigger level"},
      {"zero span slope -", in(video, true, 0, 0, 0, 0), "-61.2\ndBm", "+/- 0.50\ndBm", "Level (-)", false, false,
       "FFT trigger level slope -"},
      {"zero span range +", in(video, true, 0, 3, 0, 0), "-61.2\ndBm", "+/- 0.50\ndBm", "Level R (+)", true, false,
       "FFT trigger level Range slope +"},
      {"line low", in(line, false, 0, 0, 0, 0), "Low", "-", "Level", false, true, "Trigger on the digital input's low"},
      {"ext rising", in(ext, false, 0, 0, 4, 0), "Pos", "-", "Level", false, true, "Trigger on the digital input's rising"},
      {"level falling", in(line, false, 0, 0, 5, 1030), "FE\n6", "-", "Level", false, true,
       "Trigger on the falling edge at the level 6."},
      {"level rising", in(ext, false, 0, 0, 5, 1023), "RE\n1023", "-", "Level", false, true,
       "Trigger on the rising edge at the level 1023."},
      {"none", in(none, false, 1, 0, 5, 1030), "", "-", "Level", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TriggerLabels l = triggerLabels(c.in);
    EXPECT_EQ(l.level, c.level);
    EXPECT_EQ(l.range, c.range);
    EXPECT_EQ(l.lvt, c.lvt);
    EXPECT_EQ(l.rangeEnabled, c.rangeEnabled);
    EXPECT_EQ(l.clickable, c.clickable);
    // Only the start of the hint is compared, so the empty hintStart of the last case accepts
    // whatever hint comes.
    EXPECT_EQ(l.hint.substr(0, std::string(c.hintStart).size()), c.hintStart);
  }
  // A sweep analyser's video trigger always tests raw readings.
  TriggerLabelInputs sweep = in(video, false, 1, 0, 0, 0);
  sweep.deviceCategory = 1;
  EXPECT_EQ(triggerLabels(sweep).lvt, "ADC Level");
  // The digital conditions offer the level trigger, the level trigger the digital ones.
  EXPECT_NE(triggerLabels(in(line, false, 0, 0, 2, 0)).hint.find("\n\nClick to switch to the level trigger mode"),
            std::string::npos);
  EXPECT_NE(triggerLabels(in(line, false, 0, 0, 5, 0)).hint.find("\n\nClick to switch to the digital trigger mode"),
            std::string::npos);
}

TEST(SATrigger, TheKnobStaysWithinEachSettingsRange) {
  struct Case {
    const char* name;
    TriggerButtons buttons;
    int RXFullScale;
    int req;
    int steps;  // signed count of knob events
    bool coarse;
    int sath, lfsath, reqAfter;
  };
  // The raw threshold stops one short of half the full scale: 256 / 2 - 1 = 127 both ways. The
  // digital conditions run from 0 to 4, so the knob cannot turn into condition 5, the level
  // trigger, whose own value runs from 0 to 2046.
  const Case cases[] = {
      {"8-bit raw threshold up", {true, false, false}, 256, 0, 3, true, 127, 0, 0},
      {"8-bit raw threshold down", {true, false, false}, 256, 0, -3, true, -127, 0, 0},
      {"16-bit fine steps", {true, false, false}, 65536, 0, 5, false, 5, 0, 0},
      {"digital condition stops at 4", {false, true, false}, 256, 3, 4, false, 0, 0, 4},
      {"digital condition stops at 0", {false, false, true}, 256, 1, -3, false, 0, 0, 0},
      {"level trigger stops at 2046", {false, true, false}, 256, 5, 30, true, 0, 2046, 5},
      {"level trigger stops at 0", {false, false, true}, 256, 5, -2, false, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerRig r;
    r.dev.RXFullScale = c.RXFullScale;
    r.view.buttons = c.buttons;
    r.s.sa().triggerSATH = 0;
    r.s.sa().triggerLFSATH = 0;
    r.s.sa().triggerLineExtReq = c.req;
    for (int i = 0; i < (c.steps < 0 ? -c.steps : c.steps); ++i) r.trigger.mKnobTriggerSATHChange(c.steps < 0 ? -1 : 1, c.coarse);
    // All three settings are checked in each case, because a knob event may move only the one that
    // the button and condition select.
    EXPECT_EQ(r.s.sa().triggerSATH, c.sath);
    EXPECT_EQ(r.s.sa().triggerLFSATH, c.lfsath);
    EXPECT_EQ(r.s.sa().triggerLineExtReq, c.reqAfter);
  }
}

TEST(SATrigger, FFTLevelsStepByTenthsAndTheRangeKnobKeepsItsFloor) {
  TriggerRig r;
  r.view.buttons = {true, false, false};
  r.s.sa().VTType = 1;
  r.s.sa().triggerSATHFFT = -30;
  r.trigger.mKnobTriggerSATHChange(1, false);
  EXPECT_NEAR(r.s.sa().triggerSATHFFT, -29.9, 1e-9);
  // A wrap across the knob's end stop keeps the last direction.
  r.trigger.mKnobTriggerSATHChange(0, true);
  // Direction 0 repeats the earlier +1, and a coarse step is 10: -29.9 + 10 = -19.9.
  EXPECT_NEAR(r.s.sa().triggerSATHFFT, -19.9, 1e-9);
  // With the limit now below the current -19.9, a step up ends at -20, lower than it began.
  r.s.sa().genericMaxValuedBm = -20;
  r.trigger.mKnobTriggerSATHChange(1, true);
  EXPECT_NEAR(r.s.sa().triggerSATHFFT, -20, 1e-9);
  r.s.sa().triggerSATHFFTRange = 0.02;
  r.trigger.mKnobTriggerSATHRangeChange(-1, false);
  r.trigger.mKnobTriggerSATHRangeChange(-1, false);
  EXPECT_NEAR(r.s.sa().triggerSATHFFTRange, 0.01, 1e-12);
  EXPECT_EQ(r.view.shown.level, "-20.0\ndBm");
  // Without an RX device the knobs do nothing.
  r.rx = nullptr;
  r.trigger.mKnobTriggerSATHChange(-1, true);
  EXPECT_NEAR(r.s.sa().triggerSATHFFT, -20, 1e-9);
}

TEST(SATrigger, LevelClicksCycleTheZeroSpanTypesBothWaysAndToggleOutside) {
  TriggerRig r;
  r.view.buttons = {true, false, false};
  r.modes.zeroSpanActive = 1;
  std::vector<int> seen;
  std::vector<bool> rangeOn;
  for (int i = 0; i < 4; ++i) {
    // With true the types run downwards and wrap from 0 to 3; false, further down, goes up from 0
    // to 1. The range label is enabled for types 3 and 2 only.
    r.trigger.LVTClick(true);
    seen.push_back(r.s.sa().VTTypeZS);
    rangeOn.push_back(r.view.shown.rangeEnabled);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(rangeOn, (std::vector<bool>{true, true, false, false}));
  r.trigger.LVTClick(false);
  EXPECT_EQ(r.s.sa().VTTypeZS, 1);
  r.modes.zeroSpanActive = 0;
  // Outside zero span there are two types, so both directions just toggle: 0 to 1, then back to 0.
  r.trigger.LVTClick(true);
  EXPECT_EQ(r.s.sa().VTType, 1);
  r.trigger.LVTClick(false);
  EXPECT_EQ(r.s.sa().VTType, 0);
  // Only with the video button down and an SDR.
  r.view.buttons = {false, true, false};
  r.trigger.LVTClick(false);
  // A click that got through would have toggled the type to 1.
  EXPECT_EQ(r.s.sa().VTType, 0);
  // The level label switches between the digital conditions and the box's level.
  r.s.sa().triggerLineExtReq = 3;
  r.trigger.LTriggerSATHClick();
  EXPECT_EQ(r.s.sa().triggerLineExtReq, 5);
  r.trigger.LTriggerSATHClick();
  // The way back leads to 0, not to the condition 3 that was set before.
  EXPECT_EQ(r.s.sa().triggerLineExtReq, 0);
}

TEST(SATrigger, LineAndExternalButtonsNeedTheBoxAndATriggeringDevice) {
  struct Case {
    const char* name;
    bool portOpen;
    int triggerIn;
    bool devTriggers;
    bool zeroSpan;
    int zsMode;
    int enabled;  // -1: left as they are
  };
  // The first case meets each requirement, and the next three drop one apiece. In zero span the
  // mode decides: 0 keeps the buttons enabled, 1 disables them.
  const Case cases[] = {
      {"all there", true, 1, true, false, 0, 1},
      {"port closed", false, 1, true, false, 0, 0},
      {"box not the trigger input", true, 0, true, false, 0, 0},
      {"device cannot trigger", true, 1, false, false, 0, 0},
      {"zero span FFT", true, 1, true, true, 0, 1},
      {"zero span IF", true, 1, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerRig r;
    if (!c.portOpen) r.box.close();
    r.s.io().TriggerINDevice = c.triggerIn;
    r.dev.trigger = c.devTriggers;
    r.modes.zeroSpanActive = c.zeroSpan;
    r.s.sa().ZeroSpanMode = c.zsMode;
    r.trigger.updateSATriggerButtons();
    EXPECT_EQ(r.view.lineExtEnabled, c.enabled);
  }
  // A device that cannot serve the SA leaves the buttons as they are.
  TriggerRig r;
  // This is the device's own flag, not the rig's rx pointer. The -1 that remains shows that the
  // view was not called, whereas a closed port gives 0.
  r.dev.rx = false;
  r.trigger.updateSATriggerButtons();
  EXPECT_EQ(r.view.lineExtEnabled, -1);
}
