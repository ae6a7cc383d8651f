#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <QLabel>
#include <QStringList>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "devices/menustate.h"
#include "app/engine/mainwindow_modes.h"
#include "app/netan/mainwindow_netan.h"
#include "app/devices/mainwindow_menus.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "app/netan/mainwindow_smith.h"
#include "netan/netcalibration.h"
#include "gui/netan/tsacal_ui.h"
#include "netan/tsasweep.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/xyplot.h"
#include "gui/netan/smithchart_ui.h"
#include "dsp/vnaproc.h"
#include "engine/rbwtexts.h"
#include "engine/tsapoint.h"
#include "markers/markers.h"
#include "netan/smithchart.h"
#include "gui/widgets/speedbutton.h"
#include "peers/logcapture.h"
#include "gui/windowtest_ui.h"

namespace {

class WindowTSASweep : public mvtest::WindowTest {
 protected:
  static void shot(TfMIRAVOLT& w, const char* name) {
    if (const char* d = std::getenv("MV_SHOT_DIR")) w.grab().save(QString("%1/%2.png").arg(d, name));
  }
  // Ticks of TimerTSA until a sweep has ended (the completed channel filled).
  int sweep(TfMIRAVOLT& w) {
    int n = 0;
    const int target = w.settings.tsa().fNStep + w.settings.tsa().rxStabilizeTicks + 5;
    for (; n < 4 * target && w.modes->isTSARunning(); ++n) {
      const int index = w.modes->tx.scan.tsaStepIndex;
      clock.advanceMs(15);
      w.tsaSweep->TimerTSATimer();
      if (index == w.settings.tsa().fNStep - 1 && w.modes->tx.scan.tsaStepIndex == 0) break;
    }
    return n;
  }
  // The tracking analyser running on the virtual device, then taken for a
  // VNA as a power-on with two receive channels decides it, in the display
  // format "CH1 Real, CH1 Imaginary, CH1 Phase" (5).
  std::unique_ptr<TfMIRAVOLT> runningVNAWindow() {
    auto w = startUnthreadedVirtualWindow({"-POWERON"});
    EXPECT_TRUE(w->powerOn);
    w->modeParts->modeStrip->SBTSA->click();
    w->power.tsaSubMode = 2;
    w->settings.tsa().rmultiChMode = 2;
    w->settings.tsa().DFormatSelected_VNA = 5;
    return w;
  }
};

// SNA on the virtual device as receiver and transmitter: a 0 dB calibration
// armed while stopped is recorded by the first sweep and normalises the next.
TEST_F(WindowTSASweep, ZeroDBCalibrationOnTheVirtualDevice) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  TSACalPanelUi& cal = *w->netanParts->tsaCalPanel;
  EXPECT_EQ(cal.LCalibReq->text(), "Calib. Req. 0dB");
  cal.SBTSACalib->click();
  EXPECT_TRUE(cal.SBTSACalib->down());
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_TRUE(w->modes->isTSARunning());
  // The stored scan (71 .. 6000 MHz, 512 points) and the virtual device's
  // gain and output level.
  const std::string range = "From:71 MHz to:6000 MHz RXGain:30.00 dB TXPwr.:-20.00 dBm Res.:512";
  // No TSA zoom saved yet: the level axis opens on -110 .. 0 dB, not on the
  // unsaved -1 markers.
  EXPECT_DOUBLE_EQ(w->SLScope1->currentMin(ScopeAxisId::Y), -110.0);
  EXPECT_DOUBLE_EQ(w->SLScope1->currentMax(ScopeAxisId::Y), 0.0);
  EXPECT_EQ(w->SLScope1->title.toStdString(), "TSA uncal. - " + range);
  shot(*w, "sna_started");
  sweep(*w);
  EXPECT_EQ(w->netCalibration->calibState, 2);
  EXPECT_FALSE(cal.SBTSACalib->down());
  EXPECT_EQ(w->SLScope1->title.toStdString(), "TSA - " + range);
  // The scan's export header gives the same TX level as the title:
  // TSASCAN;date;time;calibration;start;stop;RX gain;TX level;...
  const std::vector<std::string>& scan = w->modes->tx.scan.text.tsaScanLines;
  ASSERT_FALSE(scan.empty());
  const QStringList header = QString::fromStdString(scan.front()).split(';');
  ASSERT_GT(header.size(), 7) << scan.front();
  EXPECT_EQ(header[6].toStdString(), "30.00");
  EXPECT_EQ(header[7].toStdString(), "-20.00") << scan.front();
  shot(*w, "sna_calibrated_first_sweep");
  sweep(*w);
  shot(*w, "sna_after_calibration");
  const auto& pts = w->modes->tx.scan.tsaPoints;
  ASSERT_FALSE(pts.empty());
  double mn = 1e9, mx = -1e9;
  for (const auto& p : pts) {
    mn = std::min(mn, p.level[0]);
    mx = std::max(mx, p.level[0]);
  }
  std::printf("calibrated trace: %zu points, %.2f .. %.2f dB\n", pts.size(), mn, mx);
  // Hold keeps a copy of the calibrated trace while the sweep goes on.
  w->scopeGroup->SBHold->click();
  ASSERT_TRUE(w->scopeGroup->SBHold->down());
  for (size_t i : {size_t(0), pts.size() / 2, pts.size() - 1}) EXPECT_EQ(pts[i].held[0], pts[i].level[0]) << i;
  w->scopeGroup->SBHold->click();
  w->modeParts->modeStrip->SBTSA->click();
}

