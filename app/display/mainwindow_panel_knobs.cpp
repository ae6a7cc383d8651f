// The knob stepping from the mouse wheel: the focused knob of any panel steps.
#include <QWheelEvent>

#include "settings/mainsettings_gen.h"
#include "app/display/mainwindow_panel.h"

#include "app/mainwindow.h"
#include "app/display/mainwindow_scopeinput.h"
#include "settings/mainsettings.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "platform/panelrules.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"

void PanelParts::stepKnobBy(TfMIRAVOLT& w, Knob* knob, int dir, int accel) {
  if (!knob) return;
  if (accel != 0) w.knobAccel = accel;
  knob->stepBy(dir);
}

std::vector<Knob*> PanelParts::wheelKnobs(TfMIRAVOLT& w) {
  static const char* const names[] = {
      "mKnobfSA",          "mKnobSpan",           "mKnobRXGain",        "mKnobSFTSA",        "mKnobTFTSA",
      "mKnobOffset",       "mKnobRXTSAGain",      "mKnobTXTSAAtt",      "mKnobResTSA",       "mKnobfGEN",
      "mKnobTXGENAtt",     "mKnobYZoom",          "mKnobFSampLimit",    "mKnobFFTSize",      "mKnobRBW",
      "mKnobVF",           "mKnobPeakTH",         "mKnobMinWF",         "mKnobMaxWF",        "mKnobTriggerSATH",
      "mKnobLDTCal",       "mKnobfModGEN",        "mKnobaModGEN",       "mKnobFMinusOffCGEN", "mKnobFPlusOffCGEN",
      "mKnobSampleSAOffset", "mKnobMeterRange",   "mKnobMRtimeSA",      "mKnobMRtimeWF",     "mKnobfSA_P",
      "mKnobSpan_P",       "mKnobRBW_P",          "mKnobRXGain_P",      "mKnobSFTSA_P",      "mKnobTFTSA_P",
      "mKnobResTSA_P",     "mKnobMinMM",          "mKnobMaxMM",         "mKnobVolumeMM",     "mKnobSPMITime",
      "mKnobNFSmoothing",  "mKnobTimeBase",       "mKnobAFGainDMD",     "mKnobVolumeDMD",    "mKnobIFBWDMD",
      "mKnobAFBWDMD",      "mKnobTuningDMD",      "mKnobSquelchDMD",    "mKnobTriggerSATHRange",
      "mKnobFiltersSettings", "mKnobSAEFSet"};
  std::vector<Knob*> knobs;
  for (const char* n : names)
    if (auto* k = w.findChild<Knob*>(n)) knobs.push_back(k);
  return knobs;
}

namespace {
// One acting wheel event: the focused knob of the list steps; over the
// scope the Y-zoom knob does.
void wheelStep(TfMIRAVOLT& w, int dir) {
  PanelParts& panel = *w.panelParts;
  for (Knob* k : panel.wheelKnobs(w))
    if (k->hasFocus()) panel.stepKnob(w, k, dir);
  if (!w.SLScope1 || !w.SLScope1->hasFocus()) return;
  // A click in the plot gives the wheel to the markers, one on an axis
  // strip gives it back to the zoom knob.
  if (w.scopeInputParts->scopeInput && w.scopeInputParts->scopeInput->scopeWheelMode == 1) {
    w.scopeInputParts->scopeInput->wheelStepMarkers(dir);
  } else {
    panel.stepKnob(w, w.scopeGroup->mKnobYZoom, dir);
  }
}
}  // namespace

void PanelParts::FormMouseWheelDown(TfMIRAVOLT& w) {
  if (wheelDownCounter.act(w.settings.gen().mouseWheelDem)) wheelStep(w, -1);
}

void PanelParts::FormMouseWheelUp(TfMIRAVOLT& w) {
  if (wheelUpCounter.act(w.settings.gen().mouseWheelDem)) wheelStep(w, 1);
}

void TfMIRAVOLT::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy < 0) panelParts->FormMouseWheelDown(*this);
  if (dy > 0) panelParts->FormMouseWheelUp(*this);
  e->accept();
}
