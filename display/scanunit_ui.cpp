/*
 * Builds the memory and format widgets and turns their signals into calls of the std::function
 * members. The constructor creates and connects everything once. Each lambda tests its callback
 * only when the signal fires, so a callback may be set or replaced after construction, and an
 * empty one makes the click do nothing. Both group boxes are children of the given parent, not of
 * this object.
 */
#include "display/scanunit_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "platform/widgets/speedbutton.h"

ScanUnitUi::ScanUnitUi(QWidget* parent) : QObject(parent) {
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
  // activated fires on a user's choice only, so filling the combo or setting its index from code
  // does not call onUnitChange.
  connect(CBTSAUnit, &QComboBox::activated, this, [this] {
    if (onUnitChange) onUnitChange();
  });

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
    // k is captured by value because the loop variable is gone when the signal fires; CBDFTCH[0]
    // reports trace 1.
    connect(combo, &QComboBox::activated, this, [this, k] {
      if (onTraceChange) onTraceChange(k + 1);
    });
  }
  TSDisplayFormat->hide();
}

void ScanUnitUi::setCopyMenu(QMenu* menu) {
  // Qt emits customContextMenuRequested only under this policy. The signal's point is relative to
  // BCopy, while popup needs screen coordinates. The menu is kept as a plain pointer and must
  // outlive the connection.
  BCopy->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(BCopy, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& p) { menu->popup(BCopy->mapToGlobal(p)); });
}
