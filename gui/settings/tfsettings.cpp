/*
 * Builds the settings dialog, fills its controls from the program's settings and stores what the
 * user changed. FormShow copies *live_ to shown_, sends it to the controls through the transfer
 * rows and reads the controls back into baseline_. Button1Click runs the checks, reads the
 * controls again and writes the fields that differ from baseline_. Controls are looked up by
 * object name, so pages must be built before handlers are wired, and attach must supply live_
 * before a show or an OK has effect. Some actions, such as the load buttons and the converter
 * unit, write to *live_ at once.
 */
#include "gui/settings/tfsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"
#include "devices/devicefactory.h"
#include "devices/deviceregistry.h"
#include "devices/modellist.h"
#include "devices/sdrdevice.h"
#include "display/unittexts.h"
#include "dsp/factortables.h"
#include "engine/saspan.h"
#include "platform/prompt.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/numedit.h"
#include "gui/settings/settingsconsolebuttons.h"
#include "gui/settings/settingsmodels.h"
#include "gui/settings/settingspages.h"
#include "gui/settings/settingstransfer.h"
#include "gui/settings/tableeditors.h"
#include "gui/forms/tfedbgrid.h"
#include "gui/forms/tfharmoniccalc.h"

TfSettings* fSettings = nullptr;

namespace {

struct PageDef {
  const char* name;
  const char* caption;
};
// The tab sheets of the page control, in page order.
const PageDef kSettingsPages[] = {
    {"TSDevices", "Devices"},           {"TSDeviceOptions", "Device Options"},
    {"TSEXTRXMixer", "EXT RX Mixer"},   {"TSEXTTXMixer", "EXT TX Mixer"},
    {"TSChannels", "Channels assignment"}, {"TBTSAVNAMode", "SNA/VNA Mode"},
    {"TSLCorr", "Level correction"},    {"TSEXTOut", "EXT In/Out"},
    {"TSComputations", "Computations"}, {"TSColors", "Appearance "},
    {"TSExtra", "Extra"},               {"TSLogMarkers", "Logs/Export"},
    {"TSGPS", "GPS"},
};

// These must equal the control names of the transfer rows, as rebaseOffsets finds the rows by
// comparing them.
const char* const kOffsetFields[] = {"VrNumfOffsetRX",   "VrNumfOffsetTX",   "VrNumfOffsetRX_2",
                                     "VrNumfOffsetRX_3", "VrNumfOffsetTX_2", "VrNumfOffsetTX_3"};

// Text that is not a whole number yields def. checksPass passes -1, which lies outside its ranges,
// so an empty or garbled field fails the same test as a number out of range.
long long settingsIntOfText(const QString& t, long long def) {
  bool ok = false;
  const long long v = t.trimmed().toLongLong(&ok);
  return ok ? v : def;
}

// Compares through the key's generic accessor, so Button1Click can walk the keys without knowing
// the type behind each one.
bool sameValues(const MainSettings& a, const MainSettings& b, const mvkey::KeyDef& k) {
  return mvkey::getField(k, a) == mvkey::getField(k, b);
}

}  // namespace

// The order matters: buildEditors connects buttons that buildPages creates, and the wiring steps
// at the end look controls up by name. The positions in editors_ are fixed too, as the tool
// buttons pick an editor by index.
TfSettings::TfSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("fSettings");
  setWindowTitle("Settings");
  for (int i = 0; i < kSettingsModelCount; ++i) modelNames_.push_back(modelNameOfIndex(i));
  editors_[0] = std::make_unique<CorrectionTableEditor>(CorrectionTableEditor::Kind::Linearization);
  editors_[1] = std::make_unique<CorrectionTableEditor>(CorrectionTableEditor::Kind::ENR);
  editors_[2] = std::make_unique<CorrectionTableEditor>(CorrectionTableEditor::Kind::RampOut);
  buildPages();
  buildEditors();
  consoleButtons = new DeviceConsoleButtons(*this);
  layOutPages();
  wireBehaviours();
  wireDevicePages();
}

TfSettings::~TfSettings() { FormDestroy(); }

void TfSettings::buildEditors() {
  // File names are compared in lower case, since Windows treats names that differ in case as the
  // same file. The cast to unsigned char is needed because tolower is undefined for negative char
  // values.
  auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  for (auto& e : editors_) e->createWindow(this);
  // After an export the main window reloads its copy of the file in use.
  linearizationEditor().afterSave = [this, lower](const std::string& file) {
    // live_ is null until attach has run; an export made before that has no settings to compare
    // with.
    if (live_ == nullptr) return;
    const std::string f = lower(file);
    if (f == lower(live_->tsa().CurveCorrRXIni) || f == lower(live_->tsa().CurveCorrRXIni_2))
      emit rxCorrectionsReloadRequested();
    else if (f == lower(live_->tsa().CurveCorrTXIni) || f == lower(live_->tsa().CurveCorrTXIni_2))
      emit txCurveLoadRequested();
  };
  rampOutEditor().afterSave = [this, lower](const std::string& file) {
    if (live_ != nullptr && lower(file) == lower(live_->gen().CurveCorrRampOutIni)) emit rampOutLoadRequested();
  };
  // The number is the position in editors_ given by the constructor: 0 linearization, 1 ENR, 2
  // ramp out.
  const std::pair<const char*, int> tools[] = {{"Button9", 0}, {"Button11", 1}, {"Button15", 2}};
  for (auto [button, i] : tools)
    connect(ctl<QPushButton>(button), &QPushButton::clicked, this, [this, i = i] {
      TFedbgrid* w = editors_[static_cast<size_t>(i)]->window();
      w->show();
      w->raise();
    });
}

