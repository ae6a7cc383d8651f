#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "markers/markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "dsp/vnaproc.h"
#include "engine/tsapoint.h"
#include "markers/markerreadouts.h"

#include "base/avgcalc.h"
#include "markerfixture.h"

using namespace mvtest;

namespace {

// ---------------------------------------------------------------- a real sweep

TEST(MarkersOnTheSweep, AMarkerAtTheToneFollowsItAndTheDeltaReadsAsComputed) {
  MarkerRig g;
  g.r.tone.toneAmp = 100;
  g.r.tone.toneHz = 100'250'000;
  ASSERT_EQ(g.r.start(100'000'000, 1'000'000), 0);
  g.r.sweeps(1);
  const double bin = double(g.r.modes.getRBWSA());
  // A click near the tone: the window of the marker (6 bins on a wide view) finds it.
  g.screen.division = 100'000;
  g.m.addSAMarker(0, 0, 100'250'000 + int64_t(2 * bin));
  g.m.addSAMarker(0, 0, 100'100'000);  // a reference on the noise
  ASSERT_EQ(g.m.tables.markerTableSA->recordCount(), 2);
  g.r.sweeps(10);
  const int id = g.idOf(100'250'000 + 2 * bin), ref = g.idOf(100'100'000);
  ASSERT_GE(id, 0);
  ASSERT_GE(ref, 0);
  const int64_t lock = g.m.tables.getSAMarkerLockFrequency(0, id);
  EXPECT_NEAR(double(lock), 100'250'000.0, bin);
  const int k = g.r.peakPoint();
  EXPECT_DOUBLE_EQ(g.m.tables.getSAMarkerDBm(0, id, -1000), g.r.modes.saPoints[size_t(k)].level);
  // The tone moves by two bins; a tracking marker follows it.
  g.m.tables.setSAField(0, id, safld::markerTrack, true);
  g.r.tone.toneHz += int64_t(2 * bin);
  g.r.sweeps(10);
  EXPECT_NEAR(double(g.m.tables.getSAMarkerLockFrequency(0, id)), double(g.r.tone.toneHz), bin);
  EXPECT_EQ(g.m.tables.getSAMarkerReqFrequency(0, id), g.m.tables.getSAMarkerLockFrequency(0, id));
  // The second marker becomes the reference; the first the current one.
  ASSERT_TRUE(g.m.tables.locateSAMarker(0, ref));
  g.m.setReferenceMarker();
  ASSERT_TRUE(g.m.tables.locateSAMarker(0, id));
  g.r.sweeps(1);
  const int64_t df = g.m.tables.getSAMarkerLockFrequency(0, id) - g.m.tables.getSAMarkerLockFrequency(0, ref);
  const double dl = g.m.tables.getSAMarkerDBm(0, id, 0) - g.m.tables.getSAMarkerDBm(0, ref, 0);
  const std::string delta = markertext::frequencyText(df, 1, g.m.seps) + " Hz / " +
                            markertext::fixed(dl, 2, g.m.seps) + " dB";
  EXPECT_EQ(g.m.refMarkerDeltaText(), delta);
  EXPECT_NE(g.groupOf(0, id)->label.find(" (" + delta + ")"), std::string::npos);
  // The reference itself shows its ID (label mode 1), and an up triangle.
  EXPECT_EQ(g.groupOf(0, ref)->label, std::to_string(g.m.tables.getSAMarkerRowID(0, ref)));
  EXPECT_EQ(g.groupOf(0, ref)->shape, MarkerShape::TriangleUp);
  // Stopping the SA removes the drawn markers and their ids; starting draws them again.
  g.r.modes.sa_stop();
  EXPECT_EQ(g.m.mainScope.liveGroupCount(), 0);
  EXPECT_EQ(g.m.tables.getSAMarkerReqFrequency(0, id), -1);
  EXPECT_EQ(g.m.refMarkerDeltaText(), "");
  ASSERT_EQ(g.r.start(100'000'000, 1'000'000), 0);
  g.r.sweeps(2);
  EXPECT_EQ(g.m.mainScope.markers(0).size(), 2u);
  EXPECT_EQ(g.m.refMarkerID, -1);
}

TEST(MarkersOnTheSweep, TheStepwisePassTakesOneSubStepPerMarker) {
  MarkerRig g;
  g.r.s.sa().fupdateMarkerSASync = false;
  g.r.s.sa().timerOverlapFactorSAmarkerUpdate = 5;
  avgcalc avg(6, 1), inst(6, 1), peak(6, 1);
  g.m.attachGroupAverages(&avg, &inst, &peak);
  ASSERT_EQ(g.r.start(100'000'000, 1'000'000), 0);
  g.r.sweeps(1);
  for (int64_t f : {100'100'000, 100'200'000, 100'300'000}) g.m.addSAMarker(0, 0, f);
  ASSERT_EQ(g.m.mainScope.markers(0).size(), 3u);
  // After a displayed sweep the pass restarts: three markers, one per slot, then the pass completes.
  g.m.evalSAMarkers(true);
  avg.add(0, 7.0);
  std::vector<int> answers;
  for (int slot = 0; slot < 5; ++slot) answers.push_back(g.m.evalSAMarkersStep(false));
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(avg.getValue(0), 7.0);  // the group values were computed at the fourth slot
  EXPECT_EQ(g.m.stepMarkerIndex, -1);
  // Every marker was evaluated by the pass.
  for (int64_t f : {100'100'000, 100'200'000, 100'300'000})
    EXPECT_NEAR(fieldAsDouble(*g.field(double(f), safld::LockFrequency)).value_or(0), double(f),
                double(g.r.modes.getRBWSA()))
        << f;
  // Driven by the step: slots go to markers only while the pass runs; reads continue.
  const int reads = g.r.tone.reads;
  g.r.sweeps(3);
  EXPECT_GT(g.r.tone.reads, reads);
}

// ---------------------------------------------------------------- synthetic points

struct SyntheticRig : MarkerRig {
  SyntheticRig() {
    EXPECT_EQ(r.start(100'000'000, 1'000'000), 0);
    r.sweeps(1);
    std::vector<double> levels(100, -90.0);
    levels[10] = -30;
    levels[50] = -20;
    levels[90] = -40;
    setPoints(levels, 1'000'000, 1000);  // 1,000,000 .. 1,099,000 Hz
    m.peakThreshold = -50;
  }
};

TEST(MarkersSynthetic, AddingRefusesOnlyTheSameDrawnMarker) {
  SyntheticRig g;
  g.m.addSAMarker(0, 0, 1'010'000);
  g.m.addSAMarker(1, 0, 1'050'000);
  g.m.addSAMarker(0, 2, 1'090'000);
  ASSERT_EQ(g.m.tables.markerTableSA->recordCount(), 3);
  // Frequency, channel and type each exist in some drawn row, but no row has all three.
  g.m.addSAMarker(0, 0, 1'050'000);
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 4);
  // The same marker again: refused.
  g.m.addSAMarker(0, 0, 1'050'000);
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 4);
  // A table in edit adds nothing; neither does a missing device.
  g.m.tables.markerTableSA->edit();
  g.m.addSAMarker(0, 0, 1'020'000);
  g.m.tables.markerTableSA->cancel();
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 4);
  // The new rows carry their defaults and their drawn marker.
  EXPECT_EQ(fieldAsText(*g.field(1'090'000, safld::smarkerType)), "PeakH");
  EXPECT_EQ(fieldAsText(*g.field(1'050'000, safld::Trace)), "MaxHold");
  EXPECT_TRUE(g.m.tables.markersToSaveSA);
}

