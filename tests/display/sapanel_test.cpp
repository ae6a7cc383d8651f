// The SA panel: showing and reading back centre, span and gain, the knob
// steps with their deadlines, the span unit and the gain mode.
#include "settings/mainsettings_sa.h"
#include "display/sapanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "devices/devicecaps.h"
#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "engine/saproccontrol.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// The three fields are plain numbers used in both directions. A test writes host.span as if it
// were typed, the panel reads it through field(), and a limited value comes back through
// showField() into the same member.
class FieldsHost : public SAPanelHost {
 public:
  // The centre is held in kHz whatever the span unit, the span in units of SAsFact. spanMin starts
  // at -1, so a minimum that was not set can be told from a real one.
  double centre = 0, span = 0, gain = 0, spanMin = -1;
  bool gainModified = false;
  std::string spanCaption, spanUnitText;
  bool spanUnitShown = true;
  // The panel takes this object for its deadlines and the tests call deadlineMs() on the same one,
  // so both sides give the same number while the fake time stands still.
  tempo clock;

  double field(SAField f) override {
    return f == SAField::Centre ? centre : f == SAField::Span ? span : f == SAField::Gain ? gain : 0;
  }
  void showField(SAField f, double v) override {
    if (f == SAField::Centre) centre = v;
    if (f == SAField::Span) span = v;
    if (f == SAField::Gain) gain = v;
  }
  void markGainModified() override { gainModified = true; }
  void showSpanUnit(const std::string& caption, const std::string& unit, bool shown) override {
    spanCaption = caption;
    spanUnitText = unit;
    spanUnitShown = shown;
  }
  void setSpanMinimum(double units) override { spanMin = units; }
};

// Mode control's view of the panel: what the analyser's commands show goes
// to the panel's fields, as the window's panel does it.
class GainModeHost : public RecordingHost, public SAPanelView {
 public:
  using RecordingHost::RecordingHost;
  // Set in SaRig's constructor, because this host is built before the panel. showValue() follows
  // it without a check, so it has to be set before mode control shows a value.
  SAPanel* panel = nullptr;
  int selection = 0;
  // -1 means that enableControls() has not been called for the gain group; afterwards it holds 0
  // or 1.
  int gainControlsEnabled = -1;
  void showValue(SAPanelValue which, double v) override {
    if (which == SAPanelValue::Centre) panel->setFSAEdit(static_cast<int64_t>(v));
    if (which == SAPanelValue::Span) panel->setSpanSAEdit(static_cast<int64_t>(v));
    if (which == SAPanelValue::RXGain) panel->setRXGainSAEdit(v);
  }
  int rxGainModeSelection() override { return selection; }
  void enableControls(SAPanelControls group, bool on) override {
    if (group == SAPanelControls::RXGain) gainControlsEnabled = on;
  }
};

// Real mode control with two additions. A non-zero limitResult replaces the range check and makes
// it fail, which lets a test follow the panel's error path; with 0 the real check runs. centres
// counts the full re-centres, which still do their work.
class CountingModes : public ModeControl {
 public:
  using ModeControl::ModeControl;
  int limitResult = 0, centres = 0;
  int limitSpanSAToDeviceRange() override { return limitResult != 0 ? limitResult : ModeControl::limitSpanSAToDeviceRange(); }
  int applyCenterSA() override {
    ++centres;
    return ModeControl::applyCenterSA();
  }
};

// setRXGain() lets the recording base act first and then returns gainResult, so a failing call is
// recorded like a good one. setRXGainMode() keeps the text in lastMode and does not call the base.
class GainDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  int gainResult = 0;
  std::string lastMode;
  bool freqEditable = true, spanEditable = true;
  bool isFreqEditable() override { return freqEditable; }
  bool isSpanEditable() override { return spanEditable; }
  int setRXGain(double g) override {
    RecordingDevice::setRXGain(g);
    return gainResult;
  }
  int setRXGainMode(const std::string& m) override {
    lastMode = m;
    return 0;
  }
};

