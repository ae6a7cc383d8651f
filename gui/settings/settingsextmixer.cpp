// The external converter pages of the settings dialog: the LO device of
// each mixer (model, unit found by a listing object, its fields), the mixer
// parameters and the predicates with which OK refuses a unit that another
// device of the set-up already uses.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "settings/mainsettings_frame.h"
#include "devices/activedevices.h"
#include "devices/sdrdevice.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/numedit.h"
#include "gui/settings/settingsmodels.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/settings/tfsettings.h"

namespace {

// The word an LO device's category is shown with: the categories an LO
// device can have.
std::string loCategoryWord(int category) { return category == 2 || category == 4 ? "" : categoryWord(category); }

// The names of one page's controls.
struct LOPage {
  // Index of the page's listing object in listing_: 4 for RX and 5 for TX. The predicates below
  // pass the same two numbers as literals, so a change here has to be made there too.
  int role;
  const char *model, *units, *caption, *scan, *uri, *uriNote, *ref, *refUnit, *xo, *xoCaption, *xoUnit, *uriCaption,
      *att;
};
// Filled by position, so the strings must stay in the order of the LOPage fields. The names can't
// be derived from one another: the RX unit list is CBEXTLODevices, without the RX that its model
// box has.
const LOPage kRX{4,           "CBEXTLORXModel", "CBEXTLODevices",   "LEXTLORXdevices", "BScan_EXLOModel",
                 "EOverrideURIEXT", "LURIOverrideEXT", "VrNumRefFrequencyEXT", "LFreqRefEXT", "VrNumXOCorrEXT",
                 "LXOCorrectionEXT", "LXOCorrectionUnitEXT", "LConnOverrideEXT", "VrNumAttenuatorEXT"};
const LOPage kTX{5,
                 "CBEXTLOTXModel",
                 "CBEXTLOTXDevices",
                 "LEXTLOTXdevices",
                 "BScan_EXLOTXModel",
                 "EOverrideURIEXTTX",
                 "LURIOverrideEXTTX",
                 "VrNumRefFrequencyEXTTX",
                 "LFreqRefEXTTX",
                 "VrNumXOCorrEXTTX",
                 "LXOCorrectionEXTTX",
                 "LXOCorrectionUnitEXTTX",
                 "LConnOverrideEXTTX",
                 "VrNumAttenuatorEXTTX"};

}  // namespace

// Lists the LO units for the chosen model and fills the page's unit box. The listing object stays
// in listing_, where applyExtLOCaps and the predicates find it later.
void TfSettings::listExtLODevices(bool rx) {
  const LOPage& p = rx ? kRX : kTX;
  // A shared LO is the RX mixer's: its unit list stays as it was, disabled.
  if (!rx && ctl<QCheckBox>("CBSharedLORXTX")->isChecked()) {
    // With no listing object, applyExtLOCaps returns without touching the TX fields, and
    // unitUsedBy reports no TX unit as taken.
    listing_[static_cast<size_t>(p.role)].reset();
    return;
  }
  auto* units = ctl<QComboBox>(p.units);
  // The filter limits the models to those whose units can be listed. A null result means there is
  // nothing to query, and the steps below are skipped.
  sdrdevice* d = relist(p.role, ctl<QComboBox>(p.model), units, [](int model) { return loListingAvailable(model); });
  if (d == nullptr) return;
  const std::string word = loCategoryWord(d->getDeviceCategory());
  const int count = d->listDevices();
  // The LO of the connected converter: its model and unit.
  sdrdevice* owner = session_.devices != nullptr ? session_.devices->sdrDevice1.get() : nullptr;
  const bool open = owner != nullptr && owner->isConnected();
  // Without a connected device the model is -1 and the unit text below is empty, so no unit is
  // presented as being in use.
  const int inUseModel = open ? (rx ? owner->getEXTRXModel() : owner->getEXTTXModel()) : -1;
  const std::string inUseUnit = open ? (rx ? owner->getEXTRXDesc() : owner->getEXTTXDesc()) : std::string();
  showUnits(*d, count >= 1, word, rx ? live_->frame().deviceDesc_LORX : live_->frame().deviceDesc_LOTX, inUseModel,
            inUseUnit, ctl<QLabel>(p.caption), units, {});
}

