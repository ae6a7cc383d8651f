// The main window's side of the trace exports and of cumulative folding:
// assembling their core objects and panels, and the specified handler names.
#include "app/mainwindow.h"
#include "base/numformat.h"
#include "devices/housekeeping.h"
#include "display/saexports.h"
#include "display/saexports_ui.h"
#include "engine/cumulativefolding.h"
#include "engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"

void TfMIRAVOLT::createExportsAndFolding() {
  saExportsUi = std::make_unique<SAExportsUi>(this, File1, Exit1, *scopeGroup);
  saExports =
      std::make_unique<SAExports>(SAExportLinks{*this, *modes, *saStep, *housekeeping, rxDevice, *saExportsUi});
  saExports->localeDecimal = numformat::screenSeparators().decimal;
  saExportsUi->attach(*saExports);

  foldingUi = std::make_unique<CumulativeFoldingUi>(this, Computation1, PopupMenu1);
  folding = std::make_unique<CumulativeFolding>(FoldingLinks{*this, *modes, rxDevice, *foldingUi, &saStep->proc});
  folding->localeDecimal = saExports->localeDecimal;
  foldingUi->attach(*folding);
  modes->folding = folding.get();
  housekeeping->folding = folding.get();
  applyColoursCFScope();
}

void TfMIRAVOLT::ExportSpectrumdata1Click() { saExports->ExportSpectrumdata1Click(); }
void TfMIRAVOLT::SaveMaxHoldtable1Click() { saExports->SaveMaxHoldtable1Click(); }
void TfMIRAVOLT::ExportMinHoldtable1Click() { saExports->ExportMinHoldtable1Click(); }
void TfMIRAVOLT::ExportTSAscan1Click() { saExports->ExportTSAscan1Click(); }
void TfMIRAVOLT::SAcumulativefoldingClick() { folding->SAcumulativefoldingClick(); }
void TfMIRAVOLT::SACumulativefoldingdisplayClick() { foldingUi->showSessionWindow(); }
void TfMIRAVOLT::LoadCumulativeFoldingData1Click() { folding->LoadCumulativeFoldingData1Click(); }

void TfMIRAVOLT::applyColoursCFScope() {
  if (foldingUi) foldingUi->applyColoursCFScope(activePalette, ScopeclWhite);
}