// Creates the tab pages first and then adds the controls that belong to no transfer row, finding
// each page again by its object name. Names given here are used by the wiring and update methods,
// so a renamed control has to be renamed there as well.
void TfSettings::buildPages() {
  auto* top = new QVBoxLayout(this);
  // The dialog takes the size its pages need: every page shows all it
  // holds, with no scroll area, and every tab caption is shown whole.
  top->setSizeConstraint(QLayout::SetFixedSize);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setUsesScrollButtons(false);
  PageControl1->setElideMode(Qt::ElideNone);
  top->addWidget(PageControl1);
  auto addPage = [this](QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new SettingsPage(nullptr, name);
    tabs->addTab(page, QString::fromUtf8(caption));
    pages_.push_back(page);
    return page;
  };
  for (const PageDef& p : kSettingsPages) {
    SettingsPage* page = addPage(PageControl1, p.name, p.caption);
    // The devices page holds a nested tab control for devices 2 and 3. Its two pages are not tabs
    // of PageControl1, so pageIndex does not find them.
    if (std::string(p.name) == "TSDevices") {
      PC_2 = new QTabWidget(page);
      PC_2->setObjectName("PC_2");
      PC_2->setUsesScrollButtons(false);
      addPage(PC_2, "TSRXTX_2", "RX 2/TX device");
      addPage(PC_2, "TSRX_2", "RX 2 device");
      page->addRow({}, PC_2);
    }
  }
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Button1");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("Button2");
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(cancel, &QPushButton::clicked, this, [this] {
    Button2Click();
    reject();
  });

  // Controls of the behaviours that are no transfer pair.
  auto page = [this](const char* name) { return findChild<SettingsPage*>(name); };
  // Device 1 uses names without a suffix, devices 2 and 3 use "_2" and "_3". Handlers rebuild
  // control names from this scheme, for instance "LVrNumfOffsetRX_2" for the unit label of device
  // 2.
  for (int dev = 1; dev <= 3; ++dev) {
    SettingsPage* p = page(dev == 1 ? "TSDevices" : dev == 2 ? "TSRXTX_2" : "TSRX_2");
    const QString sfx = dev == 1 ? QString() : QString("_%1").arg(dev);
    auto* note = new QLabel(p);
    note->setObjectName("LURIOverride" + sfx);
    p->addRow({}, note);
    for (const char* base : {"LVrNumfOffsetRX", "LVrNumfOffsetTX"}) {
      auto* unit = new ClickLabel(p, (base + sfx).toLatin1().constData(), "Hz");
      p->addRow({}, unit);
      connect(unit, &ClickLabel::clicked, this, [this] { converterUnitClick(); });
    }
    auto* lt = new QLabel("Transceiver", p);
    lt->setObjectName("LCBPTSCV" + sfx);
    p->addRow({}, lt);
  }
  SettingsPage* dev = page("TSDevices");
  auto* gbfd = new QGroupBox("RX/TX device", dev);
  gbfd->setObjectName("GBFD");
  // Row 0 puts the group box above the controls that the page already holds.
  dev->form()->insertRow(0, gbfd);

  SettingsPage* opt = page("TSDeviceOptions");
  for (const char* name : {"GBFDO", "GBTXDO"}) {
    // The third letter tells the two names apart: "GBTXDO" has a T there, "GBFDO" an F.
    auto* g = new QGroupBox(name[2] == 'T' ? "TX Device" : "RX/TX device", opt);
    g->setObjectName(name);
    opt->addRow({}, g);
  }
  for (const char* name : {"LFDOModel", "LFDODevice", "LSDOModel", "LSDODevice"}) opt->addRow({}, opt->addLabel(name));
  auto* dsPanel = new QWidget(opt);
  dsPanel->setObjectName("PCBDSBranch");
  opt->addRow({}, dsPanel);

  SettingsPage* ch = page("TSChannels");
  auto* gbfdc = new QGroupBox("RX/TX device channels assignment", ch);
  gbfdc->setObjectName("GBFDC");
  ch->form()->insertRow(0, gbfdc);
  auto* gbtxdc = new QGroupBox("TX device channel assignment", ch);
  gbtxdc->setObjectName("GBTXDC");
  ch->addRow({}, gbtxdc);
  for (const char* name : {"LFDModel", "LFDDevice", "LSDModel", "LSDDevice"}) ch->addRow({}, ch->addLabel(name));
  ch->addRow({}, ch->addLabel("LDefaultTXCh", "Main TX channel"));

  SettingsPage* sna = page("TBTSAVNAMode");
  sna->addRow({}, sna->addLabel("LVNASWInterface", "Dual Port Interface"));
  QLabel* note = sna->addLabel("STNoteTSAVNA");
  note->setWordWrap(true);
  sna->addRow({}, note);
  sna->addRow({}, sna->addLabel("ImageDGM"));

  SettingsPage* lc = page("TSLCorr");
  auto* gbini2 = new QGroupBox("Dual device mode", lc);
  gbini2->setObjectName("GBINI_2");
  lc->addRow({}, gbini2);
  for (auto [name, cap] : {std::pair{"Button3", "..."}, std::pair{"Button4", "load"}, std::pair{"Button5", "..."},
                           std::pair{"Button6", "load"}, std::pair{"BINITXCorr_2", "..."},
                           std::pair{"BLINITXCorr_2", "load"}, std::pair{"BINIRXCorr_2", "..."},
                           std::pair{"BLINIRXCorr_2", "load"}, std::pair{"Button9", "INI Edit Tool"}})
    lc->addRow({}, lc->addButton(name, cap));
  for (const char* base : {"NETXOffset", "NERXOffset", "NECh2ndTXOffset", "NECh2ndRXOffset"}) {
    auto* box = new QWidget(lc);
    auto* l = new QHBoxLayout(box);
    for (const char* kind : {"Loss", "Gain"}) {
      auto* rb = new QRadioButton(kind, box);
      // base + 2 skips the leading "NE", so "NETXOffset" gives "RBTXOffsetLoss" and
      // "RBTXOffsetGain". syncOffsetSign and wireBehaviours derive the same names from the field.
      rb->setObjectName(QString("RB%1%2").arg(base + 2, kind));
      // With auto-exclusive radio buttons Qt refuses to uncheck the checked one. An offset of zero
      // needs both off, so syncOffsetSign does the pairing instead.
      rb->setAutoExclusive(false);
      l->addWidget(rb);
    }
    box->setObjectName(QString("PLossGain%1").arg(base + 2));
    l->setContentsMargins(0, 0, 0, 0);
    lc->addRow({}, box);
  }

  SettingsPage* io = page("TSEXTOut");
  io->addRow({}, io->addButton("Button15", "INI Edit Tool"));

  SettingsPage* comp = page("TSComputations");
  comp->addRow({}, new ClickLabel(comp, "LNENDropAcq", "ms"));
  comp->addRow({}, new ClickLabel(comp, "LNENFTempCompK", "Kelvins"));
  for (auto [name, cap] : {std::pair{"Button12", "..."}, std::pair{"Button13", "..."}, std::pair{"Button14", "load"},
                           std::pair{"Button11", "ENR INI Edit Tool"}})
    comp->addRow({}, comp->addButton(name, cap));

  SettingsPage* col = page("TSColors");
  col->addRow({}, col->addLabel("LWFWarning"));
  SettingsPage* extra = page("TSExtra");
  extra->addRow({}, extra->addLabel("LTSADiscriminatorLevel"));
  SettingsPage* logs = page("TSLogMarkers");
  for (const char* name : {"Button7", "Button8", "Button10"}) logs->addRow({}, logs->addButton(name, "..."));

  // FormCreate's fixed contents.
  for (const char* combo : {"CBEXTLORXModel", "CBEXTLOTXModel"})
    for (int m : extLOModelRows()) ctl<QComboBox>(combo)->addItem(QString::fromStdString(modelNameOfIndex(m)));
  buildDevicePages();
  ctl<NumEdit>("NETXOffset")->setRange(-90, 90);
  ctl<NumEdit>("NERXOffset")->setRange(-90, 90);
  const char* hint =
      "Enables the auto tx calibration.\nWhen enabled, some TX spikes can occur at the max level at the output. "
      "Moreover, the TSA operations are slowed down.\nWhen disabled, the user can control the TX quadrature via the "
      "TX Device Balance Settings panel.";
  ctl<QCheckBox>("CBcalibAutoDev1")->setToolTip(hint);
  ctl<QCheckBox>("CBcalibAutoDev2")->setToolTip(hint);
  auto* gain = ctl<QComboBox>("CBNFNGainAttn");
  // The fixed items are passed through the decimal separator conversion once, so that the list
  // matches the number format used elsewhere.
  for (int i = 0; i < gain->count(); ++i)
    gain->setItemText(i, QString::fromStdString(normalizeDecimalSeparator(gain->itemText(i).toStdString())));
  PageControl1->setCurrentIndex(0);
}

// Keeps a pointer to settings, which must therefore outlive its use by this dialog, but a copy of
// libs. It may be called again: the model combos are cleared before they are filled.
void TfSettings::attach(MainSettings& settings, const LibraryFlags& libs, std::string settingsFolder) {
  live_ = &settings;
  libs_ = libs;
  settingsFolder_ = std::move(settingsFolder);
  const char* combos[] = {"CBSDRModel", "CBSDRModel_2", "CBSDRModel_3"};
  for (int i = 0; i < 3; ++i) {
    auto* c = ctl<QComboBox>(combos[i]);
    c->clear();
    // The loop index doubles as the ModelComboUse value, so the first three enumerators must stand
    // for devices 1, 2 and 3 in this order.
    fillModelCombo(*c, static_cast<ModelComboUse>(i), libs_, settings.io().showLogDetectorDevices);
  }
  linearizationEditor().fillSections(libs_, settings.io().showLogDetectorDevices);
  ctl<QCheckBox>("CBNFAdaptive")
      ->setText(
          QString("Adaptive on %1 gain settings").arg(QString::fromStdString(countWord(settings.tsa().NFnNxsys))));
}

// ------------------------------------------------------------------ show

void TfSettings::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous event comes from the window system, for example when a minimised dialog is
  // restored. Filling the controls then would throw away what the user has typed.
  if (live_ != nullptr && !e->spontaneous()) FormShow();
}

