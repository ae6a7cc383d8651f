/*
 * Adds four buttons to each device page of the settings dialog and carries out their clicks.
 * Devices are numbered 1 to 3 and their buttons sit at index n - 1; a page that is not found
 * leaves null pointers there. Which buttons can be used is decided by updateButtons from the
 * dialog's current listing objects, so it has to run again whenever those are replaced.
 * Credentials are stored through the attached consoles and read back from them when the LED is
 * switched, while the template handlers work on the listing object itself.
 */
#include "gui/settings/settingsconsolebuttons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "base/levellog.h"
#include "devices/plutoconsoles.h"
#include "devices/sdrdevice.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/modal.h"
#include "gui/settings/settingspages.h"
#include "gui/forms/tfcred.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

namespace {

const char* const kPages[] = {"TSDevices", "TSRXTX_2", "TSRX_2"};
const char* const kSuffix[] = {"", "_2", "_3"};

// Builds the object name by which other code finds the button. Numbered, BLED and 1 give BLED1;
// suffixed, BExportCustomTemplate gives the bare name for device 1 and BExportCustomTemplate_2 for
// device 2.
QString named(const char* base, int n, bool numbered) {
  // BSetCredential_1 and BLED1 carry the number for device 1 too.
  if (numbered) return QString("%1%2").arg(base).arg(n);
  return QString(base) + kSuffix[n - 1];
}

}  // namespace

DeviceConsoleButtons::DeviceConsoleButtons(TfSettings& dialog) : QObject(&dialog), dialog_(dialog) {
  setObjectName("deviceConsoleButtons");
  for (int n = 1; n <= 3; ++n) {
    // The pages must already exist in the dialog when this object is made, since they are looked
    // up by name once and not again.
    auto* page = dialog.findChild<SettingsPage*>(kPages[n - 1]);
    if (!page) continue;
    const size_t i = static_cast<size_t>(n - 1);
    BSetCredential[i] = page->addButton(named("BSetCredential_", n, true).toLatin1().constData(), "Set credential");
    // switchLED compares the caption with this exact text, so a change of wording has to be made
    // in both places.
    BLED[i] = page->addButton(named("BLED", n, true).toLatin1().constData(), "LED On");
    BLoadCustomTemplate[i] = page->addButton(named("BLoadCustomTemplate", n, false).toLatin1().constData(),
                                             "Load Template");
    BExportCustomTemplate[i] = page->addButton(named("BExportCustomTemplate", n, false).toLatin1().constData(),
                                               "Export Template");
    for (QPushButton* b : {BSetCredential[i], BLED[i], BLoadCustomTemplate[i], BExportCustomTemplate[i]})
      page->addRow({}, b);
    connect(BSetCredential[i], &QPushButton::clicked, this, [this, n] { setCredential(n); });
    connect(BLED[i], &QPushButton::clicked, this, [this, n] { switchLED(n); });
    connect(BLoadCustomTemplate[i], &QPushButton::clicked, this, [this, n] { importDeviceTemplate(n); });
    connect(BExportCustomTemplate[i], &QPushButton::clicked, this, [this, n] { exportDeviceTemplate(n); });
  }
  updateButtons();
}

void DeviceConsoleButtons::updateButtons() {
  for (int n = 1; n <= 3; ++n) {
    const size_t i = static_cast<size_t>(n - 1);
    // A null LED button means the whole page was missing, and then the other three are null as
    // well.
    if (!BLED[i]) continue;
    sdrdevice* d = dialog_.listingObject(n);
    const bool credential = d != nullptr && d->hasCredential();
    BSetCredential[i]->setEnabled(credential);
    BLED[i]->setEnabled(credential);
    const bool templates = d != nullptr && d->hasCustomTemplate();
    BLoadCustomTemplate[i]->setVisible(templates);
    BExportCustomTemplate[i]->setVisible(templates);
  }
}

void DeviceConsoleButtons::showWaitMessage(const std::string& text) {
  if (FPopMsg) FPopMsg->showMessage(QString::fromStdString(text));
}

void DeviceConsoleButtons::closeWaitMessage() {
  if (FPopMsg) FPopMsg->hide();
}

