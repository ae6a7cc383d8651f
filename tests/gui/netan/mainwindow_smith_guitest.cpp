// The Smith chart window in the main window, on the virtual device with the
// tracking analyser running and the chart fed as the VNA sweep feeds it: its
// marker at the start, the menu item, the keys, Hold and the title.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/engine/mainwindow_modes.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "app/netan/mainwindow_smith.h"
#include "gui/display/modestrip_ui.h"
#include "engine/modecontrol.h"
#include "markers/markers.h"
#include "gui/netan/smithchart_ui.h"
#include "netan/smithgrid.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/xyplot.h"
#include "gui/windowtest_ui.h"

namespace {

class SmithWindow : public mvtest::WindowTest {
 protected:
  // A picture of the chart for a look at it (MV_SHOT_DIR names a folder).
  static void shot(QWidget* w, const char* name) {
    if (const char* d = std::getenv("MV_SHOT_DIR")) w->grab().save(QString("%1/%2.png").arg(d, name));
  }
};

TEST_F(SmithWindow, OpensWithItsMarkerAndAnswersMenuKeysAndHold) {
  configureVirtualDevice();
  args = {"-POWERON"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, clock);
  ASSERT_TRUE(w->powerOn);
  w->modeParts->modeStrip->SBTSA->click();
  ASSERT_TRUE(w->modes->isTSARunning());

  // What the VNA sweep provides: the chart shows the VNA, and every point
  // has its frequency, reflection and pixel (a resonator's circle).
  w->smithWindow->smithChartOn = 1;
  w->settings.tsa().rmultiChMode = 2;
  w->power.tsaSubMode = 2;  // as a power-on with a VNA set-up decides it
  Markers& m = *w->markers;
  TSAScan& sc = w->modes->tx.scan;
  const int n = sc.tsaPointCount();
  ASSERT_GT(n, 10);
  std::vector<int64_t> freq(size_t(n), 0);
  std::vector<std::complex<double>> refl(static_cast<size_t>(n));
  smith::Geometry g;
  for (int k = 0; k < n; ++k) {
    freq[size_t(k)] = 100'000'000 + 100'000 * int64_t(k);
    const double a = 2 * std::numbers::pi * k / n;
    refl[size_t(k)] = {0.4 + 0.5 * std::cos(a), 0.5 * std::sin(a)};
    TSAPoint& p = sc.tsaPoints[size_t(k)];
    p.frequency = freq[size_t(k)];
    p.reCompleted = refl[size_t(k)].real();
    p.imCompleted = refl[size_t(k)].imag();
    smith::smithPointToPixel(g, p.reCompleted, p.imCompleted, p.smithXCompleted, p.smithYCompleted, 1);
  }
  sc.tsaScanCompleted = 1;
  sc.startFreqTSA = freq.front();
  sc.stopFreqTSA = freq.back();
  sc.fStep = 100'000;

  w->smithWindow->openSmithChartWindow();
  SmithChartUi& ui = *w->smithWindow->smithChart;
  ASSERT_NE(ui.smithChartWindow, nullptr);
  RecordTable& t = *m.tables.markerTableTSA;
  ASSERT_EQ(t.recordCount(), 1);
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::ReqFrequency)), freq.front());
  m.rebuildExtScopeTSAMarkerGroups();
  w->smithWindow->plotSweep();
  XYPlot& chart = *ui.SLScopeExt;
  ASSERT_EQ(chart.markers.size(), 1u);
  EXPECT_EQ(chart.markers[0].at, chart.channels[2].points[0]);
  // The selected marker of the chart is drawn as a triangle down.
  EXPECT_EQ(chart.markers[0].shape, static_cast<int>(MarkerShape::TriangleDown));
  EXPECT_TRUE(chart.title.startsWith(" Uncal. CH1 "));

  // K moves it one point up the sweep, J back.
  QTest::keyClick(&chart, 'k');
  QTest::keyClick(&chart, 'k');
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::ReqFrequency)), freq[2]);
  QTest::keyClick(&chart, 'j');
  EXPECT_EQ(fieldAsInt64(t.value(tsafld::ReqFrequency)), freq[1]);
  EXPECT_EQ(chart.markers[0].at, chart.channels[2].points[1]);
  // Its readout stands under the chart.
  EXPECT_TRUE(chart.caption.startsWith("MRK:1 ") && chart.caption.contains(" / R+L/C ")) << chart.caption.toStdString();
  shot(ui.smithChartWindow, "smith_chart");
  // Resting on it shows the VNA marker's hint on the chart: frequency,
  // readout, the two values and the row's unit; leaving it hides it.
  auto moveTo = [&chart](QPointF p) {
    QMouseEvent e(QEvent::MouseMove, p, chart.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &e);
  };
  moveTo(chart.toWidget(chart.markers[0].at) - QPointF(0, 3));
  const QString hint = chart.toolTip();
  EXPECT_TRUE(hint.contains(" / R+L/C ") && hint.contains(" (OHM+") && hint.endsWith(")")) << hint.toStdString();
  moveTo(QPointF(2, 2));
  EXPECT_TRUE(chart.toolTip().isEmpty());

  // Hold keeps the values shown now for the markers.
  ui.SBSmithHold->click();
  EXPECT_TRUE(chart.hold);
  EXPECT_EQ(sc.tsaPoints[3].reCompletedHeld, refl[3].real());

  // Closed, the menu item brings it back.
  ui.smithChartWindow->hide();
  ASSERT_NE(w->smithWindow->SmithChart1, nullptr);
  EXPECT_EQ(w->smithWindow->SmithChart1->shortcut(), QKeySequence("Ctrl+V"));
  // The item is offered in the VNA sub-mode only.
  w->scopeAxes->updateTSAModePanels();
  ASSERT_TRUE(w->smithWindow->SmithChart1->isEnabled());
  w->smithWindow->SmithChart1->trigger();
  EXPECT_TRUE(ui.smithChartWindow->isVisible());
  w->modeParts->modeStrip->SBTSA->click();
}

}  // namespace
