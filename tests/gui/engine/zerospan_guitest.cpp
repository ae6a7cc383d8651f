// Zero span, the video trigger and the cleaning filters on the virtual
// device, driven through the window's own controls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/engine/mainwindow_sa.h"
#include "app/display/mainwindow_waterfall.h"
#include "settings/mainsettings.h"
#include "engine/housekeeping.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/waterfall_ui.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "gui/engine/safilters_ui.h"
#include "engine/sastep.h"
#include "gui/engine/zerospan_ui.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"
#include "support/fakeclock.h"
#include "support/workerclock.h"
#include "support/noisestats.h"
#include "gui/windowtest_ui.h"

namespace {

class ZeroSpanWindow : public mvtest::WindowTest {
 protected:
  mvtest::WorkerFriendlyClock wclock;

  std::unique_ptr<TfMIRAVOLT> powerOnWithSA() {
    configureVirtualDevice();
    args = {"-SSA"};
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, wclock);
    return w;
  }
  // Ticks TimerSA until the live channel holds n points (the processor's
  // worker is a real thread).
  static bool collect(TfMIRAVOLT& w, size_t n) {
    const ScopeChannel& live = w.SLScope1->channel(0);
    for (int i = 0; i < 8000 && live.data.size() != n; ++i) {
      w.saStep->TimerSATimer();
      if (!w.modes->isSARunning()) return false;
      if (live.data.size() != n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return live.data.size() == n;
  }
};

TEST_F(ZeroSpanWindow, FillsTheTimeAxisWithNoiseAtItsPredictedLevelAndGivesWayToTheLOFilter) {
  auto w = powerOnWithSA();
  ASSERT_TRUE(w->modes->isSARunning());
  // The default settings on the virtual device run the threaded processor.
  ASSERT_TRUE(w->saProc && w->saProc->isRunning());
  const int64_t span = w->rxDevice->SpanSA;
  ZeroSpanUi& zs = *w->saFilterParts->zeroSpanPanel;

  // The embedded waterfall runs along; in zero span it has no frequency
  // axis to show and steps aside.
  w->waterfallParts->waterfallPanel->WaterFall1Click();
  const Waterfall& wf = *w->waterfallParts->waterfallPanel->SLWaterfall1;
  const auto waterfallShown = [&wf] { return wf.isVisibleTo(wf.parentWidget()); };
  ASSERT_TRUE(waterfallShown());

  w->settings.sa().ZeroSpanMode = 0;
  w->settings.sa().ZeroSpanNBin = 1;
  w->settings.sa().ZStimebase = 100;
  zs.SBZeroSpan->click();
  ASSERT_EQ(w->modes->zeroSpanActive, 1);
  EXPECT_FALSE(waterfallShown());
  EXPECT_TRUE(zs.SBZeroSpan->down());
  EXPECT_FALSE(zs.TabSheetZeroSpan->isHidden());
  EXPECT_FALSE(zs.mKnobTimeBase->isHidden());
  EXPECT_FALSE(w->panelParts->saPanel->VrNumEditSpanSA->isEnabled());
  // One point per 512-sample frame at 1 MS/s over 100 ms.
  const int points = static_cast<int>(std::trunc(100e-3 * w->rxDevice->fCampZeroSpan / w->settings.sa().FFTSizeZS + 1));
  ASSERT_EQ(w->modes->zsPoints, points);
  EXPECT_EQ(zs.LTimeBase->text(), "100ms");
  ASSERT_TRUE(collect(*w, size_t(points)));
  const std::vector<double>& live = w->SLScope1->channel(0).data;
  // Each point is the power of one noise bin: exponential, its median ln 2
  // below the mean the sample distribution and the window give.
  const int order = static_cast<int>(std::lround(std::log2(w->settings.sa().FFTSizeZS)));
  EXPECT_NEAR(mvtest::medianOf(live),
              mvtest::virtualNoiseMedianDb(order, w->modes->proc.getRXGainInUse(), w->settings.tsa().RXLevOffset), 2.0);

  // The video trigger explains its level.
  SAFiltersUi& f = *w->saFilterParts->saFiltersPanel;
  f.SBTriggerVideoSA->click();
  EXPECT_TRUE(f.SBTriggerVideoSA->down());
  EXPECT_EQ(f.LVT->text().left(5), "Level");
  EXPECT_TRUE(f.LTriggerSATH->text().startsWith(QString::number(w->settings.sa().triggerSATHFFT, 'f', 1)));
  f.SBTriggerVideoSA->click();

  // The LO filter needs the unthreaded road: zero span gives way.
  w->saParts->SBRemoveLOImg->click();
  EXPECT_TRUE(w->saParts->SBRemoveLOImg->down());
  EXPECT_EQ(w->modes->zeroSpanActive, 0);
  EXPECT_FALSE(zs.SBZeroSpan->down());
  EXPECT_FALSE(w->saProc->isRunning());
  EXPECT_EQ(w->rxDevice->SpanSA, span);
  EXPECT_TRUE(waterfallShown());
  EXPECT_FALSE(f.TabSheetFiltersSettings->isHidden());
  // ... and refuses to start while it is on.
  zs.SBZeroSpan->click();
  EXPECT_FALSE(zs.SBZeroSpan->down());
  EXPECT_EQ(w->modes->zeroSpanActive, 0);

  w->saParts->SBRemoveLOImg->click();
  EXPECT_TRUE(w->saProc->isRunning());
  zs.SBZeroSpan->click();
  EXPECT_EQ(w->modes->zeroSpanActive, 1);
  EXPECT_FALSE(waterfallShown());
  zs.SBZeroSpan->click();
  EXPECT_EQ(w->modes->zeroSpanActive, 0);
  EXPECT_TRUE(waterfallShown());
  EXPECT_EQ(w->rxDevice->SpanSA, span);
  EXPECT_TRUE(w->panelParts->saPanel->VrNumEditSpanSA->isEnabled());
  EXPECT_TRUE(zs.mKnobTimeBase->isHidden());
  // The zero-span tab goes with it, as it was before zero span was first used.
  EXPECT_TRUE(zs.TabSheetZeroSpan->isHidden());
  EXPECT_TRUE(w->modes->isSARunning());

  w->SBPower->click();
  EXPECT_FALSE(w->powerOn);
}

// Each acquisition of zero span, chosen on its selector while zero span
// runs, keeps the SA running and fills the time axis; the SA stopped in zero
// span and started again reads its markers in frequency units.
TEST_F(ZeroSpanWindow, EveryModeKeepsTheSARunningAndTheMarkersReadFrequencyAfterARestart) {
  auto w = powerOnWithSA();
  ASSERT_TRUE(w->modes->isSARunning());
  ZeroSpanUi& zs = *w->saFilterParts->zeroSpanPanel;
  const std::string frequencyUnit = w->scopeAxes->markerUnitText;
  w->settings.sa().ZStimebase = 10;
  zs.SBZeroSpan->click();
  ASSERT_EQ(w->modes->zeroSpanActive, 1);
  const std::string timeUnit = w->scopeAxes->markerUnitText;
  EXPECT_NE(timeUnit, frequencyUnit);

  struct Case {
    int mode;
    const char* name;
  };
  for (const Case& c : {Case{1, "Zero-IF demodulation"}, Case{2, "IF demodulation"}, Case{0, "FFT"}}) {
    SCOPED_TRACE(c.name);
    mainLevelLog().mainLog.clear();
    zs.CBZeroSpanMode->setCurrentIndex(c.mode);
    ASSERT_EQ(zs.CBZeroSpanMode->currentText().toStdString(), c.name);
    zs.CBZeroSpanModeChange();
    ASSERT_TRUE(w->modes->isSARunning());
    ASSERT_EQ(w->modes->zeroSpanActive, 1);
    EXPECT_TRUE(w->saProc->isRunning());
    EXPECT_EQ(w->modes->zsPoints, w->modes->zeroSpan.timeBaseToPoints(w->settings.sa().ZStimebase));
    ASSERT_TRUE(collect(*w, size_t(w->modes->zsPoints)));
    for (const std::string& line : mainLevelLog().mainLog.lines()) {
      EXPECT_EQ(line.find("SAProcess Start return"), std::string::npos) << line;
      EXPECT_EQ(line.find("checkErrFunc"), std::string::npos) << line;
    }
    EXPECT_EQ(w->scopeAxes->markerUnitText, timeUnit);
  }

  // Stopped while in zero span, the SA leaves it; started again it reads frequencies.
  ASSERT_EQ(w->modes->sa_stop(), 0);
  EXPECT_EQ(w->modes->zeroSpanActive, 0);
  EXPECT_EQ(w->scopeAxes->markerUnitText, frequencyUnit);
  ASSERT_EQ(w->modes->sa.start(), SAControl::kDone);
  EXPECT_EQ(w->modes->zeroSpanActive, 0);
  EXPECT_EQ(w->scopeAxes->markerUnitText, frequencyUnit);
  w->SBPower->click();
}

// In the IF modes a point is the level of one decimated sample, some 50 dB
// below an FFT bin's on the virtual device: under the fixed level window a
// new zero span starts with, the trace lay below the plot and the scope
// looked empty. Started in an IF mode, or switched to one, the level window
// follows the live trace and the trace is drawn inside the plot.
TEST_F(ZeroSpanWindow, EachIFModeDrawsItsTraceInsideThePlot) {
  auto w = powerOnWithSA();
  ASSERT_TRUE(w->modes->isSARunning());
  ASSERT_TRUE(w->powerOn);
  ZeroSpanUi& zs = *w->saFilterParts->zeroSpanPanel;
  Scope& scope = *w->SLScope1;
  w->settings.sa().ZStimebase = 10;

  // The share of the live trace's points inside the Y window, and the
  // trace's pixels in a picture of the plot.
  const auto insideShare = [&scope] {
    const std::vector<double>& d = scope.channel(0).data;
    const double lo = scope.zoomMin(ScopeAxisId::Y), hi = scope.zoomMax(ScopeAxisId::Y);
    const auto n = std::count_if(d.begin(), d.end(), [&](double v) { return v >= lo && v <= hi; });
    return d.empty() ? 0.0 : double(n) / double(d.size());
  };
  const auto tracePixels = [&scope] {
    QImage img(scope.size(), QImage::Format_ARGB32_Premultiplied);
    scope.render(img);
    const uint32_t bgr = scope.channel(0).colour;
    const QRgb want = qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    const QRect plot = scope.plotRect();
    int n = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
      for (int x = plot.left(); x <= plot.right(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
    return n;
  };
  // Traces of the processor, each followed by a housekeeping pass as the
  // window's timers interleave them; the last pass sees the trace shown. The
  // first trace after a retune may start at the floor level (the processor's
  // reset keeps its point position), so several are taken.
  const auto run = [&] {
    int seen = 0;
    const Subscription counted = w->modes->events.sweepFinished.subscribe([&](const SweepResult& r) {
      if (r.scopeUpdated) ++seen;  // the scope shows this trace
    });
    for (int got = 0; got < 6;) {
      for (int i = 0; i < 20000 && seen == got && w->modes->isSARunning(); ++i) {
        w->saStep->TimerSATimer();
        if (seen == got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (seen == got) return false;
      got = seen;
      w->adaptParts->housekeeping->idleHousekeeping();
      wclock.advanceMs(50);  // past the scope's least update time
    }
    return scope.channel(0).data.size() == size_t(w->modes->zsPoints);
  };

  struct Case {
    int mode;
    const char* name;
  };
  for (const Case& c : {Case{1, "Zero-IF demodulation"}, Case{2, "IF demodulation"}}) {
    SCOPED_TRACE(c.name);
    // Started in the mode.
    w->settings.sa().ZeroSpanMode = c.mode;
    zs.SBZeroSpan->click();
    ASSERT_EQ(w->modes->zeroSpanActive, 1);
    ASSERT_TRUE(run());
    EXPECT_GT(insideShare(), 0.9);
    EXPECT_GT(tracePixels(), 200);
    zs.SBZeroSpan->click();
    ASSERT_EQ(w->modes->zeroSpanActive, 0);
    ASSERT_TRUE(w->modes->isSARunning());

    // Switched to it from the FFT mode, whose trace fits the start window.
    w->settings.sa().ZeroSpanMode = 0;
    zs.SBZeroSpan->click();
    ASSERT_EQ(w->modes->zeroSpanActive, 1);
    ASSERT_TRUE(run());
    EXPECT_GT(insideShare(), 0.9);
    zs.CBZeroSpanMode->setCurrentIndex(c.mode);
    ASSERT_EQ(zs.CBZeroSpanMode->currentText().toStdString(), c.name);
    zs.CBZeroSpanModeChange();
    ASSERT_TRUE(run());
    EXPECT_GT(insideShare(), 0.9);
    EXPECT_GT(tracePixels(), 200);
    zs.SBZeroSpan->click();
    ASSERT_EQ(w->modes->zeroSpanActive, 0);
  }
  w->SBPower->click();
}

}  // namespace
