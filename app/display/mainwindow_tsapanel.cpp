// The window's side of the TSA and generator panels (gui/display/tsapanel_ui.h,
// gui/display/genpanel_ui.h): built, placed under the SA panel, attached to the
// TX engine; the handlers are one-line calls.
#include <QVBoxLayout>

#include <QGridLayout>

#include "app/display/mainwindow_tsapanel.h"

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "gui/display/genpanel_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "engine/modecontrol.h"
#include "gui/gen/modulation_ui.h"

TSAGENParts::TSAGENParts() = default;
TSAGENParts::~TSAGENParts() = default;

void TSAGENParts::createTSAGENPanels(TfMIRAVOLT& w) {
  TSAPanelUi::Captions captions{[&w] { w.scopeAxes->updateTSAModeTitles(); },
                                [&w] { w.scopeAxes->updateTSAModePanels(); },
                                [&w] { w.scopeAxes->updateHarmonicFactorLabel(); }};
  tsaPanel = std::make_unique<TSAPanelUi>(w.Panel3, TSAPanelUi::Links{w.settings, *w.modes, w.rxDevice, w.txDevice, captions});
  genPanel = std::make_unique<GENPanelUi>(w.Panel3, GENPanelUi::Links{w.settings, *w.modes, w.txDevice});
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    const int at = w.panelParts->saPanel ? side->indexOf(w.panelParts->saPanel->PSA) + 1 : 0;
    side->insertWidget(at, genPanel->PGEN);
    side->insertWidget(at, tsaPanel->PTSA);
  }
  // The modulation controls sit at the foot of the generator panel, which owns them.
  auto* modulation =
      new ModulationPanelUi(genPanel->PGEN, ModulationPanelUi::Links{w.settings, w.instrument->generator, w.txDevice});
  if (auto* g = qobject_cast<QGridLayout*>(genPanel->PGEN->layout())) g->addWidget(modulation->PModGEN, 6, 0, 1, 4);
  tsaPanel->attachGENPanel(*genPanel);
  tsaPanel->dualDeviceSync = &w.power.dualSync;
  w.modes->tx.attachPanel(*tsaPanel);
}
