/*
 * Checks the small rules that size and label the scope's grid, knobs and window. Each test passes
 * plain values to a function and compares the result, mostly just on either side of a limit.
 * Optional inputs and results matter throughout: an empty one means that a measured value, axis,
 * caption or mode is absent, which is different from zero.
 */
#include <gtest/gtest.h>

#include "display/scopegrid.h"

using namespace scopegrid;

TEST(ScopeGrid, GridStyleHidesVerticalLinesWithoutDivisions) {
  // Vertical lines are asked for by the third argument, but the scope is running and the second
  // argument says there are no divisions, so they stay hidden.
  GridStyle g = gridStyle(true, false, true, true, true, false);
  EXPECT_TRUE(g.xAxisInBackground);
  EXPECT_FALSE(g.vLinesVisible);
  EXPECT_TRUE(g.hLinesVisible);
  EXPECT_TRUE(g.vLinesDotted);
  EXPECT_FALSE(g.hLinesDotted);
  g = gridStyle(false, false, true, false, false, true);  // idle: the test does not apply
  EXPECT_FALSE(g.xAxisInBackground);
  EXPECT_TRUE(g.vLinesVisible);
  EXPECT_FALSE(g.hLinesVisible);
  EXPECT_FALSE(gridStyle(true, true, false, true, true, true).vLinesVisible);  // button up
}

TEST(ScopeGrid, RefreshKnobStaysWithinLimits) {
  // A full step would give 10, below the lower limit of 15; likewise 995 + 10 stops at 1000 in the
  // next check.
  EXPECT_EQ(refreshKnobStep(20, -1, 10), 15);  // not 10
  EXPECT_EQ(refreshKnobStep(995, +1, 10), 1000);
  // The step size must come out as 200 here to get from 100 to 300, while the same 3 without the
  // flag is a step of 3.
  EXPECT_EQ(refreshKnobStep(100, +1, refreshKnobStepSize(true, 3)), 300);
  EXPECT_EQ(refreshKnobStep(100, -1, refreshKnobStepSize(false, 3)), 97);
  EXPECT_EQ(refreshTimeLabel(100, std::nullopt), "100ms");
  EXPECT_EQ(refreshTimeLabel(100, 153.6), "100ms\n(154)");
}

TEST(ScopeGrid, FrequencyKnobStepFollowsTheSpan) {
  struct Case {
    int64_t span, step;
    const char* caption;
  };
  // The step is a hundredth of the power of ten at or below the span: 2 MHz falls to 1 MHz and
  // gives 10 kHz, while 999.9 kHz falls to 100 kHz and gives 1 kHz.
  const Case cases[] = {
      {999900, 1000, "kHz"},   {1000000, 10000, "10kHz"},   {2000000, 10000, "10kHz"},
      {10000000, 100000, "100kHz"}, {100000000, 1000000, "MHz"}, {1000000000, 10000000, "10MHz"},
      {10000000000, 100000000, "100MHz"}, {100000000000, 1000000000, "GHz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(freqKnobStepForSpan(c.span), c.step) << c.span;
    EXPECT_EQ(knobStepCaption(c.step, 0), std::optional<std::string>(c.caption)) << c.step;
  }
}

TEST(ScopeGrid, KnobStepCaptionsForASpectrometer) {
  // For category 4 the same step numbers are read as wavelengths with 1 meaning 1 fm, so 1000000
  // is 1 nm instead of 1 MHz.
  const int64_t steps[] = {1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 1};
  const char* want[] = {"um", "100nm", "10nm", "nm", "100pm", "10pm", "pm", "fm"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(knobStepCaption(steps[i], 4), std::optional<std::string>(want[i]));
  EXPECT_EQ(knobStepCaption(1, 0), std::optional<std::string>("Hz"));
  EXPECT_FALSE(knobStepCaption(5000, 0).has_value());
}

TEST(ScopeGrid, WindowSizeRules) {
  ResizeInputs in;
  in.newWidth = 1032;
  in.newHeight = 800;
  in.visiblePanelsHeight = 500;
  in.SAXScaleMode = 1;
  EXPECT_TRUE(formCanResize(in));
  in.newWidth = 1031;  // ten divisions need the width
  EXPECT_FALSE(formCanResize(in));
  in.SAXScaleMode = 0;
  EXPECT_TRUE(formCanResize(in));
  in.newWidth = 710;
  EXPECT_FALSE(formCanResize(in));
  in.newWidth = 1200;
  // 681 - 500 leaves 181 for the scope, less than the 200 that is just enough further down.
  in.newHeight = 681;
  EXPECT_FALSE(formCanResize(in));
  in.newHeight = 720;  // 720 - 500 = 220 for the scope
  EXPECT_TRUE(formCanResize(in));
  in.MainMenuEnabled = true;  // 200 left: still enough
  EXPECT_TRUE(formCanResize(in));
  // The enabled menu takes 20, so 719 - 500 - 20 leaves 199, one short.
  in.newHeight = 719;
  EXPECT_FALSE(formCanResize(in));

  EXPECT_EQ(yAxisTitleFontSize(882), 9);
  EXPECT_EQ(yAxisTitleFontSize(883), 11);
  EXPECT_EQ(scopeTitleFontSize(845), 12);
  EXPECT_EQ(scopeTitleFontSize(844), 10);
  EXPECT_EQ(scopeTitleFontSize(695), 10);
  EXPECT_EQ(scopeTitleFontSize(694), 9);
}

TEST(ScopeGrid, UnitBoxLayout) {
  const UnitBoxLayout a = unitBoxLayout(900, 200, 40, 10);
  EXPECT_EQ(a.GBCopyUnitWidth, 305);
  EXPECT_EQ(a.LUnitTSALeft, 255);
  EXPECT_EQ(a.CBTSAUnitWidth, 203);
  EXPECT_EQ(a.GBPanelLeft, 321);
  // Without the second box its 200 is not taken off: 505 here against 505 - 200 = 305 above.
  EXPECT_EQ(unitBoxLayout(900, std::nullopt, 40, 10).GBCopyUnitWidth, 505);
  EXPECT_DOUBLE_EQ(yOffsetStep(std::nullopt), 0.1);
  EXPECT_DOUBLE_EQ(yOffsetStep(10.0), 10.0);
}

TEST(ScopeGrid, GridDivisionMenu) {
  // clicking the already checked item only removes its check mark
  GridMenuClick c = gridDivisionMenuClick(true, 0);
  EXPECT_FALSE(c.checked);
  // An empty mode tells the caller that nothing was chosen. It must not be read as mode 0, which
  // is the item clicked here.
  EXPECT_FALSE(c.SAXScaleMode.has_value());
  c = gridDivisionMenuClick(false, 1);
  EXPECT_TRUE(c.checked);
  EXPECT_EQ(c.SAXScaleMode, std::optional<int>(1));
}
