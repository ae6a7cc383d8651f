// The device pages of the settings dialog: how many devices work together,
// the model of each and the unit each opens at the next power-on, and the
// per-device options the chosen models offer. Units are found by listing
// objects, one per device in use, built for the chosen model; they never
// connect.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "settings/mainsettings_frame.h"
#include "devices/activedevices.h"
#include "devices/coreports.h"
#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "gui/widgets/numedit.h"
#include "gui/settings/settingsconsolebuttons.h"
#include "gui/settings/settingsmodels.h"
#include "gui/settings/settingspages.h"
#include "gui/settings/tableeditors.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

namespace {

// Device 1 has no suffix in its control names, so nm gives CBSDRModel for 1 and CBSDRModel_2 for
// 2. Any number other than 1 or 2 ends up as _3, so callers must keep to 1..3.
const char* sfx(int n) { return n == 1 ? "" : n == 2 ? "_2" : "_3"; }
std::string nm(const char* base, int n) { return std::string(base) + sfx(n); }

QString captionOf(const char* format, const std::string& word) {
  return QString::fromStdString(withWord(format, word));
}

// Moves a control out of its page's form (its label there is dropped).
QWidget* takeFromForm(QWidget* w) {
  // A control whose parent is not a settings page is returned untouched, so the function can also
  // be called on a freshly made panel.
  auto* page = qobject_cast<SettingsPage*>(w->parentWidget());
  if (page == nullptr) return w;
  // takeRow takes the row out without deleting its widgets and leaves the layout items to the
  // caller. The items and the old label are deleted here, while the control itself lives on and
  // can be placed elsewhere.
  const QFormLayout::TakeRowResult r = page->form()->takeRow(w);
  if (r.labelItem != nullptr) {
    delete r.labelItem->widget();
    delete r.labelItem;
  }
  delete r.fieldItem;
  return w;
}

// The collapsed size is 1, not 0, and sizeOptionColumns relies on it: a row whose maximum height
// is above kRowCollapsed counts as shown.
constexpr int kRowShown = 40, kRowCollapsed = 1, kColumnShown = 185, kColumnCollapsed = 1;

}  // namespace

// A collapsed row takes no room and shows nothing of its control.
void collapseRow(QWidget* row, bool shown) {
  // The fixed height also serves as the record of whether the row is shown. Visibility could not
  // do that, because Qt reports a widget as invisible while its dialog or tab is hidden.
  row->setFixedHeight(shown ? kRowShown : kRowCollapsed);
  row->setVisible(shown);
}

// ---------------------------------------------------------------- layout

