/*
 * Fills the analyser's format combos from the format catalogue and passes the user's picks back to
 * it, so the widgets hold no format state of their own. fillTSAUnitCombo loads the unit combo for
 * the current sub-mode and then the three trace combos. A pick runs CBTSAUnitChange or
 * CBDFTCHChange, which hand over the item's text and may schedule a restart of the tracking scan.
 * The memory buttons only forward to onCopy and onPasteClear, which may be empty.
 */
#include "gui/display/scanunit_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <QSignalBlocker>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "devices/deviceadapt.h"
#include "display/formatselection.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "gui/widgets/speedbutton.h"

namespace {
// Signals are blocked because clear() and the first addItem() move the current index (to -1, then
// 0), and listeners would take these passing values for changes. A selected value of -1 leaves the
// combo with no current item.
void fillCombo(QComboBox* cb, const std::vector<std::string>& items, int selected) {
  const QSignalBlocker quiet(cb);
  cb->clear();
  for (const std::string& i : items) cb->addItem(QString::fromStdString(i));
  cb->setCurrentIndex(selected);
}
}  // namespace

ScanUnitUi::ScanUnitUi(QWidget* parent, Links links)
    : QObject(parent), s_(links.settings), modes_(links.modes), formats_(links.formats) {
  GBCopyUnit = new QGroupBox("Memory / Format", parent);
  GBCopyUnit->setObjectName("GBCopyUnit");
  auto* grid = new QGridLayout(GBCopyUnit);
  grid->setContentsMargins(4, 4, 4, 4);
  BCopy = new QPushButton("Copy", GBCopyUnit);
  BCopy->setObjectName("BCopy");
  BCopy->setToolTip("Copy last TSA Scan to memory or file");
  BCopy->setEnabled(false);
  SBPasteClear = new SpeedButton(GBCopyUnit, "SBPasteClear");
  SBPasteClear->setText("Mem");
  SBPasteClear->setToolTip("Load/Clear TSA Scan memory");
  SBPasteClear->setGroupIndex(23);
  SBPasteClear->setAllowAllUp(true);
  SBPasteClear->setEnabled(false);
  LUnitTSA = new QLabel("Unit", GBCopyUnit);
  LUnitTSA->setObjectName("LUnitTSA");
  CBTSAUnit = new QComboBox(GBCopyUnit);
  CBTSAUnit->setObjectName("CBTSAUnit");
  grid->addWidget(BCopy, 0, 0);
  grid->addWidget(SBPasteClear, 0, 1);
  grid->addWidget(LUnitTSA, 1, 0);
  grid->addWidget(CBTSAUnit, 1, 1);
  connect(BCopy, &QPushButton::clicked, this, [this] {
    if (onCopy) onCopy();
  });
  connect(SBPasteClear, &SpeedButton::clicked, this, [this] {
    if (onPasteClear) onPasteClear();
  });
  // activated comes from a user's pick, not from setCurrentIndex, so refilling the combo does not
  // run the handler and cannot restart a scan.
  connect(CBTSAUnit, &QComboBox::activated, this, [this] { CBTSAUnitChange(); });

  TSDisplayFormat = new QGroupBox("Custom Display Format", parent);
  TSDisplayFormat->setObjectName("TSDisplayFormat");
  auto* traces = new QGridLayout(TSDisplayFormat);
  traces->setContentsMargins(4, 4, 4, 4);
  for (int k = 0; k < 3; ++k) {
    auto* label = new QLabel(QString("Trace %1").arg(k + 1), TSDisplayFormat);
    auto* combo = new QComboBox(TSDisplayFormat);
    combo->setObjectName(QString("CBDFTCH%1").arg(k + 1));
    traces->addWidget(label, k, 0);
    traces->addWidget(combo, k, 1);
    CBDFTCH[static_cast<size_t>(k)] = combo;
    // k is captured by value because the loop variable is gone when the signal arrives. Handlers
    // count traces from 1, the array from 0: CBDFTCH[2] reports trace 3.
    connect(combo, &QComboBox::activated, this, [this, k] { CBDFTCHChange(k + 1); });
  }
  TSDisplayFormat->hide();
}

// Call this once: a further call adds a second connection beside the first. The menu is held by
// plain pointer and must live as long as BCopy can ask for it.
void ScanUnitUi::setCopyMenu(QMenu* menu) {
  BCopy->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(BCopy, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& p) { menu->popup(BCopy->mapToGlobal(p)); });
}

VNAPortModes ScanUnitUi::vnaPortModes() const {
  return {::isVNARFSwitchMode(s_), ::isVNADualRXMode(s_), ::isVNADualRXSyncedMode(s_)};
}

void ScanUnitUi::fillTSAUnitCombo() {
  const int sub = modes_.tx.tsaSubMode();
  const std::vector<std::string> items = formatselection::unitItems(formats_, sub, vnaPortModes().any());
  // The same items list goes to the combo and to the search for the selection, so the index found
  // fits the rows shown.
  fillCombo(CBTSAUnit, items, formatselection::selectUnitItem(formats_, s_, sub, items));
  CBTSAUnit->setToolTip(QString::fromStdString(formats_.currentFormat(sub).name));
  fillCustomDisplayFormatCombos();
}

void ScanUnitUi::CBTSAUnitChange() {
  if (modes_.isTSARunning()) modes_.tsa.scheduleTSARestart();
  const int sub = modes_.tx.tsaSubMode();
  formatselection::unitChosen(formats_, s_, sub, CBTSAUnit->currentText().toStdString());
  if (sub == 2) formats_.selectVNADisplayFormat(vnaPortModes());
  CBTSAUnit->setToolTip(QString::fromStdString(formats_.currentFormat(sub).name));
  // Tested after the new choice has been handed over. In sub-mode 2 a DFormatSelected_VNA of 0
  // shows the custom page; another value, or another sub-mode, hides it.
  TSDisplayFormat->setVisible(sub == 2 && s_.tsa().DFormatSelected_VNA == 0);
}

void ScanUnitUi::fillCustomDisplayFormatCombos() {
  for (int trace = 1; trace <= 3; ++trace) {
    const std::vector<std::string> items = formatselection::customItems(formats_, trace);
    fillCombo(CBDFTCH[static_cast<size_t>(trace - 1)], items,
              formatselection::selectCustomItem(formats_, s_, trace, items));
  }
}

// trace must be 1 to 3, since it indexes the array without a check. The catalogue decides from the
// text, the port modes and the running state whether the scan has to restart; on false the choice
// needs nothing more here.
void ScanUnitUi::CBDFTCHChange(int trace) {
  const QComboBox* cb = CBDFTCH[static_cast<size_t>(trace - 1)];
  if (formats_.traceFormatChosen(trace, cb->currentText().toStdString(), vnaPortModes(), modes_.isTSARunning()))
    modes_.tsa.scheduleTSARestart();
}
