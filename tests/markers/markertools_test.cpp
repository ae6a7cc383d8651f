// The marker tools on a running SA with synthetic traces: time markers in
// zero span, the peak finder and its knob, selection, tracking, the centre
// follow, the field-strength resets and framing, the hold resets, labels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "markerfixture.h"
#include "markers/markerreadouts.h"

using namespace mvtest;

namespace {

// The SA runs with a layout of 1 kHz bins; the trace is replaced by synthetic points.
struct ToolsRig : MarkerRig {
  ToolsRig() {
    EXPECT_EQ(r.start(100'000'000, 1'000'000), 0);
    r.sweeps(1);
    SALayout l = r.modes.layout();
    l.SampleSA = 1'024'000;
    l.saFFTOrder = 10;
    r.modes.setLayout(l);
    m.peakThreshold = -50;
  }
  // levels at 1 kHz steps from 100 MHz; every point processed.
  void trace(const std::vector<double>& levels) {
    setPoints(levels, 100'000'000, 1000);
    r.modes.saPointIndex = r.modes.saPointCount;
  }
  int rows() { return m.tables.markerTableSA->recordCount(); }
  std::vector<int64_t> reqOfType(int type) {
    std::vector<int64_t> out;
    RecordTable& c = *m.tables.markerTableSAClone;
    for (int i = 0; i < c.recordCount(); ++i) {
      c.moveTo(i);
      if (fieldAsInt64(c.value(safld::markerType)) == type)
        out.push_back(fieldAsInt64(c.value(safld::ReqFrequency)).value_or(-1));
    }
    return out;
  }
};

// ---------------------------------------------------------------- time markers

// Zero span with 1000 points of 1 us each: a 1 ms trace.
struct ZeroSpanRig : ToolsRig {
  ZeroSpanRig() {
    r.s.sa().ZeroSpanMode = 1;  // zero-IF: one point per decimated sample
    r.s.sa().fDecimIFZS = 1;
    SALayout l = r.modes.layout();
    l.SampleSA = 1'000'000;
    r.modes.setLayout(l);
    std::vector<double> levels(1000);
    for (int k = 0; k < 1000; ++k) levels[size_t(k)] = -100 + k * 0.01;
    trace(levels);
    for (int k = 0; k < 1000; ++k) r.modes.saPoints[size_t(k)].timeNs = k * 1000.0;
    r.modes.zeroSpanActive = 1;
  }
  int idAt(int channel, double t) {
    const auto id = m.tables.markerTableSAClone->lookup({{safld::DTime, t}, {safld::Channel, int32_t(channel)}},
                                                        safld::markerID);
    return id ? int(fieldAsInt64(*id).value_or(-1)) : -1;
  }
  int positionOf(int channel, int id) {
    const ChannelMarker* cm = m.mainScope.find(channel, id);
    return cm ? cm->position : -2;
  }
};

TEST(TimeMarkers, FindTimePointAtTheEdgesAndBetweenPoints) {
  ZeroSpanRig g;
  struct Case {
    double t;
    int want;
  } cases[] = {{-5, 0}, {0, 0}, {1000, 1}, {1500, 2}, {999'000, 999}, {999'001, 1000}};
  for (const Case& c : cases) EXPECT_EQ(g.m.findTimePoint(c.t), c.want) << c.t;
}

TEST(TimeMarkers, AddedMarkersSitOnTheirPointsTheLastIncludedAndAreAddedOnce) {
  ZeroSpanRig g;
  g.m.addTimeMarker(0, 0, 0, 0);
  g.m.addTimeMarker(0, 999, 999, 999'000);
  g.m.addTimeMarker(0, 999, 999, 1'200'000);  // beyond the trace
  g.m.addTimeMarker(0, 0, 0, 0);              // the same again
  g.m.addTimeMarker(1, 0, 0, 0);              // the same time on the MaxHold trace
  g.m.addTimeMarker(0, 1000, 1000, 0);        // a stretch outside the points
  ASSERT_EQ(g.rows(), 4);
  g.m.evalSAMarkers(true);
  const int first = g.idAt(0, 0), last = g.idAt(0, 999'000), beyond = g.idAt(0, 1'200'000);
  EXPECT_EQ(g.positionOf(0, first), 0);
  EXPECT_EQ(g.positionOf(0, last), 999);
  EXPECT_TRUE(g.groupOf(0, last)->visible);
  EXPECT_DOUBLE_EQ(g.m.tables.getSAMarkerDBm(0, last, 0), g.r.modes.saPoints[999].level);
  EXPECT_FALSE(g.groupOf(0, beyond)->visible);
  EXPECT_EQ(g.m.tables.getSAMarkerDBm(0, beyond, 0), g.r.s.io().outOfScaledB);
  // The row carries the time, the type and the tuned frequency.
  EXPECT_EQ(fieldAsText(*g.m.tables.saField(0, first, safld::smarkerType)), "Time");
  EXPECT_EQ(g.m.tables.getSAMarkerReqFrequency(0, first), g.r.modes.layout().fStartSA);
}

TEST(TimeMarkers, StepsAreOnePercentOfTheTraceOrATenthWithCtrl) {
  ZeroSpanRig g;
  g.m.addTimeMarker(0, 500, 500, 500'000);
  g.m.addSAMarker(0, 0, 100'100'000);  // a frequency marker in the same table
  RecordTable& t = *g.m.tables.markerTableSA;
  ASSERT_TRUE(t.locate({{safld::DTime, 500'000.0}}));
  auto dtime = [&] { return fieldAsDouble(t.value(safld::DTime)).value_or(-1); };
  struct Step {
    int direction;
    bool ctrl;
    double want;
  } steps[] = {{2, false, 510'000}, {2, true, 511'000}, {1, false, 501'000}, {1, true, 500'000}, {0, false, 500'000}};
  for (const Step& s : steps) {
    g.screen.ctrl = s.ctrl;
    EXPECT_EQ(g.m.stepTimeMarker(s.direction), 0);
    EXPECT_EQ(dtime(), s.want) << s.direction << s.ctrl;
  }
  EXPECT_EQ(g.positionOf(0, g.idAt(0, 500'000)), 500);
  // A frequency marker does not step in time.
  ASSERT_TRUE(t.locate({{safld::markerType, int32_t(0)}}));
  const auto before = t.value(safld::ReqFrequency);
  EXPECT_EQ(g.m.stepTimeMarker(2), 0);
  EXPECT_EQ(t.value(safld::ReqFrequency), before);
}

TEST(TimeMarkers, HoldTracesShowTheirOwnLevelAndTheDeltaIsInTime) {
  ZeroSpanRig g;
  g.m.markerLabelMode = 0;
  g.r.modes.state.sa.set(SAOption::Hold, true);
  g.m.addTimeMarker(1, 100, 100, 100'000);
  g.m.addTimeMarker(0, 300, 300, 300'000);
  g.m.addSAMarker(1, 0, 100'050'000);  // a frequency marker on the MaxHold trace hides in zero span
  g.m.evalSAMarkers(true);
  const int hold = g.idAt(1, 100'000), live = g.idAt(0, 300'000);
  const ScanPoint& p = g.r.modes.saPoints[100];
  EXPECT_DOUBLE_EQ(g.m.tables.getSAMarkerDBm(1, hold, 0), p.maxHold);
  // Hold is down: the live trace's label shows the held level, the MaxHold trace its own.
  EXPECT_NE(g.groupOf(1, hold)->label.find(markertext::fixed(p.maxHold, 2, g.m.seps)), std::string::npos);
  EXPECT_NE(g.groupOf(0, live)->label.find(markertext::fixed(g.r.modes.saPoints[300].held, 2, g.m.seps)),
            std::string::npos);
  const int freqId = int(fieldAsInt64(*g.field(100'050'000, safld::markerID)).value_or(-1));
  EXPECT_FALSE(g.groupOf(1, freqId)->visible);
  // The MaxHold marker is the reference, the live one the current marker: 200 us later.
  ASSERT_TRUE(g.m.tables.locateSAMarker(1, hold));
  g.m.setReferenceMarker();
  ASSERT_TRUE(g.m.tables.locateSAMarker(0, live));
  g.unit = "us";
  g.divisor = 1000;
  const double dl = g.r.modes.saPoints[300].level - p.maxHold;
  EXPECT_EQ(g.m.timeDeltaText(), "200 us / " + markertext::fixed(dl, 2, g.m.seps) + " dBm");
  EXPECT_EQ(g.m.timeMarkerHint(0, live), "300 us / " + markertext::fixed(g.r.modes.saPoints[300].level, 2, g.m.seps) +
                                             " dBm\n200 us / " + markertext::fixed(dl, 2, g.m.seps) +
                                             " dBm from the reference");
}

// ---------------------------------------------------------------- peak finder

TEST(PeakFinder, AllPeaksTakesTheFirstTenBeyondTheSpacing) {
  ToolsRig g;
  std::vector<double> levels(300, -90.0);
  for (int k = 0; k < 25; ++k) levels[size_t(5 + 10 * k)] = -30;  // 25 separated peaks
  g.trace(levels);
  EXPECT_TRUE(g.m.peakFinderClick(0, true));
  std::vector<int64_t> want;
  for (int k = 0; k < 10; ++k) want.push_back(100'000'000 + (5 + 10 * k) * 1000);
  EXPECT_EQ(g.reqOfType(MarkerPeakA), want);
}

TEST(PeakFinder, SpacingThresholdAndTheHighestPeak) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, double>> points;  // index, level over -90 elsewhere
    int mode;
    std::vector<int> want;  // indices of the markers
  } cases[] = {
      {"two points closer than six bins: the lower", {{20, -30}, {25, -20}}, 0, {20}},
      {"a point exactly at the threshold qualifies", {{20, -50}}, 0, {20}},
      {"just below the threshold does not", {{20, -50.01}}, 0, {}},
      {"equal highest levels: the lower index", {{20, -30}, {40, -20}, {60, -20}}, 1, {40}},
      {"nothing above the threshold: no PeakH", {{20, -60}}, 1, {}},
  };
  for (const Case& c : cases) {
    ToolsRig g;
    std::vector<double> levels(100, -90.0);
    for (auto [k, v] : c.points) levels[size_t(k)] = v;
    g.trace(levels);
    EXPECT_EQ(g.m.peakFinderClick(c.mode, true), !c.want.empty()) << c.what;
    std::vector<int64_t> want;
    for (int k : c.want) want.push_back(100'000'000 + k * 1000);
    EXPECT_EQ(g.reqOfType(c.mode == 0 ? MarkerPeakA : MarkerPeakH), want) << c.what;
  }
  // A wide signal above the threshold over 30 bins: one marker every seventh bin.
  ToolsRig g;
  std::vector<double> levels(100, -90.0);
  for (int k = 10; k < 40; ++k) levels[size_t(k)] = -40;
  g.trace(levels);
  g.m.peakFinderClick(0, true);
  EXPECT_EQ(g.reqOfType(MarkerPeakA), (std::vector<int64_t>{100'010'000, 100'017'000, 100'024'000, 100'031'000,
                                                            100'038'000}));
}

TEST(PeakFinder, ReleasingDeletesEveryMarkerOfItsTypeAndKeepsTheOthers) {
  ToolsRig g;
  std::vector<double> levels(300, -90.0);
  for (int k = 0; k < 8; ++k) levels[size_t(5 + 30 * k)] = -30 + k;
  g.trace(levels);
  g.m.addSAMarker(0, 0, 100'001'000);  // a user marker first
  ASSERT_TRUE(g.m.peakFinderClick(0, true));
  ASSERT_TRUE(g.m.peakFinderClick(1, true));
  ASSERT_EQ(g.reqOfType(MarkerPeakA).size(), 8u);
  ASSERT_EQ(g.reqOfType(MarkerPeakH).size(), 1u);
  // Consecutive PeakA rows: a walk that deletes as it goes would skip every second one.
  EXPECT_FALSE(g.m.peakFinderClick(0, false));
  EXPECT_TRUE(g.reqOfType(MarkerPeakA).empty());
  EXPECT_EQ(g.reqOfType(MarkerPeakH).size(), 1u);
  EXPECT_EQ(g.reqOfType(MarkerUser).size(), 1u);
  // With the SA stopped a press adds nothing and a release deletes nothing.
  g.r.modes.sa_stop();
  EXPECT_FALSE(g.m.peakFinderClick(0, true));
  EXPECT_FALSE(g.m.peakFinderClick(1, false));
  EXPECT_EQ(g.reqOfType(MarkerPeakH).size(), 1u);
}

TEST(PeakFinder, TheKnobStepsByOneWithinItsLimits) {
  struct Case {
    int category;
    int from, to;
    double threshold, want;
    bool labelled;
  } cases[] = {
      {kCategorySDR, 95, 5, -50, -50, false},  // the knob passed its end: no step
      {kCategorySDR, 40, 45, -50, -49, true},
      {kCategorySDR, 45, 40, -50, -51, true},
      {kCategorySDR, 40, 40, -50, -50, false},
      {kCategorySDR, 40, 41, 999.5, 1000.5, true},  // inside the limit: one more step
      {kCategorySDR, 40, 41, 1000.5, 1000.5, true},  // beyond it: refused
      {kCategorySDR, 41, 40, -1000, -1000, true},
      {kCategorySpectrometer, 41, 40, -10, -10, true},
      {kCategorySpectrometer, 40, 41, 65535, 65535, true},
      {kCategorySpectrometer, 40, 41, 2000, 2001, true},
  };
  for (const Case& c : cases) {
    ToolsRig g;
    g.r.tone.category = c.category;
    // The radio's limits follow the no-value level (-1000 by default) when the settings load.
    g.r.s.sa().genericMinValuedBm = -1000;
    g.r.s.sa().genericMaxValuedBm = 1000;
    g.m.peakKnobPosition = c.from;
    g.m.peakThreshold = c.threshold;
    const auto label = g.m.peakThresholdKnob(c.to, "dBm");
    EXPECT_EQ(g.m.peakThreshold, c.want) << c.from << "->" << c.to << " at " << c.threshold;
    EXPECT_EQ(label.has_value(), c.labelled) << c.from << "->" << c.to;
    if (label) {
      EXPECT_EQ(*label, markertext::fixed(c.want, 0, g.m.seps) + "\ndBm");
    }
    EXPECT_EQ(g.m.peakKnobPosition, c.to);
  }
}

// ---------------------------------------------------------------- selection, tracking, follow

TEST(MarkerSelection, PreviousAndNextStopAtTheEnds) {
  ToolsRig g;
  g.trace(std::vector<double>(100, -90.0));
  for (int64_t f : {100'010'000, 100'020'000, 100'030'000}) g.m.addSAMarker(0, 0, f);
  RecordTable& t = *g.m.tables.markerTableSA;
  t.moveTo(0);
  g.m.selectPreviousMarker();
  EXPECT_EQ(t.recNo(), 0);
  g.m.selectNextMarker();
  g.m.selectNextMarker();
  g.m.selectNextMarker();
  EXPECT_EQ(t.recNo(), 2);
  // The selected marker is drawn as a down triangle.
  const int id = g.m.getCurSAMarkerID();
  EXPECT_EQ(g.groupOf(0, id)->shape, MarkerShape::TriangleDown);
}

TEST(MarkerSelection, TheCurrentMarkerCountsOnlyWhileTheSAMeasuresOnAConnectedDevice) {
  // The row stays in the table, but it is no selection once the SA stopped
  // or the device dropped its connection.
  for (bool stopSA : {true, false}) {
    SCOPED_TRACE(stopSA ? "SA stopped" : "device disconnected");
    ToolsRig g;
    g.trace(std::vector<double>(100, -90.0));
    g.m.addSAMarker(0, 0, 100'010'000);
    ASSERT_GE(g.m.getCurSAMarkerID(), 0);
    ASSERT_EQ(g.m.getCurSAMarkerChannel(), 0);
    if (stopSA)
      ASSERT_EQ(g.r.modes.sa_stop(), 0);
    else
      g.r.tone.disconnessione();
    EXPECT_EQ(g.m.getCurSAMarkerID(), -1);
    EXPECT_EQ(g.m.getCurSAMarkerChannel(), -1);
    EXPECT_EQ(g.m.tables.markerTableSA->recordCount(), 1);
  }
}

TEST(SignalTracking, OnlyPlainMarkersOfTheLiveTraceToggle) {
  ToolsRig g;
  g.trace(std::vector<double>(100, -90.0));
  g.m.addSAMarker(1, 0, 100'010'000);
  g.m.addSAMarker(0, 0, 100'030'000);
  g.m.tables.setMarkerSpanByID(0, g.idOf(100'030'000), 5000);
  g.m.addSAMarker(0, 0, 100'050'000);
  RecordTable& t = *g.m.tables.markerTableSA;
  auto track = [&] { return fieldAsBool(t.value(safld::markerTrack)).value_or(false); };
  for (double f : {100'010'000.0, 100'030'000.0}) {
    ASSERT_TRUE(t.locate({{safld::ReqFrequency, f}}));
    g.m.toggleSignalTrack();
    EXPECT_FALSE(track()) << f;
  }
  ASSERT_TRUE(t.locate({{safld::ReqFrequency, 100'050'000.0}}));
  const int id = g.idOf(100'050'000);
  g.m.toggleSignalTrack();
  EXPECT_TRUE(track());
  EXPECT_EQ(g.groupOf(0, id)->shape, MarkerShape::Star);
  g.m.toggleSignalTrack();
  EXPECT_FALSE(track());
  EXPECT_EQ(g.groupOf(0, id)->shape, MarkerShape::Circle);
}

TEST(CentreFollow, TheCentreMovesOnlyBeyondSixBins) {
  struct Case {
    int64_t offset;
    bool follow, moves;
  } cases[] = {{6000, true, false}, {6001, true, true}, {-6001, true, true}, {6001, false, false}};
  for (const Case& c : cases) {
    ToolsRig g;
    ASSERT_EQ(g.r.modes.getRBWSA(), 1000);
    g.trace(std::vector<double>(100, -90.0));
    g.m.addSAMarker(0, 0, 100'020'000);
    const int64_t centre = g.r.rx->fSA;
    g.m.tables.setSAMarkerLockFrequency(0, g.idOf(100'020'000), double(centre + c.offset));
    g.m.cfFollow = c.follow;
    g.m.cfFollowMarker();
    EXPECT_EQ(g.r.rx->fSA, c.moves ? centre + c.offset : centre) << c.offset << c.follow;
  }
}

// ---------------------------------------------------------------- resets and framing

TEST(FieldStrengthMarkers, ResetsTouchOnlyTheirRowsAndFramingCoversEveryBand) {
  ToolsRig g;
  g.trace(std::vector<double>(100, -90.0));
  struct Row {
    int64_t f, span;
    int mode;
  } rows[] = {{150'000'000, 1'000'000, 0}, {100'000'000, 10'000'000, 2}, {200'000'000, 20'000'000, 3}};
  RecordTable& t = *g.m.tables.markerTableSA;
  for (const Row& r : rows) {
    t.append();
    t.setValue(safld::ReqFrequency, double(r.f));
    t.setValue(safld::Span, double(r.span));
    t.setValue(safld::CalcMode, int32_t(r.mode));
    t.setValue(safld::CAvg, int32_t(4));
    t.setValue(safld::CPeak, int32_t(3));
    t.setValue(safld::PeakH, 7.5);
    ASSERT_TRUE(t.post());
  }
  g.m.resetAllMarkers();
  for (const Row& r : rows) {
    ASSERT_TRUE(t.locate({{safld::ReqFrequency, double(r.f)}}));
    const bool reset = r.mode != 0;
    EXPECT_EQ(fieldAsInt64(t.value(safld::CAvg)), reset ? -1 : 4) << r.f;
    EXPECT_EQ(fieldAsInt64(t.value(safld::CPeak)), reset ? -1 : 3) << r.f;
    EXPECT_EQ(fieldAsDouble(t.value(safld::PeakH)), reset ? -1.0 : 7.5) << r.f;
  }
  int64_t centre = 0, span = 0;
  ASSERT_TRUE(g.m.computeProperFrequencyAndSpan(centre, span));
  EXPECT_EQ(span, 130'000'000);
  EXPECT_EQ(centre, 155'000'000);
  // Without a field-strength marker there is nothing to frame.
  ToolsRig empty;
  EXPECT_FALSE(empty.m.computeProperFrequencyAndSpan(centre, span));
}

TEST(HoldTraces, ResetsWriteTheNoValueLevelsAndClearTheirChannels) {
  ToolsRig g;
  g.trace(std::vector<double>(100, -90.0));
  g.m.resetMinHold();
  g.m.resetMaxHold();
  for (const ScanPoint& p : g.m.saPoints()) {
    EXPECT_EQ(p.minHold, 1000);
    EXPECT_EQ(p.maxHold, -1000);
  }
  EXPECT_EQ(g.screen.clearedHolds, (std::vector<std::pair<int, double>>{{2, 1000}, {1, -1000}}));
}

TEST(MarkerLabels, AllLabelsShowsEveryReadoutAndUpOnlyTheSelected) {
  ToolsRig g;
  g.trace(std::vector<double>(100, -90.0));
  for (int64_t f : {100'010'000, 100'020'000}) g.m.addSAMarker(0, 0, f);
  g.m.tables.markerTableSA->moveTo(1);
  const int other = g.idOf(100'010'000);
  g.m.setAllLabels(true);
  EXPECT_NE(g.groupOf(0, other)->label.find("dBm"), std::string::npos);
  g.m.setAllLabels(false);
  EXPECT_EQ(g.groupOf(0, other)->label, std::to_string(g.m.tables.getSAMarkerRowID(0, other)));
}

}  // namespace