// A VNA set up on the virtual device, which has one receive channel: the
// power-on says that the tracking analyser runs with one channel, and the
// scan then runs as a plain TSA instead of stopping on the missing channel.
TEST_F(WindowTSASweep, AVNASetUpOnAOneChannelDeviceSaysSoAndRunsThePlainTSA) {
  configureVirtualDevice();
  cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
  store.writeInteger("settings", "rmultiChMode", 2);
  store.writeBool("settings", "rSAProcThread", false);
  args = {"-POWERON"};
  auto w = std::make_unique<TfMIRAVOLT>();
  mvtest::LogCapture log;
  runMachineToIdle(*w, clock);
  ASSERT_TRUE(w->powerOn);
  EXPECT_TRUE(log.hasSubstring("The VNA needs an RX device with two receive channels; this one has 1"));
  EXPECT_EQ(w->modes->tx.tsaSubMode(), 0);
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_TRUE(w->modes->isTSARunning());
  EXPECT_EQ(w->SLScope1->title.toStdString().rfind("TSA", 0), 0u) << w->SLScope1->title.toStdString();
  sweep(*w);
  EXPECT_TRUE(w->modes->isTSARunning());
  EXPECT_FALSE(log.hasSubstring("Elab return")) << (log.lines().empty() ? "" : log.lines().back());
  EXPECT_FALSE(w->smithWindow->SmithChart1->isEnabled());
  w->modeParts->modeStrip->SBTSA->click();
}

// "Lock compatible YAxis" with the VNA format "CH1 Real, CH1 Imaginary,
// CH1 Phase": the imaginary part takes the real part's scale and follows its
// zoom and range; the phase keeps its own; unchecked, both are free again.
TEST_F(WindowTSASweep, LockCompatibleYAxisSharesTheMainScale) {
  auto w = runningVNAWindow();
  ASSERT_TRUE(w->modes->isTSARunning());
  w->menus->updateMenuState();
  w->menus->PopupMenu1Popup();
  QAction* mainItem = w->netanParts->LockcompatibleYAxis2;
  QAction* popupItem = w->netanParts->LockcompatibleYAxis1;
  ASSERT_TRUE(mainItem->isEnabled());
  ASSERT_TRUE(popupItem->isEnabled());

  Scope& s = *w->SLScope1;
  s.axis(ScopeAxisId::Y1).setRange(-1, 1);
  s.axis(ScopeAxisId::Y2).setRange(-180, 180);
  using Range = std::pair<double, double>;
  auto shown = [&](ScopeAxisId id) { return Range(s.currentMin(id), s.currentMax(id)); };

  mainItem->trigger();
  EXPECT_TRUE(mainItem->isChecked());
  EXPECT_TRUE(popupItem->isChecked());
  EXPECT_TRUE(s.axis(ScopeAxisId::Y1).visible);
  EXPECT_TRUE(s.axis(ScopeAxisId::Y2).visible);
  EXPECT_EQ(shown(ScopeAxisId::Y1), shown(ScopeAxisId::Y));
  EXPECT_EQ(shown(ScopeAxisId::Y2), Range(-180, 180));
  // The captions tell the same division for both.
  const QString div = s.axis(ScopeAxisId::Y).caption.section(" - ", 1).section(' ', 0, 0);
  EXPECT_FALSE(div.isEmpty());
  EXPECT_EQ(s.axis(ScopeAxisId::Y1).caption.section(" - ", 1).section(' ', 0, 0), div);
  shot(*w, "lock_compatible_yaxis");

  const Range before = shown(ScopeAxisId::Y);
  w->scopeGroup->zoomInY();
  EXPECT_NE(shown(ScopeAxisId::Y), before);
  EXPECT_EQ(shown(ScopeAxisId::Y1), shown(ScopeAxisId::Y));
  s.ZoomOff();
  s.yAxis().setRange(-60, 10);
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-60, 10));
  EXPECT_EQ(shown(ScopeAxisId::Y2), Range(-180, 180));

  popupItem->trigger();
  EXPECT_FALSE(popupItem->isChecked());
  EXPECT_FALSE(mainItem->isChecked());
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-1, 1));
  w->scopeGroup->zoomInY();
  EXPECT_EQ(shown(ScopeAxisId::Y1), Range(-1, 1));
  w->modeParts->modeStrip->SBTSA->click();
}

