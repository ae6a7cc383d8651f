/*
 * These tests drive BandMarkers::evalSABandMarker over a synthetic sweep and check what it writes
 * to the marker row, the group labels, the cursors and the total-exposure cells. The marker
 * tables, settings and averages are the program's own classes; group labels, screen and measuring
 * peers are replaced by recorders with canned answers. Rig wires them together, add() posts one
 * band marker per call, and each evaluation fetches the sweep anew. Many results depend on which
 * row is current, so the order of add() and locateSAMarker() calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "base/avgcalc.h"
#include "dsp/scanpoint.h"
#include "markers/bandmarkers.h"
#include "markers/fieldtables.h"
#include "markers/markertables.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"

namespace {

// Records the last call for each marker ID and drops the channel, as add() puts every marker on
// channel 0. The tests read the maps with operator[], which gives false, an empty string or 0 for
// an ID that was never written.
struct Groups : BandMarkerGroups {
  std::map<int, bool> shown;
  std::map<int, std::string> label;
  std::map<int, int> position;
  void showGroup(int, int id, bool v) override { shown[id] = v; }
  void setGroupLabel(int, int id, const std::string& t) override { label[id] = t; }
  void placeMarker(int, int id, int p) override { position[id] = p; }
};

struct Screen : BandMarkerScreen {
  bool cursors = false;
  double x2 = 0, x3 = 0;
  std::array<std::string, 4> line;
  std::array<bool, 4> lineVisible{};
  std::string label0, label1;
  bool labels = false;
  int labelFont = 0;
  bool nfVisible = false;
  double nfGain = 0, nfFigure = 0;
  int64_t nfMHz = 0;
  // The cursor positions go back as last placed, so an evaluation sees what the one before left on
  // the screen. The height of 1100 lies in the tallest font class, which gives the 20 expected for
  // the irradiance labels.
  BandScreenGeometry geometry() override { return {x2, x3, 99.9, 100.1, 0, 0, 1100}; }
  void showBandCursors(bool on, double a, double b) override {
    cursors = on;
    // Hiding keeps the old positions, so x2 and x3 count only while cursors is true. The band
    // labels below work the same way.
    if (!on) return;
    x2 = a;
    x3 = b;
  }
  void setMeasurementLine(int k, const std::string& t, bool v) override {
    line[size_t(k)] = t;
    lineVisible[size_t(k)] = v;
  }
  void showBandLabels(bool on, const std::string& a, const std::string& b) override {
    labels = on;
    if (!on) return;
    label0 = a;
    label1 = b;
  }
  void placeBandLabels(int font, double, double) override { labelFont = font; }
  NFPanelShown nfPanel() override { return {nfVisible, nfGain, nfFigure}; }
  void showNFPanel(int64_t mhz, double g, double f, NFFieldColour) override {
    nfMHz = mhz;
    nfGain = g;
    nfFigure = f;
  }
};

// Answers with whatever reading the test has stored and counts the calls, so a test can tell an
// evaluation that was skipped from one that returned the same values.
struct Peers : BandMarkerPeers {
  // The fields are set in the order result code, noise figure, gain: {0, 4.0, 20.0} ends up as 4
  // dB NF and 20 dB gain.
  NFReading nf;
  DemodReading demod;
  bool demodActive = false;
  int nfCalls = 0, demodCalls = 0;
  NFReading nfMeasureMarker(int, int, int, int64_t, int64_t, int64_t) override {
    ++nfCalls;
    return nf;
  }
  NFTextMode nfTextMode() override { return NFTextMode::NFA; }
  DemodReading tuneDemodFromMarker(int64_t, int64_t) override {
    ++demodCalls;
    return demod;
  }
  bool isDemodActive() override { return demodActive; }
  int demodType() override { return 3; }
  bool saProcRunning() override { return true; }
};

// 101 calibrated points 1 kHz apart from 99.95 MHz, all at -60 dBm, with a
// spike of -20 dBm at 100 MHz (the virtual device's centre).
// Readouts in kHz, the label mode the test sets.
struct Texts : MarkerTexts {
  // A reference to Rig::labelMode, so a test can switch the mode after the Rig is built and the
  // next evaluation sees it.
  const int& mode;
  explicit Texts(const int& m) : mode(m) {}
  std::string frequencyText(int64_t f) const override { return std::to_string(f / 1000); }
  std::string unitText() const override { return "kHz"; }
  int labelMode() const override { return mode; }
};

// A Rig must stay where it was built: band holds pointers to its members and sweepSource captures
// this, so a copy would still work on the first one's data.
struct Rig {
  mvtest::FakeClock clock;
  MainSettings s;
  MarkerTables tables;
  FieldStrengthTables fields{s};
  // Members are initialised in declaration order, so the settings, tables and field tables have to
  // stand above band, which is built from them.
  BandMarkers band{s, tables, fields};
  Groups groups;
  Screen screen;
  Peers peers;
  avgcalc averages{6, 1}, instants{6, 1}, peaks{6, 1};
  std::vector<ScanPoint> points;
  double enbw = 1.0;
  int labelMode = 0;
  Texts texts{labelMode};

  Rig() {
    // The two out-of-scale values differ so that a test can see which one a mode picks: -1000 for
    // the dB modes, -1 for the milliwatt ones.
    s.io().outOfScaledB = -1000;
    s.io().outOfScalemW = -1;
    s.io().irradianceActive = true;
    s.gen().markercalcmodeDemodUpdate = 250;
    s.tsa().PanelNFUpdate = 160;
    s.tsa().NFSmoothing = 0.1;
    s.tsa().NFSmoothingWindow = 5;
    s.io().markersFontSize = 8;
    points.resize(101);
    for (size_t i = 0; i < points.size(); ++i) {
      ScanPoint& p = points[i];
      p.frequency = 99'950'000 + int64_t(i) * 1000;
      p.level = p.held = p.maxHold = i == 50 ? -20 : -60;
      p.gainManual = true;
      // An aperture factor of 1 makes irradiance equal to plain power, which is why modes 2 and 4
      // can expect the same number.
      p.fourPiOverLambda2 = 1.0;
    }
    band.groups = &groups;
    band.screen = &screen;
    band.peers = &peers;
    band.attachGroupAverages(&averages, &instants, &peaks);
    // Copies points and enbw at the moment of the call, so changes a test makes between two
    // evaluations take effect without wiring anything again.
    band.sweepSource = [this] {
      BandSweep w;
      w.points = points;
      w.haveRXDevice = true;
      w.enbw = enbw;
      return w;
    };
    band.texts = &texts;
  }

  // A band marker on channel 0; the last one added is the current row.
  void add(int id, int mode, double centre, double span, int nAvg = 0) {
    RecordTable& t = *tables.markerTableSA;
    t.append();
    t.setValue(safld::ReqFrequency, centre);
    t.setValue(safld::Channel, 0);
    t.setValue(safld::markerID, id);
    t.setValue(safld::Span, span);
    t.setValue(safld::CalcMode, mode);
    t.setValue(safld::NAvg, nAvg);
    t.setValue(safld::Label, std::string("B") + std::to_string(id));
    // A failing ASSERT returns from add() only; the calling test runs on without the row.
    ASSERT_TRUE(t.post());
  }
  // The fallbacks -5555 here and -7777 in field() match no expected value, so a missing row or an
  // empty field can't pass for an out-of-scale reading.
  double dBm(int id) { return tables.getSAMarkerDBm(0, id, -5555); }
  double field(int id, int f) {
    auto v = tables.saField(0, id, f);
    return v ? fieldAsDouble(*v).value_or(-7777) : -7777;
  }
};

double dBmOf(double mW) { return 10 * std::log10(mW); }

}  // namespace

TEST(BandMarkerEvaluation, ReadsTheBandByModeIntoTheRowAndTheLabel) {
  // Band 100 MHz +- 5 kHz: points 46..54 in band, 46..53 summed (the spike
  // at 50 among them): 7 x 1e-6 + 1e-2 mW.
  const double S = 7e-6 + 1e-2;
  // S / 2.155 is 0.010007 / 2.155 = 0.004644 mW, or -23.331 dBm, and shows as 0.005 at three
  // decimals. The PSD divides by the 8000 Hz between points 46 and 54, not by the 10 kHz span,
  // which takes off another 39.031 dB: -62.362.
  struct Case {
    int mode;
    double value;
    const char* label;
  } cases[] = {
      {0, dBmOf(S / 2.155), "B1 (99996 kHz - 100004 kHz) : -23.331 dBm (CP)"},
      {1, dBmOf(S / 2.155 / 8000), "B1 (99996 kHz - 100004 kHz) : -62.362 dBm/Hz (PSD)"},
      {2, S / 2.155, "B1 (99996 kHz - 100004 kHz) : Irradiance (mW/m\u00b2) A=0.005 I=0.005 P=0.005 PH=0.005"},
      {4, S / 2.155, "B1 (99996 kHz - 100004 kHz) : mW I=0.005mW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Rig r;
    r.enbw = 2.155;
    r.add(1, c.mode, 100'000'000, 10'000);
    r.clock.setCalendar(1'800'000'000);
    r.band.evalSABandMarker(0, 1);
    // After a single evaluation the average, instant, peak and hold values all equal the one
    // reading.
    EXPECT_NEAR(r.dBm(1), c.value, 1e-9);
    EXPECT_NEAR(r.field(1, safld::IValue), c.value, 1e-9);
    EXPECT_EQ(r.field(1, safld::UpdateTime), 1'800'000'000);
    EXPECT_EQ(r.groups.label[1], c.label);
    EXPECT_TRUE(r.groups.shown[1]);
    EXPECT_EQ(r.groups.position[1], 50);
  }
}

TEST(BandMarkerEvaluation, BandsOutsideTheSweepOrWithoutPointsPublishTheOutOfScaleValue) {
  // The sweep runs from 99.95 to 100.05 MHz. In the third case both neighbours, 100.000 and
  // 100.001 MHz, lie exactly 500 Hz from the centre, and the band takes only points strictly
  // closer than half its span.
  struct Case {
    int mode;
    double centre, span, V;
  } cases[] = {
      {0, 101'000'000, 10'000, -1000},  // above the sweep
      {2, 99'000'000, 10'000, -1},      // below it, a mW mode
      {0, 100'000'500, 1000, -1000},    // inside, but between two points: none in band
      {9, 100'000'000, 10'000, -1000},  // an unknown mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre);
    Rig r;
    r.add(1, c.mode, c.centre, c.span);
    r.band.cursorOwnerMarkerID = 1;
    r.band.cursorOwnerChannel = 0;
    r.screen.cursors = true;
    r.band.evalSABandMarker(0, 1);
    EXPECT_EQ(r.dBm(1), c.V);
    EXPECT_EQ(r.field(1, safld::ValueII), c.V);
    EXPECT_EQ(r.field(1, safld::IValue), c.V);
    EXPECT_FALSE(r.groups.shown[1]);
  }
  // Ownership is preset by hand, as no earlier evaluation has drawn the cursors. The marker must
  // both hide them and reset the owner to -1.
  Rig r;
  r.add(1, 0, 101'000'000, 10'000);
  r.band.cursorOwnerMarkerID = 1;
  r.band.cursorOwnerChannel = 0;
  r.screen.cursors = true;
  r.band.evalSABandMarker(0, 1);
  EXPECT_FALSE(r.screen.cursors);  // the out-of-sweep marker owned them
  EXPECT_EQ(r.band.cursorOwnerMarkerID, -1);
}

// A failed power-density computation is no reading: its code must not be
// published as a value, averaged, peaked or added to the group totals.
TEST(BandMarkerEvaluation, AFailedPowerModePublishesNAAndKeepsItsAveragesClean) {
  Rig r;
  r.add(1, 3, 100'000'000, 10'000, 3);
  r.band.evalSABandMarker(0, 1);  // a good reading opens the average block
  const double good = r.dBm(1);
  ASSERT_GT(good, 0);
  ASSERT_EQ(r.field(1, safld::CAvg), 1);
  // Takes the good reading out of the running sums, so the compute at the end shows only what the
  // failed evaluation added.
  r.instants.avgcalcCompute();
  r.instants.clearSums();

  mvtest::LogCapture log;
  // The levels stay valid; losing the calibration flag alone makes the power density fail.
  for (auto& p : r.points) p.gainManual = false;  // RX gain no longer manual: code -1
  r.band.evalSABandMarker(0, 1);
  EXPECT_EQ(r.dBm(1), -1.0);
  EXPECT_EQ(r.field(1, safld::IValue), -1.0);  // no stale instant value either
  EXPECT_EQ(r.field(1, safld::CAvg), 1);              // nothing fed into the block
  EXPECT_NEAR(r.field(1, safld::VAvg), good, 1e-12);
  EXPECT_NEAR(r.field(1, safld::PeakH), good, 1e-12);  // the hold keeps the real peak
  EXPECT_NE(r.groups.label[1].find("Irradiance (N/A) A=-1.000 I=-1.000 P=-1.000 PH=-1.000"), std::string::npos)
      << r.groups.label[1];
  EXPECT_TRUE(log.hasSubstring("code -1"));
  r.instants.avgcalcCompute();
  EXPECT_EQ(r.instants.getValue(3), 0.0);  // no code in the total
}

TEST(BandMarkerEvaluation, IrradianceMarkersAddUpToOneTotalExposure) {
  Rig r;
  // The bands don't overlap. With an ENBW of 1 the first sums eight points of 1e-6 mW to 8e-6, the
  // second holds the spike and gives 0.010007, so the mode 3 total is 0.010015.
  r.add(1, 3, 99'970'000, 10'000);
  r.add(2, 3, 100'000'000, 10'000);
  r.add(3, 4, 100'030'000, 10'000);  // another mode: its own cell (and a later one: mode 3 wins)
  for (int id : {1, 2, 3}) r.band.evalSABandMarker(0, id);
  // The totals can be read only after this step, and it has to follow the last evaluation so that
  // all the markers are in.
  for (avgcalc* a : {&r.averages, &r.instants, &r.peaks}) a->avgcalcCompute();
  const double one = r.field(1, safld::IValue), two = r.field(2, safld::IValue);
  EXPECT_NEAR(r.instants.getValue(3), one + two, 1e-15);
  r.band.showIrradianceGroupLabels();
  EXPECT_TRUE(r.screen.labels);
  EXPECT_EQ(r.screen.label0, "Irradiance (mW/m\u00b2): Average=" + fixed3(one + two) +
                                 " Instant=" + fixed3(one + two) + " Peak=" + fixed3(one + two));
  // The top hold is the largest single marker's, with its label, not a sum over the markers.
  EXPECT_EQ(r.screen.label1, "Top Peak-Hold=" + fixed3(two) + " B2");
  EXPECT_EQ(r.screen.labelFont, 20);  // a window 1100 pixels high

  r.s.io().irradianceActive = false;  // irradiance off: those markers hide and write nothing
  // A value no band here could produce: if it survives, the evaluation wrote nothing.
  r.tables.setSAMarkerIValue(0, 1, 42);
  r.band.evalSABandMarker(0, 1);
  EXPECT_FALSE(r.groups.shown[1]);
  EXPECT_EQ(r.field(1, safld::IValue), 42);
}

TEST(BandMarkerEvaluation, TheCurrentMarkerDrawsTheMeasurementLinesAndOwnsTheCursors) {
  Rig r;
  r.labelMode = 1;
  r.band.measurementLinesShown = true;
  r.add(1, 0, 99'970'000, 10'000);
  r.add(2, 0, 100'000'000, 10'000);  // current
  r.band.evalSABandMarker(0, 2);
  EXPECT_EQ(r.groups.label[2], "");
  EXPECT_TRUE(r.screen.cursors);
  // The cursors stand on the first and last point in the band, in MHz, not on the span's edges at
  // 99.995 and 100.005.
  EXPECT_DOUBLE_EQ(r.screen.x2, 99.996);
  EXPECT_DOUBLE_EQ(r.screen.x3, 100.004);
  EXPECT_EQ(r.screen.line[1], "99996 kHz - 100004 kHz");
  EXPECT_NE(r.screen.line[2].find("B2 -"), std::string::npos);
  EXPECT_TRUE(r.screen.lineVisible[1]);
  EXPECT_FALSE(r.screen.lineVisible[3]);  // an empty line hides
  EXPECT_EQ(r.band.cursorOwnerMarkerID, 2);

  r.band.evalSABandMarker(0, 1);  // not current: its ID, the cursors stay with marker 2
  // In label mode 1 a marker that isn't current shows the ID of its table row, which is not the
  // markerID passed to the call.
  EXPECT_EQ(r.groups.label[1], std::to_string(r.tables.getSAMarkerRowID(0, 1)));
  EXPECT_TRUE(r.screen.cursors);
  // Makes marker 1's row current. The cursors remain with marker 2 until its own next evaluation
  // finds that it has lost the row.
  ASSERT_TRUE(r.tables.locateSAMarker(0, 1));
  r.band.evalSABandMarker(0, 2);  // marker 2 is no longer current: it gives the cursors up
  EXPECT_FALSE(r.screen.cursors);
}

TEST(BandMarkerEvaluation, NoiseFigureRunsForTheCurrentMarkerAndKeepsValuesWhileMeasuring) {
  Rig r;
  r.add(1, 5, 100'000'000, 10'000);
  r.add(2, 0, 99'970'000, 10'000);  // current: marker 1 is not evaluated
  r.peers.nf = {0, 4.0, 20.0};
  r.band.evalSABandMarker(0, 1);
  EXPECT_EQ(r.peers.nfCalls, 0);

  ASSERT_TRUE(r.tables.locateSAMarker(0, 1));
  // The panel's shown values are where the smoothing starts. Gain 18 is 2 dB from the new 20,
  // inside the window of 5, so it moves one step of 0.1 to 18.1; figure 12 is 8 dB from 4 and
  // takes the new value at once.
  r.screen.nfVisible = true;
  r.screen.nfGain = 18;
  r.screen.nfFigure = 12;  // more than 5 dB away: jumps
  r.band.evalSABandMarker(0, 1);
  EXPECT_EQ(r.dBm(1), 4.0);
  EXPECT_EQ(r.field(1, safld::ValueII), 20.0);
  EXPECT_EQ(r.groups.label[1], "B1 (99996 kHz - 100004 kHz) : Gain: 20.000 dB NF: 4.000 dB");
  EXPECT_NEAR(r.screen.nfGain, 18.1, 1e-12);
  EXPECT_EQ(r.screen.nfFigure, 4.0);
  EXPECT_EQ(r.screen.nfMHz, 100);

  r.peers.nf = {1, 9.0, 9.0};  // in progress: the stored values stay and nothing is written
  // Moves the calendar so that a write to the row would show in UpdateTime.
  r.clock.setCalendar(1'900'000'000);
  r.band.evalSABandMarker(0, 1);
  EXPECT_EQ(r.dBm(1), 4.0);
  EXPECT_NE(r.field(1, safld::UpdateTime), 1'900'000'000);
  // A negative code is a failure: unlike a measurement in progress, it replaces the stored value
  // with the out-of-scale one.
  r.peers.nf = {-1, 0, 0};
  r.band.evalSABandMarker(0, 1);
  EXPECT_EQ(r.dBm(1), -1000);
}

TEST(BandMarkerEvaluation, DemodulationFollowsTheCurrentMarkerAtItsOwnPace) {
  Rig r;
  r.s.gen().DMDMetering = true;
  r.peers.demodActive = true;
  r.add(1, 6, 120'000'000, 10'000);  // outside the sweep: pulled inside
  r.band.evalSABandMarker(0, 1);
  // The highest centre whose band still ends on the last sweep point: 100.050 MHz less half the 10
  // kHz span is 100.045 MHz.
  EXPECT_EQ(r.tables.getSAMarkerReqFrequency(0, 1), 100'050'000 - 5'000);
  EXPECT_EQ(r.peers.demodCalls, 1);
  r.band.evalSABandMarker(0, 1);  // within 250 ms: not again
  EXPECT_EQ(r.peers.demodCalls, 1);
  // One millisecond past markercalcmodeDemodUpdate, counted from the first tuning.
  r.clock.advanceMs(251);
  // A bandwidth changed on the demodulator's side is written back as the marker's span.
  r.peers.demod.bandwidthChanged = true;
  r.peers.demod.bandwidth = 12'500;
  r.band.evalSABandMarker(0, 1);
  EXPECT_EQ(r.peers.demodCalls, 2);
  EXPECT_EQ(r.tables.getSAMarkerSpan(0, 1), 12'500);
}
