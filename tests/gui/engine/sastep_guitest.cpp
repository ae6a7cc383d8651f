#include <gtest/gtest.h>

#include <QAction>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/serial/controllerbox.h"
#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "app/mainwindow.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/engine/mainwindow_sa.h"
#include "app/display/mainwindow_waterfall.h"
#include "engine/housekeeping.h"
#include "dsp/slfourier.h"
#include "engine/modecontrol.h"
#include "gui/display/extscopefeed_ui.h"
#include "gui/display/tfextscope.h"
#include "engine/sastep.h"
#include "platform/registry.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "support/noisestats.h"
#include "peers/fakeserialport.h"
#include "gui/windowtest_ui.h"

namespace {

class WindowSA : public mvtest::WindowTest {
 protected:
  // Powers on the virtual device through the state machine and starts the SA.
  std::unique_ptr<TfMIRAVOLT> poweredWindow(bool threaded) {
    configureVirtualDevice();
    cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt").writeBool("settings", "rSAProcThread", threaded);
    args = {"-SSA"};
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, clock);
    return w;
  }
};

TEST_F(WindowSA, TheUnthreadedSAFillsTheLiveChannelNearTheNoiseFloor) {
  auto w = poweredWindow(false);
  ASSERT_TRUE(w->powerOn);
  ASSERT_TRUE(w->modes->isSARunning());
  // Fast cycle with the worker: the timer leaves the step to VrSAThread.
  EXPECT_TRUE(w->saParts->VrSAThread->isActive());
  const int points = w->modes->saPointCount;
  ASSERT_GT(points, 0);
  // The worker gives up one pass every 10 ms.
  for (int i = 0; i < 4; ++i) {
    clock.advanceMs(1);
    w->saStep->VrSAThreadExecute();
  }
  const std::vector<double>& live = w->SLScope1->channel(0).data;
  ASSERT_EQ(static_cast<int>(live.size()), points);
  const double floorDb = mvtest::virtualNoiseMedianDb(w->modes->layout().saFFTOrder, w->modes->proc.getRXGainInUse(),
                                                      w->settings.tsa().RXLevOffset);
  EXPECT_GT(*std::min_element(live.begin(), live.end()), w->settings.io().outOfScaledB + 100);
  // One sweep's median of its correlated bins wanders by about a third of a
  // dB and now and then lies beyond 1 dB; over ten sweeps it stays within a
  // few tenths.
  std::vector<double> last = live, allSweeps = live;
  for (int i = 0, sweeps = 1; i < 1000 && sweeps < 10; ++i) {
    clock.advanceMs(1);
    w->saStep->VrSAThreadExecute();
    if (live != last) {
      ++sweeps;
      last = live;
      allSweeps.insert(allSweeps.end(), last.begin(), last.end());
    }
  }
  ASSERT_EQ(allSweeps.size(), 10 * size_t(points));
  EXPECT_NEAR(mvtest::medianOf(allSweeps), floorDb, 1.0);
  EXPECT_GT(w->saStep->guards.sweepCount, 0);
  // The housekeeping's cycle meter counts the step's sweeps.
  ASSERT_TRUE(w->adaptParts->housekeeping);
  EXPECT_GT(w->adaptParts->housekeeping->saCycle.count, 0);
  EXPECT_DOUBLE_EQ(w->adaptParts->housekeeping->saCycle.lastIntervalMs, w->saStep->guards.sweepInterval);

  w->SBPower->click();
  EXPECT_FALSE(w->saParts->VrSAThread->isActive());
  EXPECT_FALSE(w->TimerSA->isActive());
}

}  // namespace

TEST_F(WindowSA, TheFastCycleAndFilterButtonsAndTheMonitorItemsDriveTheStep) {
  auto w = poweredWindow(false);
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_TRUE(w->saParts->SBBoostST->down());
  ASSERT_TRUE(w->saParts->VrSAThread->isActive());
  // Fast cycle off by the user: the timer alone drives the step.
  w->saParts->SBBoostST->click();
  EXPECT_FALSE(w->settings.sa().boostSA);
  EXPECT_FALSE(w->saParts->VrSAThread->isActive());
  EXPECT_TRUE(w->TimerSA->isActive());
  EXPECT_EQ(w->TimerSA->interval(), 1);
  EXPECT_TRUE(w->saStep->guards.keepFastCycleState);
  w->saParts->SBBoostST->click();
  EXPECT_TRUE(w->saParts->VrSAThread->isActive());

  w->saParts->SBRemoveLOImg->click();
  EXPECT_TRUE(w->settings.sa().RemoveSALOImage);
  EXPECT_TRUE(w->modes->isSARunning());

  const bool on = w->settings.sa().SAResourceMonitor;
  w->saParts->SAresourcemonitorfeature1Click(*w);
  EXPECT_EQ(w->settings.sa().SAResourceMonitor, !on);
  EXPECT_EQ(w->saParts->SAresourcemonitorfeature1->isChecked(), !on);
  EXPECT_EQ(w->saParts->SAResourceMonitor1->isChecked(), !on);
}

