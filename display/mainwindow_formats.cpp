// The tracking analyser's memory and format group (display/scanunit_ui.h)
// placed under the scope group, its memory buttons on the scan files.
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "display/mainwindow_scanfiles.h"
#include "display/scanunit_ui.h"
#include "display/scopegroup_ui.h"
#include "engine/displayformats.h"

void TfMIRAVOLT::createScanUnitPanel() {
  scanUnit = std::make_unique<ScanUnitUi>(Panel3, ScanUnitUi::Links{settings, *modes, *displayFormats});
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    const int at = side->indexOf(scopeGroup->GBScopeDisplay) + 1;
    side->insertWidget(at, scanUnit->GBCopyUnit);
    side->insertWidget(at + 1, scanUnit->TSDisplayFormat);
  }
  scanUnit->setCopyMenu(scanFiles->PopupMenu2);
  scanUnit->onCopy = [this] { scanFiles->BCopyClick(); };
  scanUnit->onPasteClear = [this] { scanFiles->SBPasteClearClick(); };
  scanUnit->fillTSAUnitCombo();
}
