/*
 * Feeds single levels to the point processor and checks what lands in the scan table and on the
 * view. A fixture owns the points, the processor and a view that records its draw calls; the tests
 * set the processor's public fields, then pass one value per point while its index moves through
 * the table. Gain, filters, trigger and holds are read back from the points, the drawing rules
 * from the recorded calls. The last tests run the persistent trace over two sweeps, since the
 * second is drawn in another way than the first.
 */
#include "engine/sapoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string what;
  int channel;
  double value;
};

class RecordingView : public SATraceView {
 public:
  void appendPoint(int channel, double value) override { calls.push_back({"append", channel, value}); }
  void setChannelData(int channel, const std::vector<double>& values) override {
    // The journal keeps just the front value, or 0 for an empty vector, where front() would be
    // undefined; lastData holds the full trace for checks at one index.
    calls.push_back({"set", channel, values.empty() ? 0 : values.front()});
    lastData = values;
  }
  bool cursor4Visible() override { return cursor4; }
  void showCursor4(bool on) override { cursor4 = on; }
  void setCursor4X(int64_t mhz) override { cursor4X = mhz; }
  int count(const std::string& what, int channel) const {
    int n = 0;
    for (const auto& c : calls) n += (c.what == what && c.channel == channel);
    return n;
  }
  std::vector<Call> calls;
  std::vector<double> lastData;
  bool cursor4 = false;
  int64_t cursor4X = -1;
};

// A fresh table as the allocation leaves it: floor levels, +1000 dB minimum.
struct Table {
  explicit Table(int n) : pts(static_cast<size_t>(n)) {
    for (size_t i = 0; i < pts.size(); ++i) {
      pts[i].frequency = 100'000'000 + static_cast<int64_t>(i) * 1'000'000;
      pts[i].level = pts[i].maxHold = pts[i].held = -1000.0;
      pts[i].minHold = 1000.0;
    }
    // The processor works through raw pointers into this object, so a Table must not be copied or
    // moved, and pts must not be resized after this.
    proc.saPoints = pts.data();
    proc.saPointCount = n;
    proc.view = &view;
  }
  // One sweep of a single point at pass `pass` of a cycle of `target` passes.
  void sweep(double value, int pass = 1, int target = 1) {
    proc.vfCycleCount = pass;
    proc.vfCycleTarget = target;
    // processSAPoint moves the index on, so it goes back to 0 to hit the same point again; the
    // point's level carries over, which the smoothing filters build on.
    proc.saPointIndex = 0;
    proc.processSAPoint(value);
  }
  std::vector<ScanPoint> pts;
  SAPointProcessor proc;
  RecordingView view;
};

struct VFCase {
  const char* name;
  int type;
  int rnVF;
  bool cycles;  // passes count up within one cycle (else every sweep is a pass 1 of 1)
  std::vector<double> inputs;
  double expected;
};

