// The tracking analyser's memory and format group (gui/display/scanunit_ui.h)
// placed under the scope group, its memory buttons on the scan files.
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/display/mainwindow_scanfiles.h"
#include "gui/display/scanunit_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "engine/displayformats.h"

void ScopeInputParts::createScanUnitPanel(TfMIRAVOLT& w) {
  scanUnit = std::make_unique<ScanUnitUi>(w.Panel3, ScanUnitUi::Links{w.settings, *w.modes, *w.displayFormats});
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    const int at = side->indexOf(w.scopeGroup->GBScopeDisplay) + 1;
    side->insertWidget(at, scanUnit->GBCopyUnit);
    side->insertWidget(at + 1, scanUnit->TSDisplayFormat);
  }
  scanUnit->setCopyMenu(w.scanFiles->PopupMenu2);
  scanUnit->onCopy = [&w] { w.scanFiles->BCopyClick(); };
  scanUnit->onPasteClear = [&w] { w.scanFiles->SBPasteClearClick(); };
  scanUnit->fillTSAUnitCombo();
}
