// The main menus' pop-up menu as it opens, the settings-file commands (save,
// restore, reset), the information and tool windows and the export of a
// TSA scan to a correction table (app/devices/mainwindow_menus.h).
#include <QAction>
#include <QMenu>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_exports.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "settings/mainsettings.h"
#include "app/devices/mainwindow_menus.h"
#include "settings/settingsrestore.h"
#include "app/tftrace.h"
#include "dsp/correxport.h"
#include "gui/dsp/tfsaveccorr.h"
#include "base/numformat.h"
#include "devices/sdrdevice.h"
#include "display/popupmenu.h"
#include "display/saexports.h"
#include "engine/modecontrol.h"
#include "engine/moderesume.h"
#include "markers/bandmarkers.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/scope.h"
#include "gui/forms/tfabout.h"
#include "gui/forms/tfextpanel.h"
#include "gui/forms/tfgpspanel.h"
#include "gui/forms/tfharmoniccalc.h"
#include "gui/forms/tfmorsekp.h"

namespace {

// Handlers behind the main menus, acting on the window through w_ and leaving the real work to the
// engine, settings and dialog code. Opening the pop-up gathers the present state into one
// PopupInputs, lets popupMenuChanges decide and applies its answers to the actions by object name.
// Save, restore and reset stop the modes before they touch the settings; save then resumes them,
// while a completed restore or reset closes the window. The remaining commands show forms that may
// not exist, or export a scan through one routine shared by both directions.
constexpr const char* kSaveCaption = "Save settings to a file";
constexpr const char* kRestoreCaption = "Restore configuration from a file";
constexpr const char* kResetCaption = "Reset to defaults";
// A settings file is a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxSettingsFileBytes = 16u << 20;

}  // namespace

void MainMenus::PopupMenu1Popup() {
  PopupInputs in;
  in.tsaSubMode = w_.modes->tx.tsaSubMode();
  in.rxExists = w_.rxDevice != nullptr;
  in.txExists = w_.txDevice != nullptr;
  // With no transmit device, txConnected, txCanTX and txCategory keep the initial values
  // PopupInputs gives them.
  if (w_.txDevice) {
    in.txConnected = w_.txDevice->isConnected();
    in.txCanTX = w_.txDevice->canTX();
    in.txCategory = w_.txDevice->getDeviceCategory();
  }
  in.rxSACapable = w_.modes && w_.modes->sa.isSACapableRXDevice();
  if (w_.exportParts->saExports) {
    in.tsaScanCompleted = w_.modes->tx.scan.tsaScanCompleted != 0;
    in.scanTextCurrentEmpty = w_.modes->tx.scan.text.tsaScanLinesLive.empty();
  }
  in.irradianceUnit = w_.bandParts->bandMarkers ? w_.bandParts->bandMarkers->irradianceUnit : 0;
  in.irradianceActive = w_.settings.io().irradianceActive;
  in.scopeVisible = w_.SLScope1 && w_.SLScope1->isVisible();
  in.tsaRunning = w_.modes && w_.modes->isTSARunning();
  // Each change names one item and carries three optional values. An unset one leaves that
  // property of the action as it is, so a change of caption alone does not touch the check mark.
  for (const PopupItemChange& c : popupMenuChanges(in)) {
    // The lookup goes by object name through all the window's children, so renaming an action's
    // object name silently drops it from these rules.
    QAction* a = w_.findChild<QAction*>(QString::fromStdString(c.item));
    if (!a) continue;  // an item of a part not built into this window
    if (c.enabled) a->setEnabled(*c.enabled);
    // In Qt, setChecked emits toggled but not triggered, so ticking an item here does not run a
    // handler connected to triggered.
    if (c.checked) a->setChecked(*c.checked);
    if (c.caption) a->setText(QString::fromStdString(*c.caption));
  }
}

// The band markers own the unit; the menu only toggles it.
void MainMenus::ChangeUnit1Click() {
  if (w_.bandParts->bandMarkers) w_.bandParts->bandMarkers->irradianceUnit = toggledIrradianceUnit(w_.bandParts->bandMarkers->irradianceUnit);
}

