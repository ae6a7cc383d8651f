#pragma once
// The buttons of each device on the settings dialog's device pages besides
// its model and unit: "Set credential" (the unit console's user and
// password, stored enciphered at once), the LED button (lights or darkens
// the chosen unit's LED through its console, so the user can tell the
// units apart) and the template buttons of the models that take custom
// instrument templates.
#include <QObject>
#include <array>
#include <string>

class QPushButton;
class TfSettings;
class PlutoConsoles;

class DeviceConsoleButtons : public QObject {
  Q_OBJECT
 public:
  explicit DeviceConsoleButtons(TfSettings& dialog);

  // The main window's console ports and stored credentials (nothing
  // happens on the credential and LED buttons without them).
  void attach(PlutoConsoles* consoles) { consoles_ = consoles; }

  // ---- Handlers ----
  void BSetCredential_1Click() { setCredential(1); }
  void BSetCredential_2Click() { setCredential(2); }
  void BSetCredential_3Click() { setCredential(3); }
  void BLED1Click() { switchLED(1); }
  void BLED2Click() { switchLED(2); }
  void BLED3Click() { switchLED(3); }
  void BLoadCustomTemplateClick() { importDeviceTemplate(1); }
  void BLoadCustomTemplate_2Click() { importDeviceTemplate(2); }
  void BLoadCustomTemplate_3Click() { importDeviceTemplate(3); }
  void BExportCustomTemplateClick() { exportDeviceTemplate(1); }
  void BExportCustomTemplate_2Click() { exportDeviceTemplate(2); }
  void BExportCustomTemplate_3Click() { exportDeviceTemplate(3); }

  void importDeviceTemplate(int n);
  void exportDeviceTemplate(int n);
  // Credential and LED buttons enabled for a unit with a console, template
  // buttons shown for a template model, as the listing objects say.
  void updateButtons();

  // Per device 1..3 (index 0..2).
  std::array<QPushButton*, 3> BSetCredential{}, BLED{}, BLoadCustomTemplate{}, BExportCustomTemplate{};

 private:
  void setCredential(int n);
  void switchLED(int n);
  void showWaitMessage(const std::string& text);
  void closeWaitMessage();

  TfSettings& dialog_;
  PlutoConsoles* consoles_ = nullptr;
};
