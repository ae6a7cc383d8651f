// The window's side of the scope's input and read-outs
// (display/scopeinput_ui.h): built, placed under the scope group, and its
// handlers are one-line calls.
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "app/instrument.h"
#include "app/mainsettings.h"
#include "app/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "display/mainwindow_channelmenu.h"
#include "display/mainwindow_images.h"
#include "display/mainwindow_scopeaxes.h"
#include "display/sapanel_ui.h"
#include "display/scopegroup_ui.h"
#include "engine/cumulativefolding_ui.h"
#include "display/scopeinput_ui.h"
#include "display/scopemarkers.h"
#include "markers/markers_ui.h"
#include "platform/widgets/scope.h"

void TfMIRAVOLT::createScopeInput() {
  scopeMarkers = makeScopeMarkerRequests(*markers, &instrument->demod);
  scopeGroup->markers = scopeMarkers.get();
  scopeInput = std::make_unique<ScopeInputUi>(
      Panel3, ScopeInputUi::Links{
                  settings, *modes, *saStep, rxDevice, txDevice, *SLScope1, *scopeGroup, *saPanel, *scopeAxes,
                  PopupMenu1, channelMenu->PMChannel, channelMenu->channelMenuIndex, channelMenu->channelMenuPos,
                  [this] {
                    // The folding scopes take the main scope's scheme.
                    scopeAxes->applyColourScheme();
                    if (foldingUi) foldingUi->applyColoursCFScope(scopeAxes->activePalette, settings.sa().ScopeclWhite);
                  },
                  [this] { images->saveScopeScreenshot(); }});
  scopeInput->markers = scopeMarkers.get();
  scopeInput->loadedScans = &scopeAxes->loadedScans;
  scopeInput->formats = displayFormats;
  scopeInput->receiver = &instrument->receiver;
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout()))
    side->insertWidget(side->indexOf(scopeGroup->GBScopeDisplay) + 1, scopeInput->PCursors);
}