void TfSettings::FormShow() {
  if (live_ == nullptr) return;
  // The dialog works on this copy. Transfers to the controls read it, and the settings in use stay
  // untouched until OK.
  shown_ = *live_;
  // The linearization editor edits the curve of the device that transmits.
  linearizationEditor().chooseSection(live_->frame().multdevices != 0 ? live_->frame().sdrdevModel_2
                                                                       : live_->frame().sdrdevModel);
  fillAntennaCableLists();
  fillFieldCorrectionList();
  auto* fft = ctl<QComboBox>("CBFFTSizeSA");
  fft->clear();
  for (int n : fftSizeList()) fft->addItem(QString::number(n));
  // The device count's handler waits for the models: it lists their units.
  showing_ = true;
  // Setting the controls fires their signals. showing_ tells handlers, such as those of the mixer
  // check boxes, that the change comes from here and not from the user.
  for (const settingsxfer::Row& r : settingsxfer::rows())
    if (r.show) r.show(*this, shown_);
  showing_ = false;
  // The count is taken from the radio buttons just filled: three if that button is checked, two if
  // that one is, otherwise one.
  const int count = ctl<QRadioButton>("RBThreeDevices")->isChecked() ? 3
                    : ctl<QRadioButton>("RBTwoDevices")->isChecked() ? 2
                                                                      : 1;
  // Skipped when the count is the one already shown, so reopening the dialog with the same number
  // of devices does not run that step again.
  if (count != shownCount_) deviceCountChosen(count);
  showConverterOffsets();
  for (const char* f : {"NERXOffset", "NETXOffset", "NECh2ndRXOffset", "NECh2ndTXOffset"})
    syncOffsetSign(ctl<NumEdit>(f));
  showURIOverrideNotes();
  showExtRXURINote();
  showExtTXURINote();
  showDeviceRoles();
  // Qt emits toggled only when a box changes state. If the transfer leaves a box as it was, its
  // handler does not run, so the dependent controls are enabled or disabled here explicitly.
  ctl<QComboBox>("CBoverlapTimerfSA")->setEnabled(!ctl<QCheckBox>("CBVrSAThread")->isChecked());
  ctl<QLineEdit>("ECMDSrvPort")->setEnabled(ctl<QCheckBox>("CBCMDSrvActive")->isChecked());
  for (const char* e : {"EEXTGENFrom", "EEXTGENTo"})
    ctl<QLineEdit>(e)->setEnabled(ctl<QCheckBox>("CBEXTGenerator")->isChecked());
  ctl<NumEdit>("NETXAttnDisconn")->setEnabled(ctl<QCheckBox>("CBFTXAttnDisconn")->isChecked());
  CBFixedLOEXTClick();
  updateColourControls();
  showModeNote();
  for (const char* c : {"CBPTSCV", "CBPTSCV_2", "CBPTSCV_3"}) showTransceiverHint(ctl<QComboBox>(c));
  showDirectSamplingOption();
  updateWaterfallMemoryEstimate();
  updateMixerPages();
  applySharedLO();
  // This comes last because readControls skips some rows of hidden pages, and the tab visibility
  // is settled by the calls above. Reading the controls back instead of using shown_ records what
  // they can represent. A value that a control rounds is then rounded in the same way at OK and
  // does not count as a change.
  baseline_ = shown_;
  readControls(baseline_);
}

// Used for baseline_ and for the state at OK, so both pass through identical conversions. A row
// that is skipped leaves its field in s as the caller supplied it.
void TfSettings::readControls(MainSettings& s) {
  for (const settingsxfer::Row& r : settingsxfer::rows()) {
    if (!r.ok) continue;
    if (r.onlyWhilePageShown && !pageShown(r.page)) continue;
    r.ok(*this, s);
  }
}

// Means that the tab is visible in the tab bar, not that it is the current one. An unknown name
// counts as hidden.
bool TfSettings::pageShown(const char* page) const {
  const int i = pageIndex(page);
  return i >= 0 && PageControl1->isTabVisible(i);
}

// Searches the outer tab control by object name and gives -1 when there is no such page.
int TfSettings::pageIndex(const char* page) const {
  for (int i = 0; i < PageControl1->count(); ++i)
    if (PageControl1->widget(i)->objectName() == page) return i;
  return -1;
}

QString TfSettings::currentPageName() const {
  return PageControl1->currentWidget() ? PageControl1->currentWidget()->objectName() : QString();
}

// 1 stands for kHz, other values for Hz. kHz is assumed while no settings are attached.
int TfSettings::converterUnit() const { return live_ ? live_->frame().ConverterUnit : 1; }

// role is the index into listing_, index the row in that device's list. A missing listing object
// or an index outside the list gives an empty text instead of an access out of bounds.
std::string TfSettings::unitDescription(int role, int index) const {
  const sdrdevice* d = listing_[static_cast<size_t>(role)].get();
  if (d == nullptr || index < 0 || static_cast<size_t>(index) >= d->deviceList.size()) return {};
  return d->deviceList[static_cast<size_t>(index)];
}

// -------------------------------------------------------------------- OK

bool TfSettings::fail(const char* message, const char* page) {
  // A null page leaves the current tab alone. The constant false result lets callers write return
  // fail(...) and stop at the first problem.
  if (page != nullptr && pageIndex(page) >= 0) PageControl1->setCurrentIndex(pageIndex(page));
  prompt(promptCaption::Error, message, PromptIcon::Warning);
  return false;
}