// Members are built in the order written, and the order matters: the journal comes before the host
// and the device that write to it, devices before the references rx and tx, and modes, caps and
// host before the panel that takes them. Moving one can hand out a reference to something not yet
// constructed.
struct SaRig : ModeFlags {
  FakeClock fake;
  Journal j;
  GainModeHost modeHost{j};
  MainSettings s;
  mvtest::TestDevices devices{nullptr, nullptr};
  // rx and tx are aliases of the pointers inside devices, so the assignment in the constructor
  // installs the test device for mode control and the panel alike.
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  std::unique_ptr<GainDevice> dev = std::make_unique<GainDevice>(j);
  CountingModes modes{s, devices, knobAccel, fastCycleDisabled};
  FieldsHost host;
  ImportedCaps caps;
  int diffSAData = 0;
  SAPanel panel{s, modes, devices, caps, host.clock, diffSAData, host};

  // Each test starts stopped, at a centre of 100 MHz with a span of 10 MHz. The device covers 1
  // MHz to 6 GHz, spans of 100 kHz to 60 MHz and gains of -10 to 60; the limits expected below
  // come from these numbers. Setting modeHost.saDrive makes the SA count as running.
  SaRig() {
    modeHost.panel = &panel;
    modes.attachPanel(modeHost);
    modes.acquisition = &modeHost;
    modes.corrections = &modeHost;
    caps.saRXGainRange[0] = -10;
    caps.saRXGainRange[1] = 60;
    engineDefaults(s);
    s.sa().SAsFact = 1000000;
    modes.proc.rxGainModes = {"manual", "AGC"};
    // One device serves as receiver and transmitter. dev keeps the ownership, the two pointers
    // just borrow it.
    rx = tx = dev.get();
    dev->fminSA = dev->fminTX = 1'000'000;
    dev->fmaxSA = dev->fmaxTX = 6'000'000'000;
    dev->minSpan = 100'000;
    dev->maxSpan = 60'000'000;
    dev->fSA = 100'000'000;
    dev->SpanSA = 10'000'000;
    dev->RXGainStep = 1.0;
    dev->RXGainMin = -10;
    dev->RXGainMax = 60;
  }
  // Compares whole entries, so an entry with more text after the name is not counted.
  int count(const std::string& what) const { return int(std::count(j.begin(), j.end(), what)); }
};

}  // namespace

