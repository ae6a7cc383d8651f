// The window's part of the calibration kits: the kit table is made with the
// network calibration, its editor here; the default file is read once the
// devices are on (after the marker tables) and written back at power-off.
#include "app/mainwindow.h"
#include "base/levellog.h"
#include "devices/powercontrol.h"
#include "markers/markers.h"
#include "netan/calkit.h"
#include "netan/calkiteditor_ui.h"
#include "netan/netcalibration.h"

void TfMIRAVOLT::createCalKit() {
  netCalibration->createVNACalParamTable(settings);
  // The VNA markers' readouts come from the processor that holds the calibration.
  markers->attachVNAProc(netCalibration->vnaProc.get());
  CalKit& kit = *netCalibration->calKit;
  kit.log = [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
  calKitEditorUi = std::make_unique<CalKitEditorUi>(this, kit);
  calKitEditorUi->buildVNACalKitEditor();
  calKitSubs += power.powerOnSettled.subscribe(
      [this](const PowerOnSettled&) { netCalibration->calKit->loadOnPowerOn(); });
  calKitSubs += power.poweredOff.subscribe([this](const PowerOffInfo&) {
    calKitEditorUi->closeEditor();
    netCalibration->calKit->saveOnPowerOff();
  });
}
