#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/cfg.h"
#include "app/mainwindow.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "platform/registry.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "support/windowtest_ui.h"

namespace {

class WindowSA : public mvtest::WindowTest {
 protected:
  // Powers on the virtual device through the state machine and starts the SA.
  std::unique_ptr<TfMIRAVOLT> poweredWindow(bool threaded) {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeInteger("settings", "sdrdevModel", 20);
    store.writeInteger("settings", "SleepBeforeClose", 0);
    store.writeBool("settings", "rSAProcThread", threaded);
    args = {"-SSA"};
    auto w = std::make_unique<TfMIRAVOLT>();
    w->TimerCellula->stop();
    w->show();
    for (int i = 0; i < 200; ++i) {
      w->TimerCellulaTimer();
      clock.advanceMs(15);
      if (w->cellulaState == 0 && i > 2) break;
    }
    drainUiQueue();
    return w;
  }
};

TEST_F(WindowSA, TheUnthreadedSAFillsTheLiveChannelNearTheNoiseFloor) {
  auto w = poweredWindow(false);
  ASSERT_TRUE(w->powerOn);
  ASSERT_TRUE(w->modes->isSARunning());
  // Fast cycle with the worker: the timer leaves the step to VrSAThread.
  EXPECT_TRUE(w->VrSAThread->isActive());
  const int points = w->modes->saPointCount;
  ASSERT_GT(points, 0);
  // The worker gives up one pass every 10 ms.
  for (int i = 0; i < 4; ++i) {
    clock.advanceMs(1);
    w->VrSAThreadExecute();
  }
  const std::vector<double>& live = w->SLScope1->channel(0).data;
  ASSERT_EQ(static_cast<int>(live.size()), points);
  const double mean = std::accumulate(live.begin(), live.end(), 0.0) / points;
  EXPECT_GT(mean, -200.0);
  EXPECT_LT(mean, 50.0);
  // Noise: every point within a few tens of dB of the mean, none at the floor.
  for (double v : live) EXPECT_NEAR(v, mean, 30.0);
  EXPECT_GT(w->saStep->guards.sweepCount, 0);

  w->SBPower->click();
  EXPECT_FALSE(w->VrSAThread->isActive());
  EXPECT_FALSE(w->TimerSA->isActive());
}

}  // namespace