// Needs live_ to be set, which Button1Click ensures. Checks run in a fixed order and the first
// failure is reported alone. Nothing is written here, although a failure may switch the tab.
bool TfSettings::checksPass() {
  const bool kHz = converterUnit() == 1;
  // The limits are stored in kHz. In Hz mode they are scaled to match the fields: a limit of 500
  // allows 500 in a kHz field and 500000 in a Hz field.
  const double lo = static_cast<double>(live_->frame().MINConverterValue) * (kHz ? 1.0 : 1000.0);
  const double hi = static_cast<double>(live_->frame().MAXConverterValue) * (kHz ? 1.0 : 1000.0);
  const std::pair<const char*, const char*> offsets[] = {
      {"VrNumfOffsetRX", "Device 1: Converter RX value invalid!"},
      {"VrNumfOffsetTX", "Device 1: Converter TX value invalid!"},
      {"VrNumfOffsetRX_2", "Device 2: Converter RX value invalid!"},
      {"VrNumfOffsetRX_3", "Device 3: Converter RX value invalid!"},
      {"VrNumfOffsetTX_2", "Device 2: Converter TX value invalid!"},
      {"VrNumfOffsetTX_3", "Device 3: Converter TX value invalid!"}};
  for (auto [field, message] : offsets) {
    const double v = ctl<NumEdit>(field)->value();
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(lo <= v && v <= hi)) return fail(message, "TSDevices");
  }
  const bool two = ctl<QRadioButton>("RBTwoDevices")->isChecked();
  const bool three = ctl<QRadioButton>("RBThreeDevices")->isChecked();
  // Dereferences the listing object without a test, so callers check first that the entry exists.
  // Without those objects the category test is left out.
  auto spectro = [this](int n) { return listing_[static_cast<size_t>(n)]->getDeviceCategory() == 4; };
  if (two && listing_[1] && listing_[2] && spectro(1) != spectro(2)) return fail("Incompatible device sets", nullptr);
  if (three && listing_[1] && listing_[2] && listing_[3]) {
    // The three devices must be of category 4 together or not at all: sums of 0 and 3 pass, 1 and
    // 2 are refused.
    const int n = int(spectro(1)) + int(spectro(2)) + int(spectro(3));
    if (n > 0 && n < 3) return fail("Incompatible device sets", nullptr);
  }
  // Compares two devices by override URI when at least one is given, otherwise by model and unit
  // description. Where a selection or a listing object is missing, the pair counts as distinct,
  // because there is nothing to compare.
  auto distinct = [this](int a, int b) {
    const QString sa = a == 1 ? QString() : QString("_%1").arg(a), sb = QString("_%1").arg(b);
    const QString ua = ctl<QLineEdit>(("EOverrideURI" + sa).toLatin1())->text();
    const QString ub = ctl<QLineEdit>(("EOverrideURI" + sb).toLatin1())->text();
    // One empty and one filled URI differ and pass. Two equal, non-empty URIs would address the
    // same hardware and are refused.
    if (!ua.isEmpty() || !ub.isEmpty())
      return ua != ub || fail("The devices specified by Override URI fields are the same", "TSDevices");
    auto* da = ctl<QComboBox>(("CBSDRDevices" + sa).toLatin1());
    auto* db = ctl<QComboBox>(("CBSDRDevices" + sb).toLatin1());
    auto* ma = ctl<QComboBox>(("CBSDRModel" + sa).toLatin1());
    auto* mb = ctl<QComboBox>(("CBSDRModel" + sb).toLatin1());
    if (da->currentIndex() < 0 || db->currentIndex() < 0 || ma->currentIndex() < 0 || mb->currentIndex() < 0 ||
        !listing_[static_cast<size_t>(a)] || !listing_[static_cast<size_t>(b)])
      return true;
    if (ma->currentText() == mb->currentText() &&
        unitDescription(a, da->currentIndex()) == unitDescription(b, db->currentIndex()))
      return fail("The devices selected are the same", "TSDevices");
    return true;
  };
  if ((two || three) && !distinct(1, 2)) return false;
  if (three && !distinct(2, 3)) return false;

  const long long port = settingsIntOfText(ctl<QLineEdit>("ECMDSrvPort")->text(), -1);
  if (port < 1024 || port > 65535) return fail("The CMDSrv Port number is invalid!", nullptr);
  const long long from = settingsIntOfText(ctl<QLineEdit>("EEXTGENFrom")->text(), -1);
  const long long to = settingsIntOfText(ctl<QLineEdit>("EEXTGENTo")->text(), -1);
  // Both ends must be at least 1 and the range must not be empty: 10 to 20 passes, 10 to 10 does
  // not.
  if (from < 1 || to < 1 || to <= from) return fail("Invalid range of EXT generator frequency!", "TSEXTOut");
  const long long disk = settingsIntOfText(ctl<QLineEdit>("EMinDiskFreeSpace")->text(), -1);
  if (disk < 1 || disk > 100) return fail("Invalid disk free space percent", nullptr);

  // A mixer page that is hidden is not checked, so values the user cannot see do not block OK.
  if (pageShown("TSEXTRXMixer") && !extMixerChecksPass(true)) return false;
  if (pageShown("TSEXTTXMixer") && !extMixerChecksPass(false)) return false;
  return true;
}

void TfSettings::Button1Click() {
  if (live_ == nullptr) return;
  // Every check before anything is written: a refused OK leaves the
  // settings as they were, and Cancel after it changes nothing either.
  if (!checksPass()) return;
  // Starts from shown_, as baseline_ did, so rows skipped for a hidden page hold equal values on
  // both sides and are not written.
  MainSettings now = shown_;
  readControls(now);
  // Only what the user changed: a field the controls show rounded (an
  // offset in kHz) or cannot show (a model without a row) stays as stored.
  for (const mvkey::KeyDef& k : mvkey::mainKeys())
    if (!sameValues(now, baseline_, k)) mvkey::setField(k, *live_, mvkey::getField(k, now));
  // The per-model arrays are compared slot by slot. Changing the correction of one model leaves
  // the entries of the others in *live_ as they are, even if those were changed elsewhere while
  // the dialog was open.
  for (size_t m = 0; m < kSettingsModelCount; ++m) {
    auto copy = [&](auto MainSettingsFixed::*arr) {
      if ((now.*arr)[m] != (baseline_.*arr)[m]) (live_->*arr)[m] = (now.*arr)[m];
    };
    copy(&MainSettings::ref_frequency);
    copy(&MainSettings::ref_frequency_2);
    copy(&MainSettings::ref_frequency_3);
    copy(&MainSettings::xo_correction);
    copy(&MainSettings::xo_correction_2);
    copy(&MainSettings::xo_correction_3);
    copy(&MainSettings::ConnectionStringOverride);
    copy(&MainSettings::ConnectionStringOverride_2);
    copy(&MainSettings::ConnectionStringOverride_3);
  }
  accept();
}

// ------------------------------------------------------------ behaviours

