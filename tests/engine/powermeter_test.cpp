/*
 * Runs the power meter against a detector whose level and result code the tests set, and checks
 * what reaches a recording view. A reading goes from the detector through the offsets into
 * lastValue and on to the view, and the needle then chases lastValue in calls of its own. Most
 * tests call these steps directly; the last one lets housekeeping passes on a fake clock drive
 * them. Scale, range and needle limits all come from the detector's top of 10 dBm and its width of
 * 70 dB.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "engine/housekeeping.h"
#include "engine/powermeter.h"
#include "powermeterrig.h"
#include "platform/prompt.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

namespace {

// Keeps what the meter last sent. Start values such as a reading of -999 or a length of 99 are
// ones the tests never expect from the meter, so an untouched field can be told from a written
// one.
struct View : PowerMeterView {
  bool visible = true;
  double reading = -999;
  WattText watts;
  int height = 0;
  double min = 0, max = 0, needle = 0;
  int length = 99;
  NeedleColour colour = NeedleColour::Red;
  std::string to, from, cal;
  int leaves = 0;
  bool panelVisible() override { return visible; }
  void hidePanel() override { visible = false; }
  void showReading(double v) override { reading = v; }
  void showWatts(const WattText& w) override { watts = w; }
  void showMeter(bool on, bool) override { height = on ? 303 : 60; }
  void showScale(double lo, double hi, const std::string& t, const std::string& f) override {
    min = lo, max = hi;
    to = t, from = f;
  }
  void showNeedle(double p, int l, NeedleColour c) override { needle = p, length = l, colour = c; }
  void showCalFrequency(const std::string& t) override { cal = t; }
  void leaveReadout() override { ++leaves; }
};

struct MeterRig : mvtest::PowerMeterRig {
  PowerMeter& pm = core;
  View view;
  // The view is attached in the constructor body because the base, and with it the meter, is built
  // before the view member exists.
  MeterRig() { pm.attachView(view); }
};

}  // namespace

TEST(PowerMeter, WattsWithTheirUnit) {
  // The power is 10^(dBm/10) mW, scaled to a fitting unit. -95 dBm is 3.162e-10 mW, which is 316.2
  // fW. -125 dBm is 0.316 fW, less than 1 of the smallest unit in the table, and comes out as 0.3
  // with an empty unit.
  struct Case {
    double dBm;
    const char *value, *unit;
  } cases[] = {
      {-30, "1.0", "uW"}, {0, "1.0", "mW"}, {33, "2.0", "W"},  {30, "1.0", "W"},
      {-60, "1.0", "nW"}, {-95, "316.2", "fW"}, {-125, "0.3", ""}, {-1, "794.3", "uW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dBm);
    const WattText w = wattText(c.dBm);
    EXPECT_EQ(w.value, c.value);
    EXPECT_EQ(w.unit, c.unit);
  }
}

TEST(PowerMeter, ReadingShowsDBmAndWattsOrTheRange) {
  struct Case {
    double level;
    int result;
    double shown;
    std::string value, unit;
    bool visible;
  } cases[] = {
      {-30, 0, -30, "1.0", "uW", true},
      {12, 0, 12, "Over", "Range", true},      // above the detector's top
      {-61, 0, -61, "Under", "Range", true},  // below top - width - ... (-60)
      {-20, 1, -999, "", "", true},           // not ready yet: nothing shown
      {-20, -3, -999, "", "", false},         // a failure hides the panel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MeterRig r;
    // With the reference gain and the level offset both 0, the reading equals the level, so the
    // table can name the same number twice. Auto range is off to keep the range setting out of
    // these cases.
    r.dev.refGainSA[0] = 0;
    r.pm.autoRange = false;
    r.dev.level = c.level;
    r.dev.result = c.result;
    r.pm.readPowerMeter();
    EXPECT_EQ(r.view.reading, c.shown);
    EXPECT_EQ(r.view.watts.value, c.value);
    EXPECT_EQ(r.view.watts.unit, c.unit);
    EXPECT_EQ(r.view.visible, c.visible);
  }
  // The reference offset is added and the level offset taken off; a hidden
  // panel or an edited readout is left alone.
  MeterRig r;
  r.dev.refGainSA[0] = 5;
  r.s.tsa().RXLevOffset = 2;
  r.dev.level = -30;
  r.pm.readPowerMeter();
  // -30 read, plus 5, minus 2 gives -27.
  EXPECT_DOUBLE_EQ(r.pm.lastValue, -27);
  r.pm.beginEntry();
  // This level would come out as -37; the open entry keeps -27 on the view.
  r.dev.level = -40;
  r.pm.readPowerMeter();
  EXPECT_DOUBLE_EQ(r.view.reading, -27);
  r.view.visible = false;
  r.pm.readPowerMeter();
  // Three calls made two device reads, so one of them returned before it touched the detector.
  EXPECT_EQ(r.dev.reads, 2);
}

TEST(PowerMeter, ScaleClampsTheRangeAndTheTenDBWindow) {
  MeterRig r;
  // 30 lies above the detector's top and is pulled back to 10, in the setting itself and not just
  // on the scale. The full scale then runs 80 dB down from the top to -70, which is 10 dB below
  // the lowest valid reading of -60.
  r.s.io().PowerMeterRange = 30;
  r.pm.range10 = false;
  r.pm.updatePowerMeterPanel();
  EXPECT_EQ(r.s.io().PowerMeterRange, 10);
  EXPECT_EQ(r.view.min, -70);
  EXPECT_EQ(r.view.max, 10);
  EXPECT_EQ(r.view.to, "10 dBm");
  EXPECT_EQ(r.view.from, "0 dBm");
  EXPECT_EQ(r.view.height, 303);
  // The narrow window spans the 10 dB below the range setting, here 0 to 10. The two texts checked
  // above name that window even while the full scale is shown.
  r.pm.range10 = true;
  r.pm.updatePowerMeterPanel();
  EXPECT_EQ(r.view.min, 0);
  EXPECT_EQ(r.view.max, 10);
  r.pm.meterOn = false;
  r.pm.updatePowerMeterPanel();
  EXPECT_EQ(r.view.height, 60);
}

TEST(PowerMeter, RangeSteps) {
  // A step is 5 dB, held between -60 and 10: 8 + 5 = 13 stops at 10, and -58 - 5 = -63 stops at
  // -60. Direction 0 leaves the range alone.
  struct Case {
    int from, dir, to;
  } cases[] = {
      {-55, +1, -50}, {8, +1, 10}, {10, +1, 10}, {-55, -1, -60}, {-58, -1, -60}, {-20, 0, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.dir));
    MeterRig r;  // top 10, bottom -60
    r.s.io().PowerMeterRange = c.from;
    r.pm.changePowerMeterRange(c.dir);
    EXPECT_EQ(r.s.io().PowerMeterRange, c.to);
  }
  // The auto range follows a reading out of the 10 dB window.
  MeterRig r;
  // The window is -30 to -20. A reading of -35 falls below it and moves the range to -25, whose
  // window of -35 to -25 just holds it; -20.5 then lies above that window and brings the range
  // back to -20.
  r.s.io().PowerMeterRange = -20;
  r.pm.updatePowerMeterPanel();
  r.dev.level = -35;
  r.pm.readPowerMeter();
  EXPECT_EQ(r.s.io().PowerMeterRange, -25);
  r.dev.level = -20.5;
  r.pm.readPowerMeter();
  EXPECT_EQ(r.s.io().PowerMeterRange, -20);
}

TEST(PowerMeter, NeedleSteps) {
  MeterRig r;
  r.s.io().PowerMeterRange = 10;
  r.pm.range10 = false;  // scale -70..10
  r.pm.updatePowerMeterPanel();
  r.pm.needle = -30;
  // The steps form one sequence: each starts from the needle position the previous one left, so
  // the rows cannot be reordered. From -30 a value of -15 is 15 dB away and moves the needle to
  // -28, then 13 dB away and moves it to -26. The first fall takes 1.6 dB off -24.35, which gives
  // -25.95.
  struct Step {
    double value, needle;
    NeedleColour colour;
  } steps[] = {
      {-15, -28, NeedleColour::Red},    // more than 10 below: 2 dB
      {-15, -26, NeedleColour::Red},
      {-20, -25, NeedleColour::Red},    // 6 below: 1 dB
      {-22, -24.5, NeedleColour::Red},  // 2.5: 0.5 dB
      {-23, -24.4, NeedleColour::Red},  // 1.5: 0.1 dB
      {-24.35, -24.35, NeedleColour::Red},  // never beyond the value
      {-24.35, -24.35, NeedleColour::Red},  // equal: stays
      {-40, -25.95, NeedleColour::Red},  // falling: 2 % of the 80 dB scale
      {-26, -26, NeedleColour::Red},     // never below the value
  };
  for (const Step& s : steps) {
    r.pm.lastValue = s.value;
    r.pm.animatePowerMeterNeedle();
    EXPECT_NEAR(r.view.needle, s.needle, 1e-9) << s.value;
    EXPECT_EQ(r.view.colour, s.colour) << s.value;
    EXPECT_EQ(r.view.length, -1);
  }
  // Pinned at an end of the scale while the value lies beyond it.
  r.pm.needle = 9.5;
  r.pm.lastValue = 20;
  r.pm.animatePowerMeterNeedle();
  EXPECT_EQ(r.view.needle, 10);
  EXPECT_EQ(r.view.colour, NeedleColour::ActiveBorder);
  r.pm.needle = -69;
  r.pm.lastValue = -90;
  r.pm.animatePowerMeterNeedle();
  EXPECT_EQ(r.view.needle, -70);
  EXPECT_EQ(r.view.colour, NeedleColour::ActiveBorder);
  // Frozen while the readout is edited.
  r.pm.beginEntry();
  // A value of 0 would pull the needle up from -70 if the entry were not open.
  r.pm.lastValue = 0;
  r.pm.animatePowerMeterNeedle();
  EXPECT_EQ(r.view.needle, -70);
}

TEST(PowerMeter, CalibrationFrequencyKnob) {
  MeterRig r;
  r.pm.showLDTCalFrequency();
  EXPECT_EQ(r.view.cal, "OFF");
  r.pm.stepLDTCalFrequency(+1);  // from off to the lowest frequency
  EXPECT_EQ(r.view.cal, "1 MHz");
  // The rig's accelerator is shared by reference with the meter. A step is 1 MHz times the
  // accelerator, so 1 MHz goes to 11 MHz and back.
  r.knobAccel = 10;
  r.pm.stepLDTCalFrequency(+1);
  EXPECT_EQ(r.s.frame().LDTCalFrequency, 11'000'000);
  r.pm.stepLDTCalFrequency(-1);
  EXPECT_EQ(r.s.frame().LDTCalFrequency, 1'000'000);
  r.pm.stepLDTCalFrequency(-1);  // below the lowest: off
  EXPECT_EQ(r.s.frame().LDTCalFrequency, 0);
  EXPECT_EQ(r.view.cal, "OFF");
  // 10 MHz more would give 8009 MHz, so the step ends at the detector's highest frequency.
  r.s.frame().LDTCalFrequency = 7'999'000'000;
  r.pm.stepLDTCalFrequency(+1);
  EXPECT_EQ(r.s.frame().LDTCalFrequency, 8'000'000'000);
  EXPECT_EQ(r.view.cal, "8000 MHz");
  // Every sixth event speeds the knob up.
  EXPECT_EQ(r.knobAccel, 10);
  // This is the sixth call of stepLDTCalFrequency; the first call, which only shows the frequency,
  // does not count.
  r.pm.stepLDTCalFrequency(+1);
  EXPECT_EQ(r.knobAccel, 11);
}

TEST(PowerMeter, TypedCorrectionIsOfferedAsTheReferenceOffset) {
  // The offset is the typed value less the last one: -20.0 - (-22.3) = 2.3 dB. Differences of 2.3
  // and -0.2 dB are offered, while -17.7 and 0.1 dB are not. A yes sends the offset to the device
  // and keeps the typed value as the last one; without a yes the last value stays as it was read.
  struct Case {
    const char* what;
    double typed;
    std::vector<PromptAnswer> answers;
    bool asked;
    std::vector<double> offsets;
    double lastAfter;
  } cases[] = {
      {"2.3 dB, yes", -20.0, {PromptAnswer::Yes}, true, {2.3}, -20.0},
      {"2.3 dB, no", -20.0, {PromptAnswer::No}, true, {}, -22.3},
      {"20 dB: nothing offered", -40.0, {}, false, {}, -22.3},
      {"0.1 dB: nothing offered", -22.2, {}, false, {}, -22.3},
      {"0.2 dB below", -22.5, {PromptAnswer::Yes}, true, {-0.2}, -22.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterRig r;
    ScriptedPrompt answers(c.answers);
    r.pm.lastValue = -22.3;
    r.pm.beginEntry();
    r.pm.commitLogDetectorEntry(c.typed);
    // This must be an ASSERT, because the lines below index the first question.
    ASSERT_EQ(answers.asked().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(answers.asked()[0].caption, "Calibration reference offset modify");
      EXPECT_EQ(answers.asked()[0].buttons, PromptButtons::YesNo);
      EXPECT_EQ(answers.asked()[0].icon, PromptIcon::Question);
      if (c.typed == -20.0)
        EXPECT_EQ(answers.asked()[0].text,
                  "The last value read was -22.3, you entered -20.0 as correction\nDo you want to save the 2.3 dB "
                  "offset to the device as calibration reference offset?");
    }
    ASSERT_EQ(r.dev.offsets.size(), c.offsets.size());
    for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_NEAR(r.dev.offsets[i], c.offsets[i], 1e-9);
    EXPECT_DOUBLE_EQ(r.pm.lastValue, c.lastAfter);
    EXPECT_FALSE(r.pm.editing);  // the readout runs again
    EXPECT_EQ(r.view.leaves, 1);
    if (c.offsets.empty()) EXPECT_DOUBLE_EQ(r.view.reading, -22.3);
  }
}

TEST(PowerMeter, ReadsAndMovesTheNeedleOnTheHousekeepingPasses) {
  MeterRig r;
  Event<HousekeepingTick> tick;
  r.pm.follow(tick);
  // Declared before the subscription, so the vector still exists when the subscription that writes
  // to it is destroyed.
  std::vector<double> fed;
  Subscription feed = r.pm.reading.subscribe([&](const LogDetectorReading& x) { fed.push_back(x.dBm); });
  r.dev.level = -20;
  // 15 ms passes for 2 s: a reading every 200 ms (the first at once), the
  // reading published every 50 ms.
  for (int t = 0; t < 2000; t += 15) {
    tick.emit({});
    r.clock.advanceMs(15);
  }
  // The clock moves in 15 ms passes, so a period can run late by up to one pass. The lower bounds
  // therefore divide by 215 and 65 ms, the upper ones by the exact 200 and 50 ms plus the first
  // event. That allows 9 to 11 reads and 30 to 41 published values.
  EXPECT_GE(r.dev.reads, 2000 / 215);
  EXPECT_LE(r.dev.reads, 2000 / 200 + 1);
  EXPECT_GE(fed.size(), size_t(2000 / 65));
  EXPECT_LE(fed.size(), size_t(2000 / 50 + 1));
  ASSERT_FALSE(fed.empty());
  EXPECT_DOUBLE_EQ(fed.back(), r.pm.lastValue);
  // Not a log detector: nothing read, nothing published.
  r.dev.category = 0;
  const int before = r.dev.reads;
  const size_t fedBefore = fed.size();
  // 40 passes are 600 ms, long enough for several readings if the category were ignored.
  for (int i = 0; i < 40; ++i) {
    tick.emit({});
    r.clock.advanceMs(15);
  }
  EXPECT_EQ(r.dev.reads, before);
  EXPECT_EQ(fed.size(), fedBefore);
}
