// The window's side of the SA panel (display/sapanel_ui.h): it is built,
// placed in the right-hand panel, and its handlers are one-line calls.
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/mainwindow.h"
#include "display/sapanel_ui.h"
#include "engine/modecontrol.h"
#include "platform/widgets/numedit.h"
#include "platform/widgets/scope.h"

void TfMIRAVOLT::createFrontPanel() {
  saPanel = std::make_unique<SAPanelUi>(
      Panel3, SAPanelUi::Links{*this, *modes, *saStep, rxDevice, power.caps, *mainTempo, *SLScope1, *this});
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) side->insertWidget(0, saPanel->PSA);
  modes->attachPanel(*saPanel);
  // The wheel over the scope counts as the window's, like everywhere else.
  SLScope1->onWheel = [this](QWheelEvent* e) { wheelEvent(e); };
}

void TfMIRAVOLT::fitNumEditFont(NumEdit* edit, int extra) { ::fitNumEditFont(*edit, extra, mainWindowFontSizeR); }

void TfMIRAVOLT::VrNumEditFSAExit() { saPanel->VrNumEditFSAExit(); }
void TfMIRAVOLT::VrNumEditFSAKeyDown(int key) { saPanel->VrNumEditFSAKeyDown(key); }
void TfMIRAVOLT::VrNumEditSpanSAExit() { saPanel->VrNumEditSpanSAExit(); }
void TfMIRAVOLT::VrNumEditSpanSAKeyDown(int key) { saPanel->VrNumEditSpanSAKeyDown(key); }
void TfMIRAVOLT::VrNumEditSARXGainExit() { saPanel->VrNumEditSARXGainExit(); }
void TfMIRAVOLT::VrNumEditSARXGainKeyDown(int key) { saPanel->VrNumEditSARXGainKeyDown(key); }
void TfMIRAVOLT::CBRXGainModeSAChange() { saPanel->CBRXGainModeSAChange(); }
void TfMIRAVOLT::mKnobfSAChange(int step) { saPanel->mKnobfSAChange(step); }
void TfMIRAVOLT::mKnobSpanChange(int step) { saPanel->mKnobSpanChange(step); }
void TfMIRAVOLT::mKnobRXGainChange(int step) { saPanel->mKnobRXGainChange(step); }
void TfMIRAVOLT::mKnobRBWChange(int step) { saPanel->mKnobRBWChange(step); }
void TfMIRAVOLT::mKnobFSampLimitChange(int step) { saPanel->mKnobFSampLimitChange(step); }
void TfMIRAVOLT::mKnobFFTSizeChange(int step) { saPanel->mKnobFFTSizeChange(step); }
void TfMIRAVOLT::mKnobSampleSAOffsetChange(int step) { saPanel->mKnobSampleSAOffsetChange(step); }
void TfMIRAVOLT::LKnobFSAClick() { saPanel->LKnobFSAClick(); }
void TfMIRAVOLT::LKnobFSAContextPopup() { saPanel->LKnobFSAContextPopup(); }
void TfMIRAVOLT::adaptFreqKnobStepToSpan() { saPanel->adaptFreqKnobStepToSpan(); }
void TfMIRAVOLT::LSASpanClick() { saPanel->LSASpanClick(); }
void TfMIRAVOLT::SBFullBandClick() { saPanel->SBFullBandClick(); }
void TfMIRAVOLT::LRBWvClick() { saPanel->LRBWvClick(); }
void TfMIRAVOLT::LRBWvDblClick() { saPanel->LRBWvDblClick(); }
void TfMIRAVOLT::LRBWvMouseMove() { saPanel->LRBWvMouseMove(); }
void TfMIRAVOLT::SBSARectWindowingClick() { saPanel->SBSARectWindowingClick(); }
void TfMIRAVOLT::showSAControlSet() { saPanel->showSAControlSet(); }
void TfMIRAVOLT::updateRBWLabel() { saPanel->updateRBWLabel(); }
void TfMIRAVOLT::updateFSampLimitReadout() { saPanel->updateFSampLimitReadout(); }
void TfMIRAVOLT::updateFFTSizeReadout() { saPanel->updateFFTSizeReadout(); }
void TfMIRAVOLT::updateSampleSAOffsetControls() { saPanel->updateSampleSAOffsetControls(); }
void TfMIRAVOLT::updateSpanCoupleColours() { saPanel->updateSpanCoupleColours(); }
void TfMIRAVOLT::enableSAFreqControls(bool on) { saPanel->enableSAFreqControls(on); }
void TfMIRAVOLT::tuneRXUp100kHz() { saPanel->tuneRXUp100kHz(); }
void TfMIRAVOLT::tuneRXDown100kHz() { saPanel->tuneRXDown100kHz(); }

void TfMIRAVOLT::refreshAfterCenterChange() {
  setXaxisSA();
  updateScopeTitle();
  resetWaterfallOnZoom();
  updateXAxisLabel();
}
