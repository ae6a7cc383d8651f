/*
 * Checks three helpers around a device: the drift measurement and crystal correction of
 * XODiscipline with its manual steps, the temperature watch, and small functions for the spectral
 * sensor. The correction tests build a rig in which a correction is accepted, then change one
 * condition at a time and look at the stored value and at what reached the device. The temperature
 * tests feed readings through a TempWatch that carries the last value and a stability count from
 * call to call, so the order of the readings matters there.
 */
#include <gtest/gtest.h>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/adaptdevice.h"
#include "settings/mainsettings.h"
#include "devices/deviceextras.h"

using mvtest::AdaptDevice;

namespace {

// A two-device tracking sweep whose TX device is a crystal-corrected board.
struct XORig {
  MainSettings s;
  // The model index 5 selects the slot xo_correction_2[5], which holds the current correction of
  // this board.
  AdaptDevice tx{5};
  std::vector<std::string> logs;
  XODiscipline xo;
  XORig() {
    s.frame().multdevices = 1;
    s.frame().disciplineXOTX = true;
    // The signal limits are staggered: a peak of -80 lies under this floor and reads as low
    // signal, -50 is enough for a correction when the peak is whole bins off, and a drift inside
    // the expected bin needs more than -40, here -20.
    s.frame().dBFloorMultDevice = -72;
    s.frame().mindBXOCorrection = -60;
    s.frame().mindBXOCorrectionF = -30;
    // Applies to the fine drift inside the expected bin: 377 Hz counts as locked and 754 Hz does
    // not. A peak four bins off is corrected although it amounts to only 244 Hz.
    s.frame().minDriftXOCorrection = 500;
    s.frame().fcorrXODiv = 10;
    s.tsa().hFactor = 1;
    s.tsa().WindowTypeTSA = 7;  // divisor 1.62
    s.xo_correction_2[5] = 100;
    // 2 MHz at 32768 samples: bins of 61.04 Hz; window 10..30 expects bin 21.
    xo.init(2'000'000, 32768, 10, 30);
  }
  // The context works on the rig's own settings, so corrections show up in s, and its log callback
  // holds a pointer to the rig. It must not outlive the rig.
  XOContext ctx(int64_t f = 40'000'000) {
    return XOContext{s, &tx, f, [this](const std::string& t, const std::string& d, int) { logs.push_back(t + d); }};
  }
};

}  // namespace

TEST(XODiscipline, BinDataFromTheSweepSetUp) {
  XORig r;
  EXPECT_DOUBLE_EQ(r.xo.binWidth(), 1'000'000.0 / 16384.0);
  // Counted from the start of the window: bin 21 - 10 = 11.
  EXPECT_EQ(r.xo.expectedOffset(), 11);
}

TEST(XODiscipline, DriftStatesAndTexts) {
  // In the expected bin 21 the drift comes from the neighbours, (right - left) x bin width /
  // window divisor, so a stronger right side is positive. Away from it only the distance in bins
  // counts, shown in rounded kHz: 11 - 21 = -10 bins is about -610 Hz and reads -1 kHz. The 100 Hz
  // in the locked text is the stored correction.
  struct Case {
    int bin;
    double right, left, peak;
    int state;
    const char* text;
    int applied;
  } cases[] = {
      {21, 0, 0, -80, 1, "RX Low signal", 0},
      {21, -3, -3, -20, 2, "XO CX 100 Hz", 0},           // equal neighbours: locked, nothing applied
      {21, 0, -10, -20, 2, "XO CX 100 Hz", 0},           // 377 Hz: within the locked range
      {21, 0, -20, -40, 2, "XO CX 100 Hz", 0},           // 754 Hz but too weak for a fine drift
      {21, 0, -20, -20, 3, "RX Drift +754 Hz", 1},       // (20 x 61.04) / 1.62
      {21, -20, 0, -20, 3, "RX Drift -754 Hz", 1},
      {25, 0, 0, -50, 3, "RX Drift <+0 kHz", 1},         // four bins off: 244 Hz
      {11, 0, 0, -50, 3, "RX Drift <-1 kHz", 1},
  };
  for (const Case& c : cases) {
    XORig r;
    // Starts from a state that no case expects, so a matching state must have been set by step.
    r.xo.setRXDriftStatus(4, "");
    r.xo.step(r.ctx(), c.bin, c.right, c.left, c.peak);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(r.xo.driftState(), c.state);
    EXPECT_EQ(r.xo.driftText(), c.text);
    EXPECT_EQ(r.tx.xoApplied, c.applied);
  }
}

