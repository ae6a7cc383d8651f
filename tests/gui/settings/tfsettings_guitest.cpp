// The settings dialog against a settings copy of its own: every pair of the
// transfer table carries random valid values unchanged, edits reach the
// settings only through a successful OK, the checks run in their order
// before anything is written, and the page behaviours follow the controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <QPushButton>
#include <unistd.h>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "settings/settingskeys.h"
#include "platform/prompt.h"
#include "gui/widgets/numedit.h"
#include "gui/settings/settingsmodels.h"
#include "gui/settings/settingspages.h"
#include "gui/settings/settingstransfer.h"
#include "gui/settings/tfsettings.h"
#include "support/settingsdefaults.h"

namespace fs = std::filesystem;

namespace {

MainSettings defaults() { return mvtest::defaultSettings(); }

// The keys and per-model values where two settings differ.
std::vector<std::string> differences(const MainSettings& a, const MainSettings& b) {
  std::vector<std::string> out;
  // The key table covers the plain fields. The per-model arrays are not compared here and get
  // their own loop below.
  for (const mvkey::KeyDef& k : mvkey::mainKeys())
    if (mvkey::getField(k, a) != mvkey::getField(k, b))
      out.push_back(std::string(k.name) + ": " + mvkey::valueText(mvkey::getField(k, a)) + " / " +
                    mvkey::valueText(mvkey::getField(k, b)));
  // A model gives one line however many of its nine per-model values differ, so the count of lines
  // is not a count of changed values.
  for (int m = 0; m < kSettingsModelCount; ++m) {
    if (a.ref_frequency[m] != b.ref_frequency[m] || a.ref_frequency_2[m] != b.ref_frequency_2[m] ||
        a.ref_frequency_3[m] != b.ref_frequency_3[m] || a.xo_correction[m] != b.xo_correction[m] ||
        a.xo_correction_2[m] != b.xo_correction_2[m] || a.xo_correction_3[m] != b.xo_correction_3[m] ||
        a.ConnectionStringOverride[m] != b.ConnectionStringOverride[m] ||
        a.ConnectionStringOverride_2[m] != b.ConnectionStringOverride_2[m] ||
        a.ConnectionStringOverride_3[m] != b.ConnectionStringOverride_3[m])
      out.push_back("per-model values of model " + std::to_string(m));
  }
  return out;
}

// Random valid values for every pair (whole kHz offsets survive both units).
MainSettings randomSettings(unsigned seed) {
  // mt19937 gives the same sequence for the same seed, so the seed in a failure trace is enough to
  // rebuild the failing settings.
  std::mt19937 g(seed);
  MainSettings s = defaults();
  s.frame().ConverterUnit = static_cast<int>(g() % 2);
  // A row without a sample function keeps its default value. The order of the rows matters for
  // reproducibility, since they all draw from one generator.
  for (const settingsxfer::Row& r : settingsxfer::rows())
    if (r.sample) r.sample(s, g);
  return s;
}

// The dialog is attached to `live` by reference, so a test may assign a whole new MainSettings to
// it and open() shows the new values without another attach. `live` is declared before `dlg` so
// that it is destroyed after it.
class SettingsDialog : public ::testing::Test {
 public:  // the case tables' edits use the helpers
  MainSettings live = defaults();
  std::unique_ptr<TfSettings> dlg;
  ScriptedPrompt boxes;

