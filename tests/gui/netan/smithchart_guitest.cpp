// The Smith chart window: built once at its first opening, sized, its
// combos filled, its grid drawn and coloured by the scheme; the channel and
// format choices.
#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "settings/mainsettings_tsa.h"
#include "engine/tsapoint.h"
#include "markers/drawnmarkers.h"

#include "settings/mainsettings.h"
#include "engine/displayformats.h"
#include "gui/netan/smithchart_ui.h"
#include "netan/smithgrid.h"
#include "gui/widgets/xyplot.h"

namespace {

struct Rig {
  MainSettings s;
  DisplayFormats formats{s};
  QWidget main;
  int restarts = 0, evaluations = 0;
  bool tsaRunning = false;
  SmithChartUi ui{{&main, s, formats, [this] { return tsaRunning; }, [this] { ++restarts; },
                   [this] { ++evaluations; }, nullptr}};
};

}  // namespace

TEST(SmithChart, OpensOnceSizedWithItsGridCombosAndColours) {
  Rig r;
  smith::SchemeColours p{};
  p.title = 0x00FFFF;
  r.ui.openSmithChartWindow(false, p, false);
  QWidget* w = r.ui.smithChartWindow;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Smith Chart");
  EXPECT_EQ(w->width(), 450);
  EXPECT_EQ(w->height(), r.ui.Panel1->sizeHint().height() + 600);
  EXPECT_EQ(r.ui.Label1->text(), "Channel");
  EXPECT_EQ(r.ui.Label2->text(), "Markers format");
  EXPECT_EQ(r.ui.ComboBox1->count(), 2);
  EXPECT_EQ(r.ui.ComboBox1->itemText(1), "CH2");
  EXPECT_FALSE(r.ui.ComboBox1->isEnabled());  // one receiver, no RF switch
  EXPECT_EQ(r.ui.ComboBox2->count(), static_cast<int>(r.formats.dformatscCatalog.size()));
  XYPlot* chart = r.ui.SLScopeExt;
  EXPECT_EQ(chart->labels.size(), 15u);
  EXPECT_EQ(chart->labels[0].colour, 0x00FFFFu);
  EXPECT_FALSE(chart->channels[0].points.empty());
  EXPECT_FALSE(chart->channels[1].points.empty());
  EXPECT_EQ(chart->channels[1].colour, 0xC0C0C0u);  // dark scheme: light rim

  // A second opening reuses the window, re-coloured for the light scheme.
  r.ui.openSmithChartWindow(true, p, true);
  EXPECT_EQ(r.ui.smithChartWindow, w);
  EXPECT_TRUE(r.ui.ComboBox1->isEnabled());
  EXPECT_EQ(chart->channels[1].colour, 0x515151u);
  EXPECT_EQ(chart->labels.size(), 15u);  // redrawn, not added to
}

TEST(SmithChart, ChannelAndFormatChoices) {
  Rig r;
  r.s.tsa().DFormatSCSelected = 99;  // beyond the catalogue: the first entry
  r.ui.openSmithChartWindow(true, {}, false);
  EXPECT_EQ(r.s.tsa().DFormatSCSelected, 0);
  EXPECT_EQ(r.ui.ComboBox2->currentIndex(), 0);

  r.ui.ComboBox2->setCurrentIndex(1);
  r.ui.smithMarkersFormatChange();
  EXPECT_EQ(r.s.tsa().DFormatSCSelected, 1);
  EXPECT_EQ(r.evaluations, 1);

  r.ui.ComboBox1->setCurrentIndex(1);
  r.ui.smithChannelChange();  // TSA stopped: no restart
  EXPECT_EQ(r.formats.smithChannel, 1);
  EXPECT_EQ(r.restarts, 0);
  r.tsaRunning = true;
  r.ui.ComboBox1->setCurrentIndex(0);
  r.ui.smithChannelChange();
  EXPECT_EQ(r.restarts, 1);
  EXPECT_EQ(r.formats.smithChannel, 0);
}