TEST(ProcessSAPoint, VideoFiltersFollowTheirRules) {
  std::vector<double> creep(3, -50.0);
  creep.insert(creep.begin(), -100.0);
  // The first smoothing input is far from the -1000 floor and is taken at once. From -100, three
  // sweeps at -50 then add 0.2 dB each: -99.4. From -50 towards -50.1 a full step would overshoot,
  // so the level lands on the target. A distance of 50 dB still creeps, one of 150 dB jumps.
  const VFCase cases[] = {
      {"average of powers, not of dB", 1, 4, true, {-10, -20}, 10 * std::log10((0.1 + 0.01) / 2)},
      {"peak hold keeps the largest", 0, 3, true, {-30, -10, -20}, -10},
      {"smoothing rises 0.2 dB per sweep", 2, 1, false, creep, -99.4},
      {"smoothing falls 0.2 dB per sweep", 2, 1, false, {-50, -80, -80}, -50.4},
      {"smoothing stops at the target", 2, 1, false, {-50, -50.1, -50.1}, -50.1},
      {"smoothing jumps beyond the window", 2, 1, false, {-100, 50}, 50},
      {"smoothing jumps down beyond the window", 2, 1, false, {0, -150}, -150},
      {"folding keeps the last pass-1 level", 4, 1, false, {-10, -30}, -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(1);
    t.proc.VFType = c.type;
    t.proc.rnVF = c.rnVF;
    int pass = 0;
    for (double v : c.inputs) {
      ++pass;
      if (c.cycles) t.sweep(v, pass, c.rnVF);
      else t.sweep(v);
    }
    EXPECT_NEAR(t.pts[0].level, c.expected, 1e-9);
  }
}

TEST(ProcessSAPoint, AverageOfMinusTenAndMinusTwentyIsMinusTwelvePointSix) {
  Table t(1);
  t.proc.VFType = 1;
  t.proc.rnVF = 4;
  t.sweep(-10, 1, 4);
  t.sweep(-20, 2, 4);
  // The divisor is the 2 passes seen so far, not the target of 4: (0.1 + 0.01) / 2 = 0.055, which
  // is -12.596 dB. A mean of the dB figures would give -15.
  EXPECT_NEAR(t.pts[0].level, -12.6, 0.01);
}

TEST(ProcessSAPoint, DeepSmoothingStartsAtTheGainAndStepsByTheSweepStep) {
  Table t(1);
  t.proc.VFType = 3;
  // The first sweep starts from this gain, not from the table's -1000 floor: 0 goes to -1, then to
  // -2, on the way to -5.
  t.proc.rxGainInUse = 0;
  t.proc.vfDeepStep = deepSmoothingStep(500, 0.5);  // 1 dB per sweep
  t.sweep(-5);
  EXPECT_DOUBLE_EQ(t.pts[0].level, -1);
  t.sweep(-5);
  EXPECT_DOUBLE_EQ(t.pts[0].level, -2);
  EXPECT_EQ(deepSmoothingStep(-1, 0.5), 0);
  EXPECT_EQ(deepSmoothingStep(500, 0), 0);
}

TEST(ProcessSAPoint, LevelTakesGainOffsetAndTheCorrectionOfTheHarmonicInUse) {
  // The level is value + gain - offset + correction - reference, so harmonic 3 gives -50 + 20 - 3
  // + 2 - 0.5 = -31.5. Harmonic 7 has no correction of its own and takes that of harmonic 1. With
  // calibration off, both the correction and its reference drop out, leaving -33.
  struct Case {
    int harmonic;
    bool calib;
    double expected;
  } cases[] = {
      {1, true, -50 + 20 - 3 + 1 - 0.5},
      {3, true, -50 + 20 - 3 + 2 - 0.5},
      {5, true, -50 + 20 - 3 + 4 - 0.5},
      {7, true, -50 + 20 - 3 + 1 - 0.5},
      {3, false, -50 + 20 - 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.harmonic);
    Table t(1);
    t.pts[0].correction1 = 1;
    t.pts[0].correction3 = 2;
    t.pts[0].correction5 = 4;
    t.proc.rxGainInUse = 20;
    t.proc.RXLevOffset = 3;
    t.proc.saCorrectionRef = 0.5;
    t.proc.harmonicOrderSA = c.harmonic;
    t.proc.fRXCalibSA = c.calib;
    t.sweep(-50);
    EXPECT_DOUBLE_EQ(t.pts[0].level, c.expected);
  }
}

TEST(ProcessSAPoint, OffsetTuningRampsAcrossTheChunk) {
  Table t(3);
  t.proc.e4000OffsetTuning = true;
  t.proc.sRxBufferSA = 1024;  // 512 span bins with ratio 2
  // The ramp adds 2 / 512 dB per point, starting at 0, so a whole chunk of 512 bins would rise by
  // 2 dB.
  for (int i = 0; i < 3; ++i) t.proc.processSAPoint(0);
  EXPECT_DOUBLE_EQ(t.pts[0].level, 0);
  EXPECT_DOUBLE_EQ(t.pts[1].level, 2.0 / 512);
  EXPECT_DOUBLE_EQ(t.pts[2].level, 4.0 / 512);
  EXPECT_EQ(t.proc.offsetTuningCounter, 3);
}

TEST(ProcessSAPoint, LoadedZeroDivisorsGiveFiniteLevels) {
  struct Case {
    int fft;
    double ratio, divRett;
  } cases[] = {{0, 2, 1}, {1024, 0, 1}, {1024, 2, 0}, {1024, -1, NAN}, {1024, INFINITY, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fft << " " << c.ratio << " " << c.divRett);
    SAPointProcessor p;
    p.sRxBufferSA = c.fft;
    p.ratioSA = c.ratio;
    p.SASDivRett = c.divRett;
    // A ramp starts at 0 with good divisors, so the result checked is that of the second call.
    p.offsetTuningCorrection();
    EXPECT_TRUE(std::isfinite(p.offsetTuningCorrection()));
    EXPECT_TRUE(std::isfinite(spanBinsOf(512, c.ratio, c.divRett)));
  }
  // Zero cycle count of the Average filter: plain sum instead of a division.
  Table t(1);
  t.proc.VFType = 1;
  t.proc.rnVF = 2;
  t.sweep(-10, 1, 2);
  t.sweep(-10, 0, 2);
  EXPECT_TRUE(std::isfinite(t.pts[0].level));
}

TEST(ProcessSAPoint, VideoTriggerOnRawDataHoldsTheFloorAndOnLevelsFiresAtTheThreshold) {
  struct Case {
    const char* name;
    int vtType;
    int kind;
    std::vector<double> values;
    std::vector<double> expected;
    bool fired;
  } cases[] = {
      {"raw data: floor until the reader fires", 0, 0, {-20, -40}, {-1000, -1000}, false},
      {"levels: drawn, fires at the threshold", 1, 0, {-40, -30, -50}, {-40, -30, -50}, true},
      {"levels below: never fires", 1, 0, {-40, -31}, {-40, -31}, false},
      {"sweep analyser always tests raw data", 1, 1, {-20}, {-1000}, false},
  };
  // The threshold stays at the processor's default, where -30 fires and -31 does not. Once fired,
  // the flag survives the later -50. On raw data the points are held at -1000 and the processor
  // does not fire, however high the level is; device kind 1 behaves so even with trigger type 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(static_cast<int>(c.values.size()));
    t.proc.triggerVideoArmed = true;
    t.proc.VTType = c.vtType;
    t.proc.deviceKind = c.kind;
    for (double v : c.values) t.proc.processSAPoint(v);
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_DOUBLE_EQ(t.pts[i].level, c.expected[i]) << i;
    EXPECT_EQ(t.proc.saTriggeredSweep, c.fired);
  }
}