  void SetUp() override {
    // Devices 20: the virtual device, offered to device 1 only.
    live.frame().sdrdevModel = 20;
    // Devices 2 and 3 get model 0, which the combos of both devices offer, so each has a valid
    // choice.
    live.frame().sdrdevModel_2 = 0;
    live.frame().sdrdevModel_3 = 0;
    dlg = std::make_unique<TfSettings>();
    // These cases are about the transfer: no units are listed.
    dlg->setListingBuilder([](const DeviceContext&) { return nullptr; });
    // No optional library is reported present, which keeps the models that depend on one out of
    // the combos. The folder does not exist, so no factor files turn up unless a test attaches
    // again with a real folder.
    dlg->attach(live, LibraryFlags{}, "/nonexistent/");
  }
  // Shows the settings afresh in the same dialog object. The result is cleared first because an
  // Accepted left from an earlier OK would make ok() report success for a refused one.
  void open() {
    dlg->setResult(0);
    dlg->FormShow();
  }
  // Finds a control by object name and type. A wrong name or a wrong widget class both give null,
  // and the name in the failure message tells which control was meant.
  template <class W>
  W* c(const char* name) {
    W* w = dlg->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void setText(const char* edit, const QString& text) { c<QLineEdit>(edit)->setText(text); }
  // Runs the OK handler directly and reads the outcome from the dialog result. A refused OK leaves
  // the result at the 0 set by open(), so this returns false.
  bool ok() {
    dlg->Button1Click();
    return dlg->result() == QDialog::Accepted;
  }
  QString currentPage() {
    return dlg->currentPageName();
  }
};

}  // namespace

TEST(SettingsModels, NamesIndicesAndComboRows) {
  EXPECT_EQ(modelNameOfIndex(28), "AS7265X Spectrometer");
  // Indices outside 0 to 48 fall back to the name of model 0, and names that are not known fall
  // back to index 0, so neither lookup has an error value that a caller could test for.
  EXPECT_EQ(modelNameOfIndex(-1), "ADALM PLUTO");
  EXPECT_EQ(modelNameOfIndex(49), "ADALM PLUTO");
  EXPECT_EQ(modelIndexOfName("RSP1B (EXP)"), 48);
  EXPECT_EQ(modelIndexOfName(""), 0);
  EXPECT_EQ(modelIndexOfName("no such model"), 0);

  const LibraryFlags none{};
  // The whole vector is compared, so the order of the rows in the combo is fixed here as well as
  // the choice of models.
  EXPECT_EQ(modelComboRows(ModelComboUse::Device3, none, true), (std::vector<int>{0, 19, 30, 23, 25, 18}));
  const std::vector<int> dev2 = modelComboRows(ModelComboUse::Device2, none, true);
  EXPECT_EQ(std::count(dev2.begin(), dev2.end(), 28), 0) << "a spectrometer cannot transmit";
  EXPECT_EQ(std::count(dev2.begin(), dev2.end(), 20), 0);
  const std::vector<int> dev1 = modelComboRows(ModelComboUse::Device1, none, false);
  // These models must be absent when the flags are all zero and the last argument is false. The
  // loop value in the message names the one that slipped in.
  for (int hidden : {9, 48, 33, 44, 26, 41, 16}) EXPECT_EQ(std::count(dev1.begin(), dev1.end(), hidden), 0) << hidden;
  LibraryFlags all{};
  all.sdrplayApiReady = all.usrpLibraryPresent = all.airspyReady = all.airspyHFReady = 1;
  const std::vector<int> full = modelComboRows(ModelComboUse::LinearizationSection, all, true);
  // The model indices run from 0 to 48, which makes 49 rows. The virtual device, index 20, comes
  // last instead of standing in numeric order.
  EXPECT_EQ(full.size(), 49u) << "every model once";
  EXPECT_EQ(full.back(), 20);

  // Words exist for counts up to ten. A count outside the range, here 11 and -1, gives a question
  // mark instead of failing.
  for (auto [n, word] : {std::pair{0, "zero"}, std::pair{2, "two"}, std::pair{10, "ten"}, std::pair{11, "?"},
                         std::pair{-1, "?"}})
    EXPECT_EQ(countWord(n), word) << n;
}

namespace {
// Tells whether a row can be checked through a round trip: it needs both a sample and an ok entry,
// and a row tied to its page counts only while that page is shown. The answer depends on the
// dialog's present state, so it must be asked after the pages are up to date.
bool readable(TfSettings& d, const settingsxfer::Row& r) {
  return r.sample && r.ok && (!r.onlyWhilePageShown || d.pageShown(r.page));
}
}  // namespace

// Three round trips per seed: readControls into a disturbed copy, OK on an untouched dialog, and
// cancel after reopening. None of them may change a value.
TEST_F(SettingsDialog, EveryPairCarriesRandomValuesUnchanged) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    live = randomSettings(seed);
    const MainSettings before = live;
    open();
    // Every field the controls give back, disturbed first, comes back equal
    // to what the controls were shown.
    MainSettings read = before;
    // A seed away from the one used for `live`, so that the disturbed values come from another
    // sequence and do not simply repeat what is shown.
    std::mt19937 g(seed + 1000);
    for (const settingsxfer::Row& r : settingsxfer::rows())
      if (readable(*dlg, r)) r.sample(read, g);
    // The rows above also sampled new models. They are put back so that the per-model entries
    // disturbed below are those of the devices the dialog is showing.
    read.frame().sdrdevModel = before.frame().sdrdevModel;
    read.frame().sdrdevModel_2 = before.frame().sdrdevModel_2;
    read.frame().sdrdevModel_3 = before.frame().sdrdevModel_3;
    // The per-model values were disturbed under random models: only the
    // chosen models' values are the dialog's.
    for (auto arr : {&MainSettings::ref_frequency, &MainSettings::ref_frequency_2, &MainSettings::ref_frequency_3,
                     &MainSettings::xo_correction, &MainSettings::xo_correction_2, &MainSettings::xo_correction_3})
      read.*arr = before.*arr;
    for (auto arr : {&MainSettings::ConnectionStringOverride, &MainSettings::ConnectionStringOverride_2,
                     &MainSettings::ConnectionStringOverride_3})
      read.*arr = before.*arr;
    // One entry per kind is now disturbed by hand, at the index of the model shown. The fixed step
    // makes sure it differs: a stored 10000000 becomes 10000007, and reading the controls must
    // bring back 10000000.
    read.ref_frequency[size_t(before.frame().sdrdevModel)] += 7;
    read.ref_frequency_2[size_t(before.frame().sdrdevModel_2)] += 7;
    read.xo_correction_3[size_t(before.frame().sdrdevModel_3)] -= 7;
    read.ConnectionStringOverride[size_t(before.frame().sdrdevModel)] += "x";
    // Guards the test itself. If nothing had been disturbed, the comparison after readControls
    // would pass without proving anything.
    ASSERT_FALSE(differences(read, before).empty());
    dlg->readControls(read);
    EXPECT_EQ(differences(read, before), std::vector<std::string>{});

