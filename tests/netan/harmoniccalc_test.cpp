// The harmonic tracking worksheet: the worked example of the 3rd harmonic,
// the 5th's offsets below the fundamental, and the grouped numbers.
#include "netan/harmoniccalc.h"

#include <gtest/gtest.h>

namespace {

// txOffset and rxOffset keep their defaults here, and the third-harmonic figures hold only while
// those add nothing.
HarmonicCalcInput defaults(int h) {
  HarmonicCalcInput in;
  in.freq = 10000000000.0;
  in.hFactor = h;
  in.cw = 2000000;
  in.offsetLO = 7000000;
  in.window = 100000;
  in.samplingTSA = 32000000;
  return in;
}

TEST(HarmonicCalc, ThirdHarmonicOfTenGigahertz) {
  const HarmonicCalcResult r = harmonicCalc(defaults(3));
  EXPECT_NEAR(r.fundamental, 3333333333.33, 0.01);
  // For the 3rd harmonic the offset goes above the fundamental. It is divided as a whole number:
  // 2,000,000 / 3 gives 666,666, and 3,333,333,333.33 + 666,666 = 3,333,999,999.33.
  EXPECT_NEAR(r.txLO, 3333999999.33, 0.01);
  EXPECT_NEAR(r.rxLO, 3335666666.33, 0.01);
  EXPECT_NEAR(r.txF, 3335999999.33, 0.01);
  EXPECT_NEAR(r.rxF, 3342666666.33, 0.01);
  // Three times txLO less the 2,000,000 offset. The result is 2 Hz short of 10 GHz because 3 x
  // 666,666 is 1,999,998; for rxH, 3 x 2,333,333 loses 1 Hz.
  EXPECT_NEAR(r.txH, 9999999998.0, 1e-3);
  EXPECT_NEAR(r.rxH, 9999999999.0, 1e-3);
  // The bandwidth is the 7,000,000 offset plus half the window, 50,000. The usable figure is a
  // quarter of the 32,000,000 sampling rate.
  EXPECT_EQ(r.bandwidth, 7050000);
  EXPECT_EQ(r.usable, 8000000);
  EXPECT_EQ(harmonicCalcLines(r, ","), (std::vector<std::string>{
                                           "---------------------",
                                           "Local oscillators",
                                           "TX=3,333,999,999Hz RX=3,335,666,666Hz Diff=1,666,667Hz",
                                           "",
                                           "Fundamental frequencies",
                                           "TX=3,335,999,999Hz RX=3,342,666,666Hz Diff=6,666,667Hz",
                                           "",
                                           "Bandwidth requirements",
                                           "7,050,000Hz of 8,000,000Hz",
                                           "",
                                           "Harmonic results",
                                           "TX=9,999,999,998Hz RX=9,999,999,999Hz",
                                       }));
}

TEST(HarmonicCalc, FifthAndNinthPutTheOffsetsBelowAndAddThemBack) {
  for (int h : {5, 9}) {
    SCOPED_TRACE(h);
    HarmonicCalcInput in = defaults(h);
    // Scaled by h because the offset is divided by h on its way to the oscillator, so 1000 and
    // -2000 arrive there for both harmonics.
    in.txOffset = 1000.0 * h;  // a tenth of the offsets per harmonic
    in.rxOffset = -2000.0 * h;
    const HarmonicCalcResult r = harmonicCalc(in);
    const double f = in.freq / h;
    EXPECT_NEAR(r.txLO, f - double(2000000 / h) + 1000, 1e-3);
    EXPECT_NEAR(r.rxLO, f - double(7000000 / h) - 2000, 1e-3);
    // The offset that was taken off is added back. For h = 5, txLO is 1,999,601,000, and 5 x txLO
    // + 2,000,000 = 10,000,005,000: 10 GHz plus the txOffset of 5000.
    EXPECT_NEAR(r.txH, h * r.txLO + 2000000, 1e-3);
    EXPECT_NEAR(r.rxH, h * r.rxLO + 7000000, 1e-3);
    EXPECT_NEAR(r.txF, 2000000 + r.txLO, 1e-3);
  }
}

// The cases cover a carry into a new group (999.5), a sign that must not count as a digit, a
// number too short for a separator, and one beyond 32 bits.
TEST(HarmonicCalc, NumbersAreRoundedAndGroupedByThousands) {
  struct Case {
    double v;
    const char* sep;
    const char* text;
  } cases[] = {{0, ",", "0"},     {999.5, ",", "1,000"},           {-1234567.4, ",", "-1,234,567"},
               {123, ".", "123"}, {1234567890123.0, ".", "1.234.567.890.123"}};
  for (const Case& c : cases) EXPECT_EQ(groupedHz(c.v, c.sep), c.text) << c.v;
}

}  // namespace