void TfSettings::wireBehaviours() {
  // The combo is captured by value as a pointer; it is a child of the dialog and lives as long as
  // the connection.
  for (const char* c : {"CBPTSCV", "CBPTSCV_2", "CBPTSCV_3"}) {
    auto* combo = ctl<QComboBox>(c);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { showTransceiverHint(combo); });
  }
  for (const char* c : {"CBSDRModel", "CBSDRModel_2", "CBSDRModel_3"})
    connect(ctl<QComboBox>(c), &QComboBox::currentIndexChanged, this, [this] { updateDeviceDependentControls(); });
  connect(ctl<QComboBox>("CBMultiChannelsMode"), &QComboBox::currentIndexChanged, this, [this] { showModeNote(); });
  connect(ctl<QComboBox>("CBVNASWInterface"), &QComboBox::currentIndexChanged, this, [this] { showModeNote(); });
  connect(ctl<QCheckBox>("CBCh2ndVNAOff"), &QCheckBox::clicked, this, [this] { showModeNote(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    // The note is refreshed when its page becomes current, which catches changes made on other
    // pages, such as the number of devices.
    if (pageShown("TBTSAVNAMode") && currentPageName() == "TBTSAVNAMode") showModeNote();
  });

  // Level offsets: clamp, then the Loss/Gain pair follows the sign.
  for (const char* f : {"NETXOffset", "NERXOffset", "NECh2ndTXOffset", "NECh2ndRXOffset"}) {
    NumEdit* e = ctl<NumEdit>(f);
    connect(e, &NumEdit::error, this, [this, e](bool&) { clampNumEdit(e); });
    connect(e, &NumEdit::exited, this, [this, e] {
      clampNumEdit(e);
      syncOffsetSign(e);
    });
    // Enter applies the same limits as leaving the field, so the user sees the accepted value and
    // the matching Loss or Gain button without moving the focus.
    connect(e, &NumEdit::keyDown, this, [this, e](int key) {
      if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
      clampNumEdit(e);
      syncOffsetSign(e);
    });
    const QString base = QString(f).mid(2);
    // The button sets the sign and keeps the amount: Loss turns 3 into -3. A click on a button
    // that is already checked would uncheck it, since the pair is not exclusive; syncOffsetSign
    // puts it back. With an offset of 0 both end up unchecked.
    connect(ctl<QRadioButton>(("RB" + base + "Loss").toLatin1()), &QRadioButton::clicked, this, [this, e] {
      e->setValue(-std::abs(e->value()));
      syncOffsetSign(e);
    });
    connect(ctl<QRadioButton>(("RB" + base + "Gain").toLatin1()), &QRadioButton::clicked, this, [this, e] {
      e->setValue(std::abs(e->value()));
      syncOffsetSign(e);
    });
  }
  // The other kept ranges.
  for (const char* f : {"NETXAttnDisconn", "NEDelayASS", "NENManAcq", "NENAutAcq", "NENDropAcq", "NENFTempCompK",
                        "NENFLoss1", "NENFLoss2", "NEInputOffset", "NElogcomputeGrpupdateSec",
                        "NEmwm2FreqResolution"}) {
    NumEdit* e = ctl<NumEdit>(f);
    connect(e, &NumEdit::error, this, [this, e](bool&) { clampNumEdit(e); });
    connect(e, &NumEdit::exited, this, [this, e] { clampNumEdit(e); });
    connect(e, &NumEdit::keyDown, this, [this, e](int key) {
      if (key == Qt::Key_Return || key == Qt::Key_Enter) clampNumEdit(e);
    });
  }

  connect(ctl<QCheckBox>("CBCMDSrvActive"), &QCheckBox::toggled, ctl<QLineEdit>("ECMDSrvPort"), &QWidget::setEnabled);
  for (const char* e : {"EEXTGENFrom", "EEXTGENTo"})
    connect(ctl<QCheckBox>("CBEXTGenerator"), &QCheckBox::toggled, ctl<QLineEdit>(e), &QWidget::setEnabled);
  // The sense is inverted here: the overlap choice is available while the thread option is off.
  connect(ctl<QCheckBox>("CBVrSAThread"), &QCheckBox::toggled, this,
          [this](bool on) { ctl<QComboBox>("CBoverlapTimerfSA")->setEnabled(!on); });
  connect(ctl<QCheckBox>("CBFTXAttnDisconn"), &QCheckBox::toggled, ctl<NumEdit>("NETXAttnDisconn"), &QWidget::setEnabled);
  connect(ctl<QCheckBox>("CBFixedLOEXT"), &QCheckBox::toggled, this, [this] { CBFixedLOEXTClick(); });
  for (const char* c : {"CBEXTRXMixer", "CBEXTTXMixer", "CBEXTTXMixerDev2"})
    connect(ctl<QCheckBox>(c), &QCheckBox::toggled, this, [this] {
      updateMixerPages();
      if (showing_) return;  // FormShow lists no LO units
      updateDeviceOptions();
      refreshExtLOLists();
    });
  connect(ctl<QCheckBox>("CBFixedLOEXTTX"), &QCheckBox::toggled, this, [this] { applySharedLO(); });
  connect(ctl<QCheckBox>("CBSharedLORXTX"), &QCheckBox::toggled, this, [this](bool on) {
    // A shared LO is the RX mixer's: the TX page's own listing goes.
    if (on) listing_[5].reset();
    applySharedLO();
  });
  // One loop wires the RX and TX mixer pages, which differ in their control names and settings
  // fields. rx is captured by value, since the loop variable is gone when a handler runs.
  for (bool rx : {true, false}) {
    connect(ctl<QLineEdit>(rx ? "EOverrideURIEXT" : "EOverrideURIEXTTX"), &QLineEdit::textChanged, this,
            [this, rx] { rx ? showExtRXURINote() : showExtTXURINote(); });
    connect(ctl<QComboBox>(rx ? "CBEXTLORXModel" : "CBEXTLOTXModel"), &QComboBox::activated, this,
            [this, rx] { extLOModelChange(rx); });
    connect(ctl<QPushButton>(rx ? "BScan_EXLOModel" : "BScan_EXLOTXModel"), &QPushButton::clicked, this,
            [this, rx] { extLOModelChange(rx); });
    connect(ctl<QPushButton>(rx ? "Button17" : "Button19"), &QPushButton::clicked, this, [this, rx] {
      if (live_ == nullptr) return;
      // A pointer to member picks the RX or TX path once, so the same field is written in *live_
      // and in shown_. The signal's argument is true for the TX table.
      std::string FrameSettings::*field =
          rx ? &FrameSettings::PathNameHFACTOREXTRXMIXERTAB : &FrameSettings::PathNameHFACTOREXTTXMIXERTAB;
      live_->frame().*field = ctl<QLineEdit>(rx ? "EHFactorRXINI" : "EHFactorTXINI")->text().toStdString();
      // The table is in use now; Cancel does not take it back.
      shown_.frame().*field = live_->frame().*field;
      emit hFactorTabLoadRequested(!rx);
    });
  }
  connect(ctl<QCheckBox>("CBScopeBackgroundWhite"), &QCheckBox::toggled, this, [this] { updateColourControls(); });
  for (const char* r : {"RBSAXScaleModeAuto", "RBSAXScaleMode10Div"})
    connect(ctl<QRadioButton>(r), &QRadioButton::toggled, this, [this] { updateColourControls(); });
  for (const char* c : {"CBWFSamplesext", "CBWFResext"})
    connect(ctl<QComboBox>(c), &QComboBox::currentIndexChanged, this, [this] { updateWaterfallMemoryEstimate(); });
  connect(ctl<QSlider>("TBTSADiscriminatorLevel"), &QSlider::valueChanged, this, [this](int pos) {
    // Each slider step is a quarter of a dB: position 10 shows "2.50 dB".
    ctl<QLabel>("LTSADiscriminatorLevel")->setText(QString::asprintf("%.2f dB", pos * 0.25));
  });
  connect(ctl<QComboBox>("CBToolbarType"), &QComboBox::activated, this, [this] { emit toolbarHideRequested(); });
  connect(ctl<ClickLabel>("LNENFTempCompK"), &ClickLabel::clicked, this, [this] { LNENFTempCompKClick(); });
  connect(ctl<ClickLabel>("LNENDropAcq"), &ClickLabel::clicked, this, [this] { LNENDropAcqClick(); });

  wireFilePicker("Button3", "EFTXCorr", "Select TX curve correction file", "*.ini");
  wireFilePicker("Button5", "EFRXCorr", "Select RX curve correction file", "*.ini");
  wireFilePicker("BINITXCorr_2", "EFTXCorr_2", "Select TX curve correction file dual device", "*.ini");
  wireFilePicker("BINIRXCorr_2", "EFRXCorr_2", "Select RX curve correction file dual device", "*.ini");
  wireFilePicker("Button7", "EPathNameLogSAMarkers", "Select log markers file", "*.csv");
  wireFilePicker("Button8", "EPathNameLogTSAMarkers", "Select log TSA markers file", "*.csv");
  wireFilePicker("Button12", "EPathNameLogSAMarkersCompGroup", "Select log markers computation group file", "*.csv");
  wireFilePicker("Button13", "EENRINI", "Select ENR file", "*.ini");
  wireFilePicker("Button16", "EHFactorRXINI", "Select EXT RX Mixer Harmonic Order INI file", "*.ini");
  wireFilePicker("Button18", "EHFactorTXINI", "Select EXT TX Mixer Harmonic Order INI file", "*.ini");
  wireLoadButton("Button4", "EFTXCorr", &TSASettings::CurveCorrTXIni, true);
  wireLoadButton("Button6", "EFRXCorr", &TSASettings::CurveCorrRXIni, false);
  wireLoadButton("BLINITXCorr_2", "EFTXCorr_2", &TSASettings::CurveCorrTXIni_2, true);
  wireLoadButton("BLINIRXCorr_2", "EFRXCorr_2", &TSASettings::CurveCorrRXIni_2, false);
  connect(ctl<QPushButton>("Button14"), &QPushButton::clicked, this, [this] {
    if (live_ == nullptr) return;
    // The path goes into the settings before the signal, so a receiver that runs directly finds
    // the new file name there.
    live_->tsa().PathNameENRTAB = ctl<QLineEdit>("EENRINI")->text().toStdString();
    emit enrLoadRequested();
  });
  connect(ctl<QPushButton>("Button10"), &QPushButton::clicked, this, [this] {
    auto* edit = ctl<QLineEdit>("EPathAutoExportSA");
    // Cancelling the folder dialog returns an empty string, and the old folder then stays in the
    // field.
    const QString dir = QFileDialog::getExistingDirectory(this, {}, edit->text());
    if (!dir.isEmpty()) edit->setText(dir);
  });
}

// The handler keeps the char pointers and not copies of the texts, so callers must pass string
// literals or other storage that outlives the dialog. A cancelled dialog leaves the edit
// unchanged.
void TfSettings::wireFilePicker(const char* button, const char* edit, const char* title, const char* pattern) {
  connect(ctl<QPushButton>(button), &QPushButton::clicked, this, [this, edit, title, pattern] {
    auto* e = ctl<QLineEdit>(edit);
    // The file the edit names when it exists, else the pattern.
    const QString proposed = QFileInfo::exists(e->text()) ? e->text() : QString(pattern);
    if (const auto chosen = filedialog::open(this, title, proposed)) e->setText(QString::fromStdString(*chosen));
  });
}

