// The cursors' channel power: the band found on a carrier, the power over
// the enclosed points, the readout texts and the mouse margin.
#include "display/cursorpower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using cursorpower::Trace;

// Frequencies are in Hz, and level and held start out equal, so a test that needs the two traces
// to differ must overwrite one of them afterwards.
std::vector<ScanPoint> flat(int n, double level, int64_t f0 = 100'000'000, int64_t step = 1000) {
  std::vector<ScanPoint> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    p[static_cast<size_t>(i)].frequency = f0 + i * step;
    p[static_cast<size_t>(i)].level = level;
    p[static_cast<size_t>(i)].held = level;
  }
  return p;
}

// The held flag selects which of the two levels in each point the calculations read; the points
// themselves are the same.
Trace traceOf(const std::vector<ScanPoint>& p, bool held = false) { return Trace{p, static_cast<int>(p.size()), held}; }

// Matches the unit's size in Hz exactly, and any other value falls through to GHz.
std::string units(int64_t f) {
  switch (f) {
    case 1: return "Hz";
    case 1000: return "kHz";
    case 1000000: return "MHz";
    default: return "GHz";
  }
}

TEST(CursorPower, TenHannBinsAtMinus60GiveMinus51_76dBm) {
  // 20 points 1 kHz apart at -60 dBm; the cursors enclose points 5..14.
  const auto p = flat(20, -60.0);
  std::vector<std::string> logged;
  // Cursors are given in MHz while points are in Hz. Placing them half a step outside points 5 and
  // 14 (100.005 and 100.014 MHz) keeps rounding from deciding which points count. Ten points of
  // 1e-6 mW sum to 1e-5 mW, or -50 dBm; dividing by the noise bandwidth of 1.5 takes off 1.76 dB,
  // giving -51.76.
  const auto r = cursorpower::calcCursorCPPSD(traceOf(p), 100.0045, 100.0145, 1.5, true, 20,
                                              [&](const std::string& s) { logged.push_back(s); });
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->cp, -51.76, 0.005);
  // The density spreads the power over the distance between the cursors: 10 kHz is 40 dB, so about
  // -91.76 dBm/Hz.
  EXPECT_NEAR(r->psd, r->cp - 10 * std::log10(10000.0), 1e-6);
  EXPECT_TRUE(logged.empty());
}

// With a noise bandwidth of 1.0 the ten points simply add 10 dB: -60 becomes -50 for the held
// trace and -90 becomes -80 for the live one.
TEST(CursorPower, HeldLevelsCountWhileHoldIsDown) {
  auto p = flat(10, -60.0);
  for (auto& q : p) q.level = -90.0;  // the live trace went quiet; the held one is still -60
  const auto live = cursorpower::calcCursorCPPSD(traceOf(p, false), 99.9995, 100.0095, 1.0, true, 10, nullptr);
  const auto held = cursorpower::calcCursorCPPSD(traceOf(p, true), 99.9995, 100.0095, 1.0, true, 10, nullptr);
  ASSERT_TRUE(live && held);
  EXPECT_NEAR(held->cp, -50.0, 1e-9);
  EXPECT_NEAR(live->cp, -80.0, 1e-9);
}

TEST(CursorPower, NoPowerWithoutAnOrderedBandDataDeviceOrWindow) {
  const auto p = flat(10, -60.0);
  struct Case {
    const char* what;
    double c1, c2, enbw;
    bool rx;
    bool logs;
  };
  // The cursors 99.9995 and 100.0095 enclose all ten points, so the last three cases are refused
  // for the device or the bandwidth alone. A negative bandwidth is refused silently, whereas zero
  // gets as far as the log.
  for (const Case c : {Case{"cursor 2 left of cursor 1", 100.005, 100.002, 1.5, true, false},
                       Case{"cursors on one point", 100.005, 100.005, 1.5, true, false},
                       Case{"no point between", 200.0, 201.0, 1.5, true, false},
                       Case{"no RX device", 99.9995, 100.0095, 1.5, false, false},
                       Case{"window without a figure", 99.9995, 100.0095, -1.0, true, false},
                       Case{"zero noise bandwidth", 99.9995, 100.0095, 0.0, true, true}}) {
    std::vector<std::string> logged;
    const auto r = cursorpower::calcCursorCPPSD(traceOf(p), c.c1, c.c2, c.enbw, c.rx, 7,
                                                [&](const std::string& s) { logged.push_back(s); });
    EXPECT_FALSE(r) << c.what;
    if (c.logs) {
      // Stops the test before the entries are indexed, since a shorter log would be read out of
      // range.
      ASSERT_EQ(logged.size(), 4u) << c.what;
      EXPECT_EQ(logged[0].rfind("summw ", 0), 0u);
      // Compared in full because the 7 is the count passed in above; the other lines are checked
      // by prefix, leaving their numbers open.
      EXPECT_EQ(logged[1], "cSACamp 7");
      EXPECT_EQ(logged[2].rfind("fEndCP ", 0), 0u);
      EXPECT_EQ(logged[3].rfind("fStartCP ", 0), 0u);
    } else {
      EXPECT_TRUE(logged.empty()) << c.what;
    }
  }
}