TEST(MarkersSynthetic, BandWidthAndStepFollowTheDeviceAndTheView) {
  struct Case {
    int category;
    double division;
    int type;
    int64_t wantBandWidth;  // -1: null
  };
  SyntheticRig probe;
  const int64_t rbw = probe.r.modes.getRBWSA(), half = probe.r.modes.layout().SampleSA / 2;
  const Case cases[] = {
      {0, 50'000, 0, rbw},           {0, 100'000, 0, 6 * rbw}, {0, 50'000, 1, 6 * rbw},
      {1, 50'000, 0, half},          {4, 200'000, 0, 6 * half}, {2, 50'000, 0, -1},
  };
  for (const Case& c : cases) {
    SyntheticRig g;
    g.r.tone.category = c.category;
    g.screen.division = c.division;
    g.m.addSAMarker(0, c.type, 1'040'000);
    const auto bw = g.field(1'040'000, safld::BandWidth);
    ASSERT_TRUE(bw.has_value());
    if (c.wantBandWidth < 0) {
      EXPECT_TRUE(isNull(*bw));
    } else {
      EXPECT_EQ(fieldAsInt64(*bw), c.wantBandWidth) << c.category << " " << c.division;
    }
  }
  // K on a wide view steps six bins, on a narrow one one bin; J steps down.
  SyntheticRig g;
  g.m.addSAMarker(0, 0, 1'040'000);
  g.m.tables.markerTableSA->first();
  g.screen.division = 100'000;
  EXPECT_EQ(g.m.stepSAMarker(2), 0);
  EXPECT_EQ(fieldAsInt64(g.m.tables.markerTableSA->value(safld::ReqFrequency)), 1'040'000 + 6 * rbw);
  g.screen.division = 50'000;
  EXPECT_EQ(g.m.stepSAMarker(1), 0);
  EXPECT_EQ(fieldAsInt64(g.m.tables.markerTableSA->value(safld::ReqFrequency)), 1'040'000 + 5 * rbw);
}

TEST(MarkersSynthetic, EvaluationWritesLabelsPlacesAndHides) {
  SyntheticRig g;
  g.m.markerLabelMode = 0;
  g.r.s.io().nbinsweightedmean = 0;
  for (int64_t f : {1'010'000, 1'024'000, 1'025'000, 1'076'000, 1'099'000}) g.m.addSAMarker(0, 0, f);
  g.m.evalSAMarkers(true);
  struct Case {
    int64_t f;
    int position;
    MarkerAnchor anchor;
  };
  const Case cases[] = {{1'010'000, 10, MarkerAnchor::RightTop},
                        {1'024'000, 24, MarkerAnchor::RightTop},
                        {1'025'000, 25, MarkerAnchor::TopCenter},
                        {1'076'000, 76, MarkerAnchor::LeftTop},
                        {1'099'000, 99, MarkerAnchor::LeftTop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    const int id = g.idOf(double(c.f));
    const ChannelMarker* cm = g.m.mainScope.find(0, id);
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->position, c.position);
    EXPECT_EQ(g.groupOf(0, id)->anchor, c.anchor);
    EXPECT_TRUE(g.groupOf(0, id)->visible);
  }
  // The marker at the tone's point reads its level; the label shows it.
  const int id = g.idOf(1'010'000);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, id, 0), -30);
  EXPECT_EQ(g.groupOf(0, id)->label, "1,010,000 Hz / -30.00 dBm");
  // Under Hold the label shows the held level (the value stays the live one).
  g.r.modes.state.sa.set(SAOption::Hold, true);
  g.m.evalSAMarkers(true);
  EXPECT_EQ(g.groupOf(0, id)->label, "1,010,000 Hz / -31.00 dBm");
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, id, 0), -30);
  // A marker one hertz beyond the last point is hidden with the out-of-scale value.
  g.m.tables.setSAMarkerReqFrequency(0, g.idOf(1'099'000), 1'099'001);
  g.m.evalSAMarkers(true);
  const int beyond = g.idOf(1'099'001);
  EXPECT_FALSE(g.groupOf(0, beyond)->visible);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, beyond, 0), -1000);
  // German separators in the labels.
  g.r.modes.state.sa.set(SAOption::Hold, false);
  g.m.seps = {',', '.'};
  g.m.evalSAMarkers(true);
  EXPECT_EQ(g.groupOf(0, id)->label, "1.010.000 Hz / -30,00 dBm");
}

