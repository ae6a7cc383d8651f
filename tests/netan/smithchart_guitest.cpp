// The Smith chart window: built once at its first opening, sized, its
// combos filled, its grid drawn and coloured by the scheme; the channel and
// format choices.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include "app/mainsettings.h"
#include "netan/displayformats.h"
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
