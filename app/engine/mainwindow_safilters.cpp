// The main window's side of the SA trigger, the video and cleaning filters
// and zero span: their core objects and panels, placed in the right-hand
// panel; the handlers keep their names as one-line calls.
#include <QVBoxLayout>

#include "app/engine/mainwindow_safilters.h"

#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_sa.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "gui/engine/safilters_ui.h"
#include "engine/satrigger.h"
#include "engine/sastep.h"
#include "gui/engine/zerospan_ui.h"
#include "gui/widgets/speedbutton.h"

SAFilterParts::SAFilterParts() = default;
SAFilterParts::~SAFilterParts() = default;

void SAFilterParts::createSAFilterControls(TfMIRAVOLT& w) {
  const MainSettings& settings = w.settings;
  PowerControl& power = w.power;
  saTrigger = std::make_unique<SATrigger>(w.settings, *w.modes, w.devices);
  // The controller box carries the line and external triggers.
  saTrigger->box = &power.box;
  saFilters = std::make_unique<SAFilters>(w.settings, *w.modes, *w.saStep, w.devices);
  saFilters->perChunkAvailable = &power.vfAvailable;
  w.modes->trigger = saTrigger.get();
  w.modes->filters = saFilters.get();
  saFiltersPanel = std::make_unique<SAFiltersUi>(w.Panel3, *saTrigger, *saFilters,
                                                 [&w] { return w.scopeAxes->currentMeasureUnitText(); });
  zeroSpanPanel = std::make_unique<ZeroSpanUi>(w.Panel3, *w.modes, w.settings);
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    const int at = side->indexOf(w.panelParts->saPanel->PSA) + 1;
    side->insertWidget(at, zeroSpanPanel->PZeroSpan);
    side->insertWidget(at + 1, zeroSpanPanel->TabSheetZeroSpan);
    side->insertWidget(at + 2, saFiltersPanel->PTrigger);
    side->insertWidget(at + 3, saFiltersPanel->TabSheetFiltersSettings);
  }
  saFiltersPanel->SBELOF->setDownState(settings.sa().RXHarmonicFilter);
  if (SpeedButton* lo = w.saParts->SBRemoveLOImg) lo->setEnabled(!settings.sa().RXHarmonicFilter);
  saFiltersPanel->showFilterSettingsTab(settings.sa().RXHarmonicFilter || settings.sa().RemoveSALOImage);
  // The per-chunk filter follows the device found at power-on.
  w.powerSubs += power.poweredOn.subscribe([this, &w](const PowerOnInfo&) {
    w.modes->vfPerChunk = w.power.vfSyncActive != 0;
    saFilters->updateVFLabels();
    saFilters->updateVFReadout();
    saTrigger->updateTriggerLabels();
  });
  // A box that answered its handshake learns the trigger state.
  w.powerSubs += power.boxPortOpened.subscribe([this, &w](const BoxPortOpened& box) {
    w.modes->boxFirmwareVersion = box.firmwareVersion;
    if (box.boxReady) saTrigger->boxPortOpened();
  });
  w.powerSubs += power.boxPortChecked.subscribe([this](const BoxPortChecked&) { saTrigger->updateSATriggerButtons(); });
  saFilters->updateVFLabels();
  saFilters->updateVFReadout();
  saFilters->updateLOCutoffLabel();
  saFilters->updateEFSetLabel();
  saTrigger->updateTriggerLabels();
}
