// The vector analyser end to end on a simulated Pluto (AD9361 with two
// chains) whose TX1 drives a reflection bridge: RX2 hears the bridge's
// reference port, RX1 its measurement port (support/plutobridge.h). The
// window powers the board on, the VNA runs from its button through the
// driver, the tracking chain, the VNA elaboration and the calibration, and
// what the user reads is checked against the load on the bridge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/engine/mainwindow_modes.h"
#include "app/netan/mainwindow_netan.h"
#include "app/netan/mainwindow_smith.h"
#include "dsp/vnaproc.h"
#include "engine/modecontrol.h"
#include "engine/rbwtexts.h"
#include "engine/tsapoint.h"
#include "gui/display/modestrip_ui.h"
#include "gui/netan/smithchart_ui.h"
#include "gui/netan/vnacal_ui.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/xyplot.h"
#include "markers/markers.h"
#include "netan/netcalibration.h"
#include "netan/smithgrid.h"
#include "netan/tsasweep.h"
#include "support/plutobridge.h"
#include "gui/windowtest_ui.h"

namespace {

using cplx = std::complex<double>;

constexpr int kPoints = 51;
constexpr int64_t kStart = 100'000'000, kStop = 300'000'000;

// What the user connects to the bridge: the standards of the calibration kit
// (an open has its 50 fF of fringing, as the kit the program starts with
// says) and the load under test, 25 ohm in series with 40 nH.
cplx shortStandard(int64_t) { return mvtest::kIdealShort; }
cplx openStandard(int64_t f) { return mvtest::gammaOf(cplx(0, -1.0 / (2 * std::numbers::pi * double(f) * 50e-15))); }
cplx loadStandard(int64_t) { return mvtest::kIdealLoad; }
constexpr double kR = 25.0, kL = 40e-9;
cplx loadUnderTest(int64_t f) { return mvtest::gammaOf(cplx(kR, 2 * std::numbers::pi * double(f) * kL)); }

class VNAOnPluto : public mvtest::WindowTest {
 protected:
  // The window on the board, powered on with its power button; the stored
  // scan is 51 points from 100 to 300 MHz, the VNA asked for, the format
  // "CH1 Resistance, CH1 Reactance".
  std::unique_ptr<TfMIRAVOLT> poweredWindow() {
    board->makePluto("ad9361", true);
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeInteger("settings", "sdrdevModel", 0);
    store.writeInteger("settings", "SleepBeforeClose", 0);
    store.writeBool("settings", "rSAProcThread", false);
    store.writeInteger("settings", "rmultiChMode", 2);
    store.writeInteger("settings", "DFormatSelected_VNA", 4);
    store.writeFloat("settings", "TSAfStart", double(kStart));
    store.writeFloat("settings", "fEnd", double(kStop));
    store.writeInteger("settings", "fNStep", kPoints);
    args = {};
    auto w = std::make_unique<TfMIRAVOLT>();
    w->power.factoryContext.iioBackend = board;
    w->SBPower->click();
    runMachineToIdle(*w, clock);
    sweepEnds = w->tsaSweep->sweepShown.subscribe([this](const TSASweepShown& s) { vnaSweeps += s.vna ? 1 : 0; });
    return w;
  }

  // The window's timers on the fake clock (the connection machine restarts
  // a sweep the calibration asked for) until done() or a bound.
  bool runUntil(TfMIRAVOLT& w, const std::function<bool()>& done, int ticks = 4000) {
    for (int i = 0; i < ticks; ++i) {
      if (done()) return true;
      clock.advanceMs(15);
      w.power.TimerCellulaTimer();
      if (w.modes->isTSARunning()) w.tsaSweep->TimerTSATimer();
    }
    return done();
  }
  bool sweepsEnd(TfMIRAVOLT& w, int n) {
    const int target = vnaSweeps + n;
    return runUntil(w, [&] { return vnaSweeps >= target; });
  }

  static double dBm(const QLabel* l) { return std::strtod(l->text().toStdString().c_str(), nullptr); }

