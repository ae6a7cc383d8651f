// The spectrum analyzer on the virtual device with threaded processing: the
// road from power-on to the live trace on the scope.
#include <gtest/gtest.h>

#include <QComboBox>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/engine/mainwindow_sa.h"
#include "app/markers/mainwindow_markers.h"
#include "gui/display/sapanel_ui.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/markers/markerbar_ui.h"
#include "base/uipost.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "support/workerclock.h"
#include "support/noisestats.h"
#include "gui/windowtest_ui.h"

namespace {

class ThreadedSA : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;

  std::unique_ptr<TfMIRAVOLT> powerOnWithSA() {
    configureVirtualDevice();
    args = {"-SSA"};
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, wclock);
    return w;
  }
};

TEST_F(ThreadedSA, TheLiveTraceComesFromTheProcessor) {
  auto w = powerOnWithSA();
  ASSERT_TRUE(w->powerOn);
  ASSERT_TRUE(w->settings.sa().rSAProcThread);
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_NE(w->saProc, nullptr);
  EXPECT_TRUE(w->saProc->isRunning());
  const int n = w->modes->saPointCount;
  ASSERT_GT(n, 0);
  // The device's gain modes are offered in the SA panel.
  ASSERT_EQ(w->panelParts->saPanel->CBRXGainModeSA->count(), 2);
  EXPECT_EQ(w->panelParts->saPanel->CBRXGainModeSA->itemText(1), "AGC");

  // The processor's worker replaced the SA's own worker; TimerSA's step
  // collects the processor's traces. The worker is a real thread, so the
  // ticks are repeated until a trace has come.
  EXPECT_FALSE(w->saParts->VrSAThread->isActive());
  const ScopeChannel& live = w->SLScope1->channel(0);
  // Bounded by time, not by a count of ticks: under the sanitizers on a busy
  // machine a trace can take far longer than a tick's millisecond.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < patience && live.data.size() != size_t(n)) {
    w->saStep->TimerSATimer();
    ASSERT_TRUE(w->modes->isSARunning());
    if (live.data.size() != size_t(n)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(live.data.size(), size_t(n));
  EXPECT_EQ(w->modes->saPointIndex, n);
  EXPECT_TRUE(w->SLScope1->hold());
  // The virtual device's noise: every point finite, the floor flat.
  const mvtest::NoiseStats noise = mvtest::noiseStats(live.data, 20);
  EXPECT_TRUE(noise.finite);
  EXPECT_GT(noise.shareWithin, 0.95);
  // Its median where the chain puts it. One sweep's median of 512 correlated
  // bins wanders by about a third of a dB and now and then lies beyond 1 dB;
  // over ten sweeps, a display time apart, it stays within a few tenths.
  // The clock moves one display time after each trace, never while the
  // ticks wait for the worker: on a slow machine many ticks pass before a
  // trace, and a clock run far ahead of the worker shows a cut trace.
  // Even one display time can be too short for the worker under the
  // sanitizers: the scope then shows the part it has, which is not a sweep.
  std::vector<double> last = live.data, allSweeps = live.data;
  wclock.advanceMs(w->settings.sa().minUpdateTimeSAScope);
  for (int sweeps = 1; std::chrono::steady_clock::now() < patience && sweeps < 10;) {
    w->saStep->TimerSATimer();
    ASSERT_TRUE(w->modes->isSARunning());
    if (live.data != last && live.data.size() == size_t(n)) {
      ++sweeps;
      last = live.data;
      allSweeps.insert(allSweeps.end(), last.begin(), last.end());
      wclock.advanceMs(w->settings.sa().minUpdateTimeSAScope);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(allSweeps.size(), 10 * size_t(n));
  EXPECT_NEAR(mvtest::medianOf(allSweeps),
              mvtest::virtualNoiseMedianDb(w->modes->layout().saFFTOrder, w->modes->proc.getRXGainInUse(),
                                           w->settings.tsa().RXLevOffset),
              1.0);

  // A parameter change pauses and restarts the processor.
  EXPECT_EQ(w->modes->SAProcStop(1), 0);
  EXPECT_FALSE(w->saProc->isRunning());
  EXPECT_EQ(w->modes->SAProcCheck(1), 0);
  EXPECT_TRUE(w->saProc->isRunning());

  // Folding replaces the user's frame count and restarts the processor;
  // back at Average the user's count returns.
  w->settings.sa().rnVF = 6;
  w->settings.sa().FoldingrnVF = 3;
  for (int type : {4, 1}) {
    w->saFilterParts->CBVFType->setCurrentIndex(type);
    emit w->saFilterParts->CBVFType->activated(type);
    EXPECT_EQ(w->settings.sa().VFType, type);
    EXPECT_EQ(w->settings.sa().rnVF, type == 4 ? 3 : 6);
    EXPECT_TRUE(w->saProc->isRunning());
    EXPECT_TRUE(w->modes->isSARunning());
  }

  w->SBPower->click();
  EXPECT_FALSE(w->powerOn);
  EXPECT_FALSE(w->TimerSA->isActive());
}

TEST_F(ThreadedSA, TheHoldButtonsOfTheMarkerBarBringTheHeldTraces) {
  auto w = powerOnWithSA();
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_NE(w->saProc, nullptr);
  const int n = w->modes->saPointCount;
  ASSERT_GT(n, 0);
  w->markerParts->markerBar->SBMaxHold->click();
  w->markerParts->markerBar->SBMinHold->click();
  ASSERT_TRUE(w->markerParts->markerBar->SBMaxHold->down());
  EXPECT_TRUE(w->SLScope1->title.startsWith("SA MaxHold MinHold - ")) << w->SLScope1->title.toStdString();

  // The held traces come with the processor's traces; a trace it finished
  // before it took the new settings carries no holds yet. As above the
  // worker is a real thread, so the ticks go on until the holds are there.
  const ScopeChannel &live = w->SLScope1->channel(0), &maxCh = w->SLScope1->channel(1),
                     &minCh = w->SLScope1->channel(2);
  auto holdsAroundTheLiveTrace = [&] {
    if (live.data.size() != size_t(n) || maxCh.data.size() != size_t(n) || minCh.data.size() != size_t(n))
      return false;
    for (int i = 0; i < n; ++i)
      if (maxCh.data[i] < live.data[i] || minCh.data[i] > live.data[i]) return false;
    return true;
  };
  for (int i = 0; i < 5000 && !holdsAroundTheLiveTrace(); ++i) {
    w->saStep->TimerSATimer();
    if (!holdsAroundTheLiveTrace()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(holdsAroundTheLiveTrace());

  // Up again: the title and the scope drop them.
  w->markerParts->markerBar->SBMaxHold->click();
  w->markerParts->markerBar->SBMinHold->click();
  EXPECT_TRUE(w->SLScope1->title.startsWith("SA - ")) << w->SLScope1->title.toStdString();
  EXPECT_TRUE(maxCh.data.empty());
  EXPECT_TRUE(minCh.data.empty());
}

}  // namespace
