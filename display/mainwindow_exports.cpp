// The main window's side of the trace exports and of cumulative folding:
// assembling their core objects and panels, and the specified handler names.
#include <QAction>
#include <QMenu>

#include "app/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "devices/mainwindow_menus.h"
#include "base/numformat.h"
#include "devices/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/mainwindow_scopeaxes.h"
#include "dsp/correxport.h"
#include "dsp/tfsaveccorr.h"
#include "display/saexports.h"
#include "display/saexports_ui.h"
#include "engine/cumulativefolding.h"
#include "engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "platform/widgets/namedwidgets.h"

// Each Ui object is built before the core object that holds a reference to it, and attach then
// gives the Ui its core. The mode control, SA step, housekeeping, marker monitor and scope axes
// are dereferenced here, so they must exist before this call.
void TfMIRAVOLT::createExportsAndFolding() {
  saExportsUi = std::make_unique<SAExportsUi>(this, File1, Exit1, *scopeGroup);
  saExports =
      std::make_unique<SAExports>(SAExportLinks{settings, *modes, *saStep, *housekeeping, rxDevice, *saExportsUi});
  saExports->localeDecimal = numformat::screenSeparators().decimal;
  saExportsUi->attach(*saExports);
  saExports->follow(*markerMonitor);
  struct Item {
    const char* name;
    const char* caption;
    int target;
  };
  const Item items[] = {
      {"ExportlastcompletedTSAscantoRXCorrectionTable", "Export last completed TSA scan to the RX Correction Table", 0},
      {"ExportlastcompletedTSAscantoTXCorrectionTable", "Export last completed TSA scan to the TX Correction Table", 1}};
  // Every entry yields two actions, its name with "1" in the File menu and with "2" in the popup;
  // both start disabled and run the same export.
  for (const Item& it : items) {
    const std::string name = it.name;
    QAction* inFile = namedActionBefore(File1, Exit1, (name + "1").c_str(), it.caption);
    QAction* inPopup = namedAction(PopupMenu1, (name + "2").c_str(), it.caption);
    for (QAction* a : {inFile, inPopup}) {
      a->setEnabled(false);
      // The target is captured by value because the items array is gone by the time an action
      // fires.
      connect(a, &QAction::triggered, this, [this, t = it.target] { menus->exportTSAScanToCorrTable(t); });
    }
  }

  foldingUi = std::make_unique<CumulativeFoldingUi>(this, Computation1, PopupMenu1);
  folding = std::make_unique<CumulativeFolding>(FoldingLinks{settings, *modes, rxDevice, *foldingUi, &saStep->proc});
  // Takes the separator from saExports, which must therefore be set up first.
  folding->localeDecimal = saExports->localeDecimal;
  foldingUi->attach(*folding);
  // Both receive a plain pointer while the window keeps ownership, so replacing the folding object
  // means setting these again.
  modes->folding = folding.get();
  housekeeping->folding = folding.get();
  foldingUi->applyColoursCFScope(scopeAxes->activePalette, settings.sa().ScopeclWhite);
}

