// The window's side of the scope group (display/scopegroup_ui.h): its grid,
// hold, refresh-time and zoom handlers are one-line calls.
#include "app/mainwindow.h"
#include "display/scopegroup_ui.h"
#include "engine/modecontrol.h"

void TfMIRAVOLT::applyScopeGridStyle() { scopeGroup->applyScopeGridStyle(); }
void TfMIRAVOLT::syncGridDivisionsMenu() { scopeGroup->syncGridDivisionsMenu(); }
void TfMIRAVOLT::SBXGOFFClick() { scopeGroup->SBXGOFFClick(); }
void TfMIRAVOLT::SBXGDotsClick() { scopeGroup->SBXGDotsClick(); }
void TfMIRAVOLT::SBYGOFFClick() { scopeGroup->SBYGOFFClick(); }
void TfMIRAVOLT::SBYGDotsClick() { scopeGroup->SBYGDotsClick(); }
void TfMIRAVOLT::Autofrequencygriddivisions1Click() { scopeGroup->Autofrequencygriddivisions1Click(); }
void TfMIRAVOLT::Frequencygridwithtendivisions1Click() { scopeGroup->Frequencygridwithtendivisions1Click(); }
void TfMIRAVOLT::SBHoldClick() { scopeGroup->SBHoldClick(); }
void TfMIRAVOLT::resetHold() { scopeGroup->resetHold(); }
void TfMIRAVOLT::mKnobMRtimeSAChange(int step) { scopeGroup->mKnobMRtimeSAChange(step); }
void TfMIRAVOLT::mKnobMRtimeWFChange(int step) { scopeGroup->mKnobMRtimeWFChange(step); }
void TfMIRAVOLT::updateSARefreshTimeLabel(bool withMeasured) { scopeGroup->updateSARefreshTimeLabel(withMeasured); }
void TfMIRAVOLT::updateWFRefreshTimeLabel(bool withMeasured) { scopeGroup->updateWFRefreshTimeLabel(withMeasured); }
void TfMIRAVOLT::zoomInX() { scopeGroup->zoomInX(); }
void TfMIRAVOLT::zoomOutX() { scopeGroup->zoomOutX(); }
void TfMIRAVOLT::zoomInY() { scopeGroup->zoomInY(); }
void TfMIRAVOLT::zoomOutY() { scopeGroup->zoomOutY(); }
void TfMIRAVOLT::unzoomXAxis() { scopeGroup->unzoomXAxis(); }
void TfMIRAVOLT::unzoomY() { scopeGroup->unzoomY(); }
void TfMIRAVOLT::saveScopeZoom() { scopeGroup->saveScopeZoom(); }
void TfMIRAVOLT::restoreScopeZoom() { scopeGroup->restoreScopeZoom(); }
void TfMIRAVOLT::saveTSAScopeZoom() { scopeGroup->saveTSAScopeZoom(); }
void TfMIRAVOLT::restoreTSAScopeZoom() { scopeGroup->restoreTSAScopeZoom(); }
void TfMIRAVOLT::autoZoomYAfterStart(bool arm) { scopeGroup->autoZoomYAfterStart(arm); }
bool TfMIRAVOLT::isScopeXZoomed() { return scopeGroup->isScopeXZoomed(); }
void TfMIRAVOLT::updateZoomLabels() { scopeGroup->updateZoomLabels(); }
void TfMIRAVOLT::mKnobYZoomChange(int step) { scopeGroup->mKnobYZoomChange(step); }
void TfMIRAVOLT::SLScope1ZoomChanged() { scopeGroup->SLScope1ZoomChanged(); }
void TfMIRAVOLT::LXYZoomClick() { scopeGroup->LXYZoomClick(); }
void TfMIRAVOLT::BResetClick() { scopeGroup->BResetClick(); }
double TfMIRAVOLT::liveTraceMean() { return scopeGroup->liveTraceMean(); }
void TfMIRAVOLT::zoomYWindow(double low, double high) { scopeGroup->zoomYWindow(low, high); }
void TfMIRAVOLT::zoomToSelectedSAMarker() { scopeGroup->zoomToSelectedSAMarker(); }
int TfMIRAVOLT::restoreZoomAfterMarkerZoom(bool sameOnly) { return scopeGroup->restoreZoomAfterMarkerZoom(sameOnly); }
void TfMIRAVOLT::toggleMarkerZoom(bool ctrl) { scopeGroup->toggleMarkerZoom(ctrl); }

void TfMIRAVOLT::refreshSADisplays() {
  if (!modes->isSARunning()) return;
  modes->buildScanPoints();
  setXaxisSA();
  updateScopeTitle();
  resetHold();
  unzoomXAxis();
  resetWaterfallOnZoom();
  clearDPX();
}