TEST(XODiscipline, DampedCorrectionRoundsSmallValuesAwayFromZero) {
  // f / refClock = 1 at 40 MHz, so corr = drift / 10.
  struct Case {
    double drift;
    bool txSign;
    int64_t want;
  } cases[] = {
      {3, false, 99},      // 0.3 applies one unit, subtracted
      {-2, false, 101},    // -0.2 applies minus one
      {3, true, 101},      // transceivers add the correction
      {257, false, 74},    // 100 - 25.7, truncated after the sum
  };
  for (const Case& c : cases) {
    XORig r;
    r.tx.xoTX = c.txSign;
    EXPECT_EQ(r.xo.applyTXXOCorrection(r.ctx(), -20, c.drift), 0) << c.drift;
    EXPECT_EQ(r.s.xo_correction_2[5], c.want) << c.drift;
    // The device receives the new total, not the difference.
    EXPECT_EQ(r.tx.lastXO, c.want);
  }
  XORig r;
  // Zero drift returns 0 like a success but leaves device and setting alone; -1 is kept for
  // refusals.
  EXPECT_EQ(r.xo.applyTXXOCorrection(r.ctx(), -20, 0), 0);  // nothing to correct
  EXPECT_EQ(r.tx.xoApplied, 0);
  EXPECT_EQ(r.s.xo_correction_2[5], 100);
}

TEST(XODiscipline, CorrectionRefusedUnlessEveryConditionHolds) {
  // Each change breaks one condition of a rig that would otherwise accept the 5000 Hz drift. In
  // the last case the converter of 40 MHz takes the whole frequency away, 40 - 40 = 0.
  struct Case {
    const char* what;
    std::function<void(XORig&)> change;
  } cases[] = {
      {"discipline off", [](XORig& r) { r.s.frame().disciplineXOTX = false; }},
      {"one device", [](XORig& r) { r.s.frame().multdevices = 0; }},
      {"multiplier offset", [](XORig& r) { r.s.tsa().FTXRXOffset = 2; }},
      {"frequency offset", [](XORig& r) { r.s.tsa().fOffset = 1000; }},
      {"not editable", [](XORig& r) { r.tx.xoEditable = false; }},
      {"no reference clock", [](XORig& r) { r.tx.refClock = 0; }},
      {"no divisor", [](XORig& r) { r.s.frame().fcorrXODiv = 0; }},
      {"frequency zero after the converter", [](XORig& r) { r.tx.txConv = 40'000'000; }},
  };
  for (const Case& c : cases) {
    XORig r;
    c.change(r);
    EXPECT_EQ(r.xo.applyTXXOCorrection(r.ctx(), -20, 5000), -1) << c.what;
    EXPECT_EQ(r.s.xo_correction_2[5], 100) << c.what;
    EXPECT_EQ(r.tx.xoApplied, 0) << c.what;
  }
  XORig r;
  EXPECT_EQ(r.xo.applyTXXOCorrection(r.ctx(), -61, 5000), -1);  // below "mindBXOCorrection"
  XOContext none{r.s, nullptr, 40'000'000, {}};
  EXPECT_EQ(r.xo.applyTXXOCorrection(none, -20, 5000), -1);
}

TEST(XODiscipline, DisciplineOffStillShowsDrift) {
  XORig r;
  r.s.frame().disciplineXOTX = false;
  // The same input as the +754 Hz case: measuring and showing the drift does not depend on the
  // switch, only the correction does.
  r.xo.step(r.ctx(), 21, 0, -20, -20);
  EXPECT_EQ(r.xo.driftText(), "RX Drift +754 Hz");
  EXPECT_EQ(r.tx.xoApplied, 0);
  EXPECT_EQ(r.s.xo_correction_2[5], 100);
}

TEST(XODiscipline, DriftStatusReportsOnlyStateChanges) {
  XODiscipline xo;
  EXPECT_EQ(xo.driftState(), 0);
  EXPECT_TRUE(xo.setRXDriftStatus(3, "a"));
  // A repeated state returns false, yet the text is still replaced.
  EXPECT_FALSE(xo.setRXDriftStatus(3, "b"));
  EXPECT_EQ(xo.driftText(), "b");
}

