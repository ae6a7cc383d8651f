/*
 * Turns a snapshot of device, scan and display state into a list of menu changes, without touching
 * a menu itself. Entries are appended in a fixed order and an item that is not listed keeps its
 * state. One item can have two entries, such as a caption and an enabled state, so the caller has
 * to apply them all.
 */
#include "display/popupmenu.h"

std::vector<PopupItemChange> popupMenuChanges(const PopupInputs& in) {
  std::vector<PopupItemChange> c;
  auto enable = [&](const char* item, bool on) { c.push_back({item, on, std::nullopt, std::nullopt}); };
  enable("LockcompatibleYAxis1", in.tsaSubMode != 0);
  enable("Externalfilemodulation1", in.txExists && in.txConnected && in.txCanTX && in.txCategory == 0);
  enable("GPSPanel1", in.rxSACapable);
  enable("SAgrid1", in.rxSACapable);
  enable("SmithChart1", in.tsaSubMode == 2);
  // The caption names the unit a click will switch to, not the current one: unit 0 offers V/m.
  // Other values add no entry, just as toggledIrradianceUnit leaves them alone.
  if (in.irradianceUnit == 0 || in.irradianceUnit == 1)
    c.push_back({"ChangeUnit1", std::nullopt, std::nullopt,
                 in.irradianceUnit == 0 ? "Change display unit to V/m" : "Change display unit to mW/m\u00B2"});
  enable("CopyImagetoClipboard1", in.scopeVisible);
  c.push_back({"MenuirradianceActive", std::nullopt, in.irradianceActive, std::nullopt});
  for (const char* item : {"SaveMaxHoldtable1", "ExportMinHoldtable1", "ExportSpectrumdata1"})
    enable(item, in.rxSACapable);
  const char* const corrItems[] = {"ExportlastcompletedTSAscantoRXCorrectionTable2",
                                   "ExportlastcompletedTSAscantoTXCorrectionTable2"};
  if (in.rxExists && in.txExists && in.tsaScanCompleted) {
    // The caption follows the sub-mode even when the scan text is empty and the item is then
    // disabled.
    c.push_back({"ExportTSAscan1", std::nullopt, std::nullopt,
                 in.tsaSubMode == 2   ? "Export last completed VNA scan"
                 : in.tsaSubMode == 1 ? "Export last completed TSA 2 CH scan"
                                      : "Export last completed TSA scan"});
    if (!in.scanTextCurrentEmpty) {
      enable("ExportTSAscan1", true);
      // In the other sub-modes the correction-table items keep their state.
      if (in.tsaSubMode == 0)
        for (const char* item : corrItems) enable(item, true);
    } else {
      enable("ExportTSAscan1", false);
      for (const char* item : corrItems) enable(item, false);
    }
  } else {
    enable("ExportTSAscan1", false);
    for (const char* item : corrItems) enable(item, false);
  }
  enable("SaveTSAscan1", in.tsaRunning);
  enable("SaveImage1", in.scopeVisible);
  return c;
}

int toggledIrradianceUnit(int unit) { return unit == 0 ? 1 : unit == 1 ? 0 : unit; }