TEST(SmithChart, PlotsTheSweepDrawsItsMarkersAndPassesClicksAndKeys) {
  Rig r;
  std::vector<std::tuple<int, int, int>> channelClicks;
  std::vector<std::pair<int, int>> markerClicks;
  std::vector<std::string> keys;
  SmithChartUi::Links links{&r.main, r.s, r.formats, [] { return true; }, [] {}, [] {}, nullptr};
  links.channelClick = [&](int c, int b, int e) { channelClicks.emplace_back(c, b, e); };
  links.markerClick = [&](int c, int id) { markerClicks.emplace_back(c, id); };
  links.keyPress = [&](int, const std::string& t) {
    if (!t.empty()) keys.push_back(t);  // a lone Shift carries no text
  };
  links.markerHint = [](int c, int id) { return "marker " + std::to_string(c) + ":" + std::to_string(id); };
  SmithChartUi ui(links);
  ui.openSmithChartWindow(false, {}, false);
  XYPlot* chart = ui.SLScopeExt;
  chart->resize(450, 600);  // one widget pixel per chart pixel

  TSAScan scan;
  scan.allocate(3);
  const int xy[3][2] = {{100, 300}, {200, 300}, {300, 200}};
  for (int i = 0; i < 3; ++i) {
    TSAPoint& p = scan.tsaPoints[size_t(i)];
    p.smithXCompleted = xy[i][0], p.smithYCompleted = xy[i][1];
  }
  // The completed sweep on channel 2; the live trace, left from the sweep
  // before, starts again empty and follows the next sweep point by point.
  ui.plotPoint(3, 5, 5);
  ui.plotSweep(scan);
  ASSERT_EQ(chart->channels[2].points.size(), 3u);
  EXPECT_TRUE(chart->channels[3].points.empty());
  ui.plotPoint(3, 200, 500);
  EXPECT_EQ(chart->channels[3].points, std::vector<QPointF>{QPointF(200, 500)});

  // A held chart keeps what it shows.
  scan.tsaPoints[0].smithXCompleted = 1;
  chart->hold = true;
  ui.plotSweep(scan);
  ui.plotPoint(3, 1, 1);
  EXPECT_EQ(chart->channels[2].points[0], QPointF(100, 300));
  EXPECT_EQ(chart->channels[3].points.size(), 1u);
  chart->hold = false;

  DrawnMarkers model(4);
  const int g = model.addGroup();
  model.group(g)->shape = MarkerShape::TriangleUp;
  model.group(g)->label = "MRK";
  const int id = model.addMarker(2, g, 2);
  const int gone = model.addGroup();
  model.addMarker(2, gone, 7);  // a point the sweep does not have: not drawn
  ui.renderMarkers(model);
  ASSERT_EQ(chart->markers.size(), 1u);
  EXPECT_EQ(chart->markers[0].at, QPointF(300, 200));
  EXPECT_EQ(chart->markers[0].shape, static_cast<int>(MarkerShape::TriangleUp));

  // A press on the marker (it stands on its point) reports the marker, near
  // a plotted point the channel with that point, between two points the
  // stretch, far off nothing.
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(300, 196));
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(102, 301));
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(150, 302));
  QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_EQ(markerClicks.size(), 1u);
  EXPECT_EQ(markerClicks[0], std::make_pair(2, id));
  ASSERT_EQ(channelClicks.size(), 2u);
  EXPECT_EQ(channelClicks[0], std::make_tuple(2, 0, 0));
  EXPECT_EQ(channelClicks[1], std::make_tuple(2, 0, 1));
  QTest::keyClicks(chart, "jK");
  EXPECT_EQ(keys, (std::vector<std::string>{"j", "K"}));

  // Resting on the marker shows its hint on the chart; leaving it hides it.
  QTest::mouseMove(chart, QPoint(300, 196));
  EXPECT_EQ(chart->toolTip().toStdString(), "marker 2:" + std::to_string(id));
  QTest::mouseMove(chart, QPoint(20, 20));
  EXPECT_TRUE(chart->toolTip().isEmpty());
}

