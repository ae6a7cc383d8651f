// The tracking analyser's display format in the window: the format combo
// and the VNA's custom trace combos (display/scanunit_ui.h), and the Y-axis
// captions a format gives. The choices are display/formatselection.h's and
// the catalogues engine/displayformats.h's.
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "display/mainwindow_scanfiles.h"
#include "display/formatselection.h"
#include "display/scanunit_ui.h"
#include "display/scopegroup_ui.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"

namespace {
void fillCombo(QComboBox* cb, const std::vector<std::string>& items, int selected) {
  const QSignalBlocker quiet(cb);
  cb->clear();
  for (const std::string& i : items) cb->addItem(QString::fromStdString(i));
  cb->setCurrentIndex(selected);
}
}  // namespace

void TfMIRAVOLT::createScanUnitPanel() {
  scanUnit = std::make_unique<ScanUnitUi>(Panel3);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    const int at = side->indexOf(scopeGroup->GBScopeDisplay) + 1;
    side->insertWidget(at, scanUnit->GBCopyUnit);
    side->insertWidget(at + 1, scanUnit->TSDisplayFormat);
  }
  scanUnit->setCopyMenu(scanFiles->PopupMenu2);
  scanUnit->onCopy = [this] { scanFiles->BCopyClick(); };
  scanUnit->onPasteClear = [this] { scanFiles->SBPasteClearClick(); };
  scanUnit->onUnitChange = [this] { CBTSAUnitChange(); };
  scanUnit->onTraceChange = [this](int trace) { CBDFTCHChange(trace); };
  fillTSAUnitCombo();
}

VNAPortModes TfMIRAVOLT::vnaPortModes() {
  return {::isVNARFSwitchMode(settings), ::isVNADualRXMode(settings), ::isVNADualRXSyncedMode(settings)};
}

void TfMIRAVOLT::fillTSAUnitCombo() {
  if (!scanUnit) return;
  const int sub = modes->tx.tsaSubMode();
  const std::vector<std::string> items = formatselection::unitItems(*displayFormats, sub, vnaPortModes().any());
  fillCombo(scanUnit->CBTSAUnit, items, formatselection::selectUnitItem(*displayFormats, settings, sub, items));
  scanUnit->CBTSAUnit->setToolTip(QString::fromStdString(displayFormats->currentFormat(sub).name));
  fillCustomDisplayFormatCombos();
}

void TfMIRAVOLT::CBTSAUnitChange() {
  if (modes->isTSARunning()) modes->tsa.scheduleTSARestart();
  const int sub = modes->tx.tsaSubMode();
  formatselection::unitChosen(*displayFormats, settings, sub, scanUnit->CBTSAUnit->currentText().toStdString());
  if (sub == 2) displayFormats->selectVNADisplayFormat(vnaPortModes());
  scanUnit->CBTSAUnit->setToolTip(QString::fromStdString(displayFormats->currentFormat(sub).name));
  scanUnit->TSDisplayFormat->setVisible(sub == 2 && settings.DFormatSelected_VNA == 0);
}

void TfMIRAVOLT::fillCustomDisplayFormatCombos() {
  for (int trace = 1; trace <= 3; ++trace) {
    const std::vector<std::string> items = formatselection::customItems(*displayFormats, trace);
    fillCombo(scanUnit->CBDFTCH[static_cast<size_t>(trace - 1)], items,
              formatselection::selectCustomItem(*displayFormats, settings, trace, items));
  }
}

void TfMIRAVOLT::CBDFTCHChange(int trace) {
  const QComboBox* cb = scanUnit->CBDFTCH[static_cast<size_t>(trace - 1)];
  if (displayFormats->traceFormatChosen(trace, cb->currentText().toStdString(), vnaPortModes(), modes->isTSARunning()))
    modes->tsa.scheduleTSARestart();
}
