// The waterfall and persistence feeds on the engine's finished-sweep event:
// how often a line comes, what the time hold makes of the sweeps between,
// where the lines go, the time markers, and the persistence matrix drawn
// one level row per line.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "display/dpxfeed.h"
#include "display/waterfallfeed.h"
#include "display/waterfallline.h"
#include "engine/modefixture.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

class FakeWaterfall : public WaterfallView {
 public:
  int width = 400, height = 200, rowCount = 8, cellCount = 4;
  double tmin = 100, tmax = 200;
  std::vector<std::vector<double>> lines;
  std::vector<uint64_t> pushedAt;
  std::vector<std::string> markers;
  int cleared = 0;

  WaterfallGeometry geometry() override { return {width, height > 0, height, rowCount, cellCount, tmin, tmax}; }
  void setGrid(int r, int c) override {
    rowCount = r;
    cellCount = c;
  }
  void setTickRange(double mn, double mx) override {
    tmin = mn;
    tmax = mx;
  }
  void setLevelRange(double, double) override {}
  void setFrequencyLabels(bool, const std::string&) override {}
  void setZoomPinned(bool) override {}
  void pushLine(const double* v, int n) override {
    lines.emplace_back(v, v + n);
    pushedAt.push_back(tempo::tickCountMs());
  }
  void clear() override {
    ++cleared;
    lines.clear();
    markers.clear();
  }
  void addTimeMarker(const std::string& label) override { markers.push_back(label); }
  void dropEmptyTimeMarkerGroup() override {}
  void moveTimeMarkersToMinTick() override {}
};

struct FeedRig : ModeFlags {
  FakeClock clock;
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  mvtest::TestDevices devices{nullptr, nullptr};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  FakeWaterfall embedded, window;
  WaterfallFeed feed{s, modes};
  std::vector<ScanPoint> pts;

  FeedRig() {
    modes.acquisition = &host;
    host.state = &modes.state;
    host.saDrive = true;
    s.sa().WFON = true;
    s.sa().minUpdateTimeFW = 100;
    s.sa().minUpdateTimeFWext = 100;
    s.sa().WFMarkerFreq = 40;
    s.io().outOfScaledB = -1000;
    s.sa().WFResAdaptint = s.sa().WFResAdaptext = false;
    feed.attach(&embedded, &window);
    pts.resize(4);
    for (size_t i = 0; i < pts.size(); ++i) pts[i].frequency = static_cast<int64_t>(100e6 + 25e6 * i);
  }
  // One shown sweep whose points all read `level` (peak and mean as the
  // processor's hold would give them).
  void sweep(double level, SweepReader reader = SweepReader::SDR, bool shown = true) {
    for (ScanPoint& p : pts) p.level = p.peak = p.averageDb = level;
    SweepResult r;
    r.reader = reader;
    r.trace = pts;
    r.displayed = shown;
    modes.events.sweepFinished.emit(r);
  }
};

}  // namespace

TEST(WaterfallFeed, TwentyMillisecondSweepsGiveOneLinePerUpdateTime) {
  struct {
    const char* name;
    bool hold;
    int process;
    std::vector<double> wantFirstCells;  // first cell of lines 2 and 3
  } cases[] = {
      // sweep k reads -k: the line is the sweep at its time...
      {"no hold", false, 0, {-5, -10}},
      // ...the largest of the five since the last line...
      {"maximum", true, 0, {-1, -6}},
      // ...or their power mean.
      {"power mean", true, 1,
       {10 * std::log10((std::pow(10, -0.1) + std::pow(10, -0.2) + std::pow(10, -0.3) + std::pow(10, -0.4) +
                         std::pow(10, -0.5)) / 5),
        10 * std::log10((std::pow(10, -0.6) + std::pow(10, -0.7) + std::pow(10, -0.8) + std::pow(10, -0.9) +
                         std::pow(10, -1.0)) / 5)}},
  };
  for (const auto& c : cases) {
    FeedRig r;
    r.s.sa().MaxHoldPlotTimerWFInt = c.hold;
    r.s.sa().UpdatePlotTypeWFInt = c.process;
    r.clock.advanceMs(1000);
    const uint64_t t0 = tempo::tickCountMs();
    for (int k = 0; k < 50; ++k) {  // one second of sweeps
      r.sweep(-k);
      r.clock.advanceMs(20);
    }
    ASSERT_EQ(r.embedded.lines.size(), 10u) << c.name;
    for (size_t i = 0; i < r.embedded.pushedAt.size(); ++i)
      EXPECT_EQ(r.embedded.pushedAt[i] - t0, 100 * i) << c.name << " line " << i;
    EXPECT_NEAR(r.embedded.lines[1][0], c.wantFirstCells[0], 1e-9) << c.name;
    EXPECT_NEAR(r.embedded.lines[2][0], c.wantFirstCells[1], 1e-9) << c.name;
    EXPECT_TRUE(r.window.lines.empty()) << c.name;
  }
}

