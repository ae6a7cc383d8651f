// The spectrum analyzer as a user sees it: power on the virtual device,
// start the SA and watch the live trace, the axes and the title on the scope.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "display/scopezoom.h"
#include "engine/modecontrol.h"
#include "base/uipost.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "support/workerclock.h"
#include "support/noisestats.h"
#include "gui/windowtest_ui.h"

namespace {

class SADisplay : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;
};

TEST_F(SADisplay, TenSweepsOfTheVirtualDeviceFillTheLiveTraceAcrossTheSARange) {
  configureVirtualDevice();
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  runMachineToIdle(*w, wclock);
  ASSERT_TRUE(w->modes->isSARunning());
  const int n = w->modes->saPointCount;
  ASSERT_GT(n, 0);
  Scope& s = *w->SLScope1;

  // The processor's worker is a real thread: collect until ten sweeps have
  // reached the scope, a display time apart.
  const ScopeChannel& live = s.channel(0);
  std::vector<double> last;
  std::vector<double> allSweeps;
  int sweeps = 0;
  for (int i = 0; i < 20000 && sweeps < 10; ++i) {
    ASSERT_EQ(w->modes->proc.SAProcThreaded(), 0);
    if (live.data.size() == size_t(n) && live.data != last) {
      ++sweeps;
      last = live.data;
      allSweeps.insert(allSweeps.end(), last.begin(), last.end());
      wclock.advanceMs(w->settings.sa().minUpdateTimeSAScope);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(sweeps, 10);
  ASSERT_EQ(live.data.size(), size_t(n));
  EXPECT_EQ(live.name, "Spectrum");

  // The virtual device's noise: every point finite, the floor flat, its
  // median where the chain puts it. One sweep's median of 512 correlated
  // bins wanders by about 0.4 dB, so the level is judged over all ten.
  const mvtest::NoiseStats noise = mvtest::noiseStats(live.data, 20);
  EXPECT_TRUE(noise.finite);
  EXPECT_GT(noise.shareWithin, 0.95);
  EXPECT_NEAR(mvtest::medianOf(allSweeps),
              mvtest::virtualNoiseMedianDb(w->modes->layout().saFFTOrder, w->modes->proc.getRXGainInUse(),
                                           w->settings.tsa().RXLevOffset),
              1.0);
  // The automatic Y range of the start has been applied.
  const auto range = scopezoom::autoYRange(0, w->modes->saGainManual);
  ASSERT_TRUE(range);
  EXPECT_DOUBLE_EQ(s.zoomMin(ScopeAxisId::Y), range->first);
  EXPECT_DOUBLE_EQ(s.zoomMax(ScopeAxisId::Y), range->second);

  // The X axis spans the sweep, one point per data unit, unzoomed.
  const ScopeAxis& x = s.xAxis();
  EXPECT_DOUBLE_EQ(x.tickMin, w->modes->layout().fStartSA * 1e-6);
  EXPECT_DOUBLE_EQ(x.tickMax, w->modes->layout().fStopSA * 1e-6);
  EXPECT_DOUBLE_EQ(x.dataMax, n - 1);
  EXPECT_DOUBLE_EQ(s.currentMin(ScopeAxisId::X), 0);
  EXPECT_DOUBLE_EQ(s.currentMax(ScopeAxisId::X), n - 1);
  EXPECT_GT(w->modes->layout().fStopSA, w->modes->layout().fStartSA);
  EXPECT_TRUE(x.caption.startsWith("MHz - VSpan: ")) << x.caption.toStdString();
  EXPECT_TRUE(s.title.startsWith("SA - FCent.:")) << s.title.toStdString();

  // The picture shows it: the trace is drawn in the live colour.
  const QImage img = s.copyToBitmap();
  const QRect plot = s.plotRect();
  const QColor traceColour(w->settings.sa().clChSA & 0xFF, (w->settings.sa().clChSA >> 8) & 0xFF,
                           (w->settings.sa().clChSA >> 16) & 0xFF);
  int traced = 0;
  for (int px = plot.left(); px <= plot.right(); px += 8)
    for (int py = plot.top(); py <= plot.bottom(); ++py)
      if (img.pixelColor(px, py) == traceColour) {
        ++traced;
        break;
      }
  EXPECT_GT(traced, plot.width() / 8 / 2);

  // Power-off removes the channels of loaded files and hides the others.
  s.addChannel("file.scan");
  w->SBPower->click();
  EXPECT_FALSE(w->powerOn);
  EXPECT_EQ(s.channelCount(), 9);
  EXPECT_TRUE(s.title.isEmpty());
  EXPECT_TRUE(s.channel(0).name.isEmpty());
}

}  // namespace
