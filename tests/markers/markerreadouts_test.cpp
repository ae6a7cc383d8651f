/*
 * Checks the text shown for markers: grouped frequencies, labels, differences from a reference
 * marker and Smith chart readouts. The functions under test take the separators as arguments, so
 * the English and German forms are compared without changing the process locale. Labels are
 * assembled from parts that are already formatted, which is why frequencies and differences are
 * tested on their own as well. Anchors and phase wrapping, which are plain arithmetic, have their
 * own tables of limits.
 */
#include "markers/markerreadouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace markertext;

namespace {

// The decimal separator comes first, then the one for groups of three digits.
const numformat::Separators C{'.', ','};
const numformat::Separators DE{',', '.'};

TEST(MarkerText, FrequencyTextIsTheExactQuotientGrouped) {
  struct Case {
    int64_t hz, divisor;
    const char *c, *de;
  };
  const Case cases[] = {
      {2'400'000'123, 1, "2,400,000,123", "2.400.000.123"},  // no single-precision rounding
      {2'400'000'123, 1000, "2,400,000", "2.400.000"},
      {2'400'999'999, 1'000'000, "2,400", "2.400"},          // truncated
      {-1'234'567, 1, "-1,234,567", "-1.234.567"},
      {999, 1, "999", "999"},
      {0, 0, "0", "0"},
      {INT64_MAX, 1, "9,223,372,036,854,775,807", "9.223.372.036.854.775.807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frequencyText(c.hz, c.divisor, C), c.c);
    EXPECT_EQ(frequencyText(c.hz, c.divisor, DE), c.de);
  }
  // The lowest int64_t has no positive counterpart, so grouping must not simply negate the number.
  EXPECT_EQ(groupedInt(INT64_MIN, C), "-9,223,372,036,854,775,808");
}

TEST(MarkerText, LabelsInTheCAndAGermanLocale) {
  struct Case {
    std::string label, delta;
    const char *c, *de;
  };
  // The difference arrives as finished text and is copied unchanged, so its "1,000" and "3.50"
  // stay as they are even in the German label.
  const Case cases[] = {
      {"", "", "2,400,000,123 Hz / -41.25 dBm", "2.400.000.123 Hz / -41,25 dBm"},
      {"TX", "", "TX 2,400,000,123 Hz / -41.25 dBm", "TX 2.400.000.123 Hz / -41,25 dBm"},
      {"", "1,000 Hz / 3.50 dBm", "2,400,000,123 Hz / -41.25 dBm (1,000 Hz / 3.50 dBm)",
       "2.400.000.123 Hz / -41,25 dBm (1,000 Hz / 3.50 dBm)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saMarkerLabel(c.label, frequencyText(2'400'000'123, 1, C), "Hz", -41.254, "dBm", c.delta, C), c.c);
    EXPECT_EQ(saMarkerLabel(c.label, frequencyText(2'400'000'123, 1, DE), "Hz", -41.254, "dBm", c.delta, DE), c.de);
  }
  // Unlike the SA label, this one puts no blank between the value and its unit.
  EXPECT_EQ(tsaMarkerLabel("", "10,000", "kHz", "CH1 Phase", -170.0, "\u00b0", "", DE), "10,000 kHz / CH1 Phase -170,00\u00b0");
  EXPECT_EQ(tsaMarkerLabel("dut", "10,000", "kHz", "Logmag", 3.456, "dB", "", C), "dut 10,000 kHz / Logmag 3.46dB");
  EXPECT_EQ(vnaMarkerText("", "7,000", "kHz", "R+L/C", "50.0 OHM 1.00nH", ""), "7,000 kHz / R+L/C 50.0 OHM 1.00nH");
}

TEST(MarkerText, AnchorsByQuarter) {
  struct Case {
    int t, n;
    LabelAnchor want;
  };
  // The label leans away from the nearer edge. Of 100 points, 0 to 24 are the left quarter and 76
  // to 99 the right one; 25 and 75 still count as the middle. With 3 points both ends stay
  // centred.
  const Case cases[] = {{0, 100, LabelAnchor::RightTop},   {24, 100, LabelAnchor::RightTop},
                        {25, 100, LabelAnchor::TopCenter}, {75, 100, LabelAnchor::TopCenter},
                        {76, 100, LabelAnchor::LeftTop},   {99, 100, LabelAnchor::LeftTop},
                        {0, 3, LabelAnchor::TopCenter},    {2, 3, LabelAnchor::TopCenter}};
  for (const Case& c : cases) EXPECT_EQ(labelAnchor(c.t, c.n), c.want) << c.t << "/" << c.n;
}

TEST(MarkerText, PhaseDifferenceWraps) {
  struct Case {
    double cur, ref, want;
  };
  // The result lies from -180 up to but not including 180. So -170 - 170 = -340 becomes 20, and a
  // difference of exactly 180 turns into -180.
  const Case cases[] = {{-170, 170, 20}, {170, -170, -20}, {10, 20, -10}, {10, 10, 0}, {0, 180, -180}, {180, 0, -180},
                        {90, -90, -180}, {45, 0, 45},      {-45, 0, -45}, {720 + 30, 0, 30}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(phaseDiffDeg(c.cur, c.ref), c.want) << c.cur << " " << c.ref;
}

TEST(MarkerText, DeltaTextsByQuantity) {
  // Frequency, value and second value. The second value is used by code 101 only: -0.5 - 0.25 =
  // -0.75j.
  const DeltaRow ref{1'000'000, 170.0, 0.25};
  const DeltaRow cur{1'250'500, -170.0, -0.5};
  struct Case {
    std::optional<int> iunit;
    const char* want;
  };
  const Case cases[] = {
      {2, "250,500 Hz / 20.00 deg"},  // wrapped phase
      {0, "250,500 Hz / -340.00 deg"},
      {100, "250,500 Hz / -340.00 OHM"},
      {101, "250,500 Hz / -340.00 -0.75j"},
      {8, ""},
      {std::nullopt, ""},
  };
  // Only code 2 wraps: the same difference of -340 reads 20.00 there and -340.00 under the codes
  // 0, 100 and 101.
  for (const Case& c : cases) EXPECT_EQ(tsaDeltaText(cur, ref, c.iunit, "deg", 1, "Hz", C), c.want);
  // Code 101 needs the second value of both rows; if one is missing there is no text rather than
  // half of one.
  EXPECT_EQ(tsaDeltaText({1, 0.0, std::nullopt}, {1, 0.0, 1.0}, 101, "", 1, "Hz", C), "");
  // Two levels differ by a ratio: dB, whichever dB unit they are read in;
  // linear units keep theirs.
  EXPECT_EQ(saDeltaText(cur, ref, 1000, "kHz", "dBm", DE), "250 kHz / -340,00 dB");
  EXPECT_EQ(saDeltaText(ref, ref, 1, "Hz", "dBm", C), "0 Hz / 0.00 dB");
  EXPECT_EQ(saDeltaText(ref, ref, 1, "Hz", "dBuV", C), "0 Hz / 0.00 dB");
  EXPECT_EQ(saDeltaText(ref, ref, 1, "Hz", "mW", C), "0 Hz / 0.00 mW");
  EXPECT_EQ(tsaDeltaText(cur, ref, 0, "dBm", 1, "Hz", C), "250,500 Hz / -340.00 dB");
  // A missing frequency or a missing level likewise gives an empty text.
  EXPECT_EQ(saDeltaText({std::nullopt, 1.0, {}}, ref, 1, "Hz", "dBm", C), "");
  EXPECT_EQ(saDeltaText({cur.lockFrequency, std::nullopt, {}}, ref, 1, "Hz", "dBm", C), "");
}

TEST(MarkerText, SmithReadouts) {
  const double f = 100e6, w = 2 * std::numbers::pi * f;
  // Code 100: positive reactance as inductance, negative as capacitance, zero as 0 nH.
  VNAReadout r = vnaReadout(100, 0, 0, 50.0, 62.832, f, C);
  EXPECT_EQ(r.unitText, "OHM+nH");
  // Inductance is X / w: 62.832 / (2 * pi * 100e6) is 100 nH. The number stays unrounded while the
  // text has two decimals.
  EXPECT_NEAR(r.second, 62.832 / w * 1e9, 1e-9);
  EXPECT_EQ(r.readout, "50.0 OHM 100.00nH");
  r = vnaReadout(100, 0, 0, 25.04, -15.915, f, DE);
  EXPECT_EQ(r.unitText, "OHM+pF");
  // Capacitance is 1 / (w * |X|), so a reactance of -15.915 gives a positive 100 pF.
  EXPECT_GT(r.second, 0);
  EXPECT_EQ(r.readout, "25,0 OHM 100,00pF");
  r = vnaReadout(100, 0, 0, 50, 0, f, C);
  EXPECT_EQ(r.unitText, "OHM+nH");
  EXPECT_EQ(r.readout, "50.0 OHM 0.00nH");
  // Code 101: the real and imaginary part.
  r = vnaReadout(101, 0.5, 0.25, 0, 0, f, C);
  EXPECT_EQ(r.readout, "0.500000 +0.250000j");
  EXPECT_EQ(r.unitText, "  j");
  r = vnaReadout(101, 0.5, -0.25, 0, 0, f, C);
  EXPECT_EQ(r.readout, "0.500000 -0.250000j");
  // A zero imaginary part carries no sign, whereas a positive one gets a plus.
  EXPECT_EQ(vnaReadout(101, 0.5, 0, 0, 0, f, C).readout, "0.500000 0.000000j");
  // An unknown code gives zero and empty texts, whatever the inputs are.
  r = vnaReadout(7, 1, 1, 1, 1, f, C);
  EXPECT_EQ(r.first, 0);
  EXPECT_EQ(r.readout, "");
  EXPECT_EQ(r.unitText, "");
}

}  // namespace