TEST(ProcessSAPoint, HoldsUpdateAndDrawOnlyOnTheLastPassOfACycle) {
  Table t(1);
  t.proc.VFType = 0;
  t.proc.rnVF = 2;
  t.proc.maxHoldOn = t.proc.minHoldOn = true;
  t.sweep(-30, 1, 2);
  EXPECT_TRUE(t.view.calls.empty());
  EXPECT_EQ(t.pts[0].maxHold, -1000);
  t.sweep(-20, 2, 2);
  EXPECT_EQ(t.pts[0].maxHold, -20);
  // The minimum is -20 although pass 1 brought -30: the holds take the filtered level at the end
  // of the cycle, here the peak of both passes.
  EXPECT_EQ(t.pts[0].minHold, -20);
  ASSERT_EQ(t.view.calls.size(), 3u);
  EXPECT_EQ(t.view.count("append", 1), 1);
  EXPECT_EQ(t.view.count("append", 2), 1);
  EXPECT_EQ(t.view.count("append", 0), 1);
}

TEST(ProcessSAPoint, FastCycleOnTheTimerDrawsOnlyTheLastSubStep) {
  Table t(1);
  t.proc.boostSA = true;
  t.proc.useVrSAThread = false;
  t.proc.saSubStepCount = 10;
  for (int s = 0; s < 10; ++s) {
    // Sub-steps count from 0, so the one drawn is number 9 with -40 - 9 = -49.
    t.proc.saSubStep = s;
    t.sweep(-40 - s);
  }
  ASSERT_EQ(t.view.calls.size(), 1u);
  EXPECT_EQ(t.view.calls[0].value, -49);

  // Any of the other conditions draws every sub-step.
  Table w(1);
  w.proc.useVrSAThread = false;
  w.proc.saSubStepCount = 10;
  w.proc.fastCycleDisabled = true;
  for (int s = 0; s < 10; ++s) {
    w.proc.saSubStep = s;
    w.sweep(-40);
  }
  EXPECT_EQ(w.view.calls.size(), 10u);
}

