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
#include "display/mainwindow_scopeaxes.h"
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

// The order matters: the panel is given references to both feeds, so they are made first. The
// scope, its axes and the scope group are used directly here and must already exist.
void TfMIRAVOLT::createWaterfallDisplays() {
  waterfallFeed = std::make_unique<WaterfallFeed>(settings, *modes);
  dpxFeed = std::make_unique<DPXFeed>(settings, *modes);
  WaterfallFeed& f = *waterfallFeed;
  // The device is looked up at each call, so a change of receiver is followed without new wiring.
  // No receiver counts as category 0.
  auto category = [this] { return rxDevice ? rxDevice->getDeviceCategory() : 0; };
  f.deviceCategory = category;
  dpxFeed->deviceCategory = category;
  dpxFeed->frameTime = [this] { return modes->getFrameTimeSA(); };
  // The category function is captured by copy, because this callback outlives the local variable.
  f.freqUnitMHz = [this, category] { return unittexts::freqUnitText(category(), 1000000); };
  f.localTime = [](int& h, int& m, int& s) {
    tempo t;
    const tempoTm* tm = t.localTime();
    h = tm->tm_hour;
    m = tm->tm_min;
    s = tm->tm_sec;
  };
  // The tests run left to right, so the running state is asked only of a processor that exists.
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
  // This is a borrowed pointer; the window keeps ownership, so the housekeeping object must not be
  // replaced while the feed uses it.
  f.rates = housekeeping.get();

  waterfallPanel = std::make_unique<WaterfallUi>(
      Panel3, WaterfallUi::Links{settings, *modes, rxDevice, *SLScope1, *scopeAxes, *waterfallFeed, *dpxFeed, knobAccel,
                                 Splitter1, View1, PopupMenu1, FExtWF, FExtDPX,
                                 [this] { return scopeGroup ? scopeGroup->measuredSAUpdate : 0.0; },
                                 [this] { return scopeAxes->xAxisBaseText; }});
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout()))
    side->insertWidget(side->count() - 1, waterfallPanel->GBWaterfall);

  // The waterfall follows every zoom change and resize of the scope, and is
  // aligned with its plot once the automatic Y zoom has settled.
  auto zoomed = SLScope1->onZoomChanged;
  // The scope has one handler per event, so the former one is kept and run first; assigning
  // without it would cut off whoever set it. Calling this method twice would chain the waterfall's
  // part twice.
  SLScope1->onZoomChanged = [this, zoomed] {
    if (zoomed) zoomed();
    waterfallPanel->SLScope1ZoomChanged();
  };
  auto resized = SLScope1->onResize;
  SLScope1->onResize = [this, resized] {
    if (resized) resized();
    // The resize only schedules the rebuild, whereas a zoom change goes straight to the panel.
    waterfallFeed->scheduleWaterfallReinit();
  };
  scopeGroup->alignWaterfall = [this] { waterfallPanel->alignWaterfallToScope(); };
}