TEST(MarkersSynthetic, APeakMarkerWithTrackJumpsToTheHighestPointOrGetsTheOutOfScaleValue) {
  SyntheticRig g;
  g.m.addSAMarker(0, 2, 1'010'000);
  const int id = g.idOf(1'010'000);
  g.m.tables.setSAField(0, id, safld::markerTrack, true);
  g.m.evalSAMarkers(true);
  EXPECT_EQ(g.m.tables.getSAMarkerReqFrequency(0, id), 1'050'000);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, id, 0), -20);
  // Nothing at or above the threshold: the group keeps its state, the values go out of scale.
  g.m.peakThreshold = 0;
  g.m.evalSAMarkers(true);
  EXPECT_TRUE(g.groupOf(0, id)->visible);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, id, 0), -1000);
  double iv = 0;
  EXPECT_EQ(g.m.tables.getSAMarkerIValue(0, id, iv), 0);
  EXPECT_EQ(iv, -1000);
}

TEST(MarkersSynthetic, HoldChannelsReadTheirLevelAndBusyRowsAreSkipped) {
  SyntheticRig g;
  g.m.markerLabelMode = 0;
  g.m.addSAMarker(1, 0, 1'050'000);
  g.m.addSAMarker(2, 0, 1'090'000);
  g.m.addSAMarker(0, 0, 1'010'000);
  g.m.evalSAMarkers(true);
  const int mx = g.idOf(1'050'000), mn = g.idOf(1'090'000), live = g.idOf(1'010'000);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(1, mx, 0), -15);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(2, mn, 0), -45);
  EXPECT_EQ(g.groupOf(1, mx)->label, "1,050,000 Hz / -15.00 dBm");
  // With a grid edit open the live marker gets the out-of-scale value; the hold markers keep theirs.
  g.m.tables.markerTableSA->edit();
  g.r.modes.saPoints[50].maxHold = 3;
  g.m.evalSAMarkers(true);
  g.m.tables.markerTableSA->cancel();
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(1, mx, 0), -15);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, live, 0), -1000);
}

