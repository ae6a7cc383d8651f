// The knob stepping from the mouse wheel: the focused knob of any panel steps.
#include <QWheelEvent>

#include "app/mainsettings_gen.h"
#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "display/scopegroup_ui.h"
#include "display/scopeinput_ui.h"
#include "platform/panelrules.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/scope.h"

void TfMIRAVOLT::stepKnobBy(Knob* knob, int dir, int accel) {
  if (!knob) return;
  if (accel != 0) knobAccel = accel;
  knob->stepBy(dir);
}

std::vector<Knob*> TfMIRAVOLT::wheelKnobs() {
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
    if (auto* k = findChild<Knob*>(n)) knobs.push_back(k);
  return knobs;
}

namespace {
// One acting wheel event: the focused knob of the list steps; over the
// scope the Y-zoom knob does.
void wheelStep(TfMIRAVOLT& w, int dir) {
  for (Knob* k : w.wheelKnobs())
    if (k->hasFocus()) w.stepKnob(k, dir);
  if (!w.SLScope1 || !w.SLScope1->hasFocus()) return;
  // A click in the plot gives the wheel to the markers, one on an axis
  // strip gives it back to the zoom knob.
  if (w.scopeInput && w.scopeInput->scopeWheelMode == 1) {
    w.scopeInput->wheelStepMarkers(dir);
  } else {
    w.stepKnob(w.scopeGroup->mKnobYZoom, dir);
  }
}
}  // namespace

void TfMIRAVOLT::FormMouseWheelDown() {
  if (wheelDownCounter.act(settings.gen().mouseWheelDem)) wheelStep(*this, -1);
}

void TfMIRAVOLT::FormMouseWheelUp() {
  if (wheelUpCounter.act(settings.gen().mouseWheelDem)) wheelStep(*this, 1);
}

void TfMIRAVOLT::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  if (dy < 0) FormMouseWheelDown();
  if (dy > 0) FormMouseWheelUp();
  e->accept();
}