    EXPECT_TRUE(ok());
    EXPECT_EQ(differences(live, before), std::vector<std::string>{});
    open();
    dlg->reject();
    EXPECT_EQ(differences(live, before), std::vector<std::string>{});
  }
}

TEST_F(SettingsDialog, EditsReachTheSettingsOnlyThroughOk) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    live = randomSettings(seed);
    const MainSettings before = live;
    MainSettings after = randomSettings(seed + 100);
    // Both sides must count offsets in the same unit. An offset of 1999 Hz is shown as 1 in kHz
    // but as 1999 in Hz, so a control filled in one unit and read in the other would give a wrong
    // value.
    after.frame().ConverterUnit = before.frame().ConverterUnit;
    // Cancel goes first because it must leave `live` equal to `before`. The OK round changes
    // `live`, after which that comparison would no longer hold.
    for (bool confirm : {false, true}) {
      open();
      // The user puts every value of `after` into the controls.
      for (const settingsxfer::Row& r : settingsxfer::rows())
        if (r.show) r.show(*dlg, after);
      // The rows were shown one by one, so the mixer pages have to be brought in line with the new
      // values. readable() below asks which pages are shown and relies on this.
      dlg->updateMixerPages();
      if (!confirm) {
        dlg->reject();
        EXPECT_EQ(differences(live, before), std::vector<std::string>{});
        continue;
      }
      ASSERT_TRUE(ok()) << (boxes.asked().empty() ? "" : boxes.asked().back().text);
      for (const settingsxfer::Row& r : settingsxfer::rows()) {
        // Rows that are tied to a hidden page are skipped, since their edits are not expected to
        // reach the settings.
        if (!readable(*dlg, r)) continue;
        const mvkey::KeyDef* k = mvkey::findKey(r.key);
        if (k == nullptr) continue;  // per-model values, below
        EXPECT_EQ(mvkey::valueText(mvkey::getField(*k, live)), mvkey::valueText(mvkey::getField(*k, after))) << r.key;
      }
      // The models change along with the values, so the entries to look at are those of the new
      // models, not those in `before`. Each device is checked through a different kind of
      // per-model value.
      const size_t m1 = size_t(after.frame().sdrdevModel), m2 = size_t(after.frame().sdrdevModel_2),
                   m3 = size_t(after.frame().sdrdevModel_3);
      EXPECT_EQ(live.ref_frequency[m1], after.ref_frequency[m1]);
      EXPECT_EQ(live.xo_correction_2[m2], after.xo_correction_2[m2]);
      EXPECT_EQ(live.ConnectionStringOverride_3[m3], after.ConnectionStringOverride_3[m3]);
      // The description belongs to the unit chosen earlier, so OK blanks it once the model
      // changes. When both seeds give the same model nothing is claimed about it.
      if (after.frame().sdrdevModel != before.frame().sdrdevModel) EXPECT_EQ(live.frame().deviceDesc_1, "");
    }
  }
}

