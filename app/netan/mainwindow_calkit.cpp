// The window's part of the calibration kits: the kit table is made with the
// network calibration, its editor here; the default file is read once the
// devices are on (after the marker tables) and written back at power-off.
#include "app/mainwindow.h"
#include "app/netan/mainwindow_netan.h"
#include "base/levellog.h"
#include "engine/powercontrol.h"
#include "markers/markers.h"
#include "netan/calkit.h"
#include "gui/netan/calkiteditor_ui.h"
#include "netan/netcalibration.h"

void NetAnParts::createCalKit(TfMIRAVOLT& w) {
  NetCalibration& cal = *w.netCalibration;
  cal.createVNACalParamTable(w.settings);
  // The VNA markers' readouts come from the processor that holds the calibration.
  w.markers->attachVNAProc(cal.vnaProc.get());
  CalKit& kit = *cal.calKit;
  kit.log = [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
  calKitEditorUi = std::make_unique<CalKitEditorUi>(&w, kit);
  calKitEditorUi->buildVNACalKitEditor();
  calKitSubs += w.power.powerOnSettled.subscribe(
      [&w](const PowerOnSettled&) { w.netCalibration->calKit->loadOnPowerOn(); });
  calKitSubs += w.power.poweredOff.subscribe([this, &w](const PowerOffInfo&) {
    calKitEditorUi->closeEditor();
    w.netCalibration->calKit->saveOnPowerOff();
  });
}