// Fits the page's fields to the listed device: what can be edited, the labels, the units and the
// limits. It reads the object left in listing_, so it has to run after listExtLODevices; without
// one the fields keep their former state.
void TfSettings::applyExtLOCaps(bool rx) {
  const LOPage& p = rx ? kRX : kTX;
  sdrdevice* d = listing_[static_cast<size_t>(p.role)].get();
  if (d == nullptr) return;
  auto* ref = ctl<NumEdit>(p.ref);
  ref->setEnabled(d->isRefFreqEditable());
  // NoEcho blanks the display of a reference frequency that can't be edited, while the text itself
  // stays in the field.
  ref->setEchoMode(d->isRefFreqEditable() ? QLineEdit::Normal : QLineEdit::NoEcho);
  auto* xo = ctl<NumEdit>(p.xo);
  xo->setEnabled(d->isXOCorrEditable());
  ctl<QLabel>(p.xoUnit)->setText(QString::fromStdString(d->XOCorrUnitLabel));
  ctl<QLabel>(p.uriCaption)->setText(QString::fromStdString(d->connStringLabel));
  ctl<QLabel>(p.xoCaption)->setText(QString::fromStdString(d->XOCorrLabel));
  ctl<QLabel>(p.refUnit)->setText(QString::fromStdString(d->refFreqUnitLabel));
  // Qt cuts a text that is already longer than the new limit, so changing to a device with shorter
  // connection strings can shorten what was typed.
  ctl<QLineEdit>(p.uri)->setMaxLength(d->maxConnStringLength);
  xo->setRange(d->XOCorrMin, d->XOCorrMax);
  ctl<NumEdit>(p.att)->setEnabled(d->hasTXAtt());
}

// Runs a whole model change: lock the controls, list the units, fit the fields, unlock, then
// refresh the URI note. The fields come after the listing because they are set from the object it
// creates.
void TfSettings::extLOModelChange(bool rx) {
  const LOPage& p = rx ? kRX : kTX;
  auto* model = ctl<QComboBox>(p.model);
  auto* scan = ctl<QPushButton>(p.scan);
  // The model box and the scan button stay disabled during the query, so the user can't start a
  // second one from them before the first has finished.
  model->setEnabled(false);
  scan->setEnabled(false);
  showWaitMessage("Querying devices, please wait");
  listExtLODevices(rx);
  applyExtLOCaps(rx);
  if (FPopMsg != nullptr) FPopMsg->hide();
  // A shared LO keeps its TX fields disabled.
  const bool shared = !rx && ctl<QCheckBox>("CBSharedLORXTX")->isChecked();
  model->setEnabled(!shared);
  scan->setEnabled(!shared);
  if (rx)
    showExtRXURINote();
  else
    showExtTXURINote();
}

void TfSettings::showExtRXURINote() { showOverrideNote("EOverrideURIEXT", "LURIOverrideEXT"); }

void TfSettings::showExtTXURINote() { showOverrideNote("EOverrideURIEXTTX", "LURIOverrideEXTTX"); }

void TfSettings::refreshExtLOLists() {
  // True when the message exists but isn't on screen. A message that is already showing belongs to
  // a caller, so it is neither replaced here nor hidden at the end.
  const bool opened = FPopMsg != nullptr && !FPopMsg->isVisible();
  if (opened) showWaitMessage("Querying devices, please wait");
  if (pageShown("TSEXTRXMixer")) listExtRXLODevices();
  if (pageShown("TSEXTTXMixer")) listExtTXLODevices();
  if (opened) FPopMsg->hide();
}

void TfSettings::CBFixedLOEXTClick() {
  // A fixed LO and an entered IF exclude each other: ticking the box opens the LO frequency and
  // closes the IF field and its negative option; clearing it does the reverse.
  const bool fixed = ctl<QCheckBox>("CBFixedLOEXT")->isChecked();
  ctl<NumEdit>("VrNumFixedLOFrequencyEXT")->setEnabled(fixed);
  ctl<NumEdit>("VrNumIFFreqEXT")->setEnabled(!fixed);
  ctl<QCheckBox>("CBIFNegativeLOEXT")->setEnabled(!fixed);
}

// Sharing overrides the fixed LO choice. With fixed ticked and sharing off, the LO frequency is
// open and the RF field closed; once sharing is ticked, both are closed whatever the fixed box
// says.
void TfSettings::applySharedLO() {
  const bool shared = ctl<QCheckBox>("CBSharedLORXTX")->isChecked();
  const bool fixed = ctl<QCheckBox>("CBFixedLOEXTTX")->isChecked();
  ctl<NumEdit>("VrNumFixedLOFrequencyEXTTX")->setEnabled(fixed && !shared);
  ctl<NumEdit>("VrNumRFFreqEXTTX")->setEnabled(!fixed && !shared);
  // These controls depend on sharing alone. The two frequency fields are set above because they
  // also depend on the fixed LO box.
  for (const char* c : {"CBEXTLOTXModel", "BScan_EXLOTXModel", "CBEXTLOTXDevices", "VrNumRefFrequencyEXTTX",
                        "VrNumXOCorrEXTTX", "EOverrideURIEXTTX", "VrNumAttenuatorEXTTX", "CBFixedLOEXTTX"})
    ctl<QWidget>(c)->setEnabled(!shared);
}

// ---------------------------------------------------------- predicates

