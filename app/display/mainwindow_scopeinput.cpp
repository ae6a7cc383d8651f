// The window's side of the scope's input and read-outs
// (gui/display/scopeinput_ui.h): built, placed under the scope group, and its
// handlers are one-line calls.
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>

#include "app/display/mainwindow_scopeinput.h"

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/display/mainwindow_exports.h"
#include "app/display/mainwindow_channelmenu.h"
#include "app/display/mainwindow_images.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scanunit_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/engine/cumulativefolding_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "display/scopemarkers.h"
#include "gui/markers/markers_ui.h"
#include "gui/widgets/scope.h"

// Joins the main scope's input handling to the rest of the window. createScopeInput makes the
// marker requests first, then the input object, which is given the scope, its group, the SA panel,
// the axes and the channel menu; all of these must exist before the call. The constructor and
// destructor are defined here because the header only forward-declares the types that the
// unique_ptr members delete.
ScopeInputParts::ScopeInputParts() = default;
ScopeInputParts::~ScopeInputParts() = default;

void ScopeInputParts::createScopeInput(TfMIRAVOLT& w) {
  scopeMarkers = makeScopeMarkerRequests(*w.markers, &w.instrument->demod);
  // The scope group and the input object both borrow this pointer. The member is declared ahead of
  // scopeInput, so it is destroyed after it.
  w.scopeGroup->markers = scopeMarkers.get();
  ChannelMenu& channels = *w.channelMenu;
  scopeInput = std::make_unique<ScopeInputUi>(
      w.Panel3, ScopeInputUi::Links{w.settings, *w.modes, *w.saStep, w.rxDevice, w.txDevice, *w.SLScope1, *w.scopeGroup,
                                    *w.panelParts->saPanel, *w.scopeAxes, w.PopupMenu1, channels.PMChannel,
                                    channels.channelMenuIndex, channels.channelMenuPos,
                                    [&w] {
                                      // The folding scopes take the main scope's scheme.
                                      w.scopeAxes->applyColourScheme();
                                      // The folding display may not exist yet. The main scheme is
                                      // applied first because activePalette is read here.
                                      if (w.exportParts->foldingUi)
                                        w.exportParts->foldingUi->applyColoursCFScope(w.scopeAxes->activePalette,
                                                                                      w.settings.sa().ScopeclWhite);
                                    },
                                    [&w] { w.images->saveScopeScreenshot(); }});
  scopeInput->markers = scopeMarkers.get();
  scopeInput->loadedScans = &w.scopeAxes->loadedScans;
  scopeInput->formats = w.displayFormats;
  scopeInput->receiver = &w.instrument->receiver;
  // The cursor panel goes directly below the scope group's box. If that box is not in the layout,
  // indexOf gives -1 and the panel lands at index 0, the top.
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout()))
    side->insertWidget(side->indexOf(w.scopeGroup->GBScopeDisplay) + 1, scopeInput->PCursors);
}
