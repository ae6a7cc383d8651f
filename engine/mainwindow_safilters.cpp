// The main window's side of the SA trigger, the video and cleaning filters
// and zero span: their core objects and panels, placed in the right-hand
// panel; the handlers keep their names as one-line calls.
#include <QVBoxLayout>

#include "app/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "display/mainwindow_scopeaxes.h"
#include "display/sapanel_ui.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/safilters_ui.h"
#include "engine/satrigger.h"
#include "engine/sastep.h"
#include "engine/zerospan_ui.h"
#include "platform/widgets/speedbutton.h"

void TfMIRAVOLT::createSAFilterControls() {
  saTrigger = std::make_unique<SATrigger>(settings, *modes, devices);
  // The controller box carries the line and external triggers.
  saTrigger->box = &power.box;
  saFilters = std::make_unique<SAFilters>(settings, *modes, *saStep, devices);
  saFilters->perChunkAvailable = &power.vfAvailable;
  modes->trigger = saTrigger.get();
  modes->filters = saFilters.get();
  saFiltersPanel =
      std::make_unique<SAFiltersUi>(Panel3, *saTrigger, *saFilters, [this] { return scopeAxes->currentMeasureUnitText(); });
  zeroSpanPanel = std::make_unique<ZeroSpanUi>(Panel3, *modes, settings);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    const int at = side->indexOf(saPanel->PSA) + 1;
    side->insertWidget(at, zeroSpanPanel->PZeroSpan);
    side->insertWidget(at + 1, zeroSpanPanel->TabSheetZeroSpan);
    side->insertWidget(at + 2, saFiltersPanel->PTrigger);
    side->insertWidget(at + 3, saFiltersPanel->TabSheetFiltersSettings);
  }
  saFiltersPanel->SBELOF->setDownState(settings.sa().RXHarmonicFilter);
  if (SBRemoveLOImg) SBRemoveLOImg->setEnabled(!settings.sa().RXHarmonicFilter);
  saFiltersPanel->showFilterSettingsTab(settings.sa().RXHarmonicFilter || settings.sa().RemoveSALOImage);
  // The per-chunk filter follows the device found at power-on.
  powerSubs += power.poweredOn.subscribe([this](const PowerOnInfo&) {
    modes->vfPerChunk = power.vfSyncActive != 0;
    saFilters->updateVFLabels();
    saFilters->updateVFReadout();
    saTrigger->updateTriggerLabels();
  });
  // A box that answered its handshake learns the trigger state.
  powerSubs += power.boxPortOpened.subscribe([this](const BoxPortOpened& box) {
    modes->boxFirmwareVersion = box.firmwareVersion;
    if (box.boxReady) saTrigger->boxPortOpened();
  });
  powerSubs += power.boxPortChecked.subscribe([this](const BoxPortChecked&) { saTrigger->updateSATriggerButtons(); });
  saFilters->updateVFLabels();
  saFilters->updateVFReadout();
  saFilters->updateLOCutoffLabel();
  saFilters->updateEFSetLabel();
  saTrigger->updateTriggerLabels();
}

