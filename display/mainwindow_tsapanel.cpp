// The window's side of the TSA and generator panels (display/tsapanel_ui.h,
// display/genpanel_ui.h): built, placed under the SA panel, attached to the
// TX engine; the handlers are one-line calls.
#include <QVBoxLayout>

#include <QGridLayout>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "display/genpanel_ui.h"
#include "display/mainwindow_scopeaxes.h"
#include "display/sapanel_ui.h"
#include "display/tsapanel_ui.h"
#include "engine/modecontrol.h"
#include "gen/modulation_ui.h"

void TfMIRAVOLT::createTSAGENPanels() {
  TSAPanelUi::Captions captions{[this] { scopeAxes->updateTSAModeTitles(); }, [this] { scopeAxes->updateTSAModePanels(); },
                                [this] { scopeAxes->updateHarmonicFactorLabel(); }};
  tsaPanel = std::make_unique<TSAPanelUi>(Panel3, TSAPanelUi::Links{settings, *modes, rxDevice, txDevice, captions});
  genPanel = std::make_unique<GENPanelUi>(Panel3, GENPanelUi::Links{settings, *modes, txDevice});
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    const int at = saPanel ? side->indexOf(saPanel->PSA) + 1 : 0;
    side->insertWidget(at, genPanel->PGEN);
    side->insertWidget(at, tsaPanel->PTSA);
  }
  // The modulation controls sit at the foot of the generator panel, which owns them.
  auto* modulation =
      new ModulationPanelUi(genPanel->PGEN, ModulationPanelUi::Links{settings, instrument->generator, txDevice});
  if (auto* g = qobject_cast<QGridLayout*>(genPanel->PGEN->layout())) g->addWidget(modulation->PModGEN, 6, 0, 1, 4);
  tsaPanel->attachGENPanel(*genPanel);
  tsaPanel->dualDeviceSync = &power.dualSync;
  modes->tx.attachPanel(*tsaPanel);
}