TEST(XODiscipline, ManualStepsStayWithinTheDeviceLimits) {
  MainSettings s;
  // One step is 10, cut at the limits: 100 + 10 ends at 105, and 4 - 10 = -6 ends at -3.
  s.frame().HzStepXOCorrectionL = 10;
  AdaptDevice d(5);
  d.XOCorrMax = 105;
  d.XOCorrMin = -3;
  s.xo_correction_2[5] = 100;
  EXPECT_EQ(stepXOCorrection(s, &d, +1), 0);
  EXPECT_EQ(s.xo_correction_2[5], 105);
  EXPECT_EQ(stepXOCorrection(s, &d, +1), 0);  // at the maximum: kept and applied again
  EXPECT_EQ(s.xo_correction_2[5], 105);
  EXPECT_EQ(d.xoApplied, 2);
  s.xo_correction_2[5] = 4;
  stepXOCorrection(s, &d, -1);
  EXPECT_EQ(s.xo_correction_2[5], -3);
  // Direction 0 is no step; it sends a correction of 0 to the device.
  stepXOCorrection(s, &d, 0);
  EXPECT_EQ(d.lastXO, 0);
  d.xoEditable = false;
  EXPECT_EQ(stepXOCorrection(s, &d, +1), -1);
  EXPECT_EQ(stepXOCorrection(s, nullptr, +1), -1);
}

namespace {

// Each sensor has its own pair of limits, 60/65 for the first and 70/80 for the second. Readings
// within 1.0 of the last one count as steady, and a shutdown needs 5.0 above the upper limit.
struct TempRig {
  MainSettings s;
  AdaptDevice d{0};
  TempWatch w;
  std::vector<std::string> stops;
  TempRig() {
    s.frame().maxdeltaTemp = 1.0;
    s.frame().countdeltaTemp = 3;
    s.frame().deltaErrTemp = 5.0;
    d.tempWarning[0] = 60, d.tempTooHigh[0] = 65;
    d.tempWarning[1] = 70, d.tempTooHigh[1] = 80;
  }
  TempVerdict read(double t0, double t1) {
    d.temps[0] = t0;
    d.temps[1] = t1;
    return watchTemperature(&d, w, s, "", {}, [this](const std::string& r) { stops.push_back(r); });
  }
};

}  // namespace

TEST(TemperatureWatch, JudgementTable) {
  // The shutdown margin is inclusive: 65 + 5 = 70 and 80 + 5 = 85 both stop. Each sensor is judged
  // against its own limits, but a mild excess on the first shows orange when the second is warm.
  struct Case {
    double t0, t1;
    TempLed led;
    bool stop;
  } cases[] = {
      {62, 30, TempLed::Orange, false},   // t0 warm
      {30, 75, TempLed::Orange, false},   // t1 warm
      {66, 30, TempLed::Red, false},      // 1 degree over: red, no shutdown
      {30, 81, TempLed::Red, false},
      {70, 30, TempLed::Red, true},       // 5 degrees over: the modes stop
      {30, 85, TempLed::Red, true},
      {66, 75, TempLed::Orange, false},   // over, but not beyond the margin, with t1 warm
      {70, 75, TempLed::Red, true},       // beyond the margin while t1 is only warm
      {62, 85, TempLed::Red, true},       // warm t0 does not hide t1's overheat
  };
  for (const Case& c : cases) {
    TempRig r;
    TempVerdict v = r.read(c.t0, c.t1);
    SCOPED_TRACE(testing::Message() << c.t0 << " / " << c.t1);
    EXPECT_TRUE(v.read);
    EXPECT_EQ(v.led, c.led);
    EXPECT_EQ(v.overheat, c.stop);
    EXPECT_EQ(r.stops.size(), c.stop ? 1u : 0u);
    EXPECT_EQ(r.d.overheats, c.stop ? 1 : 0);
    if (c.stop) { EXPECT_EQ(r.stops[0], "services shut down due to overheat"); }
    // The last value follows the first sensor, even on a reading that stops the modes.
    EXPECT_EQ(r.w.last, c.t0);
  }
}