TEST(MarkersSynthetic, ClickingADrawnMarkerSelectsItOnlyWhileAModeRuns) {
  SyntheticRig g;
  g.m.addSAMarker(0, 0, 1'010'000);
  g.m.addSAMarker(0, 0, 1'050'000);
  g.m.tables.markerTableSA->first();
  EXPECT_TRUE(g.m.markerGroupClick(0, 1));
  EXPECT_EQ(g.m.tables.markerTableSA->recNo(), 1);
  EXPECT_EQ(g.screen.popups, 1);
  EXPECT_TRUE(g.m.markerClickConsumed);
  g.r.modes.sa_stop();
  g.m.markerClickConsumed = false;
  EXPECT_FALSE(g.m.markerGroupClick(0, 0));
  EXPECT_FALSE(g.m.markerClickConsumed);
  EXPECT_EQ(g.screen.popups, 1);
}

TEST(MarkersSynthetic, DeletingTheCurrentRowRemovesItsDrawnMarker) {
  SyntheticRig g;
  g.m.addSAMarker(0, 0, 1'010'000);
  g.m.addSAMarker(1, 0, 1'050'000);
  ASSERT_EQ(g.m.mainScope.liveGroupCount(), 2);
  g.m.tables.markerTableSA->last();
  g.m.deleteCurrentMarker();
  EXPECT_EQ(g.m.mainScope.liveGroupCount(), 1);
  EXPECT_TRUE(g.m.mainScope.markers(1).empty());
  EXPECT_TRUE(g.m.tables.markersModifiedSA);
}

// ---------------------------------------------------------------- TSA and VNA

// The tracking sweep as the TX engine keeps it: 11 points from 10 to 20 MHz,
// the same value on the three traces (held: -1), the reflection alternating.
struct TSARig : SyntheticRig {
  TSARig() {
    r.modes.sa_stop();
    r.modes.driveTSA(true);
    TSAScan& sc = r.modes.tx.scan;
    sc.allocate(11);
    sc.startFreqTSA = 10'000'000;
    sc.stopFreqTSA = 20'000'000;
    sc.fStep = 1'000'000;
    sc.tsaScanCompleted = 1;
    r.s.tsa().hFactor = 1;  // a fundamental scan method
    for (int k = 0; k < 11; ++k) {
      TSAPoint& p = point(k);
      p.frequency = 10'000'000 + 1'000'000 * int64_t(k);
      const std::complex<double> g = gamma[size_t(k % 2)];
      p.reCompleted = p.reCompletedHeld = g.real();
      p.imCompleted = p.imCompletedHeld = g.imag();
      setValue(k, 0);
    }
  }
  TSAPoint& point(int k) { return r.modes.tx.scan.tsaPoints[size_t(k)]; }
  // The completed value of point k on the three traces.
  void setValue(int k, double v) {
    for (size_t c : {0, 3, 6}) {
      point(k).level[c] = v;
      point(k).held[c] = -1;
    }
  }
  std::complex<double> gamma[2] = {{0.2, 0.3}, {0.2, -0.3}};
};