// field selects the settings member that receives the path, and tx which reload signal follows.
// The path is stored before the signal is emitted. As in wireFilePicker, edit must point to
// lasting storage.
void TfSettings::wireLoadButton(const char* button, const char* edit, std::string TSASettings::*field, bool tx) {
  connect(ctl<QPushButton>(button), &QPushButton::clicked, this, [this, edit, field, tx] {
    if (live_ == nullptr) return;
    live_->tsa().*field = ctl<QLineEdit>(edit)->text().toStdString();
    // The file is in use now; Cancel does not take it back.
    shown_.tsa().*field = live_->tsa().*field;
    if (tx)
      emit txCurveLoadRequested();
    else
      emit rxCorrectionsReloadRequested();
  });
}

void TfSettings::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F8) {
    // F8 opens the harmonic calculator on the Extra page. On other pages the key is swallowed and
    // does not reach QDialog.
    if (currentPageName() == "TSExtra" && FHarmonicCalc) FHarmonicCalc->show();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Adapts captions and visibility to the number of devices. With one device, it both receives and
// transmits, so its group offers the TX channel and the nested tabs vanish. With two, device 2 is
// "RX 2/TX device"; with three, device 2 transmits and the second nested tab appears for device 3.
void TfSettings::showDeviceRoles() {
  const bool one = ctl<QRadioButton>("RBSingleDevice")->isChecked();
  const bool three = ctl<QRadioButton>("RBThreeDevices")->isChecked();
  auto* gbfd = ctl<QGroupBox>("GBFD");
  gbfd->setTitle(one ? "RX/TX device" : "RX device");
  ctl<QGroupBox>("GBFDC")->setTitle(one ? "RX/TX device channels assignment" : "RX device channel assignment");
  ctl<QComboBox>("CBDefTXCh")->setVisible(one);
  ctl<QLabel>("LDefaultTXCh")->setVisible(one);
  PC_2->setVisible(!one);
  ctl<QGroupBox>("GBINI_2")->setVisible(!one);
  ctl<QGroupBox>("GBTXDO")->setVisible(!one);
  PC_2->setTabVisible(1, three);
  PC_2->setTabText(0, three ? "TX device" : "RX 2/TX device");
  ctl<QGroupBox>("GBFDO")->setTitle(gbfd->title());
  updateDeviceDependentControls();
}

void TfSettings::showURIOverrideNotes() {
  for (const char* sfx : {"", "_2", "_3"})
    showOverrideNote((std::string("EOverrideURI") + sfx).c_str(), (std::string("LURIOverride") + sfx).c_str());
}

void TfSettings::showOverrideNote(const char* edit, const char* note) {
  const bool override = !ctl<QLineEdit>(edit)->text().isEmpty();
  auto* label = ctl<QLabel>(note);
  label->setText(override ? "Ignored by Connection string override" : "");
  // An empty note takes no row.
  label->setVisible(override);
}

// Derives captions and visibility from the current selections and stores nothing, so it can be
// called after any change of device controls. The wiring runs it on each model change, and
// showDeviceRoles ends with it.
void TfSettings::updateDeviceDependentControls() {
  auto model = [this](const char* combo) {
    auto* c = ctl<QComboBox>(combo);
    // No selection gives -1 and not 0, because 0 is a valid model index and would show the
    // transceiver choice.
    return c->currentIndex() < 0 ? -1 : modelIndexOfName(c->currentText().toStdString());
  };
  const char* sfx[] = {"", "_2", "_3"};
  for (int i = 0; i < 3; ++i) {
    const int m = model((std::string("CBSDRModel") + sfx[i]).c_str());
    const bool transceiver = m == 0 || m == 18 || m == 19 || m == 23 || m == 30;
    ctl<QComboBox>((std::string("CBPTSCV") + sfx[i]).c_str())->setVisible(transceiver);
    ctl<QLabel>((std::string("LCBPTSCV") + sfx[i]).c_str())->setVisible(transceiver);
  }
  // A filled override URI takes the place of the unit chosen in the list, as it also does in the
  // comparison of checksPass.
  auto deviceText = [this](const char* s) {
    const QString uri = ctl<QLineEdit>((std::string("EOverrideURI") + s).c_str())->text();
    return uri.isEmpty() ? ctl<QComboBox>((std::string("CBSDRDevices") + s).c_str())->currentText() : uri;
  };
  auto* rx = ctl<QComboBox>("CBDefRXCh");
  auto* tx = ctl<QComboBox>("CBDefTXCh");
  // The enabled state of the channel combos decides what is shown here, so code that enables or
  // disables them has to run before this method.
  const bool first = rx->isEnabled() || tx->isEnabled();
  ctl<QGroupBox>("GBFDC")->setVisible(first);
  PageControl1->setTabVisible(pageIndex("TBTSAVNAMode"), first);
  ctl<QLabel>("LFDModel")->setText(ctl<QComboBox>("CBSDRModel")->currentText());
  ctl<QLabel>("LFDDevice")->setText(deviceText(""));
  const bool second = ctl<QComboBox>("CBDefTXCh_2")->isEnabled() && !ctl<QRadioButton>("RBSingleDevice")->isChecked();
  ctl<QGroupBox>("GBTXDC")->setVisible(second);
  ctl<QLabel>("LSDModel")->setText(ctl<QComboBox>("CBSDRModel_2")->currentText());
  ctl<QLabel>("LSDDevice")->setText(deviceText("_2"));
  // The channels page stays as long as one of its two groups has something to offer.
  PageControl1->setTabVisible(pageIndex("TSChannels"), first || second);
  ctl<QLabel>("LFDOModel")->setText(ctl<QComboBox>("CBSDRModel")->currentText());
  ctl<QLabel>("LFDODevice")->setText(deviceText(""));
  ctl<QLabel>("LSDOModel")->setText(ctl<QComboBox>("CBSDRModel_2")->currentText());
  ctl<QLabel>("LSDODevice")->setText(deviceText("_2"));
  // The constructor creates consoleButtons after the pages, so the pointer is tested for calls
  // that come earlier.
  if (consoleButtons) consoleButtons->updateButtons();
}

// Fills the six offset fields, their unit labels and their hints in the current unit. The values
// come from the stored hertz in shown_ and not from the fields, so switching the unit back and
// forth adds no rounding.
void TfSettings::showConverterOffsets() {
  if (live_ == nullptr) return;
  const bool kHz = converterUnit() == 1;
  const std::pair<const char*, int64_t FrameSettings::*> fields[] = {
      {"VrNumfOffsetRX", &FrameSettings::fOffsetRX},     {"VrNumfOffsetTX", &FrameSettings::fOffsetTX},
      {"VrNumfOffsetRX_2", &FrameSettings::fOffsetRX_2}, {"VrNumfOffsetTX_2", &FrameSettings::fOffsetTX_2},
      {"VrNumfOffsetRX_3", &FrameSettings::fOffsetRX_3}, {"VrNumfOffsetTX_3", &FrameSettings::fOffsetTX_3}};
  for (auto [field, member] : fields) {
    // The device number is read from the name: "VrNumfOffsetRX_3" has an underscore before its
    // last character and gives 3, while "VrNumfOffsetRX" gives 1.
    const int dev = field[std::strlen(field) - 2] == '_' ? field[std::strlen(field) - 1] - '0' : 1;
    const sdrdevice* d = listing_[static_cast<size_t>(dev)].get();
    const int category = d ? const_cast<sdrdevice*>(d)->getDeviceCategory() : 0;
    ctl<QLabel>((std::string("L") + field).c_str())
        ->setText(QString::fromStdString(unittexts::freqUnitText(category, kHz ? 1000 : 1)));
    const int64_t hz = shown_.frame().*member;
    // The integer division drops the part below 1 kHz, towards zero: 125000500 Hz shows as 125000
    // and -125000500 Hz as -125000. The stored value keeps its hertz unless the field is changed.
    ctl<NumEdit>(field)->setValue(static_cast<double>(kHz ? hz / 1000 : hz));
    const bool rxField = std::strstr(field, "RX") != nullptr;
    QString hint;
    if (d != nullptr && category == 4)
      hint = "A minus value equals to down-converter, like -1000 pm\nA positive value equals to up-converter, like 1000 pm";
    else if (d != nullptr)
      hint = rxField ? "A minus value equals to down-converter, like -9750000 kHz\nA positive value equals to "
                       "up-converter, like 125000 kHz\nWill be ignored up-converter value in SA Harmonic mode"
                     : "A minus value equals to down-converter, like -125000 kHz\nA positive value equals to "
                       "up-converter, like 9750000 kHz";
    ctl<NumEdit>(field)->setToolTip(hint);
  }
}

void TfSettings::converterUnitClick() {
  if (live_ == nullptr) return;
  // The unit is a setting of its own that does not wait for OK.
  live_->frame().ConverterUnit = live_->frame().ConverterUnit == 1 ? 0 : 1;
  shown_.frame().ConverterUnit = live_->frame().ConverterUnit;
  // The fields are rewritten in the new unit first, and then the baseline is read from them. In
  // the opposite order it would hold values of the old unit.
  showConverterOffsets();
  rebaseOffsets();
}

// Reads the offset fields into baseline_ again after a change of unit. Take 125000500 Hz: the kHz
// reading is rounded to 125000000, the Hz reading is exact. Compared with the old baseline, an
// offset the user did not touch would look changed at OK.
void TfSettings::rebaseOffsets() {
  for (const settingsxfer::Row& r : settingsxfer::rows())
    for (const char* f : kOffsetFields)
      if (std::string(r.control) == f && r.ok) r.ok(*this, baseline_);
}

void TfSettings::showTransceiverHint(QComboBox* combo) {
  static const char* const hints[] = {
      "Autodetect transceiver model",
      "Force to use AD9363 transceiver\nTuning range: 325 - 3800 MHz\nBandwidth per chunk: 10 MHz",
      "Force to use AD9364 transceiver\nTuning range: 70 - 6000 MHz\nBandwidth per chunk: 30 MHz",
      "Force to use AD9361 transceiver\n*** Pluto Rev.C required ***\n*** Firmware >= ver. 0.33 required "
      "***\nTuning range: 70 - 6000 MHz\nBandwidth per chunk: 30 MHz",
      "Force to use AD9361 transceiver and enables 2nd channel\n*** Pluto Rev.C required ***\n*** Firmware >= ver. "
      "0.33 required ***\nTuning range: 70 - 6000 MHz\nBandwidth per chunk: 15 MHz"};
  const int i = combo->currentIndex();
  // The texts follow the order of the combo's items. An index outside the table, including -1 for
  // no selection, keeps the previous hint.
  if (i >= 0 && i < 5) combo->setToolTip(hints[i]);
}

// Picks the text and the wiring diagram from the mode, the switch interface, the device count and
// the TX-off box. Mode indexes the notes directly, so a further item in the mode combo needs a
// further text here.
void TfSettings::showModeNote() {
  const int mode = ctl<QComboBox>("CBMultiChannelsMode")->currentIndex();
  if (mode < 0) return;
  const bool vna = mode == 2;
  ctl<QCheckBox>("CBCh2ndVNAOff")->setVisible(vna);
  ctl<QLabel>("LVNASWInterface")->setVisible(vna);
  ctl<QComboBox>("CBVNASWInterface")->setVisible(vna);
  static const char* const notes[] = {
      "The single-channel mode is for the normal MIRAVOLT SNA operations called Spectrum Analyzer w/Tracking.",
      "The two channels mode means that MIRAVOLT acts as SNA displaying two traces. E.g., using a directional "
      "coupler measuring simultaneously both forward and reflected power.\nWarning, this mode is only available with "
      "enabled two-channel SDR devices. Only standard SNA operations will be allowed when selected on single-channel "
      "SDR devices.",
      "The VNA mode switches MIRAVOLT to a Vector Network Analyzer system using the SDR device's 2nd channel as a "
      "reference. Prerequisites are one bridge or a directional coupler, one splitter or a loopback cable connecting "
      "the RX/TX 2nd channel ports, and optionally an RF switch and interface like RURUZIZOVIR for effective "
      "two-port VNA operation.\nWarning, this mode is only available with enabled two-channel SDR devices. Only "
      "standard SNA operations will be allowed when selected on single-channel SDR devices.\nClick to the 2nd "
      "channel TX OFF control when using a splitter to reduce internal crosstalk."};
  ctl<QLabel>("STNoteTSAVNA")->setText(notes[mode]);
  const bool one = ctl<QRadioButton>("RBSingleDevice")->isChecked();
  const bool three = ctl<QRadioButton>("RBThreeDevices")->isChecked();
  const bool off = ctl<QCheckBox>("CBCh2ndVNAOff")->isChecked();
  // Diagram names are put together from parts: S or D for one or several devices, then the mode.
  // One device in mode 1 gives "S2ChnsSNADgm".
  const std::string s = one ? "S" : "D";
  if (mode == 0) return showDiagram(s + "SNADgm");
  if (mode == 1) return showDiagram(s + "2ChnsSNADgm");
  switch (ctl<QComboBox>("CBVNASWInterface")->currentIndex()) {
    case 0: return showDiagram(s + (off ? "NLVNADgm" : "VNADgm"));
    // "NL" marks the variants for a second channel that is switched off. With one device and the
    // box checked the name is "SRFSWNLVNADgm".
    case 1: return showDiagram(s + (off ? "RFSWNLVNADgm" : "RFSWVNADgm"));
    case 2:
      // This interface needs more than one device, so a single one gets the mismatch picture.
      // Otherwise the prefix tells two devices from three: "DDVNADgm" or "TDVNADgm".
      if (one) return showDiagram("MismatchedDgm");
      return showDiagram(std::string(three ? "TD" : "DD") + (off ? "NLVNADgm" : "VNADgm"));
    case 3:
      if (one) return showDiagram("MismatchedDgm");
      return showDiagram(std::string(three ? "TD" : "DD") + (off ? "SNLVNADgm" : "SVNADgm"));
    default: return;  // no interface chosen: the diagram stays
  }
}

void TfSettings::showDiagram(const std::string& name) {
  auto* image = ctl<QLabel>("ImageDGM");
  // The name is kept as a property even if no picture can be loaded, so the label still records
  // which diagram was chosen.
  image->setProperty("diagram", QString::fromStdString(name));
  const std::string folder = live_ ? live_->io().PathDiagrams : std::string();
  const std::filesystem::path file = std::filesystem::path(folder) / (name + ".emf");
  QPixmap picture;
  if (std::filesystem::exists(file) && picture.load(QString::fromStdString(file.string())))
    image->setPixmap(picture);
  else
    image->clear();
}

void TfSettings::showDirectSamplingOption() {
  // Device 1's listing object tells; until one exists, the model chosen
  // (RTL2832U dongles sample directly).
  auto* model = ctl<QComboBox>("CBSDRModel");
  // The selection is tested before the name is looked up, so an empty model combo counts as a
  // device without direct sampling.
  const bool tuner = listing_[1] ? listing_[1]->hasDirectSampling()
                                 : model->currentIndex() >= 0 && deviceClassOf(modelIndexOfName(
                                                                     model->currentText().toStdString())) ==
                                                                     DeviceClass::rtlsdr;
  ctl<QComboBox>("CBDSBranch")->setEnabled(tuner);
  ctl<QLabel>("LCBDSBranch")->setEnabled(tuner);
  collapseRow(ctl<QWidget>("PCBDSBranch"), tuner);
}

// Sets the pair from the sign of the value: -3 checks Loss, 3 checks Gain, 0 checks neither. It
// relies on the control names built in buildPages.
void TfSettings::syncOffsetSign(NumEdit* field) {
  const QString base = field->objectName().mid(2);
  auto* loss = ctl<QRadioButton>(("RB" + base + "Loss").toLatin1());
  auto* gain = ctl<QRadioButton>(("RB" + base + "Gain").toLatin1());
  loss->setChecked(field->value() < 0);
  gain->setChecked(field->value() > 0);
}

void TfSettings::clampNumEdit(NumEdit* field) {
  // While the temperature unit is switched, the range and the value belong to different units for
  // a moment, and limiting the value then would spoil it.
  if (unitSwitching && field->objectName() == "NENFTempCompK") return;
  double v = 0;
  // Text that cannot be read falls back to the field's last value. Equal limits mean that the
  // field has no range, and it is left as typed.
  if (!field->readValue(v)) v = field->value();
  if (field->minValue() < field->maxValue()) field->setValue(field->clamp(v));
}

void TfSettings::updateColourControls() {
  // A white background disables the individual trace and marker colours; their values stay in the
  // controls.
  const bool white = ctl<QCheckBox>("CBScopeBackgroundWhite")->isChecked();
  for (const char* c :
       {"ColorSA", "ColorMaxHoldSA", "ColorMinHoldSA", "ColorMarkerSA", "ColorPeakMarkerSA", "ColorTSAActive",
        "ColorTSAOld", "ColorTSACopy", "ColorMarkerTSA", "ColorTSACh2ndActive", "ColorTSACh2ndOld", "ColorTSACh2ndCopy",
        "ColorMarkerTSACh2nd", "ColorTSA3rdActive", "ColorTSA3rdOld", "ColorTSA3rdCopy", "ColorMarker3rdTSA"})
    ctl<ColourBox>(c)->setEnabled(!white);
  ctl<QComboBox>("CBXAxisScalePrec")->setEnabled(ctl<QRadioButton>("RBSAXScaleMode10Div")->isChecked());
}

void TfSettings::updateWaterfallMemoryEstimate() {
  const int64_t s = ctl<QComboBox>("CBWFSamplesext")->currentText().toLongLong();
  const int64_t r = ctl<QComboBox>("CBWFResext")->currentText().toLongLong();
  // Computed in 64 bits, since large choices exceed 32: 32768 by 16384 times 12 is over 6 billion.
  // The division rounds down: 1024 by 1000 gives 11 and shows the warning, 4096 by 200 gives 9 and
  // shows none. A combo without a number counts as 0.
  const int64_t mb = s * r * 12 / 1048576;
  ctl<QLabel>("LWFWarning")->setText(mb > 10 ? QString::asprintf("Requires %d MB of memory", static_cast<int>(mb)) : "");
}

// Shows or hides the two mixer pages. This has effects beyond the display: readControls and
// checksPass both ask whether a page is shown, so a hidden page is not checked and its page-bound
// rows are not copied.
void TfSettings::updateMixerPages() {
  auto on = [this](const char* c) {
    auto* b = ctl<QCheckBox>(c);
    // A disabled box may still carry an old check mark, so it counts as off.
    return b->isEnabled() && b->isChecked();
  };
  const bool rx = on("CBEXTRXMixer");
  // With a device 2, its own check box decides the one TX mixer page.
  const bool tx = listing_[2] ? on("CBEXTTXMixerDev2")
                              : on("CBEXTTXMixer") ||
                                    (!ctl<QRadioButton>("RBSingleDevice")->isChecked() && on("CBEXTTXMixerDev2"));
  PageControl1->setTabVisible(pageIndex("TSEXTRXMixer"), rx);
  PageControl1->setTabVisible(pageIndex("TSEXTTXMixer"), tx);
  // A mixer in use makes the plain converter offset meaningless.
  ctl<NumEdit>("VrNumfOffsetRX")->setEnabled(!rx);
  // The TX mixer belongs to the device that transmits: device 2 if it has a listing object, else
  // device 1. That device's offset field is the one disabled, and the other stays editable.
  ctl<NumEdit>("VrNumfOffsetTX")->setEnabled(!(tx && !listing_[2]));
  ctl<NumEdit>("VrNumfOffsetTX_2")->setEnabled(!(tx && listing_[2]));
}

// Fills a combo with the factor tables found in the settings folder, showing the model names.
// which selects the kind: 0 antenna, 1 cable, 2 field correction. pattern is the start of the file
// name and must be in lower case, because names are lowered before the comparison.
void TfSettings::fillFactorList(const char* pattern, const char* combo, int which) {
  auto* c = ctl<QComboBox>(combo);
  c->clear();
  // Runs parallel to the combo: entry i is the path of item i. Items and paths must therefore be
  // added in pairs, including the blank first one.
  std::vector<std::string>& list = factorFiles_[static_cast<size_t>(which)];
  list.clear();
  if (which != 0) {  // "no cable" / "no correction" first
    list.emplace_back();
    c->addItem(QString());
  }
  if (live_ == nullptr) return c->setCurrentIndex(-1);
  const std::string& current = which == 0   ? live_->io().PathNamemWm2Antenna
                               : which == 1 ? live_->io().PathNamemWm2Cable
                                            : live_->io().PathNameuWm2Corr;
  const std::string type = which == 0 ? "antenna" : which == 1 ? "cable" : "uWm2Corr";
  auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  int selected = -1;
  std::error_code ec;
  // With the error code overload a missing folder gives an empty iteration and no exception, so
  // the combo simply gets no files.
  for (const auto& entry : std::filesystem::directory_iterator(settingsFolder_, ec)) {
    const std::string name = entry.path().filename().string();
    // Keeps regular files with the right start and the ending ".xml" in either case, so
    // "mWm2_Loop.XML" matches the pattern "mwm2". The length test comes before substr, which would
    // throw on a shorter name.
    if (!entry.is_regular_file(ec) || lower(name).rfind(pattern, 0) != 0 || lower(name).size() < 4 ||
        lower(name).substr(name.size() - 4) != ".xml")
      continue;
    // Joined without a separator, so the folder given to attach has to end with one.
    const std::string path = settingsFolder_ + name;
    std::string fileType, model;
    try {
      if (which == 2) {
        auto t = loadUwm2Table(path);
        if (!t) continue;
        fileType = t->getType();
        model = t->getModel();
      } else {
        auto t = loadMwm2Table(path);
        if (!t) continue;
        fileType = t->getType();
        model = t->getModel();
      }
    } catch (...) {
      continue;  // a foreign or broken file is left out
    }
    // Antenna and cable files share the same name pattern; the type stored inside the file sorts
    // them into their lists.
    if (fileType != type) continue;
    list.push_back(path);
    c->addItem(QString::fromStdString(model));
    if (lower(path) == lower(current)) selected = c->count() - 1;
  }
  // No selection when the stored file is not among them: OK keeps it.
  c->setCurrentIndex(selected);
}

void TfSettings::fillAntennaCableLists() {
  fillFactorList("mwm2", "CBmWm2Antenna", 0);
  fillFactorList("mwm2", "CBmWm2Cable", 1);
}

void TfSettings::fillFieldCorrectionList() { fillFactorList("uwm2", "CBuWm2Corr", 2); }

void TfSettings::LNENFTempCompKClick() {
  unitSwitching = true;
  auto* label = ctl<QLabel>("LNENFTempCompK");
  auto* field = ctl<NumEdit>("NENFTempCompK");
  const double v = field->value();
  if (label->text() == "Kelvins") {
    label->setText("°C");
    field->setRange(-50, 50);
    field->setValue(v - 273.15);
  } else {
    label->setText("Kelvins");
    field->setRange(240, 340);
    field->setValue(v + 273.15);
  }
  unitSwitching = false;
}

// Changes the label alone; the number in the field is not converted, as its neighbour does for
// temperatures.
void TfSettings::LNENDropAcqClick() {
  auto* label = ctl<QLabel>("LNENDropAcq");
  label->setText(label->text() == "ms" ? "Skipped samples" : "ms");
}