void DeviceConsoleButtons::setCredential(int n) {
  if (!FCred || !consoles_) return;
  const bool one = dialog_.findChild<QRadioButton*>("RBSingleDevice") != nullptr &&
                   dialog_.findChild<QRadioButton*>("RBSingleDevice")->isChecked();
  static const char* const captions[] = {"Set credential for RX/TX device", "Set credential for RX device",
                                         "Set credential for TX device", "Set credential for RX 2 device"};
  // Device 1 has two captions, index 0 when it works alone and index 1 when it shares the work;
  // devices 2 and 3 use their own number as the index.
  FCred->setWindowTitle(captions[n == 1 ? (one ? 0 : 1) : n]);
  const bool ok = modal::exec(*FCred) == QDialog::Accepted;
  // Written to the main window at once: cancelling the dialog keeps them.
  if (ok) consoles_->storeCredentials(n, FCred->EUser->text().toStdString(), FCred->EPw->text().toStdString());
  // What was typed does not stay in the window.
  FCred->EUser->clear();
  FCred->EPw->clear();
}

void DeviceConsoleButtons::switchLED(int n) {
  QPushButton* b = BLED[static_cast<size_t>(n - 1)];
  if (!consoles_ || !b) return;
  std::string user, password;
  consoles_->credentialsOf(n, user, password);
  auto* combo = dialog_.findChild<QComboBox*>(QString("CBSDRDevices") + kSuffix[n - 1]);
  // The unit is the one now shown in the device's list, so the command can go to a unit that was
  // chosen but not yet confirmed with OK.
  const std::string unit = combo ? combo->currentText().toStdString() : std::string();
  showWaitMessage("Sending command, please wait");
  // The caption is the only record of the LED's state.
  if (b->text() == "LED On") {
    // The caption changes only when the console answers 1. After any other result it stays, so the
    // next click sends the same command again.
    if (consoles_->setConsoleLED(unit, user, 1, password) == 1) b->setText("LED Off");
  } else if (b->text() == "LED Off") {
    if (consoles_->setConsoleLED(unit, user, 0, password) == 1) b->setText("LED On");
  }
  closeWaitMessage();
}

void DeviceConsoleButtons::importDeviceTemplate(int n) {
  sdrdevice* d = dialog_.listingObject(n);
  if (!d) return;
  const std::optional<std::string> file = filedialog::open(&dialog_, {});
  if (!file) return;
  showWaitMessage("Loading template, please wait");
  std::string error;
  const int r = d->importCustomTemplate(*file, error);
  if (r != 0) {
    // The waiting note is taken down before the prompt opens, or it would stay up until the user
    // had answered.
    closeWaitMessage();
    const std::string text = error + ", loading " + *file + " (Error " + std::to_string(r) + ")";
    mainLevelLog().traceLog(text, "Load custom template error", -1);
    prompt("Error", text, PromptIcon::Warning);
    return;
  }
  // Listing again replaces the object behind d, so d must not be used after this call.
  dialog_.queryDevice(n);
  closeWaitMessage();
  prompt("Load template", "The template " + *file + " was succesfully loaded", PromptIcon::Warning);
}

void DeviceConsoleButtons::exportDeviceTemplate(int n) {
  sdrdevice* d = dialog_.listingObject(n);
  if (!d) return;
  const std::optional<std::string> file = filedialog::save(&dialog_, {});
  if (!file) return;
  // With an error code, exists does not throw when the path cannot be examined; it returns false,
  // and the export goes on without the question.
  std::error_code ec;
  if (std::filesystem::exists(*file, ec) &&
      prompt("Export", "File " + *file + " already exists. Do you want to overwrite it?", PromptIcon::Question,
             PromptButtons::YesNo) != PromptAnswer::Yes) {
    prompt("Warning", "Export to a file canceled", PromptIcon::Warning);
    return;
  }
  const int r = d->exportCustomTemplate(*file);
  // A successful export gives no message; only a result other than 0 is reported.
  if (r != 0) prompt("Error", "Error " + std::to_string(r) + " exporting " + *file, PromptIcon::Warning);
}
