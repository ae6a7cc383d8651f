// The window's side of the waterfall and persistence displays: the feeds
// and the panel are made here and wired to the scope, the housekeeping and
// the two windows; the specified handlers are one-line calls.
#include <QSplitter>
#include <QVBoxLayout>

#include "app/display/mainwindow_waterfall.h"

#include "app/mainwindow.h"
#include "app/devices/mainwindow_adapt.h"
#include "base/tempo.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/dpxfeed.h"
#include "gui/display/extscopefeed_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextscope.h"
#include "gui/display/tfextwf.h"
#include "display/unittexts.h"
#include "gui/display/waterfall_ui.h"
#include "display/waterfallfeed.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/widgets/scope.h"

// Builds the waterfall and persistence feeds and the panel that shows them, and ties them to the
// main scope. The feeds hold no window pointer of their own here: they reach the receiver, the
// modes and the scope through callbacks that read the present state at each call. Zoom changes and
// resizes then travel from the scope through its handlers to the panel and the feed. The scope,
// its group and the housekeeping must exist before createWaterfallDisplays runs.
WaterfallParts::WaterfallParts() = default;
WaterfallParts::~WaterfallParts() = default;

void WaterfallParts::createWaterfallDisplays(TfMIRAVOLT& w) {
  waterfallFeed = std::make_unique<WaterfallFeed>(w.settings, *w.modes);
  dpxFeed = std::make_unique<DPXFeed>(w.settings, *w.modes);
  WaterfallFeed& f = *waterfallFeed;
  // Looks up the receiver at each call, so a later change of device is followed; without one the
  // category is 0.
  auto category = [&w] { return w.rxDevice ? w.rxDevice->getDeviceCategory() : 0; };
  f.deviceCategory = category;
  dpxFeed->deviceCategory = category;
  dpxFeed->frameTime = [&w] { return w.modes->getFrameTimeSA(); };
  // Captures the category function by copy, as the local one ends with this method.
  f.freqUnitMHz = [category] { return unittexts::freqUnitText(category(), 1000000); };
  f.localTime = [](int& h, int& m, int& s) {
    tempo t;
    const tempoTm* tm = t.localTime();
    h = tm->tm_hour;
    m = tm->tm_min;
    s = tm->tm_sec;
  };
  // The pointer is tested first, so this is simply false while there is no SA processing thread.
  f.threadedRunning = [&w] { return w.modes->saProc && w.modes->saProc->exists() && w.modes->saProc->isRunning(); };
  // Start frequency, zoom and tick limits are taken together in one call, so the feed works from a
  // single view of the X axis.
  f.scopeView = [&w] {
    wfline::ScopeView v;
    v.fStartHz = static_cast<double>(w.modes->layout().fStartSA);
    v.zoomMin = w.SLScope1->zoomMin(ScopeAxisId::X);
    v.zoomMax = w.SLScope1->zoomMax(ScopeAxisId::X);
    v.tickMin = w.SLScope1->xAxis().tickMin;
    v.tickMax = w.SLScope1->xAxis().tickMax;
    return v;
  };
  f.unzoomScopeX = [&w] { w.scopeGroup->unzoomXAxis(); };
  f.touchScopeZoom = [&w] { w.SLScope1->ZoomBy(ScopeAxisId::X, 1.0); };
  auto log = [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
  f.log = log;
  dpxFeed->log = log;
  // A borrowed pointer: adaptParts keeps the ownership, so the housekeeping must outlive its use
  // by the feed.
  f.rates = w.adaptParts->housekeeping.get();

  waterfallPanel = std::make_unique<WaterfallUi>(
      w.Panel3, WaterfallUi::Links{w.settings, *w.modes, w.rxDevice, *w.SLScope1, *w.scopeAxes, *waterfallFeed, *dpxFeed,
                                   w.knobAccel, w.Splitter1, w.View1, w.PopupMenu1, FExtWF, FExtDPX,
                                   [&w] { return w.scopeGroup ? w.scopeGroup->measuredSAUpdate : 0.0; },
                                   [&w] { return w.scopeAxes->xAxisBaseText; }});
  // Inserts ahead of the layout's last item, which stays at the foot: with 5 items the box gets
  // index 4. An empty layout gives -1, which Qt takes as append.
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout()))
    side->insertWidget(side->count() - 1, waterfallPanel->GBWaterfall);

  // The waterfall follows every zoom change and resize of the scope, and is
  // aligned with its plot once the automatic Y zoom has settled.
  auto zoomed = w.SLScope1->onZoomChanged;
  // The scope has one handler slot, so the earlier handler is kept and run first; plain assignment
  // would drop it.
  w.SLScope1->onZoomChanged = [this, zoomed] {
    if (zoomed) zoomed();
    waterfallPanel->SLScope1ZoomChanged();
  };
  // Chained in the same way, but a resize only schedules the waterfall's restart instead of
  // calling the panel.
  auto resized = w.SLScope1->onResize;
  w.SLScope1->onResize = [this, resized] {
    if (resized) resized();
    waterfallFeed->scheduleWaterfallReinit();
  };
  w.scopeGroup->alignWaterfall = [this] { waterfallPanel->alignWaterfallToScope(); };
}