// Each case makes its edit on a fresh copy of the defaults. The offset limit is the same frequency
// in both units, 93000000 kHz or 93000000000 Hz: the limit itself passes and one step beyond it,
// of either sign, fails.
TEST_F(SettingsDialog, ChecksRunInOrderBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    int converterUnit;
    std::function<void(SettingsDialog&)> edit;
    const char* message;  // nullptr: OK passes
    const char* page;     // the page in front after a failure (nullptr: unchanged)
  } cases[] = {
      {"kHz offset at the limit", 1, [](SettingsDialog& t) { t.c<NumEdit>("VrNumfOffsetRX")->setValue(93000000); },
       nullptr, nullptr},
      {"kHz offset beyond", 1, [](SettingsDialog& t) { t.c<NumEdit>("VrNumfOffsetRX")->setValue(93000001); },
       "Device 1: Converter RX value invalid!", "TSDevices"},
      {"Hz offset at the limit", 0,
       [](SettingsDialog& t) { t.c<NumEdit>("VrNumfOffsetTX")->setValue(93000000000.0); }, nullptr, nullptr},
      {"Hz offset beyond", 0, [](SettingsDialog& t) { t.c<NumEdit>("VrNumfOffsetTX")->setValue(-93000000001.0); },
       "Device 1: Converter TX value invalid!", "TSDevices"},
      {"device 3 offset with one device", 1,
       [](SettingsDialog& t) { t.c<NumEdit>("VrNumfOffsetTX_3")->setValue(-93000001); },
       "Device 3: Converter TX value invalid!", "TSDevices"},
      {"offsets before the port", 1,
       [](SettingsDialog& t) {
         // Two faults at once. The offset must be the one reported, which fixes its check before
         // that of the port.
         t.c<NumEdit>("VrNumfOffsetRX_2")->setValue(93000001);
         t.setText("ECMDSrvPort", "abc");
       },
       "Device 2: Converter RX value invalid!", "TSDevices"},
      {"same URI on two devices", 1,
       [](SettingsDialog& t) {
         t.c<QRadioButton>("RBTwoDevices")->setChecked(true);
         t.setText("EOverrideURI", "ip:192.168.2.1");
         t.setText("EOverrideURI_2", "ip:192.168.2.1");
       },
       "The devices specified by Override URI fields are the same", "TSDevices"},
      {"URI on device 1 only", 1,
       [](SettingsDialog& t) {
         t.c<QRadioButton>("RBTwoDevices")->setChecked(true);
         t.setText("EOverrideURI", "ip:192.168.2.1");
       },
       nullptr, nullptr},
      {"devices 1 and 3 alike are not compared", 1,
       [](SettingsDialog& t) {
         // Only neighbouring devices are compared, 1 with 2 and 2 with 3. Here 1 and 3 share
         // "usb:1" while device 2 differs from both, so OK passes.
         t.c<QRadioButton>("RBThreeDevices")->setChecked(true);
         t.setText("EOverrideURI", "usb:1");
         t.setText("EOverrideURI_2", "usb:2");
         t.setText("EOverrideURI_3", "usb:1");
       },
       nullptr, nullptr},
      {"same URI on devices 2 and 3", 1,
       [](SettingsDialog& t) {
         t.c<QRadioButton>("RBThreeDevices")->setChecked(true);
         t.setText("EOverrideURI_2", "usb:2");
         t.setText("EOverrideURI_3", "usb:2");
       },
       "The devices specified by Override URI fields are the same", "TSDevices"},
      {"port text", 1, [](SettingsDialog& t) { t.setText("ECMDSrvPort", "abc"); }, "The CMDSrv Port number is invalid!",
       nullptr},
      {"port 1023", 1, [](SettingsDialog& t) { t.setText("ECMDSrvPort", "1023"); }, "The CMDSrv Port number is invalid!",
       nullptr},
      {"port 65536", 1, [](SettingsDialog& t) { t.setText("ECMDSrvPort", "65536"); },
       "The CMDSrv Port number is invalid!", nullptr},
      {"port 1024", 1, [](SettingsDialog& t) { t.setText("ECMDSrvPort", "1024"); }, nullptr, nullptr},
      {"port 65535", 1, [](SettingsDialog& t) { t.setText("ECMDSrvPort", "65535"); }, nullptr, nullptr},
      {"port before the generator range", 1,
       [](SettingsDialog& t) {
         // An empty port and a bad generator range together. The port message must win, and no
         // page is brought forward for it.
         t.setText("ECMDSrvPort", "");
         t.setText("EEXTGENFrom", "0");
       },
       "The CMDSrv Port number is invalid!", nullptr},
      {"generator From = To", 1,
       [](SettingsDialog& t) {
         // The range needs From below To, so equal ends are refused.
         t.setText("EEXTGENFrom", "100");
         t.setText("EEXTGENTo", "100");
       },
       "Invalid range of EXT generator frequency!", "TSEXTOut"},
      {"generator From 0, range constraints off", 1, [](SettingsDialog& t) { t.setText("EEXTGENFrom", "0"); },
       "Invalid range of EXT generator frequency!", "TSEXTOut"},
      {"disk 0", 1, [](SettingsDialog& t) { t.setText("EMinDiskFreeSpace", "0"); }, "Invalid disk free space percent",
       nullptr},
      {"disk 101", 1, [](SettingsDialog& t) { t.setText("EMinDiskFreeSpace", "101"); },
       "Invalid disk free space percent", nullptr},
      {"disk empty", 1, [](SettingsDialog& t) { t.setText("EMinDiskFreeSpace", ""); }, "Invalid disk free space percent",
       nullptr},
      {"disk 1", 1, [](SettingsDialog& t) { t.setText("EMinDiskFreeSpace", "1"); }, nullptr, nullptr},
      {"disk 100", 1, [](SettingsDialog& t) { t.setText("EMinDiskFreeSpace", "100"); }, nullptr, nullptr},
      {"EXT RX LO on device 2's URI", 1,
       [](SettingsDialog& t) {
         // The mixer's URI is compared with those of the devices in use, so device 2 counts here.
         // The next case has the same two URIs with a single device and passes.
         t.c<QRadioButton>("RBTwoDevices")->setChecked(true);
         t.c<QCheckBox>("CBEXTRXMixer")->setChecked(true);
         t.setText("EOverrideURI_2", "ip:lo");
         t.setText("EOverrideURIEXT", "ip:lo");
       },
       "This device is already used in the Devices tab configuration", "TSEXTRXMixer"},
      {"EXT RX LO on device 2's URI with one device", 1,
       [](SettingsDialog& t) {
         t.c<QCheckBox>("CBEXTRXMixer")->setChecked(true);
         t.setText("EOverrideURI_2", "ip:lo");
         t.setText("EOverrideURIEXT", "ip:lo");
       },
       nullptr, nullptr},
      {"one LO in both mixers", 1,
       [](SettingsDialog& t) {
         // Neither URI belongs to a device, so the clash between the two mixers is the only fault.
         // The RX mixer page is the one brought forward.
         t.c<QCheckBox>("CBEXTRXMixer")->setChecked(true);
         t.c<QCheckBox>("CBEXTTXMixer")->setChecked(true);
         t.setText("EOverrideURIEXT", "ip:lo");
         t.setText("EOverrideURIEXTTX", "ip:lo");
       },
       "This device cannot be configured in both the EXT RX Mixer and EXT TX Mixer tabs.", "TSEXTRXMixer"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    live = defaults();
    // defaults() has just overwritten what SetUp chose, so the virtual device is selected again.
    live.frame().sdrdevModel = 20;
    live.frame().ConverterUnit = k.converterUnit;
    const MainSettings before = live;
    open();
    // None of the failing cases names TSGPS as its page. Starting there shows both a jump to the
    // faulty page and the absence of one.
    dlg->PageControl1->setCurrentIndex(dlg->pageIndex("TSGPS"));
    // An edit that would pass, to see that a refused OK writes nothing.
    k.edit(*this);
    c<NumEdit>("NETXOffset")->setValue(12.5);
    // The prompt log keeps growing over the cases, so each case counts from where it started.
    const size_t asked = boxes.asked().size();
    const bool accepted = ok();
    if (k.message == nullptr) {
      EXPECT_TRUE(accepted) << (boxes.asked().size() > asked ? boxes.asked().back().text : "");
      EXPECT_EQ(live.tsa().TXLevOffset, 12.5);
      continue;
    }
    EXPECT_FALSE(accepted);
    // Exactly one box: the checks stop at the first fault. This is an ASSERT because the lines
    // below read the last entry of the log.
    ASSERT_EQ(boxes.asked().size(), asked + 1);
    EXPECT_EQ(boxes.asked().back().text, k.message);
    EXPECT_EQ(boxes.asked().back().caption, "Error");
    // A null page in the table means the front page must still be the one chosen above.
    EXPECT_EQ(currentPage(), k.page ? k.page : "TSGPS");
    EXPECT_EQ(differences(live, before), std::vector<std::string>{}) << "a refused OK leaves the settings as they were";
    // A refused dialog is still open, so it is closed through cancel, which must not write the
    // edits either.
    dlg->reject();
    EXPECT_EQ(differences(live, before), std::vector<std::string>{});
  }
}

