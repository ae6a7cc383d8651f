// The waterfall and persistence displays as a user sees them: the virtual
// device's spike at the centre frequency runs down the waterfall as one
// steady line, the waterfall follows the scope's zoom, moves into its own
// window and back, and the persistence window fills with hits. Set
// MV_SHOT_DIR to keep pictures of the window and the two displays.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QStringList>
#include <QSplitter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_waterfall.h"
#include "display/dpxfeed.h"
#include "base/uipost.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextwf.h"
#include "gui/display/waterfall_ui.h"
#include "display/waterfallfeed.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"
#include "support/fakeclock.h"
#include "support/workerclock.h"
#include "gui/windowtest_ui.h"

namespace {

class WaterfallDisplays : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FExtWF = new TFExtWF();
    FExtDPX = new TFExtDPX();
  }
  void TearDown() override {
    w.reset();
    delete FExtWF;
    delete FExtDPX;
    FExtWF = nullptr;
    FExtDPX = nullptr;
    WindowTest::TearDown();
  }

  void start() {
    configureVirtualDevice();
    args = {"-SSA"};
    w = std::make_unique<TfMIRAVOLT>();
    w->resize(1300, 860);
    runMachineToIdle(*w, wclock);
    ASSERT_TRUE(w->modes->isSARunning());
  }
  // Collects n traces of the threaded processor, each an update time apart.
  void sweeps(int n) {
    // Counted from the sweep event itself: the processor's trace time also
    // moves when it first starts, with no trace.
    int got = 0, seen = 0;
    const Subscription counted = w->modes->events.sweepFinished.subscribe([&](const SweepResult&) { ++seen; });
    for (int i = 0; i < 40000 && got < n; ++i) {
      ASSERT_EQ(w->modes->proc.SAProcThreaded(), 0);
      if (seen != got) {
        got = seen;
        wclock.advanceMs(w->settings.sa().minUpdateTimeFW + 5);
        // The housekeeping acts on the deferred restart of the start.
        w->power.TimerCellulaTimer();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_EQ(got, n);
    drainUiQueue();
  }
  void shoot(QWidget& widget, const char* name) {
    const QByteArray dirName = qgetenv("MV_SHOT_DIR");
    if (!dirName.isEmpty()) widget.grab().save(QString(dirName) + "/" + name + ".png");
  }
  // The cell of the largest value in a row, and how far it stands above the
  // row's median.
  static std::pair<int, double> peakOf(const Waterfall& wf, int row) {
    std::vector<double> v(static_cast<size_t>(wf.cells()));
    for (int c = 0; c < wf.cells(); ++c) v[static_cast<size_t>(c)] = wf.valueAt(row, c);
    const auto top = std::max_element(v.begin(), v.end());
    std::vector<double> sorted = v;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return {static_cast<int>(top - v.begin()), *top - sorted[sorted.size() / 2]};
  }

  mvtest::WorkerFriendlyClock wclock;
  std::unique_ptr<TfMIRAVOLT> w;
};

TEST_F(WaterfallDisplays, CentreSpikeRunsDownTheEmbeddedWaterfallAndFollowsTheZoom) {
  start();
  WaterfallUi& ui = *w->waterfallParts->waterfallPanel;
  Waterfall& wf = *ui.SLWaterfall1;
  ui.SBWFOn->click();
  ASSERT_TRUE(w->settings.sa().WFON);
  EXPECT_TRUE(wf.isVisible());
  EXPECT_EQ(wf.rows(), w->settings.sa().WFSamplesext);
  EXPECT_EQ(wf.cells(), w->settings.sa().WFResext);
  // The cells lie under the scope's plot.
  EXPECT_EQ(wf.plotRect().left(), w->SLScope1->plotRect().left());
  // A drag of the splitter stops where the waterfall or the scope would get
  // too small; the height taken is kept for the next start.
  {
    QSplitter& sp = *w->Splitter1;
    const QList<int> before = sp.sizes();
    const int free = before[0] + before[1];
    const struct {
      int wanted, kept;
    } drags[] = {{30, w->settings.sa().WFSafeHeight}, {free - 50, free - w->settings.sa().ScopeSafeHeight}, {150, 150}};
    for (const auto& d : drags) {
      SCOPED_TRACE(d.wanted);
      sp.setSizes({free - d.wanted, d.wanted});
      ui.Splitter1Moved();
      EXPECT_EQ(wf.height(), d.kept);
      EXPECT_EQ(w->settings.sa().rWFHeightint, d.kept);
    }
  }
  // The drags re-lay the waterfall out once its delay has passed; from then
  // on every trace an update time after the last makes a line. (How many
  // traces the delay swallows depends on how fast the worker runs, so the
  // count starts after it.)
  wclock.advanceMs(w->settings.sa().ms_initWFdelayed + 1);
  sweeps(2);
  const int64_t blank = wf.linesPushed();
  sweeps(12);
  EXPECT_EQ(wf.linesPushed() - blank, 12);
  // The spike at the centre frequency: the same cell, well above the noise,
  // in every new row.
  const auto [cell, height] = peakOf(wf, 0);
  EXPECT_NEAR(cell, wf.cells() / 2, wf.cells() / 100);
  EXPECT_GT(height, 10.0);
  for (int row = 1; row < 8; ++row) EXPECT_NEAR(peakOf(wf, row).first, cell, wf.cells() / 100) << row;
  // Each new row has its label with the time and the axis range.
  ASSERT_GT(w->waterfallParts->waterfallFeed->wfRowLabels.size(), 0);
  const std::string label = w->waterfallParts->waterfallFeed->wfRowLabels.at(0);
  ASSERT_GE(label.size(), 9u);
  EXPECT_EQ(label[2], '.');
  EXPECT_EQ(label[5], '.');
  EXPECT_EQ(std::count(label.begin(), label.end(), ' '), 2) << label;
  shoot(*w, "main_waterfall");

  // Zooming the scope zooms the waterfall's frequency axis with it.
  const double c = (wf.tickMin() + wf.tickMax()) / 2, half = (wf.tickMax() - wf.tickMin()) / 8;
  w->SLScope1->ZoomTo(ScopeAxisId::X, c - half, c + half);
  EXPECT_DOUBLE_EQ(wf.zoomMin(), w->SLScope1->zoomMin(ScopeAxisId::X));
  EXPECT_DOUBLE_EQ(wf.zoomMax(), w->SLScope1->zoomMax(ScopeAxisId::X));
  sweeps(3);
  shoot(*w, "main_waterfall_zoomed");
  w->SLScope1->ZoomOff(ScopeAxisId::X);
  EXPECT_FALSE(wf.frequencyZoomed());

  // Into its own window and back.
  ui.SBWFWindow->click();
  EXPECT_EQ(w->settings.sa().WFSelected, 1);
  EXPECT_TRUE(FExtWF->isVisible());
  EXPECT_FALSE(wf.isVisible());
  EXPECT_FALSE(ui.mKnobMinWF->isEnabled());
  const int64_t before = FExtWF->SLWaterfall1->linesPushed();
  sweeps(4);
  EXPECT_GE(FExtWF->SLWaterfall1->linesPushed() - before, 3);
  shoot(*FExtWF, "standalone_waterfall");
  ui.SBWFWindow->click();
  EXPECT_EQ(w->settings.sa().WFSelected, 0);
  EXPECT_FALSE(FExtWF->isVisible());
  EXPECT_TRUE(wf.isVisible());
  EXPECT_TRUE(ui.mKnobMinWF->isEnabled());

  // Closed by the user from its own menu: the waterfall comes back under
  // the scope instead of showing nowhere.
  ui.SBWFWindow->click();
  ASSERT_TRUE(FExtWF->isVisible());
  FExtWF->Close1->trigger();
  EXPECT_FALSE(FExtWF->isVisible());
  EXPECT_EQ(w->settings.sa().WFSelected, 0);
  EXPECT_FALSE(ui.SBWFWindow->down());
  EXPECT_TRUE(wf.isVisible());
  EXPECT_TRUE(w->settings.sa().WFON);

  // Off: the waterfall goes away and takes no more lines.
  ui.SBWFOn->click();
  EXPECT_FALSE(w->settings.sa().WFON);
  EXPECT_FALSE(wf.isVisible());
}

TEST_F(WaterfallDisplays, PersistenceWindowFillsWithHitsAndItsKnobsKeepTheirRanges) {
  start();
  WaterfallUi& ui = *w->waterfallParts->waterfallPanel;
  ui.SBDPXDisplay->click();
  ASSERT_TRUE(w->settings.sa().DPXDisplay);
  ASSERT_TRUE(FExtDPX->isVisible());
  Waterfall& d = *FExtDPX->SLPDisplay;
  EXPECT_EQ(d.rows(), w->settings.sa().ndpxcamp);
  sweeps(6);
  // One picture is the whole matrix, one line per level row; hits are
  // counted where the trace was.
  EXPECT_GE(d.linesPushed(), w->settings.sa().ndpxcamp);
  double hits = 0;
  for (int r = 0; r < d.rows(); ++r)
    for (int c = 0; c < d.cells(); c += 7) hits += std::max(0.0, d.valueAt(r, c));
  EXPECT_GT(hits, 0);
  EXPECT_TRUE(FExtDPX->SLPDisplay->frequencyCaption.contains("Update time:"))
      << FExtDPX->SLPDisplay->frequencyCaption.toStdString();
  shoot(*FExtDPX, "persistence");

  // The depth knob never leaves 2..255 and pulls the display maximum down.
  for (int i = 0; i < 100; ++i) ui.dpxDepthKnobChange(-1);
  EXPECT_EQ(w->settings.sa().dpxphogrd, 2);
  EXPECT_EQ(w->settings.sa().maxdpxHits, 2);
  EXPECT_EQ(FExtDPX->LMaxHDPX->text(), "2\nHits");
  // The level knobs cannot bring the range together.
  for (int i = 0; i < 200; ++i) ui.dpxMaxKnobChange(-1);
  EXPECT_EQ(w->settings.sa().maxdpxwdB - w->settings.sa().mindpxwdB, 1);
  ui.PhosphorDisplay1Click();
  EXPECT_FALSE(w->settings.sa().DPXDisplay);
  EXPECT_FALSE(FExtDPX->isVisible());
  // Closed by the user: the switch goes up with it, and one click brings it back.
  ui.SBDPXDisplay->click();
  ASSERT_TRUE(FExtDPX->isVisible());
  FExtDPX->close();
  EXPECT_FALSE(w->settings.sa().DPXDisplay);
  EXPECT_FALSE(ui.SBDPXDisplay->down());
  ui.SBDPXDisplay->click();
  EXPECT_TRUE(w->settings.sa().DPXDisplay);
  EXPECT_TRUE(FExtDPX->isVisible());
  ui.PhosphorDisplay1Click();

  // The scope's persistent mode is the user's choice on an SDR (the button
  // itself is disabled while the threaded processor runs).
  ui.SBRTP->setDownState(true);
  ui.SBRTPClick();
  EXPECT_TRUE(w->settings.sa().rscopePersistent);
  EXPECT_EQ(w->modes->persistentDisplay, 1);
  ui.SBRTP->setDownState(false);
  ui.SBRTPClick();
  EXPECT_EQ(w->modes->persistentDisplay, 0);
}

// The persistence window's sizes: "Amp Samples" sets the level rows of the hit
// matrix (matrix and display follow at once while the SA runs), "Max Data
// Samples" the cells of a display line; the power-on enables both with the SA.
TEST_F(WaterfallDisplays, PersistenceSizesComeFromTheirCombos) {
  start();
  TFExtDPX& x = *FExtDPX;
  ASSERT_NE(x.CBDPXSamplesext, nullptr);
  ASSERT_NE(x.CBDPXResext, nullptr);
  EXPECT_TRUE(x.CBDPXSamplesext->isEnabled());
  EXPECT_TRUE(x.CBDPXResext->isEnabled());
  EXPECT_EQ(x.CBDPXSamplesext->currentText(), "64");
  EXPECT_EQ(x.CBDPXResext->currentText(), "1024");
  auto items = [](const QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l.join(' ').toStdString();
  };
  EXPECT_EQ(items(x.CBDPXSamplesext), "64 128 256 512 1024");
  EXPECT_EQ(items(x.CBDPXResext), "64 128 256 512 1024 2048 4096 8192 16384");
  auto choose = [](QComboBox* c, const char* text) {
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text;
    c->setCurrentIndex(i);
    c->activated(i);
  };
  w->waterfallParts->waterfallPanel->SBDPXDisplay->click();
  ASSERT_TRUE(x.isVisible());
  choose(x.CBDPXSamplesext, "256");
  EXPECT_EQ(w->settings.sa().ndpxcamp, 256);
  EXPECT_EQ(w->waterfallParts->dpxFeed->dpxMatrix.rowCount(), 256);
  EXPECT_EQ(x.SLPDisplay->rows(), 256);
  choose(x.CBDPXResext, "2048");
  EXPECT_EQ(w->settings.sa().DPXResext, 2048);
  sweeps(2);
  EXPECT_EQ(x.SLPDisplay->rows(), 256);
  w->waterfallParts->waterfallPanel->PhosphorDisplay1Click();
}

// The persistence window reads as a level scale: ticks at round levels with
// their step in the axis caption, the colours running from no hit to the
// display maximum, the maximum itself in the top colour.
TEST_F(WaterfallDisplays, PersistenceLevelsAreTickedAtRoundValuesAndColoursEndAtTheDisplayMaximum) {
  start();
  WaterfallUi& ui = *w->waterfallParts->waterfallPanel;
  FExtDPX->resize(1000, 600);
  ui.SBDPXDisplay->click();
  ASSERT_TRUE(FExtDPX->isVisible());
  Waterfall& d = *FExtDPX->SLPDisplay;
  sweeps(3);
  struct Range {
    int top, bottom;
  } ranges[] = {{0, -90}, {-7, -93}, {10, -120}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(testing::Message() << r.bottom << ".." << r.top);
    // Bounded turns: a knob at its limit does not move.
    for (int i = 0; i < 300 && w->settings.sa().maxdpxwdB < r.top; ++i) ui.dpxMaxKnobChange(1);
    for (int i = 0; i < 300 && w->settings.sa().mindpxwdB > r.bottom; ++i) ui.dpxMinKnobChange(-1);
    for (int i = 0; i < 300 && w->settings.sa().mindpxwdB < r.bottom; ++i) ui.dpxMinKnobChange(1);
    for (int i = 0; i < 300 && w->settings.sa().maxdpxwdB > r.top; ++i) ui.dpxMaxKnobChange(-1);
    ASSERT_EQ(w->settings.sa().maxdpxwdB, r.top);
    ASSERT_EQ(w->settings.sa().mindpxwdB, r.bottom);
    const double step = d.historyTickStep();
    ASSERT_GT(step, 0);
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << step;
    // The caption names the step the ticks are drawn at ("18 dBm/div" over
    // ticks at -17.14 and -35.71 was the fault).
    const QString unit = d.historyCaption.section(" - ", 0, 0);
    EXPECT_EQ(d.historyCaption, unit + " - " + QString::number(step) + " " + unit + "/div");
    const std::vector<double> ticks = d.historyTickValues();
    ASSERT_GE(ticks.size(), 3u);
    for (double v : ticks) {
      EXPECT_NEAR(v / step, std::round(v / step), 1e-9) << v;
      EXPECT_GE(v, r.bottom);
      EXPECT_LE(v, r.top);
    }
  }
  // Colours: 0 hits is the background's end of the scale, the display
  // maximum its top, for any maximum the knob gives.
  for (int target : {20, 7, 29}) {
    SCOPED_TRACE(target);
    for (int i = 0; i < 300 && w->settings.sa().dpxphogrd < target; ++i) ui.dpxDepthKnobChange(1);
    for (int i = 0; i < 300 && w->settings.sa().maxdpxHits < target; ++i) ui.dpxDisplayMaxKnobChange(1);
    for (int i = 0; i < 300 && w->settings.sa().maxdpxHits > target; ++i) ui.dpxDisplayMaxKnobChange(-1);
    ASSERT_EQ(w->settings.sa().maxdpxHits, target);
    EXPECT_EQ(d.levelMin(), 0);
    EXPECT_EQ(d.levelMax(), target);
    EXPECT_EQ(d.colourOf(target), d.colourOf(1e9));
    EXPECT_NE(d.colourOf(target - 1), d.colourOf(target));
    EXPECT_EQ(d.colourOf(0), d.colourOf(-1));
  }
}

TEST_F(WaterfallDisplays, WindowsMadeAfterTheMainWindowShowWhenTheySwitchedOnBefore) {
  // As at program start: the main window first, its windows after it, and
  // the SA started from the command line with both displays on.
  delete FExtWF;
  delete FExtDPX;
  FExtWF = nullptr;
  FExtDPX = nullptr;
  {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeBool("settings", "DPXDisplay", true);
    store.writeBool("settings", "WFON", true);
    store.writeInteger("settings", "WFSelected", 1);
  }
  configureVirtualDevice();
  args = {"-SSA"};
  w = std::make_unique<TfMIRAVOLT>();
  FExtWF = new TFExtWF();
  FExtDPX = new TFExtDPX();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  EXPECT_TRUE(FExtWF->isVisible());
  EXPECT_TRUE(FExtDPX->isVisible());
  EXPECT_TRUE(w->waterfallParts->dpxFeed->dpxMatrix.exists());
  sweeps(3);
  EXPECT_GT(FExtWF->SLWaterfall1->linesPushed(), w->settings.sa().WFSamplesext);
}

TEST(DetachedWindows, AutoHideShowsMenusAtTheTopEdgeAndThePanelAtTheBottom) {
  TFExtWF win;
  win.resize(709, 500);
  EXPECT_GE(win.width(), TFExtDisplay::kMinWidth);
  win.resize(800, 219);
  EXPECT_GE(win.height(), TFExtDisplay::kMinHeight);
  win.resize(800, 500);
  win.show();
  win.applyAutoHide(true);
  EXPECT_FALSE(win.MainMenu1->isVisible());
  EXPECT_FALSE(win.Panel1->isVisible());
  const int h = win.SLWaterfall1->height();
  struct {
    int y;
    bool menus, panel;
  } moves[] = {{h / 2, false, false}, {2, true, false}, {h / 2, false, false}, {h - 2, false, true}, {h / 2, false, false}};
  for (const auto& m : moves) {
    win.displayMouseMove(m.y);
    EXPECT_EQ(win.MainMenu1->isVisible(), m.menus) << m.y;
    EXPECT_EQ(win.Panel1->isVisible(), m.panel) << m.y;
  }
  win.applyAutoHide(false);
  EXPECT_TRUE(win.MainMenu1->isVisible());
  EXPECT_TRUE(win.Panel1->isVisible());
  // The hold button holds the display.
  win.SBWFHoldExt->click();
  EXPECT_TRUE(win.SLWaterfall1->hold());
}

}  // namespace
