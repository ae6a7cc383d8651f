// The window's side of the right-hand panel's splitter and the compact panel
// (gui/display/sidepanel_ui.h).
#include <QSplitter>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/devices/mainwindow_menus.h"
#include "app/tftrace.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"

// Connects the right-hand panel to the window and to the mode events. The compact panel is given
// the SA panel, the mode strip and the TSA panel by reference, so those must be built before this
// runs. Later state changes rescale the scope fonts and update the menu check.
void TfMIRAVOLT::createSidePanel() {
  sidePanel->onStateChanged = [this] {
    scaleScopeFonts();
    menus->updateRightPanelCheck();
  };
  sidePanel->attachCompactPanel(qobject_cast<QVBoxLayout*>(scopePage->layout()),
                                {*modes, *panelParts->saPanel, *modeParts->modeStrip, rxDevice, *tsaGenParts->tsaPanel});
  sidePanel->keepWheelForScrolling();
  // A mode that starts brings its own panel into view.
  powerSubs += modes->events.modeRun.subscribe([this](const ModeRunChange& c) {
    // Stops are ignored, so the panel of the mode that ran last stays in view.
    if (!c.running) return;
    // Any mode other than SA or GEN falls through to the tracking analyzer's panel.
    QWidget* p = c.mode == EngineMode::SA ? panelParts->saPanel->PSA : c.mode == EngineMode::GEN ? tsaGenParts->genPanel->PGEN : tsaGenParts->tsaPanel->PTSA;
    sidePanel->bringIntoView(p);
  });
}