TEST_F(SettingsDialog, ValuesTheControlsCannotShowStayAsStored) {
  // Sub-kHz digits of an untouched offset, a model the combo does not offer
  // with its per-model values, a debug level and number-combo values that
  // have no item.
  live.frame().ConverterUnit = 1;
  live.frame().fOffsetRX = 1999;
  live.frame().fOffsetTX = -2500;
  live.frame().sdrdevModel = 9;  // an SDRplay receiver, its runtime missing
  live.ref_frequency[9] = 24000000;
  live.ConnectionStringOverride[9] = "usb:rsp";
  live.io().debuglevel = 5;
  live.io().markersFontSize = 20;
  live.sa().MaxInstantMSPS = 60000000;  // above the last item
  live.gen().EXTGENFrom = 150500;
  const MainSettings before = live;
  open();
  // 1999 Hz is shown as 1 kHz, the rest being cut off and not rounded. Writing the control back
  // blindly would store 1000.
  EXPECT_EQ(c<NumEdit>("VrNumfOffsetRX")->value(), 1);
  // Index -1 means that no item matches. OK has to take it as "unchanged" and keep the stored
  // model 9, together with the values filed under it.
  EXPECT_EQ(c<QComboBox>("CBSDRModel")->currentIndex(), -1);
  EXPECT_EQ(c<QComboBox>("CBLDebug")->currentIndex(), -1);
  EXPECT_EQ(c<QComboBox>("CBMarkersFontSize")->currentIndex(), -1);
  // A stored rate above the last numeric item is shown as this entry, yet the 60000000 must
  // survive an OK.
  EXPECT_EQ(c<QComboBox>("CBMaxInstantMSPS")->currentText(), "Device MAX");
  EXPECT_EQ(c<QLineEdit>("EEXTGENFrom")->text(), "150");
  ASSERT_TRUE(ok());
  EXPECT_EQ(differences(live, before), std::vector<std::string>{});

  // A changed offset is written in the unit shown.
  open();
  // The edit replaces the whole offset, so -2500 becomes -3 kHz, stored as -3000. The RX offset
  // was not touched in the same OK and keeps its odd 1999.
  c<NumEdit>("VrNumfOffsetTX")->setValue(-3);
  ASSERT_TRUE(ok());
  EXPECT_EQ(live.frame().fOffsetTX, -3000);
  EXPECT_EQ(live.frame().fOffsetRX, 1999);
}

TEST_F(SettingsDialog, AModelChangeFilesTheDeviceValuesUnderTheNewModel) {
  live.frame().sdrdevModel = 20;
  live.frame().deviceDesc_1 = "virtual unit";
  live.ref_frequency[20] = 10000000;
  live.ConnectionStringOverride[20] = "old";
  open();
  auto* model = c<QComboBox>("CBSDRModel");
  // The model is picked first and the URI and reference frequency are entered afterwards, as
  // values for the new model.
  model->setCurrentIndex(model->findText("HACKRF ONE"));
  setText("EOverrideURI", "usb:hackrf");
  c<NumEdit>("VrNumRefFrequency")->setValue(20000000);
  ASSERT_TRUE(ok());
  // HACKRF ONE has index 6, so OK files the typed values in entry 6. Entry 20 keeps the values of
  // the former model for when it is chosen again.
  EXPECT_EQ(live.frame().sdrdevModel, 6);
  EXPECT_EQ(live.frame().deviceDesc_1, "");
  EXPECT_EQ(live.ConnectionStringOverride[6], "usb:hackrf");
  EXPECT_EQ(live.ref_frequency[6], 20000000);
  EXPECT_EQ(live.ConnectionStringOverride[20], "old");
  EXPECT_EQ(live.ref_frequency[20], 10000000);
}