// A sweep shown as the sweep driver announces it (Qt's "emit" keyword would
// swallow the event's method name).
#pragma push_macro("emit")
#undef emit
void showSweep(TfMIRAVOLT& w) { w.tsaSweep->sweepShown.emit(TSASweepShown{false}); }
#pragma pop_macro("emit")

// A scale of its own covers its trace: an unlocked additional axis fits the
// values of the sweep shown, keeps that range while later sweeps stay inside
// it and grows when one leaves it.
TEST_F(WindowTSASweep, UnlockedAdditionalAxisCoversItsTrace) {
  auto w = runningVNAWindow();
  ASSERT_TRUE(w->modes->isTSARunning());
  w->tsaSweep->lockCompatibleYAxes();
  Scope& s = *w->SLScope1;
  ASSERT_TRUE(s.axis(ScopeAxisId::Y2).visible);
  using Range = std::pair<double, double>;
  auto shown = [&] { return Range(s.currentMin(ScopeAxisId::Y2), s.currentMax(ScopeAxisId::Y2)); };
  struct {
    const char* name;
    std::vector<double> phase;
    Range expected;
  } sweeps[] = {
      {"first sweep: fitted", {-170, 10, 170}, {-200, 200}},
      {"inside: kept", {-100, 100}, {-200, 200}},
      {"leaving it: grown", {-250, 0}, {-300, 300}},
  };
  for (const auto& c : sweeps) {
    SCOPED_TRACE(c.name);
    s.setChannelData(6, c.phase.data(), c.phase.size());
    showSweep(*w);
    EXPECT_EQ(shown(), c.expected);
  }
  w->modeParts->modeStrip->SBTSA->click();
}


// A marker on the tracking sweep of the virtual device follows every sweep:
// its row reads the level of its point, and it is drawn on that point. The
// last completed scan is then offered for export by the File menu and
// written.
TEST_F(WindowTSASweep, AMarkerReadsTheSweepAndTheFileMenuExportsTheScan) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  auto item = [&w](const char* name) { return w->findChild<QAction*>(name); };
  w->File1->aboutToShow();
  ASSERT_NE(item("ExportlastcompletedTSAscan1"), nullptr);
  EXPECT_FALSE(item("ExportlastcompletedTSAscan1")->isEnabled());
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_TRUE(w->modes->isTSARunning());
  sweep(*w);
  const TSAScan& sc = w->modes->tx.scan;
  const int k = sc.tsaPointCount() / 3;
  const int64_t f = sc.tsaPoints[size_t(k)].frequency;
  Markers& m = *w->markers;
  m.addTSAMarker(0, 0, f + 1);  // as a click beside the point places it
  ASSERT_EQ(m.mainScope.markers(0).size(), 1u);
  const int id = m.mainScope.markers(0)[0].id;
  sweep(*w);
  EXPECT_EQ(m.tables.getTSAMarkerLockFrequency(0, id, 0), f);
  EXPECT_DOUBLE_EQ(m.tables.getTSAMarkerDBm(0, id, 0, 1), sc.tsaPoints[size_t(k)].level[0]);
  const ChannelMarker& drawn = m.mainScope.markers(0)[0];
  EXPECT_EQ(drawn.position, k);
  EXPECT_TRUE(m.mainScope.group(drawn.group)->visible);

  // The scan stays exportable after the stop.
  w->modeParts->modeStrip->SBTSA->click();
  w->File1->aboutToShow();
  for (const char* name : {"ExportlastcompletedTSAscan1", "ExportlastcompletedTSAscantoRXCorrectionTable1",
                           "ExportlastcompletedTSAscantoTXCorrectionTable1"})
    EXPECT_TRUE(item(name)->isEnabled()) << name;
  EXPECT_EQ(item("ExportlastcompletedTSAscan1")->text(), "Export last completed TSA scan");
  const std::filesystem::path file = dir / "scan.txt";
  const auto saved = filedialog::setAnswerer([&file](bool, const QString&) { return file.string(); });
  item("ExportlastcompletedTSAscan1")->trigger();
  filedialog::setAnswerer(saved);
  std::ifstream in(file);
  std::string first;
  ASSERT_TRUE(std::getline(in, first)) << file;
  EXPECT_EQ(first.rfind("TSASCAN;", 0), 0u) << first;
}

