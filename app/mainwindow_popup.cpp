// The main pop-up menu as it opens, the settings-file commands (save,
// restore, reset) and the information windows.
#include <QAction>
#include <QMenu>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "app/mainwindow.h"
#include "app/settingsrestore.h"
#include "base/numformat.h"
#include "devices/sdrdevice.h"
#include "display/popupmenu.h"
#include "display/saexports.h"
#include "engine/modecontrol.h"
#include "markers/bandmarkers.h"
#include "platform/prompt.h"
#include "platform/widgets/filedialog.h"
#include "platform/widgets/scope.h"
#include "ui/tfabout.h"

namespace {

constexpr const char* kSaveCaption = "Save settings to a file";
constexpr const char* kRestoreCaption = "Restore configuration from a file";
constexpr const char* kResetCaption = "Reset to defaults";
// A settings file is a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t kMaxSettingsFileBytes = 16u << 20;

}  // namespace

void TfMIRAVOLT::PopupMenu1Popup() {
  PopupInputs in;
  in.tsaSubMode = modes->tx.tsaSubMode();
  in.rxExists = rxDevice != nullptr;
  in.txExists = txDevice != nullptr;
  if (txDevice) {
    in.txConnected = txDevice->isConnected();
    in.txCanTX = txDevice->canTX();
    in.txCategory = txDevice->getDeviceCategory();
  }
  in.rxSACapable = modes && modes->sa.isSACapableRXDevice();
  if (saExports) {
    in.tsaScanCompleted = modes->tx.scan.tsaScanCompleted != 0;
    in.scanTextCurrentEmpty = modes->tx.scan.text.tsaScanLinesLive.empty();
  }
  in.irradianceUnit = bandMarkers ? bandMarkers->irradianceUnit : 0;
  in.irradianceActive = irradianceActive;
  in.scopeVisible = SLScope1 && SLScope1->isVisible();
  in.tsaRunning = modes && modes->isTSARunning();
  for (const PopupItemChange& c : popupMenuChanges(in)) {
    QAction* a = findChild<QAction*>(QString::fromStdString(c.item));
    if (!a) continue;  // an item of a part not built into this window
    if (c.enabled) a->setEnabled(*c.enabled);
    if (c.checked) a->setChecked(*c.checked);
    if (c.caption) a->setText(QString::fromStdString(*c.caption));
  }
}

// The band markers own the unit; the menu only toggles it.
void TfMIRAVOLT::ChangeUnit1Click() {
  if (bandMarkers) bandMarkers->irradianceUnit = toggledIrradianceUnit(bandMarkers->irradianceUnit);
}

void TfMIRAVOLT::Savesettings1Click() {
  if (modes->stopAllModes() != 0) return;
  const std::optional<std::string> file = filedialog::save(this, kSaveCaption, "INI files (*.ini);;All files (*)");
  if (!file) return;
  std::error_code ec;
  if (std::filesystem::exists(*file, ec) &&
      prompt(kSaveCaption, numformat::printf("File %s already exists. Do you want to overwrite it?", file->c_str()),
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes) {
    prompt(promptCaption::Warning, std::string(kSaveCaption) + " canceled");
    return;
  }
  if (!::saveSettings(*this, *settingsCtx, *file)) {
    prompt(promptCaption::Error, "Unable to write the file " + *file, PromptIcon::Warning);
    return;
  }
  prompt("OK", std::string(kSaveCaption) + " completed", PromptIcon::Warning);
}

void TfMIRAVOLT::Restoresettingsfromafile1Click() {
  if (prompt(kRestoreCaption,
             "Are you sure to start restore configuration? (the application will be close at the end of restore)",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  if (modes->stopAllModes() != 0) return;
  const std::optional<std::string> file =
      filedialog::open(this, "Restore settings from file", "INI files (*.ini);;All files (*)");
  if (!file) return;
  // A file that cannot be read would restore every default instead.
  std::error_code ec;
  const bool regular = std::filesystem::is_regular_file(*file, ec);
  const std::uintmax_t size = regular ? std::filesystem::file_size(*file, ec) : 0;
  if (!regular || ec || size > kMaxSettingsFileBytes || ::access(file->c_str(), R_OK) != 0) {
    prompt(promptCaption::Error, "Unable to read the settings file " + *file, PromptIcon::Warning);
    return;
  }
  const RestoreReport r = restoreSettingsFromFile(*this, *settingsCtx, *file);
  if (!r.clean()) prompt(kRestoreCaption, restoreReportText(r), PromptIcon::Warning);
  // Closing saves the configuration: the restored settings hold at the next start.
  close();
}

void TfMIRAVOLT::Resettodefaults1Click() {
  if (prompt(kResetCaption,
             "Are you sure to reset to defaults configuration? (the application will be close at the end of reset)",
             PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  modes->stopAllModes();
  loadSettings(*this, *settingsCtx, "", true);
  ::saveSettingsToRegistry(*this, *settingsCtx);
  close();
}

void TfMIRAVOLT::About1Click() {
  if (!FAbout) return;
  FAbout->showPage(TFAbout::Page::About);
  FAbout->setModal(true);
  FAbout->show();
}

void TfMIRAVOLT::Credit1Click() {
  if (!FAbout) return;
  FAbout->showPage(TFAbout::Page::Credits);
  FAbout->setModal(true);
  FAbout->show();
}

void TfMIRAVOLT::Usageinfo1Click() {
  if (!FAbout) return;
  FAbout->showPage(TFAbout::Page::UsageAgreement);
  FAbout->setModal(true);
  FAbout->show();
}