TEST(MarkersTSA, APhaseDeltaWrapsAndTheLabelsFollowTheFormat) {
  TSARig g;
  g.r.s.tsa().DFormatSelected_VNA = 1;  // CH1 Logmag, off, CH1 Phase
  g.r.s.tsa().rmultiChMode = 2;
  g.setValue(2, 170);
  g.setValue(5, -170);
  g.m.addTSAMarker(6, 0, 12'000'000);
  g.m.addTSAMarker(6, 0, 15'400'000);  // snaps to the point at 15 MHz
  g.m.addTSAMarker(6, 0, 15'000'000);  // that point is taken: refused
  ASSERT_EQ(g.m.tables.markerTableTSA->recordCount(), 2);
  EXPECT_EQ(g.m.tables.getTSAMarkerIUNIT(6, 0, 0), 2);
  EXPECT_EQ(g.m.tables.getTSAMarkerTrace(6, 0, 0), "CH1 Phase");
  g.m.tables.markerTableTSA->first();
  g.m.setReferenceMarker();
  EXPECT_EQ(g.m.refMarkerID, 0);
  EXPECT_EQ(g.m.refMarkerDestScope, 0);
  g.m.tables.markerTableTSA->last();
  g.m.evalTSAMarkers();
  EXPECT_EQ(g.m.refMarkerDeltaText(), "3,000,000 Hz / 20.00 \u00b0");
  const ChannelMarker* cm = g.m.mainScope.find(6, 1);
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(g.m.mainScope.group(cm->group)->label,
            "15,000,000 Hz / CH1 Phase -170.00\u00b0 (3,000,000 Hz / 20.00 \u00b0)");
  // A reference on another trace gives no delta.
  g.m.refMarkerChannel = 3;
  EXPECT_EQ(g.m.refMarkerDeltaText(), "");
  // Another format rewrites the quantity of the rows at the next evaluation.
  g.r.s.tsa().DFormatSelected_VNA = 6;  // CH1 R, CH1 X, CH1 Phase
  g.m.evalTSAMarkers();
  g.r.s.tsa().DFormatSelected_VNA = 3;  // trace 3 off
  g.m.evalTSAMarkers();
  EXPECT_EQ(g.m.tables.getTSAMarkerIUNIT(6, 0, 0), -1);
  EXPECT_EQ(g.m.tables.getTSAMarkerUnit(6, 0, 0), "Undefined");
  // Stepping below the start clamps to the sweep start.
  g.m.tables.markerTableTSA->first();
  EXPECT_EQ(g.m.stepTSAMarker(1, 0, 0), 0);
  EXPECT_EQ(g.m.stepTSAMarker(1, 0, 0), 0);
  EXPECT_EQ(g.m.stepTSAMarker(1, 0, 0), 0);
  EXPECT_EQ(fieldAsInt64(g.m.tables.markerTableTSA->value(tsafld::ReqFrequency)), 10'000'000);
  EXPECT_EQ(g.m.stepTSAMarker(1, 0, 1), -1);  // the current row is not the Smith chart's
}

