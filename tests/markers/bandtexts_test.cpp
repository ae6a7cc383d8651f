/*
 * These tests pin down the wording and layout rules behind the band markers: plain inputs go in,
 * and a text, font, padding or colour comes out, with no table or window involved. bandMarkerTexts
 * decides whether a marker gets a group label, measurement lines or no change, and
 * irradianceGroupTexts words the totals of several markers. Two things carry state: the screen
 * separators, which are global and must be restored after a change, and DemodMeter, whose result
 * depends on the steps before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/avgcalc.h"
#include "base/numformat.h"
#include "markers/bandtexts.h"

namespace {

// Gives each quantity its own value, so a text that mixes two of them up can't match. A and A2
// double as noise figure and gain in mode 5. What is not set here keeps its default, and the tests
// rely on that: label mode 0, not the current marker.
BandTextInputs inputs(int mode, const char* unit) {
  BandTextInputs in;
  in.mode = mode;
  in.id = 7;
  in.F1 = "100,000";
  in.F2 = "100,010";
  in.Fc = "100,005";
  in.U = "kHz";
  in.T = unit;
  in.Lb = "Tx1";
  in.I = 1.5;
  in.P = 2.25;
  in.PH = 3;
  in.A = 10;
  in.A2 = 20.125;
  return in;
}

// The screen's separators for the life of the object.
struct ScreenSeparators {
  // Initialised before the constructor body runs, so it holds the separators from before the
  // change. Without restoring them, later tests in the same process would format with the wrong
  // decimal sign.
  numformat::Separators saved = numformat::screenSeparators();
  explicit ScreenSeparators(numformat::Separators s) { numformat::setScreenSeparators(s); }
  ~ScreenSeparators() { numformat::setScreenSeparators(saved); }
};

}  // namespace

TEST(BandMarkerTexts, GroupLabelsByMode) {
  // With irradianceUnit 1 only modes 2 and 3 convert; the PSD case keeps its text. The conversion
  // is the square root of W/m² times 376.73 ohm: 10 mW/m² is 0.01 W/m², so sqrt(3.7673) = 1.941
  // V/m. Mode 5 without an NF text mode still returns a group label, but an empty one.
  struct Case {
    int mode;
    const char* unit;
    int irradianceUnit;
    NFTextMode nf;
    const char* label;
  } cases[] = {
      {0, "dBm (CP)", 0, NFTextMode::None, "Tx1 (100,000 kHz - 100,010 kHz) : 10.000 dBm (CP)"},
      {1, "dBm/Hz (PSD)", 1, NFTextMode::None, "Tx1 (100,000 kHz - 100,010 kHz) : 10.000 dBm/Hz (PSD)"},
      {2, "mW/m\u00b2", 0, NFTextMode::None,
       "Tx1 (100,000 kHz - 100,010 kHz) : Irradiance (mW/m\u00b2) A=10.000 I=1.500 P=2.250 PH=3.000"},
      {3, "mW/m\u00b2", 1, NFTextMode::None,
       "Tx1 (100,000 kHz - 100,010 kHz) : Irradiance (V/m) A=1.941 I=0.752 P=0.921 PH=1.063"},
      {3, "N/A", 1, NFTextMode::None,  // nothing to convert: the values stay as they are
       "Tx1 (100,000 kHz - 100,010 kHz) : Irradiance (N/A) A=10.000 I=1.500 P=2.250 PH=3.000"},
      {4, "mW", 0, NFTextMode::None, "Tx1 (100,000 kHz - 100,010 kHz) : mW I=1.500mW"},
      {5, "dB", 0, NFTextMode::NFA, "Tx1 (100,000 kHz - 100,010 kHz) : Gain: 20.125 dB NF: 10.000 dB"},
      {5, "dB", 0, NFTextMode::ENR, "Tx1 (100,000 kHz - 100,010 kHz) : ENR: 20.125 dB"},
      {5, "dB", 0, NFTextMode::None, ""},
  };
  for (const Case& c : cases) {
    BandTextInputs in = inputs(c.mode, c.unit);
    in.irradianceUnit = c.irradianceUnit;
    in.nfMode = c.nf;
    in.current = true;  // label mode 0 labels every marker alike
    const BandTexts t = bandMarkerTexts(in);
    EXPECT_EQ(t.kind, BandTexts::Kind::GroupLabel) << c.label;
    EXPECT_EQ(t.groupLabel, c.label);
    EXPECT_FALSE(t.hideOwnedCursors);
  }
}

TEST(BandMarkerTexts, MeasurementLinesOfTheCurrentMarker) {
  // The order of the lines depends on the mode: irradiance gives the marker's label a line of its
  // own and moves the range to the second, while the other modes start with the range. An unused
  // line stays in the array as an empty string.
  struct Case {
    int mode;
    const char* unit;
    int irradianceUnit;
    std::array<std::string, 3> lines;
  } cases[] = {
      {0, "dBm (CP)", 0, {"100,000 kHz - 100,010 kHz", "Tx1 10.000 dBm (CP)", ""}},
      {2, "mW/m\u00b2", 0,
       {"Tx1", "100,000 kHz - 100,010 kHz",
        "Irradiance (mW/m\u00b2): Average=10.000 Instant=1.500 Peak=2.250 PeakH=3.000"}},
      {2, "mW/m\u00b2", 1,
       {"Tx1", "100,000 kHz - 100,010 kHz", "Irradiance (V/m): Average=1.941 Instant=0.752 Peak=0.921 PeakH=1.063"}},
      {4, "mW", 0, {"100,000 kHz - 100,010 kHz", "Instant 1.500 mW", ""}},
      {5, "dB", 0, {"100,000 kHz - 100,010 kHz", "Tx1 Gain: 20.125 dB Noise Figure: 10.000 dB", "Idle"}},
  };
  for (const Case& c : cases) {
    BandTextInputs in = inputs(c.mode, c.unit);
    in.labelMode = 1;
    in.current = true;
    in.irradianceUnit = c.irradianceUnit;
    // Set for every case, though only the mode 5 texts may show it; the other cases would fail if
    // the state text leaked into their third line.
    in.nfMode = NFTextMode::NFA;
    in.nfStateText = "Idle";
    const BandTexts t = bandMarkerTexts(in);
    EXPECT_EQ(t.kind, BandTexts::Kind::Lines) << c.mode;
    EXPECT_EQ(t.lines, c.lines) << c.mode;
  }
  // Not the current marker: its ID, and the band-edge cursors go if it owns them.
  BandTextInputs other = inputs(0, "dBm (CP)");
  other.labelMode = 1;
  BandTexts t = bandMarkerTexts(other);
  EXPECT_EQ(t.kind, BandTexts::Kind::GroupLabel);
  EXPECT_EQ(t.groupLabel, "7");
  EXPECT_TRUE(t.hideOwnedCursors);
  other.labelMode = 2;  // any other label mode leaves label and cursors alone
  EXPECT_EQ(bandMarkerTexts(other).kind, BandTexts::Kind::Unchanged);
}

TEST(BandMarkerTexts, DemodulationUsesTheLinesInBothLabelModes) {
  for (int labelMode : {0, 1}) {
    BandTextInputs in = inputs(6, "-");
    in.labelMode = labelMode;
    in.current = true;
    in.demodType = 3;
    in.span = 180000;
    in.demodLine3 = "Radio on STANDBY!";
    BandTexts t = bandMarkerTexts(in);
    EXPECT_EQ(t.kind, BandTexts::Kind::Lines);
    EXPECT_EQ(t.lines, (std::array<std::string, 3>{"Tx1 Freq.=100,005 kHz Bw=180000 Hz", "FM demodulation",
                                                   "Radio on STANDBY!"}));
    // Type 0 means no demodulation: even the current marker falls back to its ID and gives up the
    // cursors.
    in.demodType = 0;
    t = bandMarkerTexts(in);
    EXPECT_EQ(t.kind, BandTexts::Kind::GroupLabel);
    EXPECT_EQ(t.groupLabel, "7");
    EXPECT_TRUE(t.hideOwnedCursors);
  }
  BandTextInputs in = inputs(6, "-");
  in.labelMode = 3;
  in.demodType = 1;
  EXPECT_EQ(bandMarkerTexts(in).kind, BandTexts::Kind::Unchanged);
}

TEST(BandMarkerTexts, NumbersTakeTheScreensDecimalSeparator) {
  ScreenSeparators comma({',', '.'});
  BandTextInputs in = inputs(0, "dBm (CP)");
  // Rounds to three decimals with the screen's decimal sign but without digit grouping, so not
  // -1.234,568. The frequencies arrive as finished strings and keep their commas.
  in.A = -1234.5678;
  EXPECT_EQ(bandMarkerTexts(in).groupLabel, "Tx1 (100,000 kHz - 100,010 kHz) : -1234,568 dBm (CP)");
}

TEST(BandMarkerTexts, StateNamesAndMeterTexts) {
  // The second argument is the gain and the last two are the step and count, used only by states
  // whose text mentions them. A state without a text gives an empty string.
  EXPECT_EQ(nfStateText(6, 21.5, 0, 0), "SYS CAL. Noise Source ON. Completed. Max DUT Gain = 21.50 dB");
  EXPECT_EQ(nfStateText(36, 21.5, 2, 5),
            "DUT measuring adaptive, gain 2/5. NS OFF. Max DUT gain = 21.50 dB. Acquiring...");
  EXPECT_EQ(nfStateText(1001, 0, 0, 0), "Noise drive error!");
  EXPECT_EQ(nfStateText(2, 0, 0, 0), "");
  EXPECT_EQ(demodName(2), "Narrow FM demodulation with filter and 530uS de-emphasis");
  EXPECT_EQ(demodName(0), "");
  // 87.25 is exact in binary, so one decimal is a true tie, and it is expected to go to the even
  // digit: 87.2, not 87.3.
  EXPECT_EQ(demodMeterText(1, 0, 87.25, 0, 0, 0), "Modulation percent 87.2");
  EXPECT_EQ(demodMeterText(2, 5000, -2500, 2600, -10, 12),
            "Abs=5000Hz Neg.Tune=-2500Hz Pos.Tune=2600Hz Neg.AC=-10Hz Pos.AC=12Hz");
  // Type 4 shows whole kilohertz where type 2 shows hertz, from inputs in hertz in both cases.
  EXPECT_EQ(demodMeterText(4, 75000, -74000, 75000, 0, 0),
            "Abs=75kHz Neg.Tune=-74kHz Pos.Tune=75kHz Neg.AC=0kHz Pos.AC=0kHz");
  EXPECT_EQ(demodMeterText(7, 1, 2, 3, 4, 5), "");
}

// Several bands add up to one total exposure; the first mode with a text wins.
TEST(IrradianceGroupLabels, TheFirstUpdatedModeWithATextWins) {
  avgcalc avg(7, 1), inst(7, 1), peak(7, 1);
  IrradianceGroupInputs in;
  in.averages = &avg;
  in.instants = &inst;
  in.peaks = &peak;
  EXPECT_FALSE(irradianceGroupTexts(in));  // nothing added yet: both labels hide

  // Mode 4 is filled first on purpose: the lower mode must win whatever the order of adding.
  inst.add(4, 0.25);
  avg.add(4, 0.2);
  peak.add(4, 0.3);
  // The two instants add up to 10; they are neither averaged nor overwritten.
  inst.add(3, 4);  // two markers in mode 3
  inst.add(3, 6);
  avg.add(3, 9);
  peak.add(3, 12);
  for (avgcalc* a : {&avg, &inst, &peak}) a->avgcalcCompute();
  in.topPeakHold = 10.0;
  in.topPeakHoldLabel = "Roof";
  auto t = irradianceGroupTexts(in);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->mode, 3);
  EXPECT_EQ(t->text1, "Irradiance (mW/m\u00b2): Average=9.000 Instant=10.000 Peak=12.000");
  EXPECT_EQ(t->text2, "Top Peak-Hold=10.000 Roof");

  in.irradianceUnit = 1;
  t = irradianceGroupTexts(in);
  ASSERT_TRUE(t);
  // The sum is converted, not its parts: 4 and 6 mW/m² converted singly would add up to 1.228 +
  // 1.503 = 2.731 V/m instead of 1.941.
  EXPECT_EQ(t->text1, "Irradiance (V/m): Average=1.841 Instant=1.941 Peak=2.126");
  EXPECT_EQ(t->text2, "Top Peak-Hold=1.941 Roof");

  // Without a top hold only the second text empties; the totals still show.
  in.topPeakHold.reset();
  EXPECT_EQ(irradianceGroupTexts(in)->text2, "");

  in.irradianceActive = false;  // irradiance off: the mW total shows instead
  t = irradianceGroupTexts(in);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->mode, 4);
  EXPECT_EQ(t->text1, "mW: Instant=0.250");
  EXPECT_EQ(t->text2, "");
}

TEST(BandLabelLayout, FontsFollowTheWindowHeight) {
  // The steps lie just above 882 and 1082 pixels. Only in the lowest class does the markers' font
  // size set the label font; above it, 8 and 14 give the same result.
  struct Case {
    int height, markersFont, label, line;
  } cases[] = {{1083, 8, 20, 16}, {1082, 8, 16, 12}, {883, 8, 16, 12}, {882, 8, 8, 8},
               {882, 14, 14, 8},  {1200, 14, 20, 16}, {900, 14, 16, 12}};
  for (const Case& c : cases) {
    const BandLabelFonts f = bandLabelFonts(c.height, c.markersFont);
    EXPECT_EQ(f.labelFont, c.label) << c.height << " " << c.markersFont;
    EXPECT_EQ(f.lineFont, c.line) << c.height << " " << c.markersFont;
  }
  // Over a range from 0 to -150 the labels sit 1/30 and 1/14 of the way down, at -5 and about
  // -10.71.
  const BandLabelPlaces p = bandLabelPlaces(0, -150);
  EXPECT_DOUBLE_EQ(p.label0Y, -5.0);
  EXPECT_NEAR(p.label1Y, -150.0 / 14, 1e-12);
}

TEST(BandLabelLayout, LinesNearTheEdgesArePaddedInward) {
  // The percentage is the band centre's place on the axis from 80 to 180: for 150 and 160 the
  // centre is 155, or 75 %. The fixed 15 blanks come on top of the slope, so padding starts with a
  // jump past 70 %. The last case lies at -80 % and would get 235 leading blanks if positions left
  // of the axis weren't excluded.
  struct Case {
    double x2, x3;
    bool zoomed;
    int leading, trailing;
  } cases[] = {
      {128, 132, false, 0, 0},   // centre at 50 % of the axis
      {145, 155, false, 0, 0},   // 70 %: still none
      {150, 160, false, 0, 25},  // 75 %: (75 - 70) * 2 + 15 blanks after
      {160, 170, false, 0, 45},  // 85 %: (85 - 70) * 2 + 15
      {90, 110, false, 35, 0},   // 20 %: (30 - 20) * 2 + 15
      {160, 170, true, 0, 0},    // zoomed: never
      {0, 0, false, 0, 0},       // no band yet (left of the axis)
  };
  for (const Case& c : cases) {
    const LinePadding p = measurementLinePadding(c.x2, c.x3, 80, 180, 15, c.zoomed);
    EXPECT_EQ(p.leading, c.leading) << c.x2;
    EXPECT_EQ(p.trailing, c.trailing) << c.x2;
  }
}

TEST(NFPanel, FieldsCreepTowardsNearValuesAndJumpToFarOnes) {
  // The step is 0.1 and the window 5. A target nearer than one step is taken exactly, so 10 goes
  // to 10.05 and not past it to 10.1. A distance of 5.5 jumps in either direction, and NaN shows
  // as the out-of-scale -1000.
  struct Case {
    double d, target, shown;
  } cases[] = {{10, 12, 10.1}, {10, 10.05, 10.05}, {10, 8, 9.9}, {10, 15.5, 15.5}, {10, 4.5, 4.5}, {10, NAN, -1000}};
  for (const Case& c : cases) EXPECT_NEAR(smoothNFField(c.d, c.target, 0.1, 5.0), c.shown, 1e-12) << c.target;
  // Above the maximum gain is red and close below it yellow. Without a usable maximum or gain the
  // colour stays as it was, so a missing reading doesn't look like a good one.
  struct Colour {
    double gain, max;
    bool enr, harmonic;
    NFFieldColour colour;
  } colours[] = {{10, 20, false, false, NFFieldColour::Lime},   {10, 20, true, true, NFFieldColour::Yellow},
                 {19, 20, false, false, NFFieldColour::Yellow}, {21, 20, false, false, NFFieldColour::Red},
                 {10, 0, false, false, NFFieldColour::Unchanged}, {NAN, 20, false, false, NFFieldColour::Unchanged}};
  for (const Colour& c : colours) EXPECT_EQ(nfFieldColour(c.gain, c.max, c.enr, c.harmonic), c.colour) << c.gain;
}

TEST(DemodMeterIntegration, HoldsAndAveragesCloseEachInterval) {
  using A10 = std::array<double, 10>;
  // With integration off the live values fill the first half of the meter. With it on, the first
  // half is the integrated result and the live values move to the second.
  DemodMeter plain;
  EXPECT_EQ(plain.step({1, 2, 3, 4, 5}, 0, 0, 1, false).meter, (A10{1, 2, 3, 4, 5, 0, 0, 0, 0, 0}));

  DemodMeter hold;
  auto o = hold.step({1, 2, 3, 4, 5}, 1, 0, 1, false);  // the first interval closes at once
  EXPECT_EQ(o.meter, (A10{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
  o = hold.step({6, 1, 1, 1, 1}, 1, 400, 1, false);
  // The -1 in front marks an interval still running; the zeros after it are not readings.
  EXPECT_EQ(o.meter, (A10{-1, 0, 0, 0, 0, 6, 1, 1, 1, 1}));  // running: keep the integrated display
  // The time is in milliseconds and the interval in seconds, so 1000 closes it. Each value is the
  // maximum since the last close: 6 of 6 and 2, 3 of 1 and 3. The third is 1, not 3, as the first
  // sample belonged to the interval before.
  o = hold.step({2, 3, 0, 0, 0}, 1, 1000, 1, false);
  EXPECT_EQ(o.meter, (A10{6, 3, 1, 1, 1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(o.shown, (DemodMeter::Values{6, 3, 1, 1, 1}));

  DemodMeter avg;
  // This sample closes an interval of its own and drops out of the next average: (40 + 80) / 2 =
  // 60, where counting its zero would give 40.
  avg.step({0, 0, 0, 0, 0}, 2, 0, 2, true);
  avg.step({0, 40, 0, 0, 0}, 2, 1000, 2, true);
  o = avg.step({0, 80, 0, 0, 0}, 2, 2000, 2, true);  // AM: the modulation value first, the rest 0
  EXPECT_EQ(o.meter, (A10{60, 0, 0, 0, 0, 80, 0, 0, 0, 0}));
}
