// The window's side of the scope's input and read-outs
// (display/scopeinput_ui.h): built, placed under the scope group, and its
// handlers are one-line calls.
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QVBoxLayout>

#include "display/mainwindow_scopeinput.h"

#include "app/instrument.h"
#include "app/mainsettings.h"
#include "app/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "display/mainwindow_panel.h"
#include "display/mainwindow_exports.h"
#include "display/mainwindow_channelmenu.h"
#include "display/mainwindow_images.h"
#include "display/mainwindow_scopeaxes.h"
#include "display/sapanel_ui.h"
#include "display/scanunit_ui.h"
#include "display/scopegroup_ui.h"
#include "engine/cumulativefolding_ui.h"
#include "display/scopeinput_ui.h"
#include "display/scopemarkers.h"
#include "markers/markers_ui.h"
#include "platform/widgets/scope.h"

// Constructor and destructor are defined here, where the full ScopeInputUi type is included,
// because destroying a unique_ptr needs the complete type of what it owns.
ScopeInputParts::ScopeInputParts() = default;
ScopeInputParts::~ScopeInputParts() = default;

// The markers, instrument, scope group, channel menu, panel parts and scope axes of the window are
// dereferenced here, so they have to be built before. The export parts and images are used in the
// callbacks and may follow later.
void ScopeInputParts::createScopeInput(TfMIRAVOLT& w) {
  scopeMarkers = makeScopeMarkerRequests(*w.markers, &w.instrument->demod);
  // A borrowed pointer: scopeMarkers stays the owner and has to live as long as the scope group
  // and the scope input use it.
  w.scopeGroup->markers = scopeMarkers.get();
  ChannelMenu& channels = *w.channelMenu;
  scopeInput = std::make_unique<ScopeInputUi>(
      w.Panel3, ScopeInputUi::Links{w.settings, *w.modes, *w.saStep, w.rxDevice, w.txDevice, *w.SLScope1, *w.scopeGroup,
                                    *w.panelParts->saPanel, *w.scopeAxes, w.PopupMenu1, channels.PMChannel,
                                    channels.channelMenuIndex, channels.channelMenuPos,
                                    [&w] {
                                      // The folding scopes take the main scope's scheme.
                                      w.scopeAxes->applyColourScheme();
                                      // The folding scopes may not exist yet. The palette is read
                                      // after applyColourScheme has rebuilt it, so they get the
                                      // new colours.
                                      if (w.exportParts->foldingUi)
                                        w.exportParts->foldingUi->applyColoursCFScope(w.scopeAxes->activePalette,
                                                                                      w.settings.sa().ScopeclWhite);
                                    },
                                    [&w] { w.images->saveScopeScreenshot(); }});
  scopeInput->markers = scopeMarkers.get();
  scopeInput->loadedScans = &w.scopeAxes->loadedScans;
  scopeInput->formats = w.displayFormats;
  scopeInput->receiver = &w.instrument->receiver;
  // indexOf + 1 puts the cursors right below the scope group: a group at index 3 gives 4. If the
  // group is not in the layout, indexOf returns -1 and the cursors go to the top.
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout()))
    side->insertWidget(side->indexOf(w.scopeGroup->GBScopeDisplay) + 1, scopeInput->PCursors);
}