void MainMenus::Savesettings1Click() {
  // The modes stop while the settings are written and run again after,
  // however the command ends.
  const StoppedModes stopped = w_.modes->runningNow();
  // The list of running modes is taken before this call, because afterwards there would be none
  // left to record. A nonzero result ends the command before the guard below exists, so nothing is
  // resumed on that path.
  if (w_.modes->stopAllModes() != 0) return;
  // The destructor does the resuming, so a cancelled dialog, a refused overwrite, a failed write
  // and a success all pass through it, after their message has been shown.
  struct Resume {
    ModeControl& modes;
    StoppedModes which;
    ~Resume() { resumeModes(modes, which); }
  } resume{*w_.modes, stopped};
  const std::optional<std::string> file = filedialog::save(&w_, kSaveCaption, "INI files (*.ini);;All files (*)");
  if (!file) return;
  std::error_code ec;
  // With an error code, exists does not throw: it returns false when the path cannot be examined.
  // The question is then skipped, and it is left to the write below to report a failure.
  if (std::filesystem::exists(*file, ec) &&
      prompt(kSaveCaption, numformat::printf("File %s already exists. Do you want to overwrite it?", file->c_str()),
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes) {
    prompt(promptCaption::Warning, std::string(kSaveCaption) + " canceled");
    return;
  }
  if (!::saveSettings(w_.settings, *w_.settingsCtx, *file)) {
    prompt(promptCaption::Error, "Unable to write the file " + *file, PromptIcon::Warning);
    return;
  }
  prompt("OK", std::string(kSaveCaption) + " completed", PromptIcon::Warning);
}

void MainMenus::Restoresettingsfromafile1Click() {
  if (prompt(kRestoreCaption,
             "Are you sure to start restore configuration? (the application will be close at the end of restore)",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  if (w_.modes->stopAllModes() != 0) return;
  const std::optional<std::string> file =
      filedialog::open(&w_, "Restore settings from file", "INI files (*.ini);;All files (*)");
  if (!file) return;
  // A file that cannot be read would restore every default instead.
  std::error_code ec;
  // Symbolic links are followed here, while a missing path or a folder gives false. The size is
  // asked only of a regular file, since file_size fails on other kinds.
  const bool regular = std::filesystem::is_regular_file(*file, ec);
  const std::uintmax_t size = regular ? std::filesystem::file_size(*file, ec) : 0;
  // The limit is 16 shifted left by 20, or 16777216 bytes; a file of exactly that size still
  // passes. These tests come before the restore because that call changes the live settings.
  if (!regular || ec || size > kMaxSettingsFileBytes || ::access(file->c_str(), R_OK) != 0) {
    prompt(promptCaption::Error, "Unable to read the settings file " + *file, PromptIcon::Warning);
    return;
  }
  const RestoreReport r = restoreSettingsFromFile(w_.settings, *w_.settingsCtx, *file);
  // A report that is not clean is shown but does not stop the command: the window closes either
  // way.
  if (!r.clean()) prompt(kRestoreCaption, restoreReportText(r), PromptIcon::Warning);
  // Closing saves the configuration: the restored settings hold at the next start.
  w_.close();
}

void MainMenus::Resettodefaults1Click() {
  if (prompt(kResetCaption,
             "Are you sure to reset to defaults configuration? (the application will be close at the end of reset)",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  w_.modes->stopAllModes();
  // The devices stay the ones configured: the default model is a board that
  // may not be there, and the next start would then find no device at all.
  const int32_t models[] = {w_.settings.frame().multdevices, w_.settings.frame().sdrdevModel,
                            w_.settings.frame().sdrdevModel_2, w_.settings.frame().sdrdevModel_3};
  loadSettings(w_.settings, *w_.settingsCtx, "", true);
  // The kept values return before the registry is written, so both the settings in memory and the
  // saved ones carry them.
  w_.settings.frame().multdevices = models[0];
  w_.settings.frame().sdrdevModel = models[1];
  w_.settings.frame().sdrdevModel_2 = models[2];
  w_.settings.frame().sdrdevModel_3 = models[3];
  ::saveSettingsToRegistry(w_.settings, *w_.settingsCtx);
  w_.close();
}

void MainMenus::About1Click() {
  if (!FAbout) return;
  FAbout->showPage(TFAbout::Page::About);
  // Qt applies a change of modality when a window is next shown, so this comes before show. Unlike
  // exec, show returns at once.
  FAbout->setModal(true);
  FAbout->show();
}

void MainMenus::Credit1Click() {
  if (!FAbout) return;
  // The three information commands share one form, so each picks its page again instead of relying
  // on the last one shown.
  FAbout->showPage(TFAbout::Page::Credits);
  FAbout->setModal(true);
  FAbout->show();
}

void MainMenus::Usageinfo1Click() {
  if (!FAbout) return;
  FAbout->showPage(TFAbout::Page::UsageAgreement);
  FAbout->setModal(true);
  FAbout->show();
}

// ------------------------------------------------------- tool windows

void MainMenus::GPSPanel1Click() {
  if (FGPSpanel) FGPSpanel->show();
}

void MainMenus::HarmonicCalculator1Click() {
  if (FHarmonicCalc) FHarmonicCalc->show();
}

void MainMenus::HarmonicTSAIQPhasesettings1Click() {
  // The tests run from left to right: the device pointer is checked before isConnected is called
  // on it, and the panel pointer before show.
  if (w_.devices.sdrDevice1 && w_.devices.sdrDevice1->isConnected() && w_.extPanelHarmTSA) w_.extPanelHarmTSA->show();
}

void MainMenus::ApriTrace1Click() {
  if (FTrace) FTrace->show();
}

void MainMenus::CWKeyer1Click() {
  if (FMorseKP) FMorseKP->show();
}

void MainMenus::HarmonicSWEIQPhasesettings1Click() {
  if (w_.devices.sdrDevice1 && w_.devices.sdrDevice1->isConnected() && w_.extPanelHarmSWE) w_.extPanelHarmSWE->show();
}

// ------------------------------------------- TSA scan to a correction table

void MainMenus::ExportlastcompletedTSAscantoRXCorrectionTable1Click() { exportTSAScanToCorrTable(0); }

void MainMenus::ExportlastcompletedTSAscantoTXCorrectionTable1Click() { exportTSAScanToCorrTable(1); }

// The target is 0 for the receive table and 1 for the transmit table; it selects the device, its
// frequency limit and the curve to work on.
void MainMenus::exportTSAScanToCorrTable(int target) {
  if (!fSaveCCorr) return;
  CorrExportRequest r;
  r.direction = target;
  r.fOffset = w_.settings.tsa().fOffset;
  r.FTXRXOffset = w_.settings.tsa().FTXRXOffset;
  r.hFactor = w_.settings.tsa().hFactor;
  // The preset is worked out from both devices and both level settings, whichever direction is
  // exported.
  r.offsetPreset = corrExportOffsetPreset(w_.rxDevice, w_.txDevice, w_.settings.tsa().rxGain, w_.settings.tsa().txAtt,
                                          w_.settings.tsa().TXLevOffset);
  sdrdevice* d = target == 0 ? w_.rxDevice : w_.txDevice;
  // Without a device for this direction, upperLimit keeps the request's own initial value.
  if (d) r.upperLimit = target == 0 ? d->fmaxTSA : d->fmaxTXTSA;
  // Every line gets its own line break, the last one included. The text comes from tsaScanLines,
  // not from tsaScanLinesLive, whose emptiness the pop-up menu looks at.
  for (const std::string& line : w_.modes->tx.scan.text.tsaScanLines) r.scan += line + "\n";
  curvecorr* curve = target == 0 ? &w_.modes->tx.rxCurveCorr : &w_.modes->tx.txCurveCorr;
  exportScanToCorrTable(*fSaveCCorr, curve, r);
}