TEST(WaterfallFeed, NoLineWithoutAShownSweepOrInZeroSpanOrWhileARestartWaits) {
  struct {
    const char* name;
    void (*setup)(FeedRig&);
    bool shown;
  } cases[] = {
      {"waterfall off", [](FeedRig& r) { r.s.sa().WFON = false; }, true},
      {"sweep not shown", [](FeedRig&) {}, false},
      {"zero span", [](FeedRig& r) { r.modes.zeroSpanActive = 1; }, true},
      {"restart pending", [](FeedRig& r) { r.modes.saRestartDeadline = 5; }, true},
      {"no frequency extent", [](FeedRig& r) { r.embedded.height = 0; }, true},
  };
  for (const auto& c : cases) {
    FeedRig r;
    c.setup(r);
    r.sweep(-50, SweepReader::SDR, c.shown);
    EXPECT_TRUE(r.embedded.lines.empty()) << c.name;
  }
}

TEST(WaterfallFeed, RowLabelsAndTimeMarkersTravelWithTheLines) {
  FeedRig r;
  r.s.sa().WFInfoView = 2;
  r.s.sa().WFMarkerFreq = 2;
  r.feed.localTime = [](int& h, int& m, int& s) {
    h = 13;
    m = 4;
    s = 5;
  };
  for (int k = 0; k < 12; ++k) {
    r.sweep(-k);
    r.clock.advanceMs(100);
  }
  ASSERT_EQ(r.embedded.lines.size(), 12u);
  // The first line and every third after it.
  EXPECT_EQ(r.embedded.markers.size(), 4u);
  EXPECT_EQ(r.embedded.markers[0], "13:04:05");
  // Never more labels than rows; the newest first, with the axis range.
  ASSERT_EQ(r.feed.wfRowLabels.size(), 8);
  EXPECT_EQ(r.feed.wfRowLabels.at(0), "13.04.05 100.000 200.000");

  // Without markers in the overlay mode none is added.
  FeedRig quiet;
  for (int k = 0; k < 5; ++k) {
    quiet.sweep(-k);
    quiet.clock.advanceMs(100);
  }
  EXPECT_TRUE(quiet.embedded.markers.empty());
}

TEST(WaterfallFeed, StandAloneWindowTakesTheLinesAndItsOwnSettings) {
  FeedRig r;
  r.s.sa().WFSelected = 1;
  r.s.sa().WFInfoViewext = 8;
  r.s.sa().minUpdateTimeFWext = 50;
  for (int k = 0; k < 10; ++k) {
    r.sweep(-k);
    r.clock.advanceMs(25);
  }
  EXPECT_TRUE(r.embedded.lines.empty());
  EXPECT_EQ(r.window.lines.size(), 5u);
  EXPECT_EQ(r.window.markers.size(), 1u);
  // Four points onto four cells: each cell its point.
  EXPECT_EQ(r.window.lines[0], (std::vector<double>{0, 0, 0, 0}));
}

TEST(WaterfallFeed, FixedSetUpFillsTheHistoryWithBlankRows) {
  FeedRig r;
  r.s.sa().WFSamplesext = 16;
  r.s.sa().WFResext = 64;
  r.feed.initWaterfallFixedRes(true);
  EXPECT_EQ(r.embedded.rowCount, 16);
  EXPECT_EQ(r.embedded.cellCount, 64);
  ASSERT_EQ(r.embedded.lines.size(), 16u);
  EXPECT_EQ(r.embedded.lines[0][0], -1000);
  EXPECT_EQ(r.feed.wfRowLabels.size(), 16);
  EXPECT_EQ(r.feed.wfRowLabels.at(0), " ");
}

