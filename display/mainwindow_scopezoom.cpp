// The window's side of the scope group (display/scopegroup_ui.h): its grid,
// hold, refresh-time and zoom handlers are one-line calls.
#include "app/mainwindow.h"
#include "display/dpxfeed.h"
#include "display/waterfallfeed.h"
#include "display/scopegroup_ui.h"
#include "display/scopeinput_ui.h"
#include "engine/modecontrol.h"

void TfMIRAVOLT::autoZoomYAfterStart(bool arm) { scopeGroup->autoZoomYAfterStart(arm); }

void TfMIRAVOLT::refreshSADisplays() {
  if (!modes->isSARunning()) return;
  modes->points.buildScanPoints();
  setXaxisSA();
  updateScopeTitle();
  scopeGroup->resetHold();
  scopeGroup->unzoomXAxis();
  if (waterfallFeed) waterfallFeed->resetWaterfallOnZoom();
  if (dpxFeed) dpxFeed->clearDPX();
}