TEST(MarkersTSA, SmithChartReadouts) {
  TSARig g;
  VNAProc proc(2, 50.0, true);
  g.m.attachVNAProc(&proc);
  g.r.s.tsa().rmultiChMode = 2;
  g.m.smithChartWindow = true;
  g.m.vnaSmithChartOn = 1;
  g.m.addTSAMarkerAtExtScopeClick(2, 2, 3);  // midway of 12 and 13 MHz: 12.5 MHz → point 13 MHz (odd: Γ = 0.2 - 0.3j)
  ASSERT_EQ(g.m.tables.markerTableTSA->recordCount(), 1);
  g.m.tables.markerTableTSA->first();
  g.m.evalVNAMarkers();
  const double x = proc.calcX({0.2, -0.3}), r = proc.calcR({0.2, -0.3});
  ASSERT_LT(x, 0);
  EXPECT_EQ(g.m.tables.getTSAMarkerUnit(2, 0, 1), "OHM+pF");
  EXPECT_NEAR(g.m.tables.getTSAMarkerDBm(2, 0, 1, 0), r, 1e-9);
  EXPECT_NEAR(g.m.tables.getTSAMarker2ndValue(2, 0, 1, 0), -1.0 / (2 * std::numbers::pi * 12.5e6 * x) * 1e12, 1e-6);
  EXPECT_EQ(g.m.tables.getTSAMarkerIUNIT(2, 0, 1), 100);
  EXPECT_EQ(g.screen.smithLabel.rfind("MRK:1 13,000,000 Hz / R+L/C ", 0), 0u) << g.screen.smithLabel;
  EXPECT_NE(g.screen.smithLabel.find("pF"), std::string::npos);
  g.r.s.tsa().DFormatSCSelected = 1;
  g.m.evalVNAMarkers();
  EXPECT_EQ(g.m.tables.getTSAMarkerUnit(2, 0, 1), "  j");
  EXPECT_EQ(g.m.tables.getTSAMarkerTrace(2, 0, 1), "Re+Im");
  EXPECT_EQ(g.screen.smithLabel, "MRK:1 13,000,000 Hz / Re+Im 0.200000 -0.300000j");
}

TEST(MarkersTSA, SmithChartShapesShowSelectionAndReferenceOfItsOwnMarkers) {
  TSARig g;
  g.r.s.tsa().rmultiChMode = 2;
  g.m.smithChartWindow = true;
  g.m.vnaSmithChartOn = 1;
  auto shape = [&g](int id) {
    const ChannelMarker* cm = g.m.extScope.find(2, id);
    return cm ? g.m.extScope.group(cm->group)->shape : MarkerShape::Point;
  };
  // A VNA start puts a marker on the chart at the sweep start, once.
  g.m.ensureExtScopeTSAMarker();
  g.m.ensureExtScopeTSAMarker();
  ASSERT_EQ(g.m.tables.markerTableTSA->recordCount(), 1);
  EXPECT_EQ(fieldAsInt64(g.m.tables.markerTableTSA->value(tsafld::ReqFrequency)), 10'000'000);
  g.m.addTSAMarkerExtScope(2, 0, 15'000'000);
  g.m.addTSAMarker(0, 0, 13'000'000);  // a main-scope marker with the same id as the first
  RecordTable& t = *g.m.tables.markerTableTSA;

  t.first();
  EXPECT_EQ(shape(0), MarkerShape::TriangleDown);
  EXPECT_EQ(shape(1), MarkerShape::Circle);
  g.m.setReferenceMarker();
  EXPECT_EQ(g.m.refMarkerDestScope, 1);
  t.moveTo(1);
  EXPECT_EQ(shape(0), MarkerShape::TriangleUp);
  EXPECT_EQ(shape(1), MarkerShape::TriangleDown);
  // The chart's reference is not the main scope's marker of the same id.
  t.last();
  EXPECT_EQ(g.m.mainScope.group(g.m.mainScope.find(0, 0)->group)->shape, MarkerShape::TriangleDown);
  t.moveTo(1);
  EXPECT_EQ(g.m.mainScope.group(g.m.mainScope.find(0, 0)->group)->shape, MarkerShape::Circle);

  // A stop clears the drawn markers; the first sweep of the next start draws
  // the chart's rows again, with their shapes.
  auto stopAndStart = [&g] {
    g.r.modes.driveTSA(false);
    g.r.modes.events.modeRun.emit({EngineMode::TSA, false});
    g.r.modes.driveTSA(true);
  };
  stopAndStart();
  EXPECT_TRUE(g.m.extScope.markers(2).empty());
  g.m.rebuildExtScopeTSAMarkerGroups();
  ASSERT_EQ(g.m.extScope.markers(2).size(), 2u);
  EXPECT_EQ(shape(g.m.extScope.markers(2)[1].id), MarkerShape::TriangleDown);
  // No chart showing the VNA: nothing is drawn on it.
  stopAndStart();
  g.m.vnaSmithChartOn = 0;
  g.m.rebuildExtScopeTSAMarkerGroups();
  EXPECT_TRUE(g.m.extScope.markers(2).empty());
}