// A VNA sweep lands on the Smith chart: every point on its pixel, the chart's
// marker (put at the sweep start by the start) on its point with the point's
// R and L or C, then its reflection coefficient in the other readout; resting
// on a point shows its frequency. The virtual device has one receive channel,
// so the points are what the VNA elaboration would leave (a resonator's
// circle); the sweep's end is the driver's own.
TEST_F(WindowTSASweep, AVNASweepLandsOnTheSmithChartWithItsMarkerAndPointTips) {
  auto w = runningVNAWindow();
  ASSERT_TRUE(w->modes->isTSARunning());
  // The chart as a VNA start opens it, with its marker at the sweep start.
  w->smithWindow->smithChartOn = 1;
  w->smithWindow->openSmithChartWindow();
  ASSERT_NE(w->smithWindow->smithChart, nullptr);
  SmithChartUi& ui = *w->smithWindow->smithChart;
  XYPlot& chart = *ui.SLScopeExt;
  TSAScan& sc = w->modes->tx.scan;
  const int n = sc.tsaPointCount();
  ASSERT_GT(n, 100);
  for (int k = 0; k < n; ++k) {
    TSAPoint& p = sc.tsaPoints[size_t(k)];
    p.frequency = sc.startFreqTSA + sc.fStep * k;
    const double a = 2 * std::numbers::pi * k / n;
    p.reCompleted = 0.4 + 0.5 * std::cos(a);
    p.imCompleted = 0.5 * std::sin(a);
    smith::smithPointToPixel(ui.geometry, p.reCompleted, p.imCompleted, p.smithXCompleted, p.smithYCompleted, 1);
  }
  w->tsaSweep->vnaSweepEnd();

  const std::vector<QPointF>& plotted = chart.channels[2].points;
  ASSERT_EQ(plotted.size(), size_t(n));
  for (int k = 0; k < n; k += 37)
    EXPECT_EQ(plotted[size_t(k)], QPointF(sc.tsaPoints[size_t(k)].smithXCompleted, sc.tsaPoints[size_t(k)].smithYCompleted))
        << k;
  Markers& m = *w->markers;
  ASSERT_EQ(m.extScope.markers(2).size(), 1u);
  const int id = m.extScope.markers(2)[0].id;
  const int i = m.extScope.markers(2)[0].position;
  EXPECT_EQ(i, 0);
  const TSAPoint& p = sc.tsaPoints[size_t(i)];
  ASSERT_EQ(chart.markers.size(), 1u);
  EXPECT_EQ(chart.markers[0].at, plotted[size_t(i)]);
  const std::complex<double> g(p.reCompleted, p.imCompleted);
  const VNAProc& proc = *w->netCalibration->vnaProc;
  EXPECT_EQ(m.tables.getTSAMarkerLockFrequency(2, id, 1), p.frequency);
  EXPECT_NEAR(m.tables.getTSAMarkerDBm(2, id, 1, -1), proc.calcR(g), 1e-9);
  EXPECT_EQ(m.tables.getTSAMarkerUnit(2, id, 1), proc.calcX(g) < 0 ? "OHM+pF" : "OHM+nH");
  EXPECT_TRUE(chart.caption.startsWith("MRK:")) << chart.caption.toStdString();
  // The readout "Real+Imaginary" shows the reflection coefficient itself.
  const int reIm = ui.ComboBox2->findText("Real+Imaginary");
  ASSERT_GE(reIm, 0);
  ui.ComboBox2->setCurrentIndex(reIm);
  ui.ComboBox2->activated(reIm);
  EXPECT_NEAR(m.tables.getTSAMarkerDBm(2, id, 1, -9), g.real(), 1e-9);
  EXPECT_NEAR(m.tables.getTSAMarker2ndValue(2, id, 1, -9), g.imag(), 1e-9);

  // A point alone on its pixel, away from the marker, names its frequency.
  int alone = -1;
  for (int k = n / 2; k < n && alone < 0; ++k) {
    const QPointF at = plotted[size_t(k)];
    if (smith::findScanPointAtXY(sc, 0, int(at.x()), int(at.y())) == k && chart.markerAt(chart.toWidget(at)) < 0)
      alone = k;
  }
  ASSERT_GE(alone, 0);
  auto moveTo = [&chart](QPointF at) {
    QMouseEvent e(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &e);
  };
  moveTo(chart.toWidget(plotted[size_t(alone)]));
  EXPECT_EQ(chart.toolTip().toStdString(), formatFreqAuto(sc.tsaPoints[size_t(alone)].frequency));
  moveTo(QPointF(1, 1));
  EXPECT_TRUE(chart.toolTip().isEmpty());
  w->modeParts->modeStrip->SBTSA->click();
}

}  // namespace