namespace {

class FakeDPX : public DPXView {
 public:
  bool shown = true, isHeld = false;
  int cellCount = 0, rowCount = 0, width = 800;
  std::vector<std::vector<double>> lines;
  bool showing() override { return shown; }
  void setShown(bool s) override { shown = s; }
  bool held() override { return isHeld; }
  int cells() override { return cellCount; }
  void setCells(int c) override { cellCount = c; }
  bool hasFrequencyExtent() override { return true; }
  int dataWidth() override { return width; }
  void setRows(int r) override { rowCount = r; }
  void setTickRange(double, double) override {}
  void setLevelRange(double, double) override {}
  void setColourMax(int) override {}
  void pushLine(const double* v, int n) override { lines.emplace_back(v, v + n); }
  void clear() override { lines.clear(); }
};

struct DPXRig : FeedRig {
  FakeDPX view;
  DPXFeed dpxFeed{s, modes};
  DPXRig() {
    s.sa().WFON = false;
    s.sa().DPXDisplay = true;
    s.sa().ndpxcamp = 10;
    s.sa().DPXResext = 1024;
    s.sa().maxdpxwdB = 0;
    s.sa().mindpxwdB = -90;
    s.sa().dpxphogrd = 20;
    s.sa().maxdpxHits = 20;
    s.sa().dpxpholifetime = 50;
    s.sa().maxDeviceSweepTime4DPX = 4;
    modes.saPointCount = static_cast<int>(pts.size());
    dpxFeed.attach(&view);
  }
};

}  // namespace

