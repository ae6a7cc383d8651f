#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>
#include <cstdlib>
#include <filesystem>

#include <QLabel>
#include <QProgressBar>

#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_tsapanel.h"
#include "settings/mainsettings.h"
#include "base/numformat.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "engine/modecontrol.h"
#include "gui/widgets/scope.h"
#include "peers/logcapture.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"

namespace {

class WindowTXModes : public mvtest::WindowTest {
 protected:
  // A picture of the window for a look at it (MV_SHOT_DIR names a folder).
  static void shot(TfMIRAVOLT& w, const char* name) {
    if (const char* d = std::getenv("MV_SHOT_DIR")) w.grab().save(QString("%1/%2.png").arg(d, name));
  }
};

// The mode strip's GEN, SWE and SNA buttons on the virtual device, as a user
// presses them: each mode runs while its button is down and stops with it.
TEST_F(WindowTXModes, GeneratorSweeperAndTrackingFromTheModeStrip) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  mvtest::LogCapture log;
  ModeStripUi& strip = *w->modeParts->modeStrip;

  strip.SBGEN->click();
  EXPECT_TRUE(w->modes->isGENOn());
  EXPECT_TRUE(strip.SBGEN->down());
  EXPECT_TRUE(log.has("gen_start"));
  EXPECT_FALSE(log.hasSubstring("gen_start return"));
  shot(*w, "gen_on");
  strip.SBGEN->click();
  EXPECT_FALSE(w->modes->isGENOn());
  EXPECT_TRUE(log.has("gen_stop"));

  strip.SBSweeper->click();
  ASSERT_TRUE(w->modes->isSweeperRunning());
  EXPECT_TRUE(strip.SBSweeper->down());
  const int64_t first = w->modes->tx.scan.tsaFreq;
  // Two ticks of the sweeper's timer.
  for (int i = 0; i < 2; ++i) {
    QTimerEvent tick(w->TimerSweeper->timerId());
    QCoreApplication::sendEvent(w->TimerSweeper, &tick);
  }
  EXPECT_GT(w->modes->tx.scan.tsaFreq, first);
  // The read-out follows the swept point.
  TSAPanelUi& panel = *w->tsaGenParts->tsaPanel;
  EXPECT_TRUE(panel.STSweepFreq->isVisibleTo(panel.PTSA));
  EXPECT_EQ(panel.STSweepFreq->text().toStdString(),
            numformat::formatN(static_cast<double>(w->modes->tx.scan.tsaFreq) / 1e6, 3));
  EXPECT_EQ(panel.ProgressBarSweeper->value(), 2);
  EXPECT_EQ(panel.ProgressBarSweeper->maximum(), w->settings.tsa().fNStep - 1);
  shot(*w, "sweeper_on");
  strip.SBSweeper->click();
  EXPECT_FALSE(w->modes->isSweeperRunning());
  EXPECT_FALSE(w->TimerSweeper->isActive());
  EXPECT_FALSE(panel.STSweepFreq->isVisibleTo(panel.PTSA));
  EXPECT_EQ(panel.ProgressBarSweeper->value(), 0);

  strip.SBTSA->click();
  EXPECT_TRUE(w->modes->isTSARunning());
  EXPECT_FALSE(log.hasSubstring("tsa_start return"));
  EXPECT_EQ(w->modes->tx.scan.tsaPointCount(), w->settings.tsa().fNStep);
  // The Y axis is captioned by the display format in force.
  EXPECT_EQ(w->scopeAxes->yAxisBaseTexts[0], "Logmag dB");
  shot(*w, "tsa_on");
  strip.SBTSA->click();
  EXPECT_FALSE(w->modes->isTSARunning());
  EXPECT_FALSE(strip.SBTSA->down());
  EXPECT_EQ(w->modes->tx.scan.tsaPointCount(), 0);
  shot(*w, "all_off");
}

// A scan is drawn over its point index with the RX frequencies of its ends
// as ticks; a TX offset adds the TX frequencies on a second axis, which the
// stop takes away again.
TEST_F(WindowTXModes, TrackingScanAxesWithAndWithoutATXOffset) {
  auto w = startUnthreadedVirtualWindow({"-POWERON"});
  ASSERT_TRUE(w->powerOn);
  Scope& scope = *w->SLScope1;
  const double unit = static_cast<double>(w->settings.tsa().TSAfFact);
  w->settings.tsa().TSAfStart = 100'000'000;
  w->settings.tsa().fEnd = 500'000'000;
  for (const int64_t offset : {0, 2'000'000}) {
    w->settings.tsa().FTXRXOffset = 1;  // TX offset
    w->settings.tsa().fOffset = offset;
    w->modes->scanMethod.applyOffsetMode();
    w->modeParts->modeStrip->SBTSA->click();
    ASSERT_TRUE(w->modes->isTSARunning()) << offset;
    const ScopeAxis& x = scope.xAxis();
    EXPECT_EQ(x.dataMax, w->settings.tsa().fNStep - 1);
    EXPECT_DOUBLE_EQ(x.tickMin, static_cast<double>(w->settings.tsa().TSAfStart) / unit);
    EXPECT_DOUBLE_EQ(x.tickMax, static_cast<double>(w->settings.tsa().fEnd) / unit);
    const ScopeAxis& x2 = scope.axis(ScopeAxisId::X2);
    EXPECT_EQ(x2.visible, offset != 0);
    if (offset != 0) {
      EXPECT_DOUBLE_EQ(x2.tickMin, static_cast<double>(w->settings.tsa().TSAfStart + offset) / unit);
      EXPECT_DOUBLE_EQ(x2.tickMax, static_cast<double>(w->settings.tsa().fEnd + offset) / unit);
      EXPECT_EQ(w->scopeAxes->xAxisBaseText, "RX MHz");
      EXPECT_EQ(w->scopeAxes->xAxis2BaseText, "TX MHz");
      shot(*w, "tsa_tx_offset");
    } else {
      EXPECT_EQ(w->scopeAxes->xAxisBaseText, "MHz");
    }
    w->modeParts->modeStrip->SBTSA->click();
    EXPECT_FALSE(scope.axis(ScopeAxisId::X2).visible);
    EXPECT_TRUE(scope.channel(0).data.empty());
  }
}

}  // namespace
