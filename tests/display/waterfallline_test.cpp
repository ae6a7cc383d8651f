// Waterfall lines: resampling onto cells, the frequency window of the scope,
// the dynamic line, the resolution adapter, the time hold, row labels,
// the tool tip, the overlay modes and the colour-range knobs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/waterfallline.h"

using namespace wfline;

namespace {

std::vector<double> resampled(const std::vector<double>& src, int B) {
  // The filler -999 occurs in no source, so a cell that resample skips stands out in the
  // comparison.
  std::vector<double> out(static_cast<size_t>(B), -999);
  resample(src.data(), static_cast<int>(src.size()), out.data(), B);
  return out;
}

// Only the frequency is filled in, in whole hertz, as the window search is tested without looking
// at levels.
std::vector<ScanPoint> pointsFrom(double startHz, double stepHz, int n) {
  std::vector<ScanPoint> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)].frequency = static_cast<int64_t>(startHz + stepHz * i);
  return p;
}

}  // namespace

// A source i lands in cell i * cells / count when the trace is reduced. With ten sources on three
// cells, 0 to 3 go to the first cell, 4 to 6 to the second and 7 to 9 to the third, giving 7, 9
// and 8. When stretching, cell j reads source j * count / cells, so three sources on seven cells
// repeat 3, 2 and 2 times.
TEST(WaterfallLine, ResamplingKeepsTheLargestSourceOfEachCellAndStretchesShortTraces) {
  struct {
    const char* name;
    std::vector<double> src;
    int cells;
    std::vector<double> want;
  } cases[] = {
      {"two sources per cell", {1, 5, 2, 2, 9, 0, 3, 4}, 4, {5, 2, 9, 4}},
      {"uneven reduction", {0, 1, 7, 2, 3, 9, 1, 4, 4, 8}, 3, {7, 9, 8}},
      {"a cell's first source is not kept over a larger one", {-50, -10, -80, -90}, 2, {-10, -80}},
      {"same count", {3, 1, 2}, 3, {3, 1, 2}},
      {"stretch by two", {1, 2, 3, 4}, 8, {1, 1, 2, 2, 3, 3, 4, 4}},
      {"uneven stretch, no gaps", {1, 2, 3}, 7, {1, 1, 1, 2, 2, 3, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(resampled(c.src, c.cells), c.want) << c.name;
}

TEST(WaterfallLine, ANarrowPeakSurvivesAStrongReduction) {
  std::vector<double> src(16384, -100);
  src[5000] = -20;
  const std::vector<double> out = resampled(src, 100);
  int peaks = 0;
  // Each comparison adds 0 or 1, so this counts the cells that carry the peak; two would mean it
  // leaked into a neighbour.
  for (double v : out) peaks += v == -20;
  EXPECT_EQ(peaks, 1);
  // Integer division gives 500000 / 16384 = 30, the cell that must hold the peak.
  EXPECT_EQ(out[5000 * 100 / 16384], -20);
}

// A count of zero on either side has to return before any division by it or any access through the
// null source, leaving the two sevens in place.
TEST(WaterfallLine, ResamplingWithoutSourcesOrCellsWritesNothing) {
  std::vector<double> dst{7, 7};
  resample(nullptr, 0, dst.data(), 2);
  const double one = 1;
  resample(&one, 1, dst.data(), 0);
  EXPECT_EQ(dst, (std::vector<double>{7, 7}));
}

// Points carry hertz while the view's edges are in MHz. In the zoomed case 102.5 falls between
// points 2 and 3 and 106.5 between 6 and 7, so the window is 2 to 6: five points on four pixels,
// or 1.25 per pixel. In the wider view there are far fewer points than pixels, yet the ratio is
// expected to stay at 1.
TEST(WaterfallLine, FrequencyWindowFollowsTheZoomAndCountsPointsPerPixel) {
  const std::vector<ScanPoint> pts = pointsFrom(100e6, 1e6, 11);  // 100..110 MHz
  struct {
    const char* name;
    ScopeView v;
    int rc, first, last;
    double fmin, fmax, ppp;
  } cases[] = {
      // zoom window inside the data: its edges, the point before each edge
      {"zoomed", {4, 100e6, 102.5, 106.5, 100, 110}, 0, 2, 6, 102.5, 106.5, 1.25},
      // the scope shows more than the data: the tick range
      {"shows more", {100, 100e6, 95, 115, 100, 110}, 0, 0, 9, 100, 110, 1.0},
      {"no data area", {0, 100e6, 100, 110, 100, 110}, -1, 0, 0, 0, 0, 0},
      {"nothing inside", {100, 100e6, 120, 130, 100, 110}, -2, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FreqWindow w;
    EXPECT_EQ(getWFparam(c.v, pts, w), c.rc) << c.name;
    // After a refusal the window's contents are not part of the contract, so the zeros in those
    // rows are mere fillers.
    if (c.rc != 0) continue;
    EXPECT_EQ(w.first, c.first) << c.name;
    EXPECT_EQ(w.last, c.last) << c.name;
    EXPECT_DOUBLE_EQ(w.fmin, c.fmin) << c.name;
    EXPECT_DOUBLE_EQ(w.fmax, c.fmax) << c.name;
    EXPECT_DOUBLE_EQ(w.pointsPerPixel, c.ppp) << c.name;
  }
  FreqWindow w;
  EXPECT_EQ(getWFparam({100, 100e6, 100, 110, 100, 110}, std::span<const ScanPoint>(), w), -1);
}

TEST(WaterfallLine, DynamicLineTakesTheMaximumOfEachPixel) {
  std::vector<double> line;
  const std::vector<double> lv{1, 9, 2, 3, 8, 4};
  EXPECT_EQ(dynamicLine(lv, 2.0, line), 3);
  // The returned count, not the vector's size, says how much of the line is valid, so only that
  // part is compared.
  EXPECT_EQ(std::vector<double>(line.begin(), line.begin() + 3), (std::vector<double>{9, 3, 8}));
  const std::vector<double> few{4, 5};
  // The same buffer is used again for a shorter line, which must overwrite the old maxima 9 and 3.
  EXPECT_EQ(dynamicLine(few, 1.0, line), 2);
  EXPECT_EQ(line[0], 4);
  EXPECT_EQ(line[1], 5);
}

// Both conditions matter. With 400 pixels and 10 points, 160000 / 10 = 16000 exceeds the 8192
// cells and the adapter stays off. With 9000 pixels the quotient is about 4943 and would pass, but
// there are more pixels than cells.
TEST(WaterfallLine, AdapterReducesToThePixelsFirstOnlyWhenTheTraceIsLong) {
  struct {
    bool on;
    int h, C, N;
    bool want;
  } cases[] = {
      {true, 400, 8192, 16384, true},   // 400*400/16384 < 8192
      {true, 400, 8192, 10, false},     // few points: h*h/N is huge
      {true, 9000, 8192, 16384, false}, // more pixels than cells
      {false, 400, 8192, 16384, false},
      {true, 0, 8192, 16384, false},
  };
  for (const auto& c : cases) EXPECT_EQ(useAdapter(c.on, c.h, c.C, c.N), c.want) << c.h << " " << c.N;

  // Through the adapter a peak spreads over the cells of its pixel.
  std::vector<double> lv(1000, -100);
  lv[500] = -10;
  std::vector<double> line(100, 0), reduce;
  // Point 500 of 1000 falls in pixel 5 of 10, and that pixel then stretches over cells 50 to 59,
  // hence ten hot cells. Without the adapter the point goes straight to cell 50 alone.
  fixedLine(lv.data(), 1000, 100, 10, true, reduce, line.data());
  int hot = 0;
  for (double v : line) hot += v == -10;
  EXPECT_EQ(hot, 10);
  fixedLine(lv.data(), 1000, 100, 10, false, reduce, line.data());
  hot = 0;
  for (double v : line) hot += v == -10;
  EXPECT_EQ(hot, 1);
}

// Both flags must be set before the held values are used; only then does the last argument choose
// the peak (0) or the mean (1). The three distinct levels show which field was read.
TEST(WaterfallLine, LevelSourceIsThePeakOrMeanOnlyWhileTheProcessorHolds) {
  ScanPoint p;
  p.level = -1;
  p.peak = -2;
  p.averageDb = -3;
  EXPECT_EQ(levelOf(p, levelSource(false, true, 0)), -1);
  EXPECT_EQ(levelOf(p, levelSource(true, false, 1)), -1);
  EXPECT_EQ(levelOf(p, levelSource(true, true, 0)), -2);
  EXPECT_EQ(levelOf(p, levelSource(true, true, 1)), -3);
}

// The last argument of feed says that a line is due. Until then sweeps are only folded in and
// false comes back; the due sweep is folded in too before the line is finished. For -20, -10 and
// -30 dB the power mean is 10 * log10(0.111 / 3), about -14.3, while the plain mean is -20.
TEST(WaterfallLine, TimeHoldFoldsTheLinesOfOneUpdateTime) {
  struct {
    const char* name;
    int process, kind;
    double want;
  } cases[] = {
      {"maximum", 0, 0, -10},
      {"power mean of dB", 1, 0, 10 * std::log10((1e-1 + 1e-2 + 1e-3) / 3)},
      {"plain mean of linear values", 1, 2, (-10 - 20 - 30) / 3.0},
  };
  for (const auto& c : cases) {
    TimeHold h;
    const double a = -20, b = -10, d = -30;
    EXPECT_FALSE(h.feed(&a, 1, c.process, c.kind, false)) << c.name;
    EXPECT_FALSE(h.feed(&b, 1, c.process, c.kind, false)) << c.name;
    EXPECT_EQ(h.count, 2) << c.name;
    ASSERT_TRUE(h.feed(&d, 1, c.process, c.kind, true)) << c.name;
    EXPECT_NEAR(h.line()[0], c.want, 1e-9) << c.name;
    EXPECT_EQ(h.count, 0) << c.name;
    // The next line starts from its own first sweep.
    const double e = -50;
    ASSERT_TRUE(h.feed(&e, 1, c.process, c.kind, true)) << c.name;
    // A maximum left over from the previous line would read -10 here instead of -50.
    EXPECT_NEAR(h.line()[0], -50, 1e-9) << c.name;
  }
}

TEST(WaterfallLine, RowLabelsKeepTheNewestFirstAndNeverOutgrowTheRows) {
  EXPECT_EQ(rowLabel(9, 5, 7, 100.0004, 2400.5), "09.05.07 100.000 2400.500");
  RowLabels l;
  // The second argument is the row limit: adding "3" and "4" to a full list of three pushes out
  // "0" and "1".
  for (int i = 0; i < 5; ++i) l.add(std::to_string(i), 3);
  ASSERT_EQ(l.size(), 3);
  EXPECT_EQ(l.at(0), "4");
  EXPECT_EQ(l.at(2), "2");
  // History position: rows - trunc(x) is the index, newest at x = rows.
  ASSERT_NE(l.atHistory(3, 3.4), nullptr);
  // With three rows, 3.4 truncates to 3 and gives index 0, the newest. Position 1.0 gives index 2,
  // the oldest, 0.5 gives 3, past the end, and 4.0 gives -1, so both of those return null.
  EXPECT_EQ(*l.atHistory(3, 3.4), "4");
  EXPECT_EQ(*l.atHistory(3, 1.0), "2");
  EXPECT_EQ(l.atHistory(3, 0.5), nullptr);
  EXPECT_EQ(l.atHistory(3, 4.0), nullptr);
}

// The y position is scaled from the current axis to the range stored in the row's label. 150 is
// halfway along 100 to 200, so in a row recorded over 100 to 300 it reads 200 MHz. With four rows,
// x = 2 is index 2, the first label added. A blank or absent row gives an empty text, but a hint
// that cannot be parsed comes back unchanged.
TEST(WaterfallLine, ToolTipReadsTheFrequencyFromTheRowsOwnRange) {
  RowLabels l;
  l.add("12.00.00 100.000 200.000", 4);
  l.add(" ", 4);
  l.add("12.00.02 100,000 300,000", 4);  // a comma decimal from another locale
  ToolTipAxes a{4, 100, 200, "MHz", "dBm"};
  struct {
    const char* name;
    std::string hint;
    double x, y;
    std::string want;
  } cases[] = {
      {"oldest row, its own range", "2:150:-42.5", 2, 150, "12.00.00 / 150.000 MHz / -42.50 dBm"},
      {"newest row after a span change", "4: 150: -3", 4, 150, "12.00.02 / 200.000 MHz / -3.00 dBm"},
      {"blank set-up row", "3:150:-1", 3, 150, ""},
      {"beyond the stored rows", "0:150:-1", 0, 150, ""},
      {"not three fields", "150:-1", 4, 150, "150:-1"},
      {"empty fields kept", "4::-1:", 4, 150, "4::-1:"},
      {"level not a number", "4:150:abc", 4, 150, "4:150:abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(toolTip(c.hint, l, a, c.x, c.y), c.want) << c.name;
}

// In this table time markers and time labels are never on together, and the frequency axis
// combines with either.
TEST(WaterfallLine, InfoModesAndTheirCycle) {
  struct {
    bool axis, markers, labels;
  } want[6] = {{false, false, false}, {true, false, false}, {false, true, false},
               {true, true, false},   {true, false, true},  {false, false, true}};
  int mode = 0;
  for (int click = 0; click < 6; ++click) {
    const InfoMode m = infoMode(mode);
    EXPECT_EQ(m.frequencyAxis, want[mode].axis) << mode;
    EXPECT_EQ(m.timeMarkers, want[mode].markers) << mode;
    EXPECT_EQ(m.timeLabels, want[mode].labels) << mode;
    mode = (mode + 1) % 6;
  }
  EXPECT_EQ(mode, 0);
}

TEST(WaterfallLine, FrequencyLabelsNeedAWideEnoughSpanAndMoreThanTenPoints) {
  EXPECT_TRUE(frequencyLabelsShown({100, 101, 1, 0, 20}));
  EXPECT_FALSE(frequencyLabelsShown({100, 100.0001, 1, 0, 20}));  // 1e-6 of the frequency
  // Points 0 to 9 are ten, just short of the more than ten required.
  EXPECT_FALSE(frequencyLabelsShown({100, 101, 1, 0, 9}));
}

TEST(WaterfallLine, LevelKnobsNeverBringMinAndMaxTogether) {
  struct {
    const char* name;
    double mn, mx;
    bool stepMin;
    int dir;
    double hi, wantMin, wantMax;
  } cases[] = {
      {"min up", -100, 10, true, 1, 100, -99, 10},
      {"min up stops one below max", -11, -10, true, 1, 100, -11, -10},
      {"max down stops one above min", -11, -10, false, -1, 100, -11, -10},
      {"min up at the upper limit", 0, 10, true, 1, 0, 0, 10},
      {"min down at the lower limit", -200, 10, true, -1, 100, -200, 10},
      {"max up at the upper limit", -100, 100, false, 1, 100, -100, 100},
      {"max down", -100, 10, false, -1, 100, -100, 9},
  };
  for (const auto& c : cases) {
    // stepLevelRange changes both limits in place, so each case works on copies.
    double mn = c.mn, mx = c.mx;
    stepLevelRange(mn, mx, c.stepMin, c.dir, -200, c.hi);
    EXPECT_EQ(mn, c.wantMin) << c.name;
    EXPECT_EQ(mx, c.wantMax) << c.name;
  }
  // A turned-down max knob can never meet the min however long it turns.
  double mn = -50, mx = 10;
  // The maximum reaches -49 after 59 steps, and the remaining turns must leave it there, one above
  // the minimum.
  for (int i = 0; i < 200; ++i) stepLevelRange(mn, mx, false, -1, -200, 100);
  EXPECT_EQ(mx - mn, 1);
  // A range read from a file is made drawable.
  double a = 5, b = 5;
  orderLevelRange(a, b);
  EXPECT_GE(b - a, 1);
  // A NaN makes ordinary comparisons false, so a plain check for too small a gap would let it
  // through. The expectation below also fails on NaN, so passing it means a real number was put
  // in.
  double c = 0, d = std::nan("");
  orderLevelRange(c, d);
  EXPECT_GE(d - c, 1);
}