TEST_F(SettingsDialog, ConversionsOfSingleControls) {
  live.frame().directSamplingMode = 1;
  live.tsa().NFNDrops = 3;
  live.tsa().NFTimeDelay = 40;
  live.tsa().TSARXHFDiscriminatorLevel = 6.25;
  open();
  EXPECT_EQ(c<QComboBox>("CBDSBranch")->currentText(), "I Branch");
  // With a nonzero drop count stored, the control shows the 3 skipped samples and not the delay of
  // 40.
  EXPECT_EQ(c<QLabel>("LNENDropAcq")->text(), "Skipped samples");
  EXPECT_EQ(c<NumEdit>("NENDropAcq")->value(), 3);
  EXPECT_EQ(c<QLabel>("LTSADiscriminatorLevel")->text(), "6.25 dB");
  EXPECT_EQ(c<QComboBox>("CBoverlapTimerfSA")->count(), 100);
  EXPECT_EQ(c<QComboBox>("CBoverlapTimerfSA")->itemText(0), "1");
  c<QComboBox>("CBDSBranch")->setCurrentIndex(c<QComboBox>("CBDSBranch")->findText("Q Branch"));
  dlg->LNENDropAcqClick();  // the same count, now a delay in ms
  ASSERT_TRUE(ok());
  EXPECT_EQ(live.frame().directSamplingMode, 2);
  // One control serves two settings. After the label click the 3 is stored as the delay, replacing
  // the 40, and the drop count goes to 0 so that only one of them is in force.
  EXPECT_EQ(live.tsa().NFTimeDelay, 3);
  EXPECT_EQ(live.tsa().NFNDrops, 0);

  // The ambient temperature is kept in kelvins whatever unit shows it.
  live.tsa().NFTempCompK = 290;
  open();
  dlg->LNENFTempCompKClick();
  EXPECT_EQ(c<QLabel>("LNENFTempCompK")->text(), "°C");
  // 290 K less 273.15 is 16.85 °C. The tolerance is there because the subtraction is not exact in
  // floating point.
  EXPECT_NEAR(c<NumEdit>("NENFTempCompK")->value(), 16.85, 1e-9);
  EXPECT_EQ(c<NumEdit>("NENFTempCompK")->minValue(), -50);
  // The chosen unit outlives a reopening of the dialog, so the next OK has to convert back from
  // °C.
  open();  // shown again in °C
  EXPECT_NEAR(c<NumEdit>("NENFTempCompK")->value(), 16.85, 1e-9);
  ASSERT_TRUE(ok());
  // Compared exactly: showing the value in °C and pressing OK must not let the stored kelvins
  // drift.
  EXPECT_EQ(live.tsa().NFTempCompK, 290);
  open();
  dlg->LNENFTempCompKClick();
  EXPECT_NEAR(c<NumEdit>("NENFTempCompK")->value(), 290, 1e-9);
  EXPECT_EQ(c<NumEdit>("NENFTempCompK")->maxValue(), 340);
}

TEST_F(SettingsDialog, DeviceRolesAndNotesFollowTheDeviceCount) {
  open();
  auto* pc2 = dlg->PC_2;
  EXPECT_EQ(c<QGroupBox>("GBFD")->title(), "RX/TX device");
  // click() is used instead of setChecked() because it also emits clicked(), as a user's click
  // does.
  c<QRadioButton>("RBTwoDevices")->click();
  // isHidden() reads the control's own flag, so the checks hold whether or not the dialog window
  // is on screen.
  EXPECT_FALSE(pc2->isHidden());
  // Device 2's role depends on the count: with two devices it transmits and serves as a second
  // receiver, with three it only transmits and the tab of device 3 appears.
  EXPECT_EQ(pc2->tabText(0), "RX 2/TX device");
  EXPECT_FALSE(pc2->isTabVisible(1));
  EXPECT_EQ(c<QGroupBox>("GBFDC")->title(), "RX device channel assignment");
  EXPECT_EQ(c<QGroupBox>("GBFDO")->title(), "RX device");
  c<QRadioButton>("RBThreeDevices")->click();
  EXPECT_EQ(pc2->tabText(0), "TX device");
  EXPECT_TRUE(pc2->isTabVisible(1));
  c<QRadioButton>("RBSingleDevice")->click();
  EXPECT_TRUE(pc2->isHidden());

  // The note appears as soon as the override has text and goes away when it is emptied, without an
  // OK.
  setText("EOverrideURI_2", "x");
  EXPECT_EQ(c<QLabel>("LURIOverride_2")->text(), "Ignored by Connection string override");
  setText("EOverrideURI_2", "");
  EXPECT_EQ(c<QLabel>("LURIOverride_2")->text(), "");

  auto* model = c<QComboBox>("CBSDRModel");
  model->setCurrentIndex(model->findText("LibreSDR"));
  // Whether this combo is shown follows the model picked, at once and in both directions.
  EXPECT_TRUE(c<QComboBox>("CBPTSCV")->isHidden());
  model->setCurrentIndex(model->findText("PLUTO +"));
  EXPECT_FALSE(c<QComboBox>("CBPTSCV")->isHidden());
}

