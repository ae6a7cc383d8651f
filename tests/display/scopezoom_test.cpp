/*
 * Checks the arithmetic and the decisions behind zooming the scope: step factors, visible spans,
 * automatic ranges, readouts, marker zoom and reset. Most functions are pure and are checked with
 * literal numbers, an empty optional meaning that there is no step, range or span to apply. Two
 * small classes keep state between calls, so the order of calls matters in their tests: the sweep
 * counter must be armed before it acts, and the throttle remembers the last second it let through.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "display/scopezoom.h"

using namespace scopezoom;

TEST(ScopeZoom, XZoomStepsByDecades) {
  struct Case {
    double span;
    std::optional<double> zoomedIn;  // span after one step in, nullopt = no step
    double zoomedOut;
  };
  // The step is a power of ten. From 5e6 both directions move by 1e6, but a step in from 1.9e6
  // uses 1e5, because 1e6 would take more than half of the span. Stepping out from 1.9e6 still
  // adds 1e6. At 1.5e10 both directions move by 1e9.
  const Case cases[] = {
      {5e6, 4e6, 6e6},
      {2.0e6, 1.0e6, 3e6},
      {1.9e6, 1.8e6, 2.9e6},
      {1800, std::nullopt, 2800},
      {2500, 1500, 3500},      // below the decades: 1000 while more than 2000 remain
      {2000, std::nullopt, 3000},
      {999, std::nullopt, 1999},
      {25000, 15000, 35000},
      {1.5e10, 1.4e10, 1.6e10},
  };
  for (const Case& c : cases) {
    const auto in = zoomInXFactor(c.span);
    // Checked first so that both optionals can be dereferenced below; spans of 2000 or less give
    // no step in.
    ASSERT_EQ(in.has_value(), c.zoomedIn.has_value()) << c.span;
    if (in) {
      // The function returns a factor, not a span, so it is multiplied back before comparing.
      EXPECT_NEAR(c.span * *in, *c.zoomedIn, 1e-6) << c.span;
    }
    EXPECT_NEAR(c.span * zoomOutXFactor(c.span), c.zoomedOut, 1e-6) << c.span;
  }
}

TEST(ScopeZoom, VisibleSpanByMode) {
  SpanInputs sa;
  sa.saRunning = true;
  // The window's share of the data axis scales the full span: (300 - 100) / 1000 * 10000000 = 2e6.
  sa.curMin = 100, sa.curMax = 300, sa.xDataMax = 1000, sa.SpanSA = 10000000;
  EXPECT_DOUBLE_EQ(*visibleXSpan(sa), 2e6);
  SpanInputs tsa;
  tsa.tsaRunningOrScanShown = true;
  // A tracking scan uses the axis scale directly: (12.5 - 10) * 1000 = 2500.
  tsa.visibleLeft = 10, tsa.visibleRight = 12.5, tsa.xAxisScale = 1000;
  EXPECT_DOUBLE_EQ(*visibleXSpan(tsa), 2500);
  EXPECT_FALSE(visibleXSpan(SpanInputs{}).has_value());
}

TEST(ScopeZoom, YStepsAndLimits) {
  EXPECT_EQ(zoomFactors(0), std::make_pair(0.9, 1.1));
  EXPECT_EQ(zoomFactors(1), std::make_pair(0.5, 2.0));
  // The lower limit itself is excluded, whereas the upper limit in the zoom-out checks is
  // included.
  EXPECT_TRUE(canZoomInY(0.0011));
  EXPECT_FALSE(canZoomInY(0.001));
  const int dbm = zoomOutYLimit(false, 1000, 65535);
  EXPECT_EQ(dbm, 2000);
  EXPECT_TRUE(canZoomOutY(2000, dbm));
  EXPECT_FALSE(canZoomOutY(2000.5, dbm));  // stops growing beyond the limit
  EXPECT_EQ(zoomOutYLimit(true, 1000, 65535), 131072);
}

TEST(ScopeZoom, AutomaticYRangeAfterStart) {
  using R = std::optional<std::pair<double, double>>;
  // The first argument selects the kind of range and the second matters for code 0, which changes
  // from -110..0 to 0..100 without it. Code 4 gives 0..100 even with the flag set, and codes
  // outside the known ones give no range.
  EXPECT_EQ(autoYRange(0, true), R(std::make_pair(-110.0, 0.0)));
  EXPECT_EQ(autoYRange(3, true), R(std::make_pair(-110.0, 0.0)));
  EXPECT_EQ(autoYRange(0, false), R(std::make_pair(0.0, 100.0)));
  EXPECT_EQ(autoYRange(4, true), R(std::make_pair(0.0, 100.0)));
  EXPECT_EQ(autoYRange(5, true), R());
  EXPECT_EQ(autoYRange(-1, true), R());

  // -1 marks an end that was never saved. A saved pair is used only while the first argument is
  // false.
  EXPECT_FALSE(autoZoomUsesSavedZoom(false, -1, -1));
  EXPECT_FALSE(autoZoomUsesSavedZoom(true, -90, -10));
  EXPECT_TRUE(autoZoomUsesSavedZoom(false, -90, -10));

  // A tracking scan opens on its saved window; an unsaved end (-1) must not
  // squeeze the axis onto one level.
  using P = std::pair<double, double>;
  EXPECT_EQ(tsaStartYRange(-1, -1), P(-110.0, 0.0));
  EXPECT_EQ(tsaStartYRange(-60, -1), P(-110.0, 0.0));
  EXPECT_EQ(tsaStartYRange(-1, 10), P(-110.0, 0.0));
  EXPECT_EQ(tsaStartYRange(-60, 10), P(-60.0, 10.0));
}

TEST(ScopeZoom, AutoZoomAppliesOnTwoSweepsAndAlignsOnTheEighth) {
  AutoZoomYCounter c;
  EXPECT_EQ(c.onSweep(), AutoZoomAction::None);  // not armed
  c.arm();
  std::vector<AutoZoomAction> got;
  // Twelve sweeps run past the eighth, to show that the counter falls silent after its last action
  // and does not start over.
  for (int i = 0; i < 12; ++i) got.push_back(c.onSweep());
  std::vector<AutoZoomAction> want(12, AutoZoomAction::None);
  want[0] = want[1] = AutoZoomAction::ApplyY;
  want[7] = AutoZoomAction::AlignWaterfall;
  EXPECT_EQ(got, want);
  c.arm();  // a new start begins again
  EXPECT_EQ(c.onSweep(), AutoZoomAction::ApplyY);
}

TEST(ScopeZoom, ZoomStateTests) {
  EXPECT_FALSE(isScopeXZoomed(100, 200, 100, 200));
  EXPECT_TRUE(isScopeXZoomed(120, 200, 100, 200));
  EXPECT_TRUE(isScopeXZoomed(100, 199.9, 100, 200));
  EXPECT_FALSE(isScopeXZoomed(99, 150, 100, 200));  // window left of the axis: not a zoom
  // A difference of 1e-7 counts as rounding noise and not as a zoom, while 0.1 in the case above
  // it is enough.
  EXPECT_FALSE(isScopeXZoomed(100.0000001, 200, 100, 200));

  EXPECT_TRUE(restoreXZoom(120, 130, 100, 200, 100, 200));
  // The new axis is as wide as the old one, 100 units, so comparing widths alone would not notice
  // the move.
  EXPECT_FALSE(restoreXZoom(120, 130, 100, 200, 105, 205));  // centre changed: full span instead
  EXPECT_FALSE(restoreXZoom(-1, 130, 100, 200, 100, 200));
}

TEST(ScopeZoom, ZoomReadouts) {
  ZoomLabelInputs idle;
  idle.zoomAxis = 0;
  EXPECT_EQ(zoomLabels(idle).axisLabel, "XZoom");
  idle.zoomAxis = 1;
  EXPECT_EQ(zoomLabels(idle).axisLabel, "YZoom");
  EXPECT_EQ(zoomLabels(idle).divLabel, "");

  ZoomLabelInputs x;
  x.saRunning = true;
  x.zoomAxis = 0;
  x.gridMin = 100, x.gridMax = 200;
  x.xStepValue = 2.5e6;
  x.units = {0, false};
  ZoomLabels l = zoomLabels(x, {'.', ','});
  EXPECT_EQ(l.axisLabel, "MHz/div");
  EXPECT_EQ(l.divLabel, "2.5\nMHz");
  // The second member switches the same axis to time: 5e6 is then shown as 5.0 ms, whereas 2.5e6
  // was shown as 2.5 MHz.
  x.units = {0, true};
  x.xStepValue = 5e6;
  EXPECT_EQ(zoomLabels(x, {'.', ','}).divLabel, "5.0\nms");
  x.xStepValue.reset();
  EXPECT_EQ(zoomLabels(x).axisLabel, "");
  // The step value is still unset from the lines above, yet dashes appear instead of a blank
  // label, so a grid this narrow is handled before the missing step.
  x.gridMin = 100.000, x.gridMax = 100.001;
  l = zoomLabels(x);
  EXPECT_EQ(l.axisLabel, "-/div");
  EXPECT_EQ(l.divLabel, "-\n-");

  ZoomLabelInputs y;
  y.tsaRunning = true;
  y.yStep = 0.5;
  y.yUnit = "dB";
  l = zoomLabels(y);
  EXPECT_EQ(l.axisLabel, "dB/div");
  EXPECT_EQ(l.divLabel, "0.5\ndB");
  y.yUnit.reset();
  EXPECT_EQ(zoomLabels(y).divLabel, "");
}

TEST(ScopeZoom, MarkerZoomRange) {
  std::vector<int64_t> hz;
  for (int i = 0; i <= 100; ++i) hz.push_back(100000000 + i * 100000);  // 100 .. 110 MHz
  // points strictly inside 104.5 .. 105.5 MHz are 104.6 .. 105.4; widened by half their spread
  auto r = markerZoomRange(hz, 105000000, 1000000);
  ASSERT_TRUE(r.has_value());
  // The spread is 105.4 - 104.6 = 0.8 MHz, and half of it, 0.4 MHz, is added on either side.
  EXPECT_EQ(r->first, 104200000);
  EXPECT_EQ(r->second, 105800000);
  EXPECT_FALSE(markerZoomRange(hz, 100100000, 1000000).has_value());  // would reach before the sweep
  EXPECT_FALSE(markerZoomRange(hz, 111000000, 1000000).has_value());  // marker outside the sweep
  EXPECT_FALSE(markerZoomRange(hz, 105000000, 0).has_value());
  EXPECT_FALSE(markerZoomRange(hz, 105000000, 100000).has_value());   // only one point: no width
}

TEST(ScopeZoom, MarkerZoomUndoDecision) {
  struct Case {
    MarkerZoomState s;
    bool sameOnly;
    MarkerZoomUndo expected;
  };
  // The tests apply in order. With nothing zoomed the state is kept; if the SA is stopped or no
  // marker is current, the record is only cleared; otherwise the two markers are compared. With
  // sameOnly set a match restores the zoom, without it a mismatch does.
  const Case cases[] = {
      {{true, 1, 0, -1, -1}, true, MarkerZoomUndo::Keep},             // nothing zoomed
      {{true, 1, 0, 1, 0}, true, MarkerZoomUndo::RestoreAndClear},    // zoomed to this marker
      {{true, 2, 0, 1, 0}, true, MarkerZoomUndo::Keep},
      {{true, 2, 0, 1, 0}, false, MarkerZoomUndo::RestoreAndClear},   // zoomed to another one
      {{true, 1, 0, 1, 0}, false, MarkerZoomUndo::Keep},
      {{false, 1, 0, 1, 0}, true, MarkerZoomUndo::ClearOnly},         // SA not running
      {{true, -1, 0, 1, 0}, true, MarkerZoomUndo::ClearOnly},         // no current marker
  };
  for (const Case& c : cases) EXPECT_EQ(markerZoomUndo(c.s, c.sameOnly), c.expected);
}

TEST(ScopeZoom, ResetButtonAndRecentring) {
  // While the first flag is set, the axis number decides which axis is unzoomed: 1 for Y and 0 for
  // X. With only the third flag set, X is unzoomed even for axis 1 and Y is recentred.
  ResetAction a = resetZoomClick(true, 1, false);
  EXPECT_TRUE(a.releaseZoomLock && a.unzoomY && a.resetHold);
  EXPECT_FALSE(a.unzoomX || a.recentreY);
  a = resetZoomClick(true, 0, false);
  EXPECT_TRUE(a.unzoomX);
  EXPECT_FALSE(a.unzoomY);
  a = resetZoomClick(false, 1, true);
  EXPECT_TRUE(a.unzoomX && a.recentreY);
  EXPECT_EQ(a.recentreMs, 3000);
  a = resetZoomClick(false, 1, false);  // nothing runs: nothing happens
  EXPECT_FALSE(a.unzoomX || a.unzoomY || a.recentreY || a.releaseZoomLock);

  // The window keeps its height of 80 and is centred on -85: -85 - 40 = -125 and -85 + 40 = -45.
  EXPECT_EQ(recentredYWindow(-100, -20, -85), std::make_pair(-125.0, -45.0));
}

TEST(ScopeZoom, ThrottledTitleAtMostOnceASecond) {
  ThrottledLabel t;
  EXPECT_TRUE(t.due(100));
  EXPECT_FALSE(t.due(100));
  EXPECT_TRUE(t.due(101));
  // An accepted call records its second, so a repeat within 101 is refused. Skipped seconds are
  // not made up for later.
  EXPECT_FALSE(t.due(101));
  EXPECT_TRUE(t.due(105));
}