TEST(CursorBand, CarrierWithSkirtsIsFramedAtItsLowestHalfWayThreshold) {
  // Floor -100 dBm; a carrier of -20 dBm on points 40..59 with skirts falling
  // 10 dB per point on either side (-30 at 39 and 60 ... -90 at 33 and 66).
  auto p = flat(100, -100.0);
  for (int i = 40; i < 60; ++i) p[static_cast<size_t>(i)].level = -20;
  for (int k = 1; k <= 7; ++k) {
    p[static_cast<size_t>(40 - k)].level = -20 - 10.0 * k;
    p[static_cast<size_t>(59 + k)].level = -20 - 10.0 * k;
  }
  // Points 36 and 63 lie exactly on the -60 threshold and neither becomes an edge, so a point must
  // be strictly above to open the band and strictly below to close it.
  const auto b = cursorpower::findSignalBandEdges(traceOf(p), -1000.0);
  ASSERT_TRUE(b);
  // The lowest threshold is -60: the first point above it is -50 (point 37),
  // the first below after it -70 (point 64).
  EXPECT_EQ(b->lower, p[37].frequency);
  // The upper edge is the first point past the signal, not the last one inside it.
  EXPECT_EQ(b->upper, p[64].frequency);
}

TEST(CursorBand, NoBandOnAnEmptyTraceOrASignalThatNeverFalls) {
  EXPECT_FALSE(cursorpower::findSignalBandEdges(traceOf(flat(50, -1000.0)), -1000.0));
  // Rising at point 30 and staying up to the last point: f2 stays 0.
  auto rising = flat(50, -100.0);
  for (int i = 30; i < 50; ++i) rising[static_cast<size_t>(i)].level = -20;
  EXPECT_FALSE(cursorpower::findSignalBandEdges(traceOf(rising), -1000.0));
  // The held trace is read while the hold is down.
  auto held = flat(50, -100.0);
  // Only the held values carry the signal; the live levels stay flat at -100, which is why the
  // same points give no band when read without the hold.
  for (int i = 10; i < 20; ++i) held[static_cast<size_t>(i)].held = -20;
  const auto b = cursorpower::findSignalBandEdges(traceOf(held, true), -1000.0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->lower, held[10].frequency);
  EXPECT_EQ(b->upper, held[20].frequency);
  EXPECT_FALSE(cursorpower::findSignalBandEdges(traceOf(held, false), -1000.0));
}

TEST(CursorReadout, DistanceTakesTheUnitBelowIt) {
  struct Case {
    double d;
    const char* text;
  };
  // The unit follows the magnitude, so -250,000 still reads in kHz. Plain Hz lasts up to 99,999,
  // and the decimals grow with the unit (3, 6, 9) so that the text keeps 1 Hz resolution.
  for (const Case c : {Case{0, "0 Hz"}, Case{99'999, "99,999 Hz"}, Case{100'000, "100.000 kHz"},
                       Case{-250'000, "-250.000 kHz"}, Case{1'500'000, "1.500000 MHz"},
                       Case{2'500'000'000.0, "2.500000000 GHz"}})
    EXPECT_EQ(cursorpower::distanceText(c.d, units), c.text) << c.d;
}

TEST(CursorReadout, PowerAndRefusalTexts) {
  EXPECT_EQ(cursorpower::powerText({-51.761, -91.3}, "dBm", "9.000 kHz", "Hz"),
            "CP -51.76 dBm/9.000 kHz, PSD -91.30 dBm/Hz");
  EXPECT_EQ(cursorpower::noPowerText("9.000 kHz"), "9.000 kHz - No CP/PSD compute in this RX Gain Mode");
}

// The margin c is a sixteenth of the range. Cursor 1 lost to the left lands at 101 and cursor 2
// lost to the right at 115; lost on the opposite sides they land 2c inside, at 114 and 102. The
// margin also applies on screen: 100.5 moves to 101.
TEST(CursorView, CursorsOffScreenComeBackIntoTheirHalves) {
  struct Case {
    double c1, c2, want1, want2;
  };
  // Range 100..116: c = 1.
  for (const Case c : {Case{50, 200, 101, 115}, Case{200, 50, 114, 102}, Case{105, 110, 105, 110},
                       Case{100.5, 115.5, 101, 115}}) {
    double a = c.c1, b = c.c2;
    cursorpower::keepCursorsInView(a, b, 100, 116);
    EXPECT_DOUBLE_EQ(a, c.want1) << c.c1 << " " << c.c2;
    EXPECT_DOUBLE_EQ(b, c.want2) << c.c1 << " " << c.c2;
  }
}

// The cursors may be in either order, and the widened limits are inclusive: for 40 and 60, both 35
// and 65 still count, while 34.9 and 65.1 do not.
TEST(CursorView, MouseCountsAsBetweenWithinFivePercentOfTheRange) {
  struct Case {
    double a, b, mouse;
    bool in;
  };
  // Range 0..100: the margin is 5.
  for (const Case c : {Case{40, 60, 50, true}, Case{60, 40, 50, true}, Case{40, 60, 35, true},
                       Case{40, 60, 34.9, false}, Case{40, 60, 65, true}, Case{40, 60, 65.1, false}})
    EXPECT_EQ(cursorpower::mouseBetween(c.a, c.b, c.mouse, 0, 100), c.in) << c.mouse;
}

}  // namespace
