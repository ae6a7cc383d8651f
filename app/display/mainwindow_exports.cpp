// The main window's side of the trace exports and of cumulative folding:
// assembling their core objects and panels, and the specified handler names.
#include <QAction>
#include <QMenu>

#include "app/display/mainwindow_exports.h"

#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/markers/mainwindow_markers.h"
#include "settings/mainsettings.h"
#include "app/devices/mainwindow_menus.h"
#include "base/numformat.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "dsp/correxport.h"
#include "gui/dsp/tfsaveccorr.h"
#include "display/saexports.h"
#include "gui/display/saexports_ui.h"
#include "engine/cumulativefolding.h"
#include "gui/engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/widgets/namedwidgets.h"

// Builds two pairs of objects, the trace exports and cumulative folding, each a core object and
// the panel that shows it. In both pairs the panel comes first because the core is handed a
// reference to it, and attach() then gives the panel its core. The menu actions call the cores and
// the window's menus. The window's modes, settings, housekeeping, marker monitor and scope axes
// must already exist, since they are dereferenced during the build.
ExportParts::ExportParts() = default;
// Defined here because the header only forward-declares the four part classes, and unique_ptr
// needs the complete types to delete them.
ExportParts::~ExportParts() = default;

void ExportParts::createExportsAndFolding(TfMIRAVOLT& w) {
  saExportsUi = std::make_unique<SAExportsUi>(&w, w.File1, w.Exit1, w.PopupMenu1, *w.scopeGroup);
  saExports = std::make_unique<SAExports>(
      SAExportLinks{w.settings, *w.modes, *w.saStep, *w.adaptParts->housekeeping, w.rxDevice, *saExportsUi});
  saExports->localeDecimal = numformat::screenSeparators().decimal;
  saExportsUi->attach(*saExports);
  saExports->follow(*w.markerParts->markerMonitor);
  struct Item {
    const char* name;
    const char* caption;
    int target;
  };
  const Item items[] = {
      {"ExportlastcompletedTSAscantoRXCorrectionTable", "Export last completed TSA scan to the RX Correction Table", 0},
      {"ExportlastcompletedTSAscantoTXCorrectionTable", "Export last completed TSA scan to the TX Correction Table", 1}};
  // The File menu's twin of the pop-up's scan export; the menu words it by the sub-mode.
  QAction* exportScan =
      namedActionBefore(w.File1, w.Exit1, "ExportlastcompletedTSAscan1", "Export last completed TSA scan");
  exportScan->setEnabled(false);
  QObject::connect(exportScan, &QAction::triggered, &w, [this] { saExports->ExportTSAscan1Click(); });
  for (const Item& it : items) {
    // One name serves two actions, told apart by the suffix: "1" for the File menu item, "2" for
    // its twin in the pop-up.
    const std::string name = it.name;
    QAction* inFile = namedActionBefore(w.File1, w.Exit1, (name + "1").c_str(), it.caption);
    QAction* inPopup = namedAction(w.PopupMenu1, (name + "2").c_str(), it.caption);
    for (QAction* a : {inFile, inPopup}) {
      a->setEnabled(false);
      // The target is copied into the handler because the items array is gone once this method
      // returns.
      QObject::connect(a, &QAction::triggered, &w, [&w, t = it.target] { w.menus->exportTSAScanToCorrTable(t); });
    }
  }

  foldingUi = std::make_unique<CumulativeFoldingUi>(&w, w.Computation1, w.PopupMenu1);
  folding = std::make_unique<CumulativeFolding>(FoldingLinks{w.settings, *w.modes, w.rxDevice, *foldingUi, &w.saStep->proc});
  // Reuses the separator stored in the exports above, so this has to follow their set-up.
  folding->localeDecimal = saExports->localeDecimal;
  foldingUi->attach(*folding);
  // The modes and housekeeping get plain pointers; ownership stays with the unique_ptr here.
  w.modes->folding = folding.get();
  w.adaptParts->housekeeping->folding = folding.get();
  foldingUi->applyColoursCFScope(w.scopeAxes->activePalette, w.settings.sa().ScopeclWhite);
}