void TfSettings::buildDevicePages() {
  auto page = [this](const char* name) { return findChild<SettingsPage*>(name); };
  for (int n = 1; n <= 3; ++n) {
    SettingsPage* p = page(n == 1 ? "TSDevices" : n == 2 ? "TSRXTX_2" : "TSRX_2");
    auto* units = ctl<QComboBox>(nm("CBSDRDevices", n).c_str());
    // The connected unit may be shown as text without being an item.
    units->setEditable(true);
    // Read-only keeps the user from typing a unit, while the program can still put a text there
    // with setEditText.
    units->lineEdit()->setReadOnly(true);
    // The units are listed after the dialog first showed: the list grows
    // to show the description chosen.
    units->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The unit caption can be a long note ("No ... Device available, try
    // to power down ..."): it wraps beside the unit list.
    QLabel* unitCaption = p->addLabel(nm("LDevices", n).c_str(), "Device");
    unitCaption->setWordWrap(true);
    unitCaption->setMinimumWidth(170);
    unitCaption->setMaximumWidth(260);
    p->addRow({}, unitCaption);
    p->addRow({}, p->addButton(("BScan_" + std::to_string(n)).c_str(), "Scan"));
    p->addRow({}, p->addLabel(nm("LFreqRef", n).c_str(), "Hz"));
    p->addRow({}, p->addLabel(nm("LXOCorrection", n).c_str(), "XO correction"));
    p->addRow({}, p->addLabel(nm("LXOCorrectionUnit", n).c_str()));
    p->addRow({}, p->addLabel(nm("LConnOverride", n).c_str(), "Connection override"));
  }

  // Device options: one row panel per option, in columns per device.
  SettingsPage* opt = page("TSDeviceOptions");
  auto* dsLabel = new QLabel("Direct sampling", opt);
  dsLabel->setObjectName("LCBDSBranch");
  // Puts a control into a panel of its own, named P plus the control's name. CBNoiseInject
  // therefore sits in PCBNoiseInject, and updateDeviceOptions finds the panel to collapse by that
  // name. CBDSBranch already has its panel, which is moved instead of made.
  auto rowPanel = [this](QWidget* column, const char* control, QLabel* label = nullptr) {
    QWidget* row = control == std::string("CBDSBranch") ? ctl<QWidget>("PCBDSBranch") : new QWidget(column);
    if (row->objectName().isEmpty()) row->setObjectName(QString("P") + control);
    // This must come before setParent: takeFromForm finds the form through the parent widget, and
    // after the move it would no longer see the page.
    takeFromForm(row);
    row->setParent(column);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    // Taking the control out of the form deletes the label it had there, so a caption that is
    // still wanted has to be passed in as label.
    QWidget* field = takeFromForm(ctl<QWidget>(control));
    if (label != nullptr) {
      l->addWidget(label);
      label->setBuddy(field);
    }
    l->addWidget(field);
    row->setFixedHeight(kRowShown);
    column->layout()->addWidget(row);
  };
  struct Column {
    const char* name;
    std::vector<const char*> rows;
  };
  // Fills an existing group box with an inner box holding the columns side by side. The inner box
  // gets the name given in all, under which sizeOptionColumns later sets its title.
  auto group = [&](const char* box, const char* all, std::initializer_list<Column> columns) {
    auto* g = ctl<QGroupBox>(box);
    auto* gl = new QVBoxLayout(g);
    auto* panel = new QGroupBox(g);
    panel->setObjectName(all);
    gl->addWidget(panel);
    auto* pl = new QHBoxLayout(panel);
    for (const Column& c : columns) {
      auto* col = new QWidget(panel);
      col->setObjectName(c.name);
      auto* cl = new QVBoxLayout(col);
      cl->setContentsMargins(0, 0, 0, 0);
      cl->setAlignment(Qt::AlignTop);
      pl->addWidget(col);
      for (const char* r : c.rows) {
        QLabel* label = nullptr;
        if (std::string(r) == "CBDSBranch") label = dsLabel;
        // This tests for a name that begins with VrNumTXMultiplier, so it matches the field of
        // device 1 and the one ending in _2. Their labels become LVrNumTXMultiplier and
        // LVrNumTXMultiplier_2.
        if (std::string(r).rfind("VrNumTXMultiplier", 0) == 0) {
          label = new QLabel("TX Multiplier", col);
          label->setObjectName(QString("L") + r);
        }
        rowPanel(col, r, label);
      }
      // This is just the starting width; sizeOptionColumns widens or collapses the column once the
      // options of the chosen model are known.
      col->setFixedWidth(kColumnShown);
    }
  };
  group("GBFDO", "PDev1AllOptions",
        {{"PDev1Options", {"CBSAHarmonicMode", "CBDSBranch", "CBRealTimeDev1", "CBcalibAutoDev1"}},
         {"PDev1Options2", {"CBMaxSamplingRate", "CBGPIBClear", "CBNoiseInject"}},
         {"PDev1Options3", {"CBEXTRXMixer", "CBEXTTXMixer", "VrNumTXMultiplier"}}});
  group("GBTXDO", "PDev2AllOptions",
        {{"PDev2Options", {"CBDisciplineXO", "CBcalibAutoDev2", "CBGPIBClearDev2"}},
         {"PDev2Options2", {"CBEXTTXMixerDev2", "VrNumTXMultiplier_2"}}});

  // The external converter pages.
  for (bool rx : {true, false}) {
    SettingsPage* p = page(rx ? "TSEXTRXMixer" : "TSEXTTXMixer");
    // The suffix tells the receive page's controls from the transmit page's: EOverrideURIEXT on
    // the first, EOverrideURIEXTTX on the second.
    const std::string s = rx ? "EXT" : "EXTTX";
    auto* units = ctl<QComboBox>(rx ? "CBEXTLODevices" : "CBEXTLOTXDevices");
    units->setEditable(true);
    units->lineEdit()->setReadOnly(true);
    units->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    p->addRow({}, p->addButton(rx ? "BScan_EXLOModel" : "BScan_EXLOTXModel", "Scan"));
    p->addRow({}, p->addLabel(rx ? "LEXTLORXdevices" : "LEXTLOTXdevices"));
    p->addRow({}, p->addLabel(("LURIOverride" + s).c_str()));
    p->addRow({}, p->addLabel(("LFreqRef" + s).c_str(), "Hz"));
    p->addRow({}, p->addLabel(("LXOCorrection" + s).c_str()));
    p->addRow({}, p->addLabel(("LXOCorrectionUnit" + s).c_str()));
    p->addRow({}, p->addLabel(("LConnOverride" + s).c_str()));
    p->addRow({}, p->addButton(rx ? "Button16" : "Button18", "..."));
    p->addRow({}, p->addButton(rx ? "Button17" : "Button19", "load"));
    ctl<QLineEdit>(("EOverrideURI" + s).c_str())->setMaxLength(32);
    // The field stays in the dialog, where it can still be found by name, but is not shown.
    ctl<NumEdit>(("VrNumIFBandwidth" + s).c_str())->hide();
  }
}

// ---------------------------------------------------------------- wiring

void TfSettings::wireDevicePages() {
  // A change of choice makes two radio buttons emit toggled, the one going off and the one coming
  // on. The handler drops the first, so going from one device to two starts one query and not two.
  const std::pair<const char*, void (TfSettings::*)()> counts[] = {{"RBSingleDevice", &TfSettings::RBSingleDeviceClick},
                                                                   {"RBTwoDevices", &TfSettings::RBTwoDevicesClick},
                                                                   {"RBThreeDevices", &TfSettings::RBThreeDevicesClick}};
  for (auto [name, handler] : counts)
    connect(ctl<QRadioButton>(name), &QRadioButton::toggled, this, [this, handler = handler](bool on) {
      // FormShow runs the handler itself once the models are in place.
      if (!on || showing_) return;
      (this->*handler)();
      showModeNote();
    });
  for (int n = 1; n <= 3; ++n) {
    // A change by the user or a Scan; FormShow's positioning lists nothing.
    connect(ctl<QComboBox>(nm("CBSDRModel", n).c_str()), &QComboBox::activated, this, [this, n] { modelChange(n); });
    connect(ctl<QPushButton>(("BScan_" + std::to_string(n)).c_str()), &QPushButton::clicked, this,
            [this, n] { modelChange(n); });
    connect(ctl<QLineEdit>(nm("EOverrideURI", n).c_str()), &QLineEdit::textChanged, this,
            [this] { EOverrideURIChange(); });
    // This signal also comes when the program changes the list, for instance when relist clears it
    // or showUnits fills it. The handlers therefore run in the middle of a query too and must cope
    // with an empty or half-filled list.
    connect(ctl<QComboBox>(nm("CBSDRDevices", n).c_str()), &QComboBox::currentIndexChanged, this, [this, n] {
      if (n == 3)
        CBSDRDevices_3Change();
      else
        updateDeviceDependentControls();
    });
  }
  for (const char* f : {"VrNumXOCorr", "VrNumXOCorr_2", "VrNumXOCorr_3", "VrNumXOCorrEXT", "VrNumAttenuatorEXT",
                        "VrNumHFactorEXT", "VrNumXOCorrEXTTX", "VrNumAttenuatorEXTTX", "VrNumHFactorEXTTX",
                        "VrNumTXMultiplier", "VrNumTXMultiplier_2"}) {
    NumEdit* e = ctl<NumEdit>(f);
    // The value is clamped at each point where typing can end: on an input error, on leaving the
    // field and on either Enter key.
    connect(e, &NumEdit::error, this, [this, e](bool&) { clampNumEdit(e); });
    connect(e, &NumEdit::exited, this, [this, e] { clampNumEdit(e); });
    connect(e, &NumEdit::keyDown, this, [this, e](int key) {
      if (key == Qt::Key_Return || key == Qt::Key_Enter) clampNumEdit(e);
    });
  }
}

// ------------------------------------------------------------- sessions

void TfSettings::attachSession(DeviceSession session) { session_ = std::move(session); }

void TfSettings::setListingBuilder(ListingBuilder builder) { listingBuilder_ = std::move(builder); }

std::unique_ptr<sdrdevice> TfSettings::makeListing(int model) {
  // Without a log in the session, the listing object writes to the main log sink. A builder set
  // with setListingBuilder takes the place of the standard one.
  const DeviceContext c =
      listingContextOf(model, session_.configNumber, session_.log ? session_.log : sdrdevice::mainLogSink());
  return listingBuilder_ ? listingBuilder_(c) : buildListingDevice(c);
}

void TfSettings::showWaitMessage(const QString& text) {
  if (FPopMsg != nullptr) FPopMsg->showMessage(text);
}

namespace {
void closeWaitMessage() {
  if (FPopMsg != nullptr) FPopMsg->hide();
}
// Returns a borrowed pointer, null when there are no active devices or that device is not there.
// The devices keep the ownership.
sdrdevice* connectedDevice(const ActiveDevices* d, int n) {
  if (d == nullptr) return nullptr;
  return n == 1 ? d->sdrDevice1.get() : n == 2 ? d->sdrDevice2.get() : d->sdrDevice3.get();
}
}  // namespace

// ------------------------------------------------------------ the query

void TfSettings::queryDevice(int n) {
  // The remembered units are read from live_ further down, so without it there is nothing to
  // query.
  if (n < 1 || n > 3 || live_ == nullptr) return;
  auto* units = ctl<QComboBox>(nm("CBSDRDevices", n).c_str());
  // This destroys the device's former listing object, whatever the outcome. Null comes back when
  // the chosen model cannot be listed, and the unit list is then already empty and disabled.
  sdrdevice* d = relist(n, ctl<QComboBox>(nm("CBSDRModel", n).c_str()), units,
                        [this](int model) { return listingAvailable(model, libs_); });
  // The console buttons follow the listing object: a new model may bring or take a login or template.
  if (consoleButtons) consoleButtons->updateButtons();
  if (d == nullptr) return;
  const std::string word = categoryWord(d->getDeviceCategory());
  // The units are searched for here, before showUnits goes through deviceList.
  const int count = d->listDevices();
  sdrdevice* connected = connectedDevice(session_.devices, n);
  const std::string& remembered = n == 1   ? live_->frame().deviceDesc_1
                                  : n == 2 ? live_->frame().deviceDesc_2
                                           : live_->frame().deviceDesc_3;
  // Another unit of another model: the connected devices cannot stay.
  auto powerOff = [this] {
    // Does something only with a session that is powered on. showUnits calls it in a single case,
    // when it is about to preselect a unit of another model than the one in use.
    if (session_.state != nullptr && session_.state->isPoweredOn() && session_.control != nullptr)
      session_.control->powerOff();
  };
  auto* caption = ctl<QLabel>(nm("LDevices", n).c_str());
  // Device 2 has to transmit, so units of a model that cannot are treated as not found. With count
  // 2, n 2 and canTX false the second argument is false, and the caption says that no device is
  // available.
  showUnits(*d, count >= 1 && (n != 2 || d->canTX()), word, remembered, connectedModel(connected),
            connectedDesc(connected), caption, units, powerOff);
  // An attached unit the listing could not open: what to do, on the same line.
  if (!d->listingHint.empty()) caption->setText(caption->text() + " - " + QString::fromStdString(d->listingHint));
}

// Rebuilds the listing object of one role and empties its unit list. The object stays owned by
// listing_; the returned pointer is good until the role is listed again or its slot is reset.
sdrdevice* TfSettings::relist(int role, QComboBox* models, QComboBox* units, const std::function<bool(int)>& canList) {
  std::unique_ptr<sdrdevice>& slot = listing_[static_cast<size_t>(role)];
  // The old object goes before a new one is made, so two never exist for the same role, and the
  // slot is left null if the new model cannot be listed.
  slot.reset();
  // A combo without a selection counts as model 0.
  const int model = models->currentIndex() < 0 ? 0 : modelIndexOfName(models->currentText().toStdString());
  if (canList(model)) slot = makeListing(model);
  units->clear();
  // The unit in use may stand in the field as plain text without being an item, so the text is
  // emptied separately from the list.
  units->setEditText({});
  if (slot == nullptr) units->setEnabled(false);
  return slot.get();
}

// Decides what the unit list shows. Take units A and B: with B remembered, index 1 is selected and
// nothing else happens. With C remembered and the same model in use, the unit in use is shown as
// text. With C remembered and another model in use, beforeOtherUnit runs and then A is selected.
// When nothing is listed, the list is disabled and the caption gives the reason.
void TfSettings::showUnits(sdrdevice& d, bool listed, const std::string& word, const std::string& remembered,
                           int inUseModel, const std::string& inUseUnit, QLabel* caption, QComboBox* units,
                           const std::function<void()>& beforeOtherUnit) {
  const bool sameModel = d.getModelIndex() == inUseModel;
  if (listed) {
    caption->setText(captionOf("%s Device", word));
    units->setEnabled(true);
    int selected = -1;
    for (size_t i = 0; i < d.deviceList.size(); ++i) {
      units->addItem(QString::fromStdString(d.deviceList[i]));
      // The loop does not stop at a match, so of two units with the same description the later one
      // is selected.
      if (d.deviceList[i] == remembered) selected = static_cast<int>(i);
    }
    // Qt selects the first item added to an empty combo by itself. Setting -1 undoes that when the
    // remembered unit is not among those found.
    units->setCurrentIndex(selected);
    if (selected >= 0) return;
    if (sameModel) {
      // The unit in use is not attached again: shown as text, not offered.
      if (!inUseUnit.empty()) units->setEditText(QString::fromStdString(inUseUnit));
      // Nothing was ever chosen: the device in use opened the first unit,
      // which is the one to show rather than a blank.
      else if (remembered.empty() && units->count() > 0)
        units->setCurrentIndex(0);
      return;
    }
    if (beforeOtherUnit) beforeOtherUnit();
    units->setCurrentIndex(units->count() > 0 ? 0 : -1);
    return;
  }
  // No unit was listed. If the model is the one in use, its unit is probably the one being held,
  // so it is shown as text or the user is advised to power down. beforeOtherUnit is not called
  // here: with no other unit to pick, the connected devices stay.
  if (sameModel && !inUseUnit.empty()) {
    caption->setText(captionOf("No another %s Device available", word));
    units->setEditText(QString::fromStdString(inUseUnit));
  } else if (sameModel) {
    caption->setText(captionOf("No %s Device available, try to power down firstly before to change this setting", word));
  } else {
    caption->setText(captionOf("No %s Device available", word));
  }
  units->setEnabled(false);
}

// Runs the whole change to a new number of devices. Every device in use is queried before the
// options are updated, because the options of device 1 depend on whether device 2 has a listing
// object.
void TfSettings::deviceCountChosen(int count) {
  showWaitMessage("Querying devices, please wait");
  showDeviceRoles();
  for (int n = 1; n <= count; ++n) queryDevice(n);
  // With count 2 this frees the object of device 3. Leaving old objects would mislead
  // updateDeviceOptions: after going from two devices to one, device 1 would still have its
  // transmit options hidden.
  for (int n = count + 1; n <= 3; ++n) listing_[static_cast<size_t>(n)].reset();
  updateDeviceOptions();
  refreshExtLOLists();
  closeWaitMessage();
  updateDeviceDependentControls();
  showConverterOffsets();
  shownCount_ = count;
}

void TfSettings::RBSingleDeviceClick() { deviceCountChosen(1); }
void TfSettings::RBTwoDevicesClick() { deviceCountChosen(2); }
void TfSettings::RBThreeDevicesClick() { deviceCountChosen(3); }

void TfSettings::modelChange(int n) {
  auto* model = ctl<QComboBox>(nm("CBSDRModel", n).c_str());
  auto* scan = ctl<QPushButton>(("BScan_" + std::to_string(n)).c_str());
  // The model list and the Scan button both lead here, so both are off until the query is over and
  // a second one cannot be started from them meanwhile.
  model->setEnabled(false);
  scan->setEnabled(false);
  showWaitMessage("Querying devices, please wait");
  queryDevice(n);
  updateDeviceOptions();
  refreshExtLOLists();
  closeWaitMessage();
  scan->setEnabled(true);
  model->setEnabled(true);
  // The values are loaded after updateDeviceOptions has set the new model's limits. A QLineEdit
  // cuts its text to the maximum length, so a connection string loaded earlier could lose its end
  // to the former model's shorter limit.
  loadModelValues();
  // Called even though loading a connection string can lead here through textChanged: that signal
  // does not come when the old and the new text are equal.
  showURIOverrideNotes();
  updateDeviceDependentControls();
  showConverterOffsets();
}

void TfSettings::loadModelValues() {
  if (live_ == nullptr) return;
  // The model each device's values are filed under on OK: the chosen one,
  // or the stored one while the combo shows none (a model whose runtime is
  // missing), so that OK never files one model's values under another.
  size_t m[4] = {};
  // Index 0 of m is left unused so that the device number can serve as the index.
  for (int d = 1; d <= 3; ++d) {
    auto* c = ctl<QComboBox>(nm("CBSDRModel", d).c_str());
    const int stored = d == 1   ? shown_.frame().sdrdevModel
                       : d == 2 ? shown_.frame().sdrdevModel_2
                                : shown_.frame().sdrdevModel_3;
    int model = c->currentIndex() < 0 ? stored : modelIndexOfName(c->currentText().toStdString());
    // Must be done before the conversion to size_t, where -1 would turn into a huge index into the
    // per-model arrays.
    if (model < 0 || model >= kSettingsModelCount) model = 0;
    m[d] = static_cast<size_t>(model);
  }
  const MainSettings& s = *live_;
  ctl<NumEdit>("VrNumRefFrequency")->setValue(static_cast<double>(s.ref_frequency[m[1]]));
  ctl<NumEdit>("VrNumRefFrequency_2")->setValue(static_cast<double>(s.ref_frequency_2[m[2]]));
  ctl<NumEdit>("VrNumRefFrequency_3")->setValue(static_cast<double>(s.ref_frequency_3[m[3]]));
  ctl<NumEdit>("VrNumXOCorr")->setValue(static_cast<double>(s.xo_correction[m[1]]));
  ctl<NumEdit>("VrNumXOCorr_2")->setValue(static_cast<double>(s.xo_correction_2[m[2]]));
  ctl<NumEdit>("VrNumXOCorr_3")->setValue(static_cast<double>(s.xo_correction_3[m[3]]));
  ctl<QLineEdit>("EOverrideURI")->setText(QString::fromStdString(s.ConnectionStringOverride[m[1]]));
  ctl<QLineEdit>("EOverrideURI_2")->setText(QString::fromStdString(s.ConnectionStringOverride_2[m[2]]));
  ctl<QLineEdit>("EOverrideURI_3")->setText(QString::fromStdString(s.ConnectionStringOverride_3[m[3]]));
}

void TfSettings::EOverrideURIChange() {
  showURIOverrideNotes();
  updateDeviceDependentControls();
}

void TfSettings::CBSDRDevices_3Change() { updateDeviceDependentControls(); }

void TfSettings::CBPTSCV_3Change() { showTransceiverHint(ctl<QComboBox>("CBPTSCV_3")); }

// Frees the editors and listing objects but keeps their slots, so pointers that relist returned
// are dead after this.
void TfSettings::FormDestroy() {
  for (auto& e : editors_) e.reset();
  for (auto& l : listing_) l.reset();
  modelNames_.clear();
  for (auto& f : factorFiles_) f.clear();
}

// ------------------------------------------------------ device options

void TfSettings::fillChannelCombo(const char* combo, int channels) {
  auto* c = ctl<QComboBox>(combo);
  // With fewer than two channels there is nothing to choose: the combo is disabled and its items
  // stay as they were.
  if (channels < 2) {
    c->setEnabled(false);
    return;
  }
  c->setEnabled(true);
  // Read before clear, which loses the selection. The choice is kept if it still exists: index 1
  // stays CH 2 on a model with four channels, while index 3 on a model with two falls back to CH
  // 1.
  const int kept = c->currentIndex();
  c->clear();
  for (int i = 1; i <= channels; ++i) c->addItem(QString("CH %1").arg(i));
  c->setCurrentIndex(kept != -1 && kept < c->count() ? kept : 0);
}

// Fits the columns to the rows left open. It reads the heights that collapseRow set, so it has to
// run after the last row of the device has been decided.
void TfSettings::sizeOptionColumns(const char* all, std::initializer_list<const char*> columns) {
  bool any = false;
  for (const char* name : columns) {
    auto* col = ctl<QWidget>(name);
    bool shown = false;
    // Only direct children are looked at, which are the row panels; the controls inside them have
    // heights of their own and would make a collapsed column look open.
    for (QWidget* row : col->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      shown = shown || row->maximumHeight() > kRowCollapsed;
    // At least its design width, more when a caption needs it.
    col->setFixedWidth(shown ? std::max(kColumnShown, col->layout()->sizeHint().width()) : kColumnCollapsed);
    any = any || shown;
  }
  // The title appears when every column is collapsed, so that the box does not stand there empty
  // without a word.
  ctl<QGroupBox>(all)->setTitle(any ? QString() : QString("No options available"));
}

// Adapts the option rows, common fields and channel lists to what the listing objects report. A
// device without a listing object is passed over.
void TfSettings::updateDeviceOptions() {
  // Collapses the panel and disables the control inside it together, so an option the model lacks
  // can be neither seen nor operated.
  auto row = [this](const char* control, bool on) {
    collapseRow(ctl<QWidget>((std::string("P") + control).c_str()), on);
    ctl<QWidget>(control)->setEnabled(on);
  };
  // The fields every device has on its page.
  auto common = [this](int n, sdrdevice& d) {
    auto* ref = ctl<NumEdit>(nm("VrNumRefFrequency", n).c_str());
    const bool refOn = d.isRefFreqEditable();
    ref->setEnabled(refOn);
    // A disabled reference frequency keeps its digits to itself.
    ref->setEchoMode(refOn ? QLineEdit::Normal : QLineEdit::NoEcho);
    ctl<QLabel>(nm("LFreqRef", n).c_str())->setText(QString::fromStdString(d.refFreqUnitLabel));
    auto* xo = ctl<NumEdit>(nm("VrNumXOCorr", n).c_str());
    xo->setEnabled(d.isXOCorrEditable());
    // The limits come from the model, so they are set anew each time; clampNumEdit is what runs
    // when typing in this field ends.
    xo->setRange(d.XOCorrMin, d.XOCorrMax);
    ctl<QLabel>(nm("LXOCorrection", n).c_str())->setText(QString::fromStdString(d.XOCorrLabel));
    ctl<QLabel>(nm("LXOCorrectionUnit", n).c_str())->setText(QString::fromStdString(d.XOCorrUnitLabel));
    ctl<QLabel>(nm("LConnOverride", n).c_str())->setText(QString::fromStdString(d.connStringLabel));
    ctl<QLineEdit>(nm("EOverrideURI", n).c_str())->setMaxLength(d.maxConnStringLength);
    const bool cred = d.hasCredential();
    ctl<QPushButton>(("BSetCredential_" + std::to_string(n)).c_str())->setEnabled(cred);
    ctl<QPushButton>(("BLED" + std::to_string(n)).c_str())->setEnabled(cred);
  };

  if (sdrdevice* d = listing_[1].get()) {
    // With a second device, transmitting is its task, so device 1 loses its transmit rows. If
    // device 1 has a TX multiplier and device 2 exists, the row of device 1 is collapsed and
    // VrNumTXMultiplier_2 follows what device 2 reports.
    const bool second = listing_[2] != nullptr;
    row("CBSAHarmonicMode", d->hasHarmonicMode());
    auto* buffer = ctl<QCheckBox>("CBRealTimeDev1");
    // Caption and hint are supplied by the model, so this one check box can stand for a
    // differently worded option from model to model.
    buffer->setText(QString::fromStdString(d->optionCaption));
    buffer->setToolTip(QString::fromStdString(d->optionHint));
    row("CBRealTimeDev1", d->hasBufferOptimize());
    row("CBcalibAutoDev1", !second && d->hasAutoTXCalib());
    row("CBGPIBClear", isGPIBModel(d->getModelIndex()));
    row("CBNoiseInject", d->hasNoiseInject());
    common(1, *d);
    showDirectSamplingOption();
    row("CBMaxSamplingRate", d->hasMaxRateOption());
    row("CBEXTRXMixer", d->hasEXTRXMixerOption());
    row("CBEXTTXMixer", !second && d->hasEXTTXMixerOption());
    row("VrNumTXMultiplier", !second && d->hasTXMultiplier());
    updateMixerPages();
    // Comes after the rows above, since the column widths and the title are worked out from which
    // of them stayed open.
    sizeOptionColumns("PDev1AllOptions", {"PDev1Options", "PDev1Options2", "PDev1Options3"});
    fillChannelCombo("CBDefRXCh", d->getRXChannels());
    fillChannelCombo("CBDefTXCh", d->getTXChannels());
  }
  if (sdrdevice* d = listing_[2].get()) {
    row("CBcalibAutoDev2", d->hasAutoTXCalib());
    // Just the panel is collapsed or opened here; unlike in the row helper, the check box's
    // enabled state is left alone.
    collapseRow(ctl<QWidget>("PCBDisciplineXO"), d->isXOCorrEditable());
    row("CBGPIBClearDev2", isGPIBModel(d->getModelIndex()));
    row("CBEXTTXMixerDev2", d->hasEXTTXMixerOption());
    row("VrNumTXMultiplier_2", d->hasTXMultiplier());
    common(2, *d);
    updateMixerPages();
    sizeOptionColumns("PDev2AllOptions", {"PDev2Options", "PDev2Options2"});
    fillChannelCombo("CBDefTXCh_2", d->getTXChannels());
  }
  // Device 3 has no option rows or channel lists of its own here, so the fields shared by all
  // devices are enough.
  if (sdrdevice* d = listing_[3].get()) common(3, *d);
}
