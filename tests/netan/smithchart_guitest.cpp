// The Smith chart window: built once at its first opening, sized, its
// combos filled, its grid drawn and coloured by the scheme; the channel and
// format choices.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <string>
#include <tuple>

#include "engine/tsapoint.h"
#include "markers/drawnmarkers.h"

#include "app/mainsettings.h"
#include "engine/displayformats.h"
#include "netan/smithchart_ui.h"
#include "platform/widgets/xyplot.h"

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
  r.s.DFormatSCSelected = 99;  // beyond the catalogue: the first entry
  r.ui.openSmithChartWindow(true, {}, false);
  EXPECT_EQ(r.s.DFormatSCSelected, 0);
  EXPECT_EQ(r.ui.ComboBox2->currentIndex(), 0);

  r.ui.ComboBox2->setCurrentIndex(1);
  r.ui.smithMarkersFormatChange();
  EXPECT_EQ(r.s.DFormatSCSelected, 1);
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
    p.smithXLive = xy[i][0], p.smithYLive = xy[i][1] + 200;
  }
  ui.plotSweep(scan);
  ASSERT_EQ(chart->channels[2].points.size(), 3u);
  EXPECT_EQ(chart->channels[3].points[1], QPointF(200, 500));

  // A held chart keeps what it shows.
  scan.tsaPoints[0].smithXCompleted = 1;
  chart->hold = true;
  ui.plotSweep(scan);
  EXPECT_EQ(chart->channels[2].points[0], QPointF(100, 300));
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
