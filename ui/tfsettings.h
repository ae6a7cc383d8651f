#pragma once
// The "Settings" dialog. It edits a copy of the settings: FormShow puts the
// stored values into the controls; OK runs every check first and, only when
// all pass, writes back the fields whose controls the user changed. Cancel
// writes nothing. The caller then applies and saves the settings (the
// connection machine's after-OK calls), which announces the changed keys.
#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/mainsettings.h"
#include "devices/devicelibraries.h"

class QComboBox;
class QLabel;
class QTabWidget;
class NumEdit;
class SettingsPage;
class sdrdevice;

class TfSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TfSettings(QWidget* parent = nullptr);
  ~TfSettings() override;

  // The settings the dialog edits, the vendor libraries found at start-up
  // (they choose the rows of the model combos) and the settings folder (the
  // factor files). Refills the model combos; call before the first showing.
  void attach(MainSettings& settings, const LibraryFlags& libs, std::string settingsFolder);
  bool attached() const { return live_ != nullptr; }

  void FormShow();
  void Button1Click();
  void Button2Click() {}

  // For the transfer rows: the values as stored when the dialog was shown,
  // the unit of the converter fields, a unit description of a device role
  // (1..3 devices, 4 EXT RX LO, 5 EXT TX LO; "" without one), the factor
  // file lists (0 antenna, 1 cable, 2 field-strength correction).
  const MainSettings& stored() const { return shown_; }
  int converterUnit() const;
  std::string unitDescription(int role, int index) const;
  const std::vector<std::string>& factorFiles(int which) const { return factorFiles_[static_cast<size_t>(which)]; }
  bool pageShown(const char* page) const;
  // What OK would write, read from the controls into s.
  void readControls(MainSettings& s);

  // Page behaviours.
  void showDeviceRoles();
  void showURIOverrideNotes();
  void updateDeviceDependentControls();
  void showConverterOffsets();
  void showTransceiverHint(QComboBox* combo);
  void showModeNote();
  void showDiagram(const std::string& name);
  void showDirectSamplingOption();
  void syncOffsetSign(NumEdit* field);
  void clampNumEdit(NumEdit* field);
  void updateColourControls();
  void updateWaterfallMemoryEstimate();
  void updateMixerPages();
  void fillAntennaCableLists();
  void fillFieldCorrectionList();
  void LNENFTempCompKClick();
  void LNENDropAcqClick();
  void converterUnitClick();

  QTabWidget* PageControl1 = nullptr;
  QTabWidget* PC_2 = nullptr;

 signals:
  // Actions on the main window that do not wait for OK: the linearization
  // curve files of the "load" buttons (the setting is already written), the
  // ENR table, and hiding the tool panel when the toolbar type changes.
  void txCurveLoadRequested();
  void rxCorrectionsReloadRequested();
  void enrLoadRequested();
  void toolbarHideRequested();

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  template <class W>
  W* ctl(const char* name) const {
    return findChild<W*>(QString::fromLatin1(name));
  }
  void buildPages();
  void wireBehaviours();
  void wireFilePicker(const char* button, const char* edit, const char* title, const char* pattern);
  void wireLoadButton(const char* button, const char* edit, std::string MainSettings::*field, bool tx);
  bool fail(const char* message, const char* page);
  bool checksPass();
  bool isUnitUsedByDevices(const std::string& uri);
  void fillFactorList(const char* pattern, const char* combo, int which);
  void rebaseOffsets();

  MainSettings* live_ = nullptr;
  MainSettings shown_{};
  // What OK would write from the controls as FormShow left them: a field is
  // written back only when the controls now give something else.
  MainSettings baseline_{};
  LibraryFlags libs_{};
  std::string settingsFolder_;
  // Listing objects of devices 1..3 and the two LO devices (index 1..5);
  // built by the device pages.
  std::array<std::unique_ptr<sdrdevice>, 6> listing_{};
  std::array<std::vector<std::string>, 3> factorFiles_{};
  std::vector<std::string> modelNames_;
  bool unitSwitching = false;
  std::vector<SettingsPage*> pages_;
};

extern TfSettings* fSettings;