bool TfSettings::unitUsedBy(int role, const char* modelCombo, const char* unitCombo, int model,
                            const std::string& unit) {
  auto* models = ctl<QComboBox>(modelCombo);
  auto* units = ctl<QComboBox>(unitCombo);
  const sdrdevice* d = listing_[static_cast<size_t>(role)].get();
  // A role without a listing object, or a box with nothing selected, has chosen no unit and so
  // can't be in conflict.
  if (d == nullptr || models->currentIndex() < 0 || units->currentIndex() < 0) return false;
  // The model is looked up by its name, not by its row in the box, since a box may show a filtered
  // set of models.
  const int chosen = modelIndexOfName(models->currentText().toStdString());
  // Families are compared instead of models, so one unit selected under two models of the same
  // family still counts as the same unit. The descriptions must match exactly.
  return deviceFamilyOfModel(chosen) == deviceFamilyOfModel(model) && unitDescription(role, units->currentIndex()) == unit;
}

// Answers one of two questions. With a URI, it compares the URI fields and ignores model and unit;
// with an empty URI, it compares the selected units. Device 2 takes part when the single device
// button is off.
bool TfSettings::isUnitUsedByDevices(const std::string& uri, int model, const std::string& unit) {
  const bool several = !ctl<QRadioButton>("RBSingleDevice")->isChecked();
  if (!uri.empty()) {
    auto same = [this, &uri](const char* edit) {
      const std::string v = ctl<QLineEdit>(edit)->text().toStdString();
      return !v.empty() && v == uri;
    };
    return same("EOverrideURI") || (several && same("EOverrideURI_2"));
  }
  if (unitUsedBy(1, "CBSDRModel", "CBSDRDevices", model, unit)) return true;
  return several && unitUsedBy(2, "CBSDRModel_2", "CBSDRDevices_2", model, unit);
}

// Unlike isUnitUsedByDevices, a URI that doesn't match doesn't settle the answer here: the unit
// comparison still follows with the model and unit passed in.
bool TfSettings::isUnitUsedByExtRXLO(const std::string& uri, int model, const std::string& unit) {
  const std::string mine = ctl<QLineEdit>("EOverrideURIEXT")->text().toStdString();
  if (!uri.empty() && !mine.empty() && mine == uri) return true;
  return unitUsedBy(4, "CBEXTLORXModel", "CBEXTLODevices", model, unit);
}

bool TfSettings::isUnitUsedByExtTXLO(const std::string& uri, int model, const std::string& unit) {
  const std::string mine = ctl<QLineEdit>("EOverrideURIEXTTX")->text().toStdString();
  if (!uri.empty() && !mine.empty() && mine == uri) return true;
  return unitUsedBy(5, "CBEXTLOTXModel", "CBEXTLOTXDevices", model, unit);
}

// Checks one mixer page against the Devices tab first, then against the other mixer page. The
// first conflict ends the check through fail, which is given the page concerned.
bool TfSettings::extMixerChecksPass(bool rx) {
  const char* page = rx ? "TSEXTRXMixer" : "TSEXTTXMixer";
  const std::string uri = ctl<QLineEdit>(rx ? "EOverrideURIEXT" : "EOverrideURIEXTTX")->text().toStdString();
  auto* units = ctl<QComboBox>(rx ? "CBEXTLODevices" : "CBEXTLOTXDevices");
  auto* models = ctl<QComboBox>(rx ? "CBEXTLORXModel" : "CBEXTLOTXModel");
  const int role = rx ? 4 : 5;
  // A selected row isn't enough: the description comes from the listing object, so without one the
  // unit comparisons are skipped and the typed URI is still checked.
  const bool unitChosen = units->currentIndex() >= 0 && listing_[static_cast<size_t>(role)] != nullptr;
  const int model = modelIndexOfName(models->currentText().toStdString());
  const std::string unit = unitChosen ? unitDescription(role, units->currentIndex()) : std::string();
  // The URI and the unit are asked about in separate calls, because a URI passed together with a
  // unit would make isUnitUsedByDevices ignore the unit.
  if (isUnitUsedByDevices(uri, -1, "") || (unitChosen && isUnitUsedByDevices("", model, unit)))
    return fail("This device is already used in the Devices tab configuration", page);
  // The other mixer counts when its page is shown, so settings left behind on a hidden page don't
  // block OK.
  if (pageShown(rx ? "TSEXTTXMixer" : "TSEXTRXMixer")) {
    auto other = [this, rx](const std::string& u, int m, const std::string& d) {
      return rx ? isUnitUsedByExtTXLO(u, m, d) : isUnitUsedByExtRXLO(u, m, d);
    };
    if (other(uri, -1, "") || (unitChosen && other("", model, unit)))
      return fail(rx ? "This device cannot be configured in both the EXT RX Mixer and EXT TX Mixer tabs."
                     : "This device cannot be configured in both the EXT TX Mixer and EXT RX Mixer tabs.",
                  page);
  }
  return true;
}