TEST(MarkersTSA, SmithChartClicksAddOrSelectMarkers) {
  TSARig g;
  g.r.s.tsa().rmultiChMode = 2;
  g.m.smithChartWindow = true;
  g.m.vnaSmithChartOn = 1;
  RecordTable& t = *g.m.tables.markerTableTSA;
  g.m.extScopeChannelClick(2, 4, 4);
  g.m.extScopeChannelClick(2, 6, 6);
  ASSERT_EQ(t.recordCount(), 2);
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::ReqFrequency)), 16'000'000);
  // A click on the first marker selects it and holds off the trace click of
  // the same mouse action.
  EXPECT_TRUE(g.m.extScopeMarkerClick(2, 0));
  EXPECT_EQ(t.recNo(), 0);
  EXPECT_EQ(g.screen.popups, 1);
  g.m.extScopeChannelClick(2, 8, 8);
  EXPECT_EQ(t.recordCount(), 2);
  // A marker id the chart does not hold selects nothing but still consumes.
  g.m.markerClickConsumed = false;
  EXPECT_TRUE(g.m.extScopeMarkerClick(2, 7));
  EXPECT_EQ(g.screen.popups, 1);
  EXPECT_TRUE(g.m.markerClickConsumed);
  // The next second frees trace clicks again.
  g.m.markerClickConsumed = false;
  g.m.extScopeChannelClick(2, 8, 8);
  EXPECT_EQ(t.recordCount(), 3);
  // The TSA stopped: clicks do nothing.
  g.r.modes.driveTSA(false);
  g.m.markerClickConsumed = false;
  EXPECT_FALSE(g.m.extScopeMarkerClick(2, 0));
  EXPECT_FALSE(g.m.markerClickConsumed);
  g.m.extScopeChannelClick(2, 9, 9);
  EXPECT_EQ(t.recordCount(), 3);
}

}  // namespace

namespace {

// A reader that posts one row into the SA table, then fails with a reason or
// succeeds.
struct OneRowReader : MarkerTableReader {
  RecordTable& t;
  int calcMode = 0;
  bool ok = false;
  explicit OneRowReader(RecordTable& table) : t(table) {}
  bool loadSAMarkers(const std::string&, std::string& error) override {
    t.append();
    t.setValue(safld::ReqFrequency, 5.0);
    if (calcMode != 0) t.setValue(safld::CalcMode, calcMode);
    if (!ok) {
      t.post();
      error = "bad row";
      return false;  // then the reader failed half way
    }
    return t.post();
  }
  bool loadTSAMarkers(const std::string&, std::string&) override { return true; }
};

TEST(MarkersLoading, AMissingFileEmptiesQuietlyAnUnreadableOneSaysSo) {
  MarkerRig g;
  OneRowReader reader(*g.m.tables.markerTableSA);
  g.m.attachReader(&reader);
  std::vector<std::string> logged;
  g.m.attachLog([&](const std::string& t, const std::string& d, int) { logged.push_back(t + d); });
  g.r.s.io().irradianceActive = true;
  g.m.tables.markerTableSA->append();
  g.m.tables.markerTableSA->setValue(safld::ReqFrequency, 1.0);
  ASSERT_TRUE(g.m.tables.markerTableSA->post());
  const std::string dir = ::testing::TempDir();
  g.m.tables.markerFileSAActive = dir + "/no-such-markers.tbl";
  g.m.loadMarkerTables();
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 0);
  EXPECT_TRUE(logged.empty());
  EXPECT_TRUE(g.r.s.io().irradianceActive);  // no file: the irradiance flag stays
  const std::string bad = dir + "/markers-bad.tbl";
  { std::FILE* f = std::fopen(bad.c_str(), "w"); std::fputs("x", f); std::fclose(f); }
  g.m.tables.markerFileSAActive = bad;
  g.m.loadMarkerTables();
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 0);
  EXPECT_EQ(logged, (std::vector<std::string>{"Marker file refused: bad row", "Unable to load " + bad}));
  EXPECT_FALSE(g.r.s.io().irradianceActive);
  // A readable file with an irradiance band marker keeps the flag.
  g.r.s.io().irradianceActive = true;
  reader.ok = true;
  reader.calcMode = 3;
  g.m.loadMarkerTables();
  EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 1);
  EXPECT_TRUE(g.r.s.io().irradianceActive);
}

}  // namespace