  std::shared_ptr<mvtest::FakeIio> board = std::make_shared<mvtest::FakeIio>();
  mvtest::PlutoBridge rf{*board};
  int vnaSweeps = 0;
  Subscription sweepEnds;
};

TEST_F(VNAOnPluto, ACalibratedSweepOfAKnownLoadLandsOnTheSmithChartAndItsMarkerReadsTheLoad) {
  auto w = poweredWindow();
  ASSERT_TRUE(w->powerOn);
  ASSERT_EQ(w->modes->tx.tsaSubMode(), 2) << "the two-chain board runs the VNA";
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_TRUE(w->modes->isTSARunning());
  SmithChartUi& ui = *w->smithWindow->smithChart;
  ASSERT_TRUE(ui.smithChartWindow && ui.smithChartWindow->isVisible());
  XYPlot& chart = *ui.SLScopeExt;
  VNACalUi& calTab = *w->netanParts->vnaCalUi;
  const VNAProc& proc = *w->netCalibration->vnaProc;
  const TSAScan& sc = w->modes->tx.scan;
  // The first sweep draws the completed trace point by point.
  ASSERT_TRUE(runUntil(*w, [&] { return sc.tsaStepIndex >= 5; }));
  EXPECT_EQ(chart.channels[2].points.size(), size_t(sc.tsaStepIndex));
  EXPECT_TRUE(chart.channels[3].points.empty());

  // Short, open and load, each connected and collected over a sweep with
  // its button.
  struct {
    const char* name;
    SpeedButton* button;
    uint16_t bit;
    cplx (*standard)(int64_t);
  } standards[] = {{"short", calTab.SBVNACALS, VNAProc::calShort, shortStandard},
                   {"open", calTab.SBVNACALO, VNAProc::calOpen, openStandard},
                   {"load", calTab.SBVNACALL, VNAProc::calLoad, loadStandard}};
  for (const auto& st : standards) {
    SCOPED_TRACE(st.name);
    rf.dut = st.standard;
    st.button->click();
    ASSERT_TRUE(st.button->down());
    ASSERT_TRUE(runUntil(*w, [&] { return proc.testCalStatus(st.bit); }));
    ASSERT_TRUE(runUntil(*w, [&] { return st.button->property("calibrated").toBool(); }));
  }
  calTab.SBVNACALApply->click();
  ASSERT_TRUE(calTab.SBVNACALApply->down());
  EXPECT_EQ(w->netCalibration->vnaCalStatusText(), " SOL");

  // The load under test, measured over a whole sweep after the one it
  // arrived in.
  rf.dut = loadUnderTest;
  ASSERT_TRUE(sweepsEnd(*w, 1));
  rf.clipped = 0;
  ASSERT_TRUE(sweepsEnd(*w, 1));
  EXPECT_EQ(rf.clipped, 0) << "the receiver was driven into clipping";
  EXPECT_TRUE(chart.title.startsWith(" SOL ")) << chart.title.toStdString();

  ASSERT_EQ(sc.tsaPointCount(), kPoints);
  ASSERT_EQ(chart.channels[2].points.size(), size_t(kPoints));
  EXPECT_TRUE(chart.channels[3].points.empty()) << "the live trace starts again with the next sweep";
  for (int k = 0; k < kPoints; ++k) {
    const TSAPoint& p = sc.tsaPoints[size_t(k)];
    SCOPED_TRACE(p.frequency);
    ASSERT_EQ(p.frequency, kStart + (kStop - kStart) / (kPoints - 1) * k);
    const cplx g = loadUnderTest(p.frequency);
    EXPECT_NEAR(p.reCompleted, g.real(), 0.005);
    EXPECT_NEAR(p.imCompleted, g.imag(), 0.005);
    // Plotted on the pixel of its reflection coefficient.
    int px = 0, py = 0;
    smith::smithPointToPixel(ui.geometry, g.real(), g.imag(), px, py, 1);
    const QPointF at = chart.channels[2].points[size_t(k)];
    EXPECT_NEAR(at.x(), px, 1.0);
    EXPECT_NEAR(at.y(), py, 1.0);
    // The main scope's traces: resistance and reactance.
    EXPECT_NEAR(w->SLScope1->channel(0).data[size_t(k)], kR, 0.5);
    EXPECT_NEAR(w->SLScope1->channel(3).data[size_t(k)], 2 * std::numbers::pi * double(p.frequency) * kL,
                0.02 * 2 * std::numbers::pi * double(p.frequency) * kL);
  }

  // The meters (their page shows in the VNA) read the last point, the stop
  // frequency: the measurement channel lies below the reference by what
  // the bridge passes of the load. (The calibration would correct a swap
  // of the two channels as well as the bridge: only the meters tell.)
  ASSERT_TRUE(calTab.TabSheetVNAMeters->isVisible());
  const double passed = 20 * std::log10(std::abs(mvtest::typicalBridge(kStop).measured(loadUnderTest(kStop))));
  EXPECT_NEAR(dBm(calTab.LMeterVNATEST) - dBm(calTab.LMeterVNAREF), passed, 0.1)
      << calTab.LMeterVNATEST->text().toStdString() << " / " << calTab.LMeterVNAREF->text().toStdString();

  // The live trace follows the next sweep point by point.
  ASSERT_TRUE(runUntil(*w, [&] { return sc.tsaStepIndex >= 10; }));
  ASSERT_EQ(chart.channels[3].points.size(), size_t(sc.tsaStepIndex));
  for (int k = 0; k < sc.tsaStepIndex; ++k) {
    const TSAPoint& p = sc.tsaPoints[size_t(k)];
    EXPECT_EQ(chart.channels[3].points[size_t(k)], QPointF(p.smithXLive, p.smithYLive)) << k;
  }
  EXPECT_EQ(chart.channels[2].points.size(), size_t(kPoints));

  // A click on a point of the completed trace (the live one is empty again
  // at a sweep's end) puts a marker there; it reads the load's resistance
  // and inductance (a reactance of the wrong sign would read as a
  // capacitance), then its reflection coefficient.
  ASSERT_TRUE(sweepsEnd(*w, 1));
  const int k = 2 * kPoints / 3;
  const int64_t f = sc.tsaPoints[size_t(k)].frequency;
  const QPointF at = chart.toWidget(chart.channels[2].points[size_t(k)]);
  QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, at.toPoint());
  Markers& m = *w->markers;
  int id = -1;
  for (const ChannelMarker& cm : m.extScope.markers(2))
    if (cm.position == k) id = cm.id;
  ASSERT_GE(id, 0) << "no marker on point " << k;
  ASSERT_TRUE(sweepsEnd(*w, 1));
  const cplx g = loadUnderTest(f);
  EXPECT_EQ(m.tables.getTSAMarkerLockFrequency(2, id, 1), f);
  EXPECT_EQ(m.tables.getTSAMarkerUnit(2, id, 1), "OHM+nH");
  EXPECT_NEAR(m.tables.getTSAMarkerDBm(2, id, 1, -1), kR, 0.5);
  EXPECT_NEAR(m.tables.getTSAMarker2ndValue(2, id, 1, -1), kL * 1e9, 0.02 * kL * 1e9);
  const int reIm = ui.ComboBox2->findText("Real+Imaginary");
  ASSERT_GE(reIm, 0);
  ui.ComboBox2->setCurrentIndex(reIm);
  emit ui.ComboBox2->activated(reIm);
  EXPECT_NEAR(m.tables.getTSAMarkerDBm(2, id, 1, -9), g.real(), 0.005);
  EXPECT_NEAR(m.tables.getTSAMarker2ndValue(2, id, 1, -9), g.imag(), 0.005);

  // Resting on another point of the trace names its frequency.
  const int j = kPoints / 3;
  const QPointF over = chart.toWidget(chart.channels[2].points[size_t(j)]);
  QMouseEvent move(QEvent::MouseMove, over, chart.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&chart, &move);
  EXPECT_EQ(chart.toolTip().toStdString(), formatFreqAuto(sc.tsaPoints[size_t(j)].frequency));

  // The TSA button still shows the run the calibration restarted: one
  // press stops it, and the stopped chart keeps no trace.
  EXPECT_TRUE(w->modeParts->modeStrip->SBTSA->down());
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_FALSE(w->modes->isTSARunning());
  EXPECT_TRUE(chart.channels[2].points.empty());
  EXPECT_TRUE(chart.channels[3].points.empty());
}

}  // namespace