TEST(ProcessSAPoint, PointsPastTheTableAreIgnoredAndFoldingSumsPowers) {
  Table t(2);
  std::vector<double> folding(2, 0.0);
  t.proc.cfAccumulator = &folding;
  t.proc.cumulativeFolding = true;
  for (double v : {-10.0, -20.0, -30.0}) t.proc.processSAPoint(v);
  // The third value finds the table full: the index stays at 2, and neither the folding sums nor
  // the view receive it.
  EXPECT_EQ(t.proc.saPointIndex, 2);
  EXPECT_NEAR(folding[0], 0.1, 1e-12);
  EXPECT_NEAR(folding[1], 0.01, 1e-12);
  EXPECT_EQ(t.view.calls.size(), 2u);
}

TEST(PersistentTrace, FirstSweepAppendsThenRefreshesEveryTwelfthAndAtTheEnd) {
  Table t(30);
  t.proc.persistentDisplay = true;
  t.proc.nspan = 2;
  t.proc.cycleTimeMs = 100;
  for (int i = 0; i < 30; ++i) t.proc.processSAPoint(-50);
  EXPECT_EQ(t.view.count("append", 0), 30);
  EXPECT_EQ(t.proc.saChunkDisplayCount, 30);
  // Just the recorded calls are cleared. The processor keeps its state, so the next 30 points
  // count as a second sweep and refresh the trace instead of appending to it.
  t.view.calls.clear();
  t.proc.saPointIndex = 0;
  for (int i = 0; i < 30; ++i) t.proc.processSAPoint(-40);
  // Refreshes at calls 12 and 24 and at the last point.
  EXPECT_EQ(t.view.count("set", 0), 3);
  EXPECT_EQ(t.view.count("append", 0), 0);
  EXPECT_EQ(t.proc.saTraceLive[29], -40);
}

TEST(PersistentTrace, SlowSweepsShowTheSweepFront) {
  struct Case {
    const char* name;
    int kind;
    bool cursor;
    double notch;
  } cases[] = {{"SDR: moving cursor", 0, true, -40}, {"sweep analyser: 2 dB notch", 1, false, -42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t(30);
    t.proc.persistentDisplay = true;
    t.proc.nspan = 2;
    t.proc.deviceKind = c.kind;
    t.proc.cycleTimeMs = 5000;
    for (int i = 0; i < 30; ++i) t.proc.processSAPoint(-40);
    t.proc.saPointIndex = 0;
    // The refresh comes with index 11 just written, so the front is index 12, which still holds
    // the old sweep. Device kind 1 shows it as a notch there, -40 - 2 = -42; kind 0 leaves the
    // trace alone and moves the cursor to 111 MHz.
    for (int i = 0; i < 12; ++i) t.proc.processSAPoint(-40);  // 12th call refreshes at index 11
    EXPECT_EQ(t.view.cursor4, c.cursor);
    if (c.cursor) {
      EXPECT_EQ(t.view.cursor4X, t.pts[11].frequency / 1000000);
    }
    EXPECT_EQ(t.view.lastData[12], c.notch);
  }
  // Fast sweeps hide the SDR's cursor.
  Table t(30);
  t.proc.persistentDisplay = true;
  t.proc.nspan = 2;
  t.proc.cycleTimeMs = 200;
  t.view.cursor4 = true;
  // 30 points fill the first sweep; the other 12 reach the first refresh of the second, which is
  // where the cursor is hidden.
  for (int i = 0; i < 42; ++i) {
    if (i == 30) t.proc.saPointIndex = 0;
    t.proc.processSAPoint(-40);
  }
  EXPECT_FALSE(t.view.cursor4);
}

}  // namespace
