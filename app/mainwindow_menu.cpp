// The Scan menu's scan-method items and the menu state they follow.
#include <QActionGroup>
#include <QMenu>

#include "app/mainwindow.h"

namespace {
// Adds six checkable items to the Scan menu and keeps them in line with two stored values, hFactor
// and FTXRXOffset. A click runs a setter that stores the value, then updateScanMethodChecks
// derives the marks from what is stored. Opening the menu runs ScanMethod1Click, which also renews
// the items' enabled state from the current devices and modes.
QAction* radioItem(QMenu* m, QActionGroup* g, const QString& name, const QString& text) {
  QAction* a = m->addAction(text);
  a->setObjectName(name);
  a->setCheckable(true);
  g->addAction(a);
  return a;
}
}  // namespace

void TfMIRAVOLT::buildScanMethodItems() {
  // An action group is exclusive by default, so checking one item clears its neighbours. With two
  // groups, a harmonic and an offset can be checked side by side.
  auto* harmonic = new QActionGroup(this);
  Fundamental1 = radioItem(Scan1, harmonic, "Fundamental1", "Fundamental");
  Harmonic3rd1 = radioItem(Scan1, harmonic, "Harmonic3rd1", "Harmonic 3rd");
  Harmonic5th1 = radioItem(Scan1, harmonic, "Harmonic5th1", "Harmonic 5th");
  Scan1->addSeparator();
  auto* offset = new QActionGroup(this);
  RXOffset1 = radioItem(Scan1, offset, "RXOffset1", "RX Offset");
  TXOffset1 = radioItem(Scan1, offset, "TXOffset1", "TX Offset");
  Multiplier1 = radioItem(Scan1, offset, "Multiplier1", "Multiplier Offset");
  const std::pair<QAction*, void (TfMIRAVOLT::*)()> handlers[] = {
      {Fundamental1, &TfMIRAVOLT::setScanMethodFundamental}, {Harmonic3rd1, &TfMIRAVOLT::setScanMethodHarmonic3rd},
      {Harmonic5th1, &TfMIRAVOLT::setScanMethodHarmonic5th}, {RXOffset1, &TfMIRAVOLT::setScanMethodRXOffset},
      {TXOffset1, &TfMIRAVOLT::setScanMethodTXOffset},       {Multiplier1, &TfMIRAVOLT::setScanMethodMultiplier},
  };
  for (const auto& [item, change] : handlers) {
    // The init-capture copies the member pointer, because the handlers array is gone when the item
    // fires.
    connect(item, &QAction::triggered, this, [this, change = change] {
      (this->*change)();
      updateScanMethodChecks();
    });
  }
  connect(Scan1, &QMenu::aboutToShow, this, [this] { ScanMethod1Click(); });
  // Sets the first state at once, without waiting for the menu to open.
  ScanMethod1Click();
}

MenuInputs TfMIRAVOLT::menuInputs() {
  MenuInputs in;
  in.rx = rxDevice;
  in.tx = txDevice;
  in.tsaSubMode = rmultiChMode;
  in.irradianceActive = irradianceActive;
  in.DMDType = DMDType;
  return in;
}

void TfMIRAVOLT::ScanMethod1Click() {
  const MenuState m = updateMenuState(menuInputs());
  for (QAction* a : {Fundamental1, Harmonic3rd1, Harmonic5th1, RXOffset1, TXOffset1, Multiplier1})
    a->setEnabled(m.scanMethodItems);
  updateScanMethodChecks();
}

void TfMIRAVOLT::updateScanMethodChecks() {
  // The :: is needed: inside the class the plain name finds this method, not the free function.
  // setChecked() does not emit triggered, so marking an item cannot run its setter again.
  const ScanMethodChecks c = ::updateScanMethodChecks(hFactor, FTXRXOffset);
  if (c.harmonic == 1) Fundamental1->setChecked(true);
  else if (c.harmonic == 3) Harmonic3rd1->setChecked(true);
  else if (c.harmonic == 5) Harmonic5th1->setChecked(true);
  // c.offset counts the items from 1, while the setters store 0, 1 and 2 in FTXRXOffset, so the
  // two numbers must not be mixed.
  if (c.offset == 1) RXOffset1->setChecked(true);
  else if (c.offset == 2) TXOffset1->setChecked(true);
  else if (c.offset == 3) Multiplier1->setChecked(true);
}

// The setters just store; code that calls one directly must refresh the marks itself, or they
// follow at the menu's next opening.
void TfMIRAVOLT::setScanMethodFundamental() { hFactor = 1; }
void TfMIRAVOLT::setScanMethodHarmonic3rd() { hFactor = 3; }
void TfMIRAVOLT::setScanMethodHarmonic5th() { hFactor = 5; }
void TfMIRAVOLT::setScanMethodRXOffset() { FTXRXOffset = 0; }
void TfMIRAVOLT::setScanMethodTXOffset() { FTXRXOffset = 1; }
void TfMIRAVOLT::setScanMethodMultiplier() { FTXRXOffset = 2; }
