#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>
#include <cstdlib>
#include <filesystem>

#include "app/mainwindow.h"
#include "display/modestrip_ui.h"
#include "engine/modecontrol.h"
#include "peers/logcapture.h"
#include "platform/widgets/speedbutton.h"
#include "support/windowtest_ui.h"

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
  configureVirtualDevice();
  cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt").writeBool("settings", "rSAProcThread", false);
  args = {"-POWERON"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, clock);
  ASSERT_TRUE(w->powerOn);
  mvtest::LogCapture log;
  ModeStripUi& strip = *w->modeStrip;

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
  shot(*w, "sweeper_on");
  strip.SBSweeper->click();
  EXPECT_FALSE(w->modes->isSweeperRunning());
  EXPECT_FALSE(w->TimerSweeper->isActive());

  strip.SBTSA->click();
  EXPECT_TRUE(w->modes->isTSARunning());
  EXPECT_FALSE(log.hasSubstring("tsa_start return"));
  EXPECT_EQ(w->modes->tx.scan.tsaPointCount(), w->fNStep);
  // The Y axis is captioned by the display format in force.
  EXPECT_EQ(w->yAxisBaseTexts[0], "Logmag dB");
  shot(*w, "tsa_on");
  strip.SBTSA->click();
  EXPECT_FALSE(w->modes->isTSARunning());
  EXPECT_FALSE(strip.SBTSA->down());
  EXPECT_EQ(w->modes->tx.scan.tsaPointCount(), 0);
  shot(*w, "all_off");
}

}  // namespace