// The first reading is a jump from -1000 and sets the count to 0. The next three steady ones leave
// the LED unchanged and the fourth turns it green, one more than countdeltaTemp = 3. From 40.3 to
// 42 is 1.7, above the allowed 1.0, so the count returns to 0.
TEST(TemperatureWatch, FirstReadingYellowThenGreenWhenSteady) {
  TempRig r;
  EXPECT_EQ(r.read(40, 40).led, TempLed::Yellow);  // from "not read" (-1000)
  EXPECT_EQ(r.read(40.5, 40).led, TempLed::Unchanged);
  EXPECT_EQ(r.read(40.2, 40).led, TempLed::Unchanged);
  EXPECT_EQ(r.read(40.1, 40).led, TempLed::Unchanged);
  EXPECT_EQ(r.read(40.3, 40).led, TempLed::Green);
  EXPECT_EQ(r.read(40.3, 40).led, TempLed::Green);
  EXPECT_EQ(r.read(42, 40).led, TempLed::Yellow);  // a jump starts over
  EXPECT_EQ(r.w.stableCount, 0);
}

TEST(TemperatureWatch, FailedReadChangesNothing) {
  TempRig r;
  r.read(40, 40);
  // Brings the count to 1, so the check below can tell an untouched count from one reset to 0.
  r.read(40, 40);
  r.d.tempOk = false;
  TempVerdict v = r.read(90, 90);
  EXPECT_FALSE(v.read);
  EXPECT_EQ(v.led, TempLed::Unchanged);
  EXPECT_EQ(r.w.last, 40);
  EXPECT_EQ(r.w.stableCount, 1);
  EXPECT_TRUE(r.stops.empty());
  TempWatch w;
  EXPECT_FALSE(watchTemperature(nullptr, w, r.s, "", {}, {}).read);
}

TEST(TemperatureWatch, SpectrometerOnlyFollowsStability) {
  TempRig r;
  AdaptDevice spm(kSpectrometerModel, 4);
  spm.temps[0] = 99;  // far above any maximum: the sensor has no limits to judge
  std::vector<std::string> logs;
  // Keeps only the first text of each log call; the title passed in comes before the temperature
  // line.
  auto log = [&](const std::string& t, const std::string&, int) { logs.push_back(t); };
  TempVerdict v = watchTemperature(&spm, r.w, r.s, "Check temp device 3", log, {});
  EXPECT_EQ(v.led, TempLed::Yellow);
  EXPECT_FALSE(v.overheat);
  ASSERT_EQ(logs.size(), 5u);
  EXPECT_EQ(logs[0], "Check temp device 3");
  EXPECT_EQ(logs[1], "AS72651 temp=99.0000");
}

TEST(SpectralSensor, WavelengthColourNames) {
  // Values sit on the edges: a name starts at its lower bound, so 399 is still Ultraviolet and 400
  // is Violet. Negative input gives an empty name, and 700 has its own text between Red and
  // Infrared.
  struct Case {
    int nm;
    const char* name;
  } cases[] = {
      {-1, ""},           {0, "Ultraviolet"},   {399, "Ultraviolet"}, {400, "Violet"},     {430, "Violet/Blue"},
      {440, "Blue"},      {494, "Blue"},        {495, "Blue/Cyan"},   {505, "Cyan"},       {515, "Cyan/Green"},
      {525, "Green"},     {560, "Green/Yellow"}, {570, "Yellow"},     {585, "Yellow/Orange"}, {595, "Orange"},
      {620, "Orange/Red"}, {630, "Red"},        {699, "Red"},         {700, "Color unknown"}, {701, "Infrared"},
  };
  for (const Case& c : cases) EXPECT_EQ(wavelengthColorName(c.nm), c.name) << c.nm;
}

TEST(SpectralSensor, IntegrationTimeStepsClampToTheLimits) {
  AdaptDevice d(kSpectrometerModel, 4);
  d.integrationTimeMin = 2.8, d.integrationTimeMax = 714.0, d.integrationTimeStep = 2.8;
  EXPECT_DOUBLE_EQ(nextIntegrationTime(100, +1, d), 102.8);
  // 713 + 2.8 = 715.8 is cut to the maximum; below, 4 - 2.8 = 1.2 is raised to the minimum.
  EXPECT_DOUBLE_EQ(nextIntegrationTime(713, +1, d), 714.0);
  EXPECT_DOUBLE_EQ(nextIntegrationTime(714, +1, d), 714.0);
  EXPECT_DOUBLE_EQ(nextIntegrationTime(4, -1, d), 2.8);
}