// The span is divided by the unit and the fraction dropped: 2,500,000 Hz in MHz shows 2. 500,000
// Hz would show 0, so the unit falls to 1000 and the field shows 500. Category 4 shows 7 for 7 MHz
// although its unit is 1000.
TEST(SAPanel, SpanIsShownInItsUnitAndASmallSpanSwitchesToKHz) {
  struct Case {
    int category;
    int64_t unit, span;
    double shown;
    int64_t unitAfter;
    const char* caption;
  };
  const Case cases[] = {
      {0, 1000000, 2'500'000, 2, 1000000, ""},
      {0, 1000000, 500'000, 500, 1000, "Span kHz"},  // switches by itself
      {1, 1000, 2'500'000, 2500, 1000, ""},
      {4, 1000, 7'000'000, 7, 1000, ""},  // spectrometers in MHz-sized units
      {2, 1000000, 500'000, -1, 1000000, ""},  // not shown
  };
  for (const Case& c : cases) {
    SaRig r;
    r.dev->category = c.category;
    r.s.sa().SAsFact = c.unit;
    r.dev->SpanSA = c.span;
    // No real span is negative, so a field that still holds -1 afterwards was not written at all.
    r.host.span = -1;
    r.panel.setSpanSAEdit(c.span);
    EXPECT_EQ(r.host.span, c.shown) << c.category << " " << c.span;
    EXPECT_EQ(r.s.sa().SAsFact, c.unitAfter) << c.category << " " << c.span;
    EXPECT_EQ(r.host.spanCaption, c.caption) << c.category << " " << c.span;
  }
  SaRig r;
  r.panel.setSpanSAEdit(500'000);
  EXPECT_EQ(r.host.spanUnitText, "kHz");
  EXPECT_EQ(r.host.spanMin, 100);  // the smallest span in the new unit
}

// Reading a field limits the value and writes the result back in the field's own unit. 100 MHz
// becomes 60 MHz, and 20 kHz becomes 100,000 Hz, shown as 100 because the unit is 1000 by then.
TEST(SAPanel, ReadBacksClampToTheDevice) {
  SaRig r;
  r.host.span = 2.5;  // MHz: the fraction of a unit is dropped
  EXPECT_EQ(r.panel.readSpanSAEdit(), 2'000'000);
  EXPECT_EQ(r.host.span, 2);
  r.host.span = 100;
  EXPECT_EQ(r.panel.readSpanSAEdit(), 60'000'000);
  r.s.sa().SAsFact = 1000;
  r.host.span = 20;
  EXPECT_EQ(r.panel.readSpanSAEdit(), 100'000);
  EXPECT_EQ(r.host.span, 100);

  r.host.centre = 500;  // kHz, below the device's lowest centre
  EXPECT_EQ(r.panel.readFSAEdit(), 1'000'000);
  EXPECT_EQ(r.host.centre, 1000);
  // Unlike the span, the centre keeps its fraction: 2450.7 kHz gives 2,450,700 Hz.
  r.host.centre = 2450.7;
  EXPECT_EQ(r.panel.readFSAEdit(), 2'450'700);

  r.host.gain = 75;
  EXPECT_EQ(r.panel.getRXGainSA(), 60);
  EXPECT_EQ(r.host.gain, 60);
  EXPECT_TRUE(r.host.gainModified);  // so that the next exit applies it
}

// Each knob event moves the restart deadline to 200 ms after itself. With 50 ms between events it
// is pushed on before it runs out, so the full re-centre is put off for the whole burst, while the
// direct retune keeps the receiver on the new centre.
TEST(SAPanel, CentreKnobBurstRetunesLiveAndDefersTheFullReCentre) {
  SaRig r;
  r.modeHost.saDrive = true;
  editLayout(r.modes, [&](SALayout& l) { l.nspan = 1; });
  std::vector<int64_t> centres;
  for (int i = 0; i < 12; ++i) {
    r.panel.stepFSAByKnob(1);
    centres.push_back(r.dev->fSA);
    EXPECT_EQ(r.modes.saRestartDeadline, r.host.clock.deadlineMs(200)) << i;
    r.fake.advanceMs(50);
  }
  // Six events at 1 MHz, then six at 2 MHz.
  EXPECT_EQ(centres[4], 105'000'000);
  // From 100 MHz the first six events reach 106 MHz. The seventh adds 2 MHz and gives 108, and the
  // twelfth ends at 106 + 6 * 2 = 118 MHz.
  EXPECT_EQ(centres[5], 106'000'000);
  EXPECT_EQ(centres[6], 108'000'000);
  EXPECT_EQ(centres[11], 118'000'000);
  EXPECT_EQ(r.modes.knobAccel, 3);
  EXPECT_EQ(r.host.centre, 118000);
  EXPECT_EQ(r.count("dev.setfLORXSADirect"), 12);  // one chunk: the receiver follows at once
  EXPECT_EQ(r.modes.centres, 0);                   // the full re-centre waits

  editLayout(r.modes, [&](SALayout& l) { l.nspan = 3; });  // several chunks: no live retune
  // The counts below start from here and the journal is not cleared again, so the final count of 1
  // belongs to the step with the LO offset alone.
  r.j.clear();
  r.panel.stepFSAByKnob(-1);
  EXPECT_EQ(r.count("dev.setfLORXSADirect"), 0);

  // One chunk with an LO-feedthrough gap: only an LO offset keeps the live retune.
  editLayout(r.modes, [&](SALayout& l) { l.nspan = 1; });
  r.diffSAData = 2;
  r.panel.stepFSAByKnob(-1);
  EXPECT_EQ(r.count("dev.setfLORXSADirect"), 0);
  r.modes.fLOOffsetSA = 100'000;
  r.panel.stepFSAByKnob(-1);
  EXPECT_EQ(r.count("dev.setfLORXSADirect"), 1);
  r.diffSAData = 0;

  // A step of 1 MHz lands exactly on the upper limit and a larger one is held there, so the result
  // does not depend on the acceleration left over from the burst.
  r.dev->fSA = 5'999'000'000;
  r.panel.stepFSAByKnob(1);
  EXPECT_EQ(r.dev->fSA, 6'000'000'000);  // at most the top of the range
}

// A step is one unit of SAsFact, and the deadline is set even if the span is already at its limit.
// From 1.5 MHz a step down leaves 500 kHz, less than one MHz, so the unit changes to kHz and the
// next step takes 1 kHz.
TEST(SAPanel, SpanKnobStaysInRangeAndDefersTheSpanBySecond) {
  SaRig r;
  r.dev->SpanSA = 60'000'000;
  r.panel.stepSpanSAByKnob(1);
  EXPECT_EQ(r.dev->SpanSA, 60'000'000);
  EXPECT_EQ(r.modes.spanApplyDeadline, r.host.clock.deadlineMs(1000));
  EXPECT_EQ(r.host.span, 60);
  r.dev->SpanSA = 1'500'000;
  r.panel.stepSpanSAByKnob(-1);
  EXPECT_EQ(r.dev->SpanSA, 500'000);
  EXPECT_EQ(r.s.sa().SAsFact, 1000);
  EXPECT_EQ(r.host.span, 500);
  r.panel.stepSpanSAByKnob(-1);  // 1 kHz steps now
  EXPECT_EQ(r.dev->SpanSA, 499'000);
  // One step down would give 99,500 Hz, so the first already stops at the minimum of 100,000 Hz
  // and the second has to leave it there.
  r.dev->SpanSA = 100'500;
  r.panel.stepSpanSAByKnob(-1);
  r.panel.stepSpanSAByKnob(-1);
  EXPECT_EQ(r.dev->SpanSA, 100'000);
}

TEST(SAPanel, GainKnobStepsAndAFailedDeviceGainEndsTheStep) {
  SaRig r;
  // With a gain step of 1 the sum would be 60.5, which is held at the maximum of 60.
  r.dev->RXGainSA = 59.5;
  r.panel.stepRXGainSAByKnob(1);
  EXPECT_EQ(r.dev->RXGainSA, 60);
  EXPECT_EQ(r.count("dev.setRXGain"), 0);  // the SA does not run

  r.modeHost.saDrive = true;
  r.modes.saGainManual = true;
  r.panel.stepRXGainSAByKnob(-1);
  EXPECT_EQ(r.host.gain, 59);
  EXPECT_EQ(r.count("dev.setRXGain"), 1);
  r.dev->gainResult = -4;
  r.panel.stepRXGainSAByKnob(-1);
  EXPECT_FALSE(r.modes.isSARunning());  // checkErrFunc 103 stopped the SA
}

// A typed centre of 2,000,000 kHz reaches the device as 2 GHz and causes one full re-centre. If
// the range check returns an error, the sequence ends before the re-centre.
TEST(SAPanel, FieldSequencesEndAtTheFirstFailedCheck) {
  SaRig r;
  r.modeHost.saDrive = true;
  r.host.centre = 2'000'000;  // kHz
  r.panel.applyCentreField();
  EXPECT_EQ(r.dev->fSA, 2'000'000'000);
  EXPECT_EQ(r.modes.centres, 1);

  // A fresh rig, so that centres starts at 0 again and the running SA of the first part has no
  // influence.
  SaRig failing;
  failing.modeHost.saDrive = true;
  failing.modes.limitResult = -1;
  failing.host.centre = 2'000'000;
  failing.panel.applyCentreField();
  EXPECT_EQ(failing.modes.centres, 0);
  EXPECT_FALSE(failing.modes.isSARunning());  // code 101 stopped the SA

  // The SA is stopped here, and the typed span still reaches the device settings.
  SaRig span;
  span.host.span = 20;
  span.panel.applySpanField();
  EXPECT_EQ(span.dev->SpanSA, 20'000'000);
}

// Changing to MHz rounds the span down to whole MHz but not to zero: 1.5 MHz becomes 1 MHz, and
// 300 kHz is raised to 1 MHz. Changing to kHz keeps 7 MHz, which is a whole number of kHz.
TEST(SAPanel, SpanUnitSwitch) {
  struct Case {
    int64_t unit, span, wantUnit, wantSpan;
  };
  const Case cases[] = {{1000, 1'500'000, 1000000, 1'000'000},
                        {1000, 300'000, 1000000, 1'000'000},
                        {1000000, 7'000'000, 1000, 7'000'000}};
  for (const Case& c : cases) {
    SaRig r;
    r.s.sa().SAsFact = c.unit;
    // A centre in the middle of the range keeps its edges from limiting the span.
    r.dev->fSA = 3'000'000'000;
    r.dev->SpanSA = c.span;
    r.panel.LSASpanClick();
    EXPECT_EQ(r.s.sa().SAsFact, c.wantUnit) << c.span;
    EXPECT_EQ(r.dev->SpanSA, c.wantSpan) << c.span;
    EXPECT_EQ(r.host.spanCaption, c.wantUnit == 1000 ? "Span kHz" : "Span MHz") << c.span;
  }
}

// The index is stored and the gain controls are switched whether or not the SA runs. Index 1 picks
// "AGC" from proc.rxGainModes, which disables the controls and, on a running SA, clears
// saGainManual; index 0 picks "manual" and enables them.
TEST(SAPanel, GainModeReachesTheDeviceOnlyWhileTheSARuns) {
  SaRig r;
  r.modeHost.selection = 1;  // "AGC"
  EXPECT_EQ(r.panel.applyRXGainModeSA(), 0);
  EXPECT_EQ(r.s.sa().RXGainModeSA, 1);
  EXPECT_EQ(r.modeHost.gainControlsEnabled, 0);
  EXPECT_EQ(r.dev->lastMode, "");
  r.modeHost.saDrive = true;
  r.modes.saGainManual = true;
  r.panel.applyRXGainModeSA();
  EXPECT_EQ(r.dev->lastMode, "AGC");
  EXPECT_FALSE(r.modes.saGainManual);
  r.modeHost.selection = -1;  // a disabled selector counts as item 0
  r.panel.applyRXGainModeSA();
  EXPECT_EQ(r.dev->lastMode, "manual");
  EXPECT_EQ(r.modeHost.gainControlsEnabled, 1);
}

// A step that would leave the range is dropped whole, not shortened: 5,999.95 MHz plus 0.1 passes
// 6 GHz, and 1.05 MHz minus 0.1 falls below 1 MHz, so both frequencies stay.
TEST(SAPanel, TuningBy100kHzKeepsToTheTXRange) {
  SaRig r;
  r.dev->setfLOTX(5'999'950'000);
  r.panel.tuneRXUp100kHz();
  EXPECT_EQ(r.dev->getfLOTX(), 5'999'950'000);
  r.panel.tuneRXDown100kHz();
  EXPECT_EQ(r.dev->getfLOTX(), 5'999'850'000);
  r.dev->setfLOTX(1'050'000);
  r.panel.tuneRXDown100kHz();
  EXPECT_EQ(r.dev->getfLOTX(), 1'050'000);
}

// A return of 1 means the marker's centre and span were taken, followed by one full re-centre. 2
// MHz is taken as it is, and 50 kHz rises to the device's minimum of 100 kHz.
TEST(SAPanel, MarkerSpanBecomesAWholeNumberOfMHzAboveTheDeviceMinimum) {
  struct Case {
    int64_t span, want;
  };
  for (const Case c : {Case{1'500'000, 2'500'000}, Case{2'000'000, 2'000'000}, Case{50'000, 100'000},
}) {
    SaRig r;
    r.s.sa().SAsFact = 1000;
    r.modeHost.saDrive = true;
    EXPECT_EQ(r.panel.setSAFrequencyAndSpan(c.span, 433'920'000), 1) << c.span;
    EXPECT_EQ(r.dev->SpanSA, c.want) << c.span;
    EXPECT_EQ(r.dev->fSA, 433'920'000) << c.span;
    EXPECT_EQ(r.host.centre, 433'920) << c.span;
    EXPECT_EQ(r.modes.centres, 1) << c.span;
  }
}

// A refusal returns 0 and leaves the rig's 10 MHz span in place of the 3 MHz asked for. The first
// three rows are refused for a locked device or a frequency of 0; the last gets past these and
// fails in the range check.
TEST(SAPanel, MarkerCentreIsRefusedByLockedDevicesAndEndsAtAFailedCheck) {
  struct Case {
    const char* what;
    bool freq, span;
    int64_t f;
    int limit;
  };
  for (const Case c : {Case{"fixed frequency", false, true, 100'000'000, 0},
                       Case{"fixed span", true, false, 100'000'000, 0}, Case{"no frequency", true, true, 0, 0},
                       Case{"range check fails", true, true, 200'000'000, -1}}) {
    SaRig r;
    r.modeHost.saDrive = true;
    r.dev->freqEditable = c.freq;
    r.dev->spanEditable = c.span;
    r.modes.limitResult = c.limit;
    EXPECT_EQ(r.panel.setSAFrequencyAndSpan(3'000'000, c.f), 0) << c.what;
    EXPECT_EQ(r.dev->SpanSA, 10'000'000) << c.what;
    EXPECT_EQ(r.modes.centres, 0) << c.what;
  }
  // A failed range check stops the SA (operation 101).
  SaRig r;
  r.modeHost.saDrive = true;
  r.modes.limitResult = -1;
  r.panel.setSAFrequencyAndSpan(3'000'000, 200'000'000);
  EXPECT_FALSE(r.modes.isSARunning());
}

// The return value tells whether the setting applies to this category, not whether the SA still
// runs. The last row returns true and switches the coupling off, yet the SA is stopped because the
// span limit returned -3.
TEST(SAPanel, SpanCouplingIsARadiosAndAFailedSpanLimitStopsTheSA) {
  struct Case {
    int category;
    int limitResult;
    bool coupledAfter, saAfter;
    const char* logged;
  } cases[] = {
      {kCategorySDR, 0, false, true, nullptr},
      {kCategorySweepAnalyser, 0, true, true, nullptr},  // not a radio: the setting stays
      {kCategorySpectrometer, 0, true, true, nullptr},
      {kCategorySDR, -3, false, false, ">>>> checkErrFunc n.110, err -3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.limitResult);
    SaRig r;
    // Created before the call, so that the line logged by the failing check is caught.
    LogCapture log;
    r.modeHost.saDrive = true;
    r.s.sa().SpanCoupled = true;
    r.dev->category = c.category;
    r.modes.limitResult = c.limitResult;
    EXPECT_EQ(r.panel.applySpanCouple(false), c.category == kCategorySDR);
    EXPECT_EQ(r.s.sa().SpanCoupled, c.coupledAfter);
    EXPECT_EQ(r.modes.isSARunning(), c.saAfter);
    if (c.logged) {
      EXPECT_EQ(log.count(c.logged), 1);
    }
  }
}

// A span typed into the field that runs otherwise says why: each limit in
// its own words, and nothing when it runs as typed.
TEST(SAPanel, ASpanThatRunsOtherwiseThanTypedSaysWhy) {
  SaRig r;
  sdrdevice& d = *r.dev;
  struct Case {
    double typedHz;
    int64_t asked, applied, unit;
    const char* want;
  };
  // The text depends on where the typed value was changed. 2.5 MHz is not a whole number of units,
  // so the unit is named; 7 MHz is whole and within the limits, so the sample rates are. In the 50
  // MHz row the applied span is smaller than the asked one, and the centre is named.
  const Case cases[] = {
      {10e6, 10'000'000, 10'000'000, 1000000, ""},
      {10'000, 100'000, 100'000, 1000, "Span 100 kHz instead of 10 kHz: the smallest span of the device is 100 kHz"},
      {1000e6, 60'000'000, 60'000'000, 1000000,
       "Span 60 MHz instead of 1000 MHz: the largest span of the device is 60 MHz"},
      {50e6, 50'000'000, 200'000'000 / 10, 1000000,
       "Span 20 MHz instead of 50 MHz: at the centre 100 MHz a wider span leaves the device's range of 1 MHz to "
       "6000 MHz"},
      {2.5e6, 2'000'000, 2'000'000, 1000000, "Span 2 MHz instead of 2.5 MHz: the span is set in whole MHz"},
      {7e6, 6'000'000, 6'000'000, 1000000,
       "Span 6 MHz instead of 7 MHz: the nearest span the device's sample rates give"},
  };
  for (const Case& c : cases) EXPECT_EQ(spanLimitNote(c.typedHz, c.asked, c.applied, c.unit, d), c.want) << c.typedHz;

  // Through the field: the panel tells its subscribers.
  std::vector<std::string> notes;
  // Declared after notes and therefore destroyed before it, so the vector that the handler refers
  // to outlives the subscription.
  Subscription sub = r.panel.spanLimited.subscribe([&](const std::string& why) { notes.push_back(why); });
  r.host.span = 1000;
  r.panel.applySpanField();
  EXPECT_EQ(d.SpanSA, 60'000'000);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Span 60 MHz instead of 1000 MHz: the largest span of the device is 60 MHz");
  r.host.span = 20;
  r.panel.applySpanField();
  EXPECT_EQ(notes.size(), 1u) << "a span that runs as typed says nothing";
}
