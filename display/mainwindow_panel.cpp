// The window's side of the SA panel (display/sapanel_ui.h): it is built,
// placed in the right-hand panel, and its handlers are one-line calls.
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "display/mainwindow_scopeaxes.h"
#include "display/sapanel_ui.h"
#include "engine/modecontrol.h"
#include "platform/widgets/scope.h"

void TfMIRAVOLT::createFrontPanel() {
  saPanel = std::make_unique<SAPanelUi>(
      Panel3, SAPanelUi::Links{settings, *modes, *saStep, rxDevice, power.caps, *mainTempo, *SLScope1, *scopeAxes});
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) side->insertWidget(0, saPanel->PSA);
  modes->attachPanel(*saPanel);
  // The wheel over the scope counts as the window's, like everywhere else.
  SLScope1->onWheel = [this](QWheelEvent* e) { wheelEvent(e); };
}