TEST_F(SettingsDialog, LevelOffsetsClampAndFollowLossOrGain) {
  open();
  auto* tx = c<NumEdit>("NETXOffset");
  tx->setText("120");
  // Setting the text alone is not the end of an edit. The exited signal stands for leaving the
  // field, which is when 120 is clamped to 90 and the Gain or Loss button is chosen from the sign.
  emit tx->exited();
  EXPECT_EQ(tx->value(), 90);
  EXPECT_TRUE(c<QRadioButton>("RBTXOffsetGain")->isChecked());
  tx->setValue(3.5);
  // Loss and Gain set the sign and keep the size: 3.5 becomes -3.5 and then 3.5 again.
  c<QRadioButton>("RBTXOffsetLoss")->click();
  EXPECT_EQ(tx->value(), -3.5);
  EXPECT_FALSE(c<QRadioButton>("RBTXOffsetGain")->isChecked());
  c<QRadioButton>("RBTXOffsetGain")->click();
  EXPECT_EQ(tx->value(), 3.5);
  tx->setValue(0);
  // Return ends an edit just as leaving the field does. Zero is neither loss nor gain, so both
  // buttons must end up off.
  emit tx->keyDown(Qt::Key_Return);
  EXPECT_FALSE(c<QRadioButton>("RBTXOffsetLoss")->isChecked());
  EXPECT_FALSE(c<QRadioButton>("RBTXOffsetGain")->isChecked());
  auto* second = c<NumEdit>("NECh2ndRXOffset");
  second->setText("-95");
  emit second->exited();
  EXPECT_EQ(second->value(), -90);
  EXPECT_TRUE(c<QRadioButton>("RBCh2ndRXOffsetLoss")->isChecked());
}

TEST_F(SettingsDialog, WaterfallEstimateAndThreshold) {
  open();
  // The estimate is time samples by data points by 12 bytes: 4096 x 4096 x 12 is 192 MB and 1024 x
  // 1024 x 12 is 12 MB. The 512 x 1024 case comes to 6 MB, which is small enough to show no note.
  struct Case {
    const char* time;
    const char* data;
    const char* text;
  } cases[] = {{"4096", "4096", "Requires 192 MB of memory"},
               {"1024", "1024", "Requires 12 MB of memory"},
               {"512", "1024", ""},
               {"4096", "16384", "Requires 768 MB of memory"}};
  for (const Case& k : cases) {
    c<QComboBox>("CBWFSamplesext")->setCurrentText(k.time);
    c<QComboBox>("CBWFResext")->setCurrentText(k.data);
    EXPECT_EQ(c<QLabel>("LWFWarning")->text(), k.text) << k.time << " x " << k.data;
  }
  // One slider step is a quarter of a dB, so position 25 reads 6.25 dB.
  for (auto [pos, text] : {std::pair{25, "6.25 dB"}, std::pair{1, "0.25 dB"}}) {
    c<QSlider>("TBTSADiscriminatorLevel")->setValue(pos);
    EXPECT_EQ(c<QLabel>("LTSADiscriminatorLevel")->text(), text);
  }
}

TEST_F(SettingsDialog, ModeNotesChooseTheSetUpDiagram) {
  // In mode 2 the diagram depends on the switch interface, the TX-off box and the number of
  // devices together. Interfaces 2 and 3 with a single device and TX-off unchecked give the
  // mismatch diagram.
  struct Case {
    int mode, iface;
    bool txOff;
    const char* devices;
    const char* diagram;
  } cases[] = {
      {0, 0, false, "RBSingleDevice", "SSNADgm"},     {0, 2, true, "RBTwoDevices", "DSNADgm"},
      {1, 0, false, "RBThreeDevices", "D2ChnsSNADgm"}, {2, 0, false, "RBSingleDevice", "SVNADgm"},
      {2, 0, true, "RBTwoDevices", "DNLVNADgm"},      {2, 1, true, "RBSingleDevice", "SRFSWNLVNADgm"},
      {2, 2, false, "RBSingleDevice", "MismatchedDgm"}, {2, 2, true, "RBThreeDevices", "TDNLVNADgm"},
      {2, 3, false, "RBSingleDevice", "MismatchedDgm"}, {2, 3, false, "RBTwoDevices", "DDSVNADgm"},
      {2, 3, true, "RBThreeDevices", "TDSNLVNADgm"},
  };
  open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.diagram);
    c<QRadioButton>(k.devices)->setChecked(true);
    c<QCheckBox>("CBCh2ndVNAOff")->setChecked(k.txOff);
    c<QComboBox>("CBVNASWInterface")->setCurrentIndex(k.iface);
    c<QComboBox>("CBMultiChannelsMode")->setCurrentIndex(k.mode);
    // Called by hand because setChecked() and setCurrentIndex() do not emit clicked() or
    // activated(). All four controls must be set before it, since the note is worked out from
    // their combination.
    dlg->showModeNote();
    // The name of the diagram is kept as a property of the label, which lets the test check the
    // choice without comparing pictures.
    EXPECT_EQ(c<QLabel>("ImageDGM")->property("diagram").toString(), k.diagram);
    // The switch interface matters in mode 2 alone, so its combo is hidden in the other modes.
    EXPECT_EQ(c<QComboBox>("CBVNASWInterface")->isHidden(), k.mode != 2);
  }
}

