// The right-hand panel after power-on: every control the user can see has a
// place of its own (none is left stacked at the panel's corner), and the
// mode buttons carry captions.
#include <QAbstractButton>
#include <QApplication>
#include <QLayout>

#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_modes.h"
#include "gui/display/modestrip_ui.h"
#include "engine/modecontrol.h"
#include "gui/display/sapanel_ui.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"

namespace {

using mvtest::WindowTest;

bool placedByLayout(QWidget* w) {
  QWidget* p = w->parentWidget();
  return p != nullptr && p->layout() != nullptr && p->layout()->indexOf(w) >= 0;
}

class ModeStrip : public WindowTest {};

TEST_F(ModeStrip, EveryShownControlOfTheRightPanelIsLaidOut) {
  configureVirtualDevice();
  args = {"-POWERON"};
  TfMIRAVOLT w;
  runMachineToIdle(w, clock);
  ASSERT_TRUE(w.powerOn);
  for (QObject* o : w.Panel3->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (c == nullptr || !c->isVisible()) continue;
    EXPECT_TRUE(placedByLayout(c)) << c->objectName().toStdString() << " sits at " << c->x() << "," << c->y();
  }
  for (SpeedButton* b : {w.modeParts->modeStrip->SBSA, w.modeParts->modeStrip->SBTSA, w.modeParts->modeStrip->SBSweeper, w.modeParts->modeStrip->SBGEN}) {
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_FALSE(b->text().isEmpty()) << b->objectName().toStdString();
  }
  // In the default window the instrument panels keep their full height (the
  // right-hand panel scrolls), also with the extended RBW controls shown.
  w.resize(1032, 682);
  for (int extended : {0, 1}) {
    w.panelParts->saPanel->saControlSet = extended;
    w.panelParts->saPanel->showSAControlSet();
    QApplication::processEvents();
    for (QWidget* p : {static_cast<QWidget*>(w.panelParts->saPanel->PSA), static_cast<QWidget*>(w.modeParts->modeStrip->PModes)})
      EXPECT_GE(p->height(), p->minimumSizeHint().height()) << p->objectName().toStdString() << " extended " << extended;
  }
  // The compact panel's twins stay out of the right-hand panel.
  EXPECT_FALSE(w.modeParts->modeStrip->SBSA_P->isVisible());
  EXPECT_FALSE(w.modeParts->modeStrip->SBTSA_P->isVisible());
  // Clicking the captioned SA button starts the SA.
  EXPECT_FALSE(w.modes->isSARunning());
  w.modeParts->modeStrip->SBSA->click();
  EXPECT_TRUE(w.modes->isSARunning());
  w.modeParts->modeStrip->SBSA->click();
  EXPECT_FALSE(w.modes->isSARunning());
}

}  // namespace
