#pragma once
// The "Settings" dialog. It edits a copy of the settings: FormShow puts the
// stored values into the controls; OK runs every check first and, only when
// all pass, writes back the fields whose controls the user changed. Cancel
// writes nothing. The caller then applies and saves the settings (the
// connection machine's after-OK calls), which announces the changed keys.
#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "devices/devicelibraries.h"
#include "devices/listingdevices.h"

// Builds the dialog's listing objects from their context; tests hand in their own.
using ListingBuilder = std::function<std::unique_ptr<sdrdevice>(const DeviceContext&)>;

class QComboBox;
class QLabel;
class QTabWidget;
class DeviceConsoleButtons;
class NumEdit;
class SettingsPage;
class sdrdevice;
struct ActiveDevices;
struct TSASettings;
class ConnectionState;
class ConnectionControl;
class CorrectionTableEditor;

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

  // What the device pages read of the running session: the connected
  // devices (their units and models), whether they are powered and how to
  // power them off, the configuration number and the log the listings write.
  struct DeviceSession {
    const ActiveDevices* devices = nullptr;
    ConnectionState* state = nullptr;
    ConnectionControl* control = nullptr;
    int configNumber = 0;
    sdrdevice::LogSink log;
  };
  void attachSession(DeviceSession session);
  // How listing objects are built (the registry's plain classes unless set).
  void setListingBuilder(ListingBuilder builder);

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
  // The page control's index of a page (-1: none), and the page in front.
  int pageIndex(const char* page) const;
  QString currentPageName() const;
  // What OK would write, read from the controls into s.
  void readControls(MainSettings& s);

  // Device selection: the listing objects of devices 1..3 and their units.
  void queryDevice(int n);
  void loadModelValues();
  void RBSingleDeviceClick();
  void RBTwoDevicesClick();
  void RBThreeDevicesClick();
  void CBSDRModelChange() { modelChange(1); }
  void CBSDRModel_2Change() { modelChange(2); }
  void CBSDRModel_3Change() { modelChange(3); }
  void EOverrideURIChange();
  void CBSDRDevices_3Change();
  void CBPTSCV_3Change();
  void FormDestroy();
  // The listing object of devices 1..3 (4: EXT RX LO, 5: EXT TX LO); null when absent.
  sdrdevice* listingDevice(int role) const { return listing_[static_cast<size_t>(role)].get(); }

  // Device options, from the listing objects.
  void updateDeviceOptions();

  // External converter pages.
  void listExtRXLODevices() { listExtLODevices(true); }
  void listExtTXLODevices() { listExtLODevices(false); }
  void applyExtRXLOCaps() { applyExtLOCaps(true); }
  void applyExtTXLOCaps() { applyExtLOCaps(false); }
  void CBEXTLORXModelChange() { extLOModelChange(true); }
  void CBEXTLOTXModelChange() { extLOModelChange(false); }
  void showExtRXURINote();
  void showExtTXURINote();
  void refreshExtLOLists();
  void CBFixedLOEXTClick();
  void applySharedLO();
  // Whether a connection URI (uri not empty) or a unit of a model (uri
  // empty) is already taken by the devices, or by an LO device.
  bool isUnitUsedByDevices(const std::string& uri, int model, const std::string& unit);
  bool isUnitUsedByExtRXLO(const std::string& uri, int model, const std::string& unit);
  bool isUnitUsedByExtTXLO(const std::string& uri, int model, const std::string& unit);

  // The correction-table editors.
  CorrectionTableEditor& linearizationEditor() { return *editors_[0]; }
  CorrectionTableEditor& enrEditor() { return *editors_[1]; }
  CorrectionTableEditor& rampOutEditor() { return *editors_[2]; }

  // The "please wait" note painted before a long step; closed by the caller.
  void showWaitMessage(const QString& text);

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

  // Device n's (1..3) listing object, null without one.
  sdrdevice* listingObject(int n) const { return n >= 1 && n <= 3 ? listing_[static_cast<size_t>(n)].get() : nullptr; }
  // The credential, LED and template buttons of the device pages.
  DeviceConsoleButtons* consoleButtons = nullptr;

 signals:
  // Actions on the main window that do not wait for OK: the linearization
  // curve files of the "load" buttons (the setting is already written), the
  // ENR table, and hiding the tool panel when the toolbar type changes.
  void txCurveLoadRequested();
  void rxCorrectionsReloadRequested();
  void enrLoadRequested();
  void toolbarHideRequested();
  // The sweep-out ramp correction file was rewritten by its editor.
  void rampOutLoadRequested();
  // The harmonic-order table of the EXT RX (false) or TX (true) mixer.
  void hFactorTabLoadRequested(bool tx);

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  template <class W>
  W* ctl(const char* name) const {
    return findChild<W*>(QString::fromLatin1(name));
  }
  void buildPages();
  // A URI note: "Ignored by Connection string override" while the edit holds a URI, hidden otherwise.
  void showOverrideNote(const char* edit, const char* note);
  // Places every page's controls in its form (gui/settings/settingslayout.cpp).
  void layOutPages();
  void wireBehaviours();
  void wireFilePicker(const char* button, const char* edit, const char* title, const char* pattern);
  void wireLoadButton(const char* button, const char* edit, std::string TSASettings::*field, bool tx);
  bool fail(const char* message, const char* page);
  bool checksPass();
  bool extMixerChecksPass(bool rx);
  void buildDevicePages();
  void wireDevicePages();
  void buildEditors();
  void modelChange(int n);
  void deviceCountChosen(int count);
  std::unique_ptr<sdrdevice> makeListing(int model);
  // Rebuilds the listing object of a role for the model a combo chooses
  // (none when canList refuses the model) and empties the unit combo; null
  // leaves the unit combo disabled.
  sdrdevice* relist(int role, QComboBox* models, QComboBox* units, const std::function<bool(int)>& canList);
  // Fills a unit combo and its caption from a listing object; the remembered
  // unit is chosen, else the unit in use of the same model shown as text,
  // else (after beforeOtherUnit) the first unit found.
  void showUnits(sdrdevice& d, bool listed, const std::string& word, const std::string& remembered, int inUseModel,
                 const std::string& inUseUnit, QLabel* caption, QComboBox* units,
                 const std::function<void()>& beforeOtherUnit);
  void listExtLODevices(bool rx);
  void applyExtLOCaps(bool rx);
  void extLOModelChange(bool rx);
  bool unitUsedBy(int role, const char* modelCombo, const char* unitCombo, int model, const std::string& unit);
  void sizeOptionColumns(const char* all, std::initializer_list<const char*> columns);
  void fillChannelCombo(const char* combo, int channels);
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
  DeviceSession session_{};
  ListingBuilder listingBuilder_;
  // Linearization, ENR, ramp-out.
  std::array<std::unique_ptr<CorrectionTableEditor>, 3> editors_{};
  // Set while FormShow puts the stored values into the controls.
  bool showing_ = false;
  int shownCount_ = -1;
};

extern TfSettings* fSettings;
