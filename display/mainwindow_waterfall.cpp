// The window's side of the waterfall and persistence displays: the feeds
// and the panel are made here and wired to the scope, the housekeeping and
// the two windows; the specified handlers are one-line calls.
#include <QSplitter>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "base/tempo.h"
#include "devices/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/dpxfeed.h"
#include "display/scopegroup_ui.h"
#include "display/tfextdpx.h"
#include "display/tfextscope.h"
#include "display/tfextwf.h"
#include "display/unittexts.h"
#include "display/waterfall_ui.h"
#include "display/waterfallfeed.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "platform/widgets/scope.h"

void TfMIRAVOLT::createWaterfallDisplays() {
  waterfallFeed = std::make_unique<WaterfallFeed>(settings, *modes);
  dpxFeed = std::make_unique<DPXFeed>(settings, *modes);
  WaterfallFeed& f = *waterfallFeed;
  auto category = [this] { return rxDevice ? rxDevice->getDeviceCategory() : 0; };
  f.deviceCategory = category;
  dpxFeed->deviceCategory = category;
  dpxFeed->frameTime = [this] { return modes->getFrameTimeSA(); };
  f.freqUnitMHz = [this, category] { return unittexts::freqUnitText(category(), 1000000); };
  f.localTime = [](int& h, int& m, int& s) {
    tempo t;
    const tempoTm* tm = t.localTime();
    h = tm->tm_hour;
    m = tm->tm_min;
    s = tm->tm_sec;
  };
  f.threadedRunning = [this] { return modes->saProc && modes->saProc->exists() && modes->saProc->isRunning(); };
  f.scopeView = [this] {
    wfline::ScopeView v;
    v.fStartHz = static_cast<double>(modes->layout().fStartSA);
    v.zoomMin = SLScope1->zoomMin(ScopeAxisId::X);
    v.zoomMax = SLScope1->zoomMax(ScopeAxisId::X);
    v.tickMin = SLScope1->xAxis().tickMin;
    v.tickMax = SLScope1->xAxis().tickMax;
    return v;
  };
  f.unzoomScopeX = [this] { scopeGroup->unzoomXAxis(); };
  f.touchScopeZoom = [this] { SLScope1->ZoomBy(ScopeAxisId::X, 1.0); };
  auto log = [this](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
  f.log = log;
  dpxFeed->log = log;
  f.rates = housekeeping.get();

  waterfallPanel = std::make_unique<WaterfallUi>(
      Panel3, WaterfallUi::Links{settings, *modes, rxDevice, *SLScope1, *this, *waterfallFeed, *dpxFeed, knobAccel,
                                 Splitter1, View1, PopupMenu1, FExtWF, FExtDPX,
                                 [this] { return scopeGroup ? scopeGroup->measuredSAUpdate : 0.0; },
                                 [this] { return xAxisBaseText; }});
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout()))
    side->insertWidget(side->count() - 1, waterfallPanel->GBWaterfall);

  // The waterfall follows every zoom change and resize of the scope, and is
  // aligned with its plot once the automatic Y zoom has settled.
  auto zoomed = SLScope1->onZoomChanged;
  SLScope1->onZoomChanged = [this, zoomed] {
    if (zoomed) zoomed();
    waterfallPanel->SLScope1ZoomChanged();
  };
  auto resized = SLScope1->onResize;
  SLScope1->onResize = [this, resized] {
    if (resized) resized();
    waterfallFeed->scheduleWaterfallReinit();
  };
  scopeGroup->alignWaterfall = [this] { waterfallPanel->alignWaterfallToScope(); };
}

bool TfMIRAVOLT::extScopeTrigger(int sampleIndex, double i, double q, double iRef, double qRef) {
  return extScopeTrigger_(extScopeTriggerSource, sampleIndex, i, q, iRef, qRef);
}

// In its I/Q mode the external scope shows each read from the trigger on;
// in its spectrum mode the step's chains append their whole spectra, which
// they hand out only while that mode shows.
void TfMIRAVOLT::feedExtScopeIQ(const double* i, const double* q, int n) {
  TFExtScope* x = FExtScope;
  const bool shown = x && x->isVisible();
  const bool spectra = shown && x->scopeUse == 3;
  if (saStep && spectra != static_cast<bool>(saStep->router.spectrumSink)) {
    saStep->router.spectrumSink = nullptr;
    if (spectra)
      saStep->router.spectrumSink = [x](const std::vector<double>& s) {
        for (double v : s) x->display->appendPoint(0, v);
        x->display->update();
      };
  }
  if (!shown) return;
  Scope& d = *x->display;
  if (x->scopeUse == 1) {
    d.clearChannel(0);
    d.clearChannel(1);
    d.channel(0).name = "I (1)";
    d.channel(1).name = "Q (2)";
    for (int k = 0; k < n; ++k) {
      if (!extScopeTrigger(k, i[k], q[k], 0, 0)) continue;
      d.appendPoint(0, i[k]);
      d.appendPoint(1, q[k]);
    }
    d.update();
  } else if (x->scopeUse == 3) {
    static const char* const names[] = {"CH1", "-", "-", "-"};
    while (d.channelCount() < 4) d.addChannel();
    for (int c = 0; c < 4; ++c) {
      d.clearChannel(c);
      d.channel(c).name = names[c];
    }
  }
}
