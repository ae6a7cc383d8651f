// The main window's side of the trace exports and of cumulative folding:
// assembling their core objects and panels, and the specified handler names.
#include <QAction>
#include <QMenu>

#include "app/mainwindow.h"
#include "base/numformat.h"
#include "devices/housekeeping.h"
#include "devices/sdrdevice.h"
#include "dsp/correxport.h"
#include "dsp/tfsaveccorr.h"
#include "display/saexports.h"
#include "display/saexports_ui.h"
#include "engine/cumulativefolding.h"
#include "engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "platform/widgets/namedwidgets.h"

void TfMIRAVOLT::createExportsAndFolding() {
  saExportsUi = std::make_unique<SAExportsUi>(this, File1, Exit1, *scopeGroup);
  saExports =
      std::make_unique<SAExports>(SAExportLinks{*this, *modes, *saStep, *housekeeping, rxDevice, *saExportsUi});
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
  for (const Item& it : items) {
    const std::string name = it.name;
    QAction* inFile = namedActionBefore(File1, Exit1, (name + "1").c_str(), it.caption);
    QAction* inPopup = namedAction(PopupMenu1, (name + "2").c_str(), it.caption);
    for (QAction* a : {inFile, inPopup}) {
      a->setEnabled(false);
      connect(a, &QAction::triggered, this, [this, t = it.target] { exportTSAScanToCorrTable(t); });
    }
  }

  foldingUi = std::make_unique<CumulativeFoldingUi>(this, Computation1, PopupMenu1);
  folding = std::make_unique<CumulativeFolding>(FoldingLinks{*this, *modes, rxDevice, *foldingUi, &saStep->proc});
  folding->localeDecimal = saExports->localeDecimal;
  foldingUi->attach(*folding);
  modes->folding = folding.get();
  housekeeping->folding = folding.get();
  foldingUi->applyColoursCFScope(activePalette, ScopeclWhite);
}

void TfMIRAVOLT::ExportlastcompletedTSAscantoRXCorrectionTable1Click() { exportTSAScanToCorrTable(0); }
void TfMIRAVOLT::ExportlastcompletedTSAscantoTXCorrectionTable1Click() { exportTSAScanToCorrTable(1); }

void TfMIRAVOLT::exportTSAScanToCorrTable(int target) {
  if (!fSaveCCorr) return;
  CorrExportRequest r;
  r.direction = target;
  r.fOffset = fOffset;
  r.FTXRXOffset = FTXRXOffset;
  r.hFactor = hFactor;
  r.offsetPreset = corrExportOffsetPreset(rxDevice, txDevice, rxGain, txAtt, TXLevOffset);
  sdrdevice* d = target == 0 ? rxDevice : txDevice;
  if (d) r.upperLimit = target == 0 ? d->fmaxTSA : d->fmaxTXTSA;
  for (const std::string& line : modes->tx.scan.text.tsaScanLines) r.scan += line + "\n";
  curvecorr* curve = target == 0 ? &modes->tx.rxCurveCorr : &modes->tx.txCurveCorr;
  exportScanToCorrTable(*fSaveCCorr, curve, r);
}
void TfMIRAVOLT::SACumulativefoldingdisplayClick() { foldingUi->showSessionWindow(); }