TEST_F(SettingsDialog, FactorFileListsComeFromTheSettingsFolder) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  // Leftovers under the same name are removed first.
  const fs::path dir = fs::temp_directory_path() / ("mvsettingsdlg_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The trailing slash is needed because file names are appended directly to this string.
  const std::string folder = dir.string() + "/";
  live.io().PathNamemWm2Cable = folder + "MWM2CABLE.XML";
  // The same file name as one written below but in another folder, to show that the whole path
  // decides the match and not the name alone.
  live.io().PathNamemWm2Antenna = "/elsewhere/mwm2ant.xml";
  dlg->attach(live, LibraryFlags{}, folder);
  open();
  EXPECT_EQ(c<QComboBox>("CBmWm2Antenna")->count(), 0);
  // The folder is still empty, yet the cable list has one entry: its stored path lies in this
  // folder, while the antenna's lies elsewhere and adds none.
  EXPECT_EQ(c<QComboBox>("CBmWm2Cable")->count(), 1);
  // Writes a factor file with a single table entry. The model attribute is the text the combo
  // shows. The temporary stream closes at the end of the statement, so the file is complete before
  // the dialog reads it.
  auto write = [&](const char* name, const char* type, const char* model) {
    std::ofstream(dir / name) << "<mwm2fdBT type=\"" << type << "\" model=\"" << model
                              << "\"><mwm2fdBTE f=\"1000000\" dB=\"1\"/></mwm2fdBT>";
  };
  write("mwm2ant.xml", "antenna", "Dipole");
  write("mwm2cable.xml", "cable", "RG58");
  // A file of another type and one that is not XML must both be passed over without spoiling the
  // lists.
  write("mwm2junk.xml", "other", "X");
  std::ofstream(dir / "mwm2broken.xml") << "<not xml";
  // Opening reads the folder again, so the files written since the first opening are found.
  open();
  EXPECT_EQ(c<QComboBox>("CBmWm2Antenna")->count(), 1);
  EXPECT_EQ(c<QComboBox>("CBmWm2Antenna")->currentIndex(), -1) << "the stored antenna file is elsewhere";
  EXPECT_EQ(c<QComboBox>("CBmWm2Cable")->currentText(), "RG58") << "matched in any letter case";
  c<QComboBox>("CBmWm2Antenna")->setCurrentIndex(0);
  ASSERT_TRUE(ok());
  // A picked item is stored as folder plus file name. The cable was only matched, not picked, so
  // its path keeps the stored capitals.
  EXPECT_EQ(live.io().PathNamemWm2Antenna, folder + "mwm2ant.xml");
  EXPECT_EQ(live.io().PathNamemWm2Cable, folder + "MWM2CABLE.XML") << "untouched";
  fs::remove_all(dir);
}

TEST_F(SettingsDialog, LoadButtonsActAtOnceAndCancelKeepsThem) {
  open();
  // Each button must send its own signal exactly once, which the two counters check at the end.
  int tx = 0, rx = 0;
  QObject::connect(dlg.get(), &TfSettings::txCurveLoadRequested, [&] { ++tx; });
  QObject::connect(dlg.get(), &TfSettings::rxCorrectionsReloadRequested, [&] { ++rx; });
  setText("EFRXCorr_2", "/curves/rx2.ini");
  // The path is written to the settings before any OK, and the reject below must not take it back.
  c<QPushButton>("BLINIRXCorr_2")->click();
  EXPECT_EQ(live.tsa().CurveCorrRXIni_2, "/curves/rx2.ini");
  setText("EFTXCorr", "/curves/tx.ini");
  c<QPushButton>("Button4")->click();
  EXPECT_EQ(live.tsa().CurveCorrTXIni, "/curves/tx.ini");
  EXPECT_EQ(tx, 1);
  EXPECT_EQ(rx, 1);
  dlg->reject();
  EXPECT_EQ(live.tsa().CurveCorrTXIni, "/curves/tx.ini");

  // The converter unit switches at once and shows the stored offsets anew.
  live.frame().fOffsetRX = 1500;
  live.frame().ConverterUnit = 0;
  open();
  EXPECT_EQ(c<QLabel>("LVrNumfOffsetRX")->text(), "Hz");
  // An unsaved edit, there to show that the switch of unit drops it and reads the stored 1500 Hz
  // again, shown as 1 kHz.
  c<NumEdit>("VrNumfOffsetRX")->setValue(777);
  dlg->converterUnitClick();
  EXPECT_EQ(live.frame().ConverterUnit, 1);
  EXPECT_EQ(c<QLabel>("LVrNumfOffsetRX")->text(), "kHz");
  EXPECT_EQ(c<NumEdit>("VrNumfOffsetRX")->value(), 1);
  ASSERT_TRUE(ok());
  // The 1 on display was not edited after the switch, so OK keeps 1500 and does not store 1000.
  EXPECT_EQ(live.frame().fOffsetRX, 1500);
}