TEST_F(WindowSA, ABurstOfBoxTriggerBytesTurnsThePressedTriggerButtonRed) {
  auto w = poweredWindow(false);
  ASSERT_TRUE(w->modes->isSARunning());
  // The trigger panel is not part of this window yet: a button of its name.
  auto* ext = w->findChild<SpeedButton*>("SBTriggerEXTSA");
  if (!ext) ext = new SpeedButton(w.get(), "SBTriggerEXTSA");
  ext->setAllowAllUp(true);
  ext->setDownState(true);
  auto port = std::make_shared<mvtest::FakeSerialState>();
  mvtest::FakeSerialPort box(port);
  box.open();
  ControllerBox boxLink(w->settings, box);
  w->saStep->box = &boxLink;
  w->settings.sa().triggerLineExtReq = 5;
  w->settings.io().TriggerINDevice = 1;
  port->input = {144, 137};
  w->saStep->saTimerStep(false);
  EXPECT_EQ(ext->palette().color(QPalette::ButtonText), QColor(Qt::red));
  port->input = {137};
  clock.advanceMs(200);
  w->saStep->saTimerStep(false);
  EXPECT_EQ(ext->palette().color(QPalette::ButtonText), w->palette().color(QPalette::WindowText));
  w->saStep->box = nullptr;
}

// The external scope in its I/Q mode shows each read from the first rising
// zero crossing of I on (all of it in free run); in its spectrum mode the
// chains append their spectra.
TEST_F(WindowSA, TheExternalScopeShowsTheReadFromItsTriggerOrTheSpectra) {
  TFExtScope ext;
  ext.scopeUse = 1;
  FExtScope = &ext;
  struct Reset {
    ~Reset() { FExtScope = nullptr; }
  } reset;
  auto w = poweredWindow(false);
  ASSERT_TRUE(w->modes->isSARunning());
  // The SA start shows the window with its mode's title.
  EXPECT_TRUE(ext.isVisible());
  EXPECT_EQ(ext.display->title, "Oscilloscope");
  const ScopeChannel& i = ext.display->channel(0);
  const ScopeChannel& q = ext.display->channel(1);

  for (int source : {1, 0}) {
    SCOPED_TRACE(source);
    w->waterfallParts->extScopeFeed->triggerSource = source;
    const int reads = w->saStep->saReadCount;
    for (int k = 0; k < 50 && w->saStep->saReadCount == reads; ++k) {
      clock.advanceMs(1);
      w->saStep->VrSAThreadExecute();
    }
    const std::vector<double>& rxI = w->saStep->rxI;
    ASSERT_FALSE(rxI.empty());
    EXPECT_EQ(i.name, "I (1)");
    EXPECT_EQ(q.name, "Q (2)");
    ASSERT_EQ(i.data.size(), q.data.size());
    // The shown samples are the tail of the read.
    ASSERT_FALSE(i.data.empty());
    EXPECT_TRUE(std::equal(i.data.begin(), i.data.end(), rxI.end() - static_cast<std::ptrdiff_t>(i.data.size())));
    if (source == 0) {
      EXPECT_EQ(i.data.size(), rxI.size());
    } else {
      const size_t at = rxI.size() - i.data.size();
      ASSERT_GE(at, 2u);
      EXPECT_LT(rxI[at - 1], 0);
      EXPECT_GT(rxI[at], 0);
    }
  }

  ext.scopeUse = 3;
  const int reads = w->saStep->saReadCount;
  for (int k = 0; k < 50 && w->saStep->saReadCount == reads; ++k) {
    clock.advanceMs(1);
    w->saStep->VrSAThreadExecute();
  }
  ASSERT_EQ(ext.display->channelCount(), 4);
  EXPECT_EQ(ext.display->channel(0).name, "CH1");
  EXPECT_EQ(ext.display->channel(3).name, "-");
  const size_t half = static_cast<size_t>(w->modes->layout().sRxBufferSA / 2);
  EXPECT_GT(ext.display->channel(0).data.size(), 0u);
  EXPECT_EQ(ext.display->channel(0).data.size() % half, 0u);
  EXPECT_TRUE(ext.display->channel(1).data.empty());
  w->SBPower->click();
}
