// The window's side of the SA panel (gui/display/sapanel_ui.h): it is built,
// placed in the right-hand panel, and its handlers are one-line calls.
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/display/mainwindow_panel.h"

#include "app/mainwindow.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "engine/modecontrol.h"
#include "gui/widgets/scope.h"

PanelParts::PanelParts() = default;
PanelParts::~PanelParts() = default;

void PanelParts::createFrontPanel(TfMIRAVOLT& w) {
  saPanel = std::make_unique<SAPanelUi>(w.Panel3, SAPanelUi::Links{w.settings, *w.modes, *w.saStep, w.rxDevice, w.power.caps,
                                                                   *w.mainTempo, *w.SLScope1, *w.scopeAxes});
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) side->insertWidget(0, saPanel->PSA);
  w.modes->attachPanel(*saPanel);
  // The wheel over the scope counts as the window's, like everywhere else.
  w.SLScope1->onWheel = [&w](QWheelEvent* e) { w.wheelEvent(e); };
}