// A series resonator of 25 ohm swept through its resonance, plotted as the
// VNA plots its reflections: every point lands on the chart's r = 0.5
// circle as drawn by the grid, the resonance on the real axis a third of
// the radius left of the centre (reflection -1/3), the capacitive side
// below the axis and the inductive side above it. MV_SHOT_DIR names a
// folder for a picture of the window.
TEST(SmithChart, ASeriesResonatorSweepLiesOnItsResistanceCircle) {
  Rig r;
  r.ui.openSmithChartWindow(false, {}, false);
  XYPlot* chart = r.ui.SLScopeExt;
  chart->resize(450, 600);  // one widget pixel per chart pixel
  // One sweep: the completed and the live set alike, in one colour.
  chart->channels[2].colour = chart->channels[3].colour = 0x00FF00;
  const smith::Geometry& g = r.ui.geometry;

  const double R = 25, L = 1e-6, f0 = 100e6, z0 = 50;
  const double C = 1 / (std::pow(2 * std::numbers::pi * f0, 2) * L);
  const int n = 81, resonance = 40;
  TSAScan scan;
  scan.allocate(n);
  for (int i = 0; i < n; ++i) {
    const double w = 2 * std::numbers::pi * (80e6 + 0.5e6 * i);
    const std::complex<double> z(R, w * L - 1 / (w * C));
    const std::complex<double> gamma = (z - z0) / (z + z0);
    TSAPoint& p = scan.tsaPoints[size_t(i)];
    smith::smithPointToPixel(g, gamma.real(), gamma.imag(), p.smithXCompleted, p.smithYCompleted, 1);
    p.smithXLive = p.smithXCompleted, p.smithYLive = p.smithYCompleted;
  }
  r.ui.plotSweep(scan);
  const std::vector<QPointF>& trace = chart->channels[2].points;
  ASSERT_EQ(trace.size(), size_t(n));

  EXPECT_EQ(trace[resonance].y(), std::trunc(g.centreY));
  EXPECT_NEAR(trace[resonance].x(), g.centreX - g.radius / 3, 1.0);
  // The grid's r = 0.5 circle: centre at reflection 1/3, radius 2/3.
  const std::vector<QPointF>& grid = chart->channels[0].points;
  for (int i = 0; i < n; ++i) {
    const QPointF& p = trace[size_t(i)];
    EXPECT_NEAR(std::hypot(p.x() - (g.centreX + g.radius / 3), p.y() - g.centreY), 2 * g.radius / 3, 1.5) << i;
    const double nearest = std::transform_reduce(
        grid.begin(), grid.end(), 1e9, [](double a, double b) { return std::min(a, b); },
        [&p](const QPointF& q) { return std::hypot(q.x() - p.x(), q.y() - p.y()); });
    EXPECT_LE(nearest, 1.5) << i;
  }
  const double axisY = chart->toWidget(QPointF(g.centreX, g.centreY)).y();
  EXPECT_GT(chart->toWidget(trace.front()).y(), axisY + 50);  // capacitive: below
  EXPECT_LT(chart->toWidget(trace.back()).y(), axisY - 50);   // inductive: above

  // The picture shows the trace where its points are.
  const QImage pic = r.ui.picture();
  const auto drawnAt = [&](const QPointF& p) {
    const QPoint c = chart->mapTo(r.ui.smithChartWindow, chart->toWidget(p).toPoint());
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (pic.pixelColor(c + QPoint(dx, dy)) == QColor(0, 255, 0)) return true;
    return false;
  };
  for (int i : {0, 20, resonance, 60, n - 1}) EXPECT_TRUE(drawnAt(trace[size_t(i)])) << i;
  if (const char* d = std::getenv("MV_SHOT_DIR")) pic.save(QString("%1/smith_series_rlc.png").arg(d));
}