TEST(DPXFeed, EachDrawPushesEveryLevelRowWithOneCellPerPoint) {
  DPXRig r;
  r.dpxFeed.allocDPXMatrix();
  r.dpxFeed.setupDPXDisplay();
  ASSERT_TRUE(r.dpxFeed.dpxMatrix.exists());
  EXPECT_EQ(r.view.cellCount, 4);  // fewer points than the most cells
  EXPECT_EQ(r.view.rowCount, 10);
  r.sweep(-45);
  ASSERT_EQ(r.view.lines.size(), 10u);
  // Bottom row first; -45 dB falls in row 5 of 10 dB rows.
  EXPECT_EQ(r.view.lines[5], (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(r.view.lines[4], (std::vector<double>{0, 0, 0, 0}));
  // The next draw waits 20 ms.
  r.clock.advanceMs(10);
  r.sweep(-45);
  EXPECT_EQ(r.view.lines.size(), 10u);
  r.clock.advanceMs(15);
  r.sweep(-45);
  EXPECT_EQ(r.view.lines.size(), 20u);
  // A held display is left as it is.
  r.view.isHeld = true;
  r.clock.advanceMs(25);
  r.sweep(-45);
  EXPECT_EQ(r.view.lines.size(), 20u);
}

TEST(DPXFeed, TooManyTuningStepsLeaveNoMatrixAndNothingDrawn) {
  DPXRig r;
  editLayout(r.modes, [](SALayout& l) { l.nspan = 3; });
  r.modes.state.sa.set(SAOption::ELOF, true);  // 3 chunks + 2 = 5 steps > 4
  EXPECT_FALSE(r.dpxFeed.isDPXDataReady());
  r.dpxFeed.allocDPXMatrix();
  EXPECT_FALSE(r.dpxFeed.dpxMatrix.exists());
  r.sweep(-45);
  EXPECT_TRUE(r.view.lines.empty());
  r.modes.state.sa.set(SAOption::ELOF, false);
  EXPECT_TRUE(r.dpxFeed.isDPXDataReady());
}

TEST(DPXFeed, ThreadedProcessorMapIsDrawnOnNewDataAndRowMismatchIsRefused) {
  DPXRig r;
  RecordingSAProc proc{r.j};
  r.modes.saProc = &proc;
  r.dpxFeed.allocDPXMatrix();
  r.dpxFeed.setupDPXDisplay();
  // Traces come faster than the display draws: the map is read (and drawn
  // on new data) at most every 20 ms; the processor keeps the hits meanwhile.
  auto mapReads = [&] { return std::count(r.j.begin(), r.j.end(), std::string("proc.getPersistenceMap")); };
  struct {
    int advanceMs;
    int mapResult;
    size_t linesAfter;
    long reads;
  } steps[] = {{0, 1, 10, 1},  {5, 1, 10, 1},  {20, 0, 20, 2}, {25, 0, 20, 3},
               {25, -1, 20, 4}, {10, 1, 20, 4}, {10, 1, 30, 5}};
  for (const auto& st : steps) {
    SCOPED_TRACE(testing::Message() << "+" << st.advanceMs << " ms, map " << st.mapResult);
    r.clock.advanceMs(st.advanceMs);
    proc.mapResult = st.mapResult;
    r.sweep(-45, SweepReader::Threaded);
    EXPECT_EQ(r.view.lines.size(), st.linesAfter);
    EXPECT_EQ(mapReads(), st.reads);
  }
  EXPECT_EQ(r.dpxFeed.lastMapResult, 1);
}

TEST(DPXFeed, RowAndCellChoicesStartTheMatrixOverWithinTheirRanges) {
  DPXRig r;
  r.dpxFeed.allocDPXMatrix();
  r.dpxFeed.CBDPXSamplesextChange(128);
  EXPECT_EQ(r.s.sa().ndpxcamp, 128);
  EXPECT_EQ(r.dpxFeed.dpxMatrix.rowCount(), 128);  // the SA runs
  r.dpxFeed.CBDPXSamplesextChange(1);
  EXPECT_EQ(r.s.sa().ndpxcamp, 2);
  EXPECT_EQ(r.dpxFeed.dpxMatrix.rowCount(), 2);
  r.dpxFeed.CBDPXResextChange(0);
  EXPECT_EQ(r.s.sa().DPXResext, 64);
  // A sweep on a two-row matrix lands in its rows, not past them.
  for (double level : {12.0, -200.0}) {
    for (ScanPoint& p : r.pts) p.level = level;
    r.dpxFeed.accumulateDPXSweep(r.pts);
  }
  EXPECT_EQ(r.dpxFeed.dpxMatrix.rows()[1][0], 1);
  EXPECT_EQ(r.dpxFeed.dpxMatrix.rows()[0][0], 1);
}

// Rows no trace has crossed (or that have faded out) go out as empty lines
// without being resampled; every line must still be the resampled matrix row,
// with and without the resolution adapter, as the sweeps wander and fade.
TEST(DPXFeed, EveryLineIsItsResampledRowAsTheHitsWanderAndFade) {
  for (const bool adapt : {false, true}) {
    SCOPED_TRACE(adapt);
    DPXRig r;
    r.s.sa().DPXResext = 64;
    r.s.sa().DPXResAdaptext = adapt;
    r.view.width = 60;  // 30 cells: the adapter takes its two stages
    r.pts.resize(300);
    r.modes.saPointCount = 300;
    r.dpxFeed.allocDPXMatrix();
    r.dpxFeed.setupDPXDisplay();
    ASSERT_EQ(r.view.cellCount, 64);
    std::vector<double> row(300), line(65), reduce(65);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      if (step < 60 || step >= 100) {  // between, everything fades out
        for (size_t i = 0; i < r.pts.size(); ++i)
          r.pts[i].level = -85 + 8 * std::sin(0.05 * static_cast<double>(i) + step) + (step % 30);
        r.dpxFeed.accumulateDPXSweep(r.pts);
      }
      r.clock.advanceMs(25);
      r.dpxFeed.decayDPXMatrix();
      r.view.lines.clear();
      r.dpxFeed.drawDPX();
      const dpx::Rows& m = std::as_const(r.dpxFeed.dpxMatrix).rows();
      ASSERT_EQ(r.view.lines.size(), m.size());
      for (size_t k = 0; k < m.size(); ++k) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = m[k][i];
        if (adapt) {
          wfline::resample(row.data(), 300, reduce.data(), 30);
          wfline::resample(reduce.data(), 30, line.data(), 64);
        } else {
          wfline::resample(row.data(), 300, line.data(), 64);
        }
        ASSERT_EQ(r.view.lines[k], std::vector<double>(line.begin(), line.begin() + 64)) << "row " << k;
      }
    }
  }
}
