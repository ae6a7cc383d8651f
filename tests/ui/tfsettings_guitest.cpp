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
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "app/settingskeys.h"
#include "platform/prompt.h"
#include "platform/widgets/numedit.h"
#include "ui/settingsmodels.h"
#include "ui/settingspages.h"
#include "ui/settingstransfer.h"
#include "ui/tfsettings.h"

namespace fs = std::filesystem;

namespace {

MainSettings defaults() {
  MainSettings s;
  const mvkey::DefaultFolders f{"/tmp/mvsettings/", "/tmp/mvdocs/"};
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, f));
  // The reference frequencies are held per model, so they are filled by index and not through the
  // key table.
  for (int m = 0; m < kSettingsModelCount; ++m) s.ref_frequency[m] = mvkey::defaultRefFrequency(m);
  return s;
}

// The keys and per-model values where two settings differ.
std::vector<std::string> differences(const MainSettings& a, const MainSettings& b) {
  std::vector<std::string> out;
  for (const mvkey::KeyDef& k : mvkey::mainKeys())
    if (mvkey::getField(k, a) != mvkey::getField(k, b))
      out.push_back(std::string(k.name) + ": " + mvkey::valueText(mvkey::getField(k, a)) + " / " +
                    mvkey::valueText(mvkey::getField(k, b)));
  // The per-model arrays are compared by hand. A model adds one entry however many of its values
  // differ, so the text names the model but not the value.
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
  // The generator is seeded explicitly, so a failing seed named by SCOPED_TRACE can be run again
  // with the same values.
  std::mt19937 g(seed);
  MainSettings s = defaults();
  s.ConverterUnit = static_cast<int>(g() % 2);
  // Rows without a sampler keep their default value.
  for (const settingsxfer::Row& r : settingsxfer::rows())
    if (r.sample) r.sample(s, g);
  return s;
}

// Holds the settings, the dialog attached to them and the scripted message boxes. SetUp attaches
// the dialog once; tests then assign new values to `live` and call open(), so the dialog has to
// work on this very object and not on a copy taken at attach.
class SettingsDialog : public ::testing::Test {
 protected:
  MainSettings live = defaults();
  std::unique_ptr<TfSettings> dlg;
  ScriptedPrompt boxes;

  void SetUp() override {
    // Devices 20: the virtual device, offered to device 1 only.
    live.sdrdevModel = 20;
    live.sdrdevModel_2 = 0;
    live.sdrdevModel_3 = 0;
    dlg = std::make_unique<TfSettings>();
    dlg->attach(live, LibraryFlags{}, "/nonexistent/");
  }
  void open() {
    // Clears the result of an earlier round. Without this an Accepted left from the last OK would
    // make ok() report success even when the new OK was refused.
    dlg->setResult(0);
    dlg->FormShow();
  }
  // Finds a control by object name and widget type, both of which have to match. A miss is
  // recorded as a failure but does not stop the test, and the caller gets null.
  template <class W>
  W* c(const char* name) {
    W* w = dlg->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void setText(const char* edit, const QString& text) { c<QLineEdit>(edit)->setText(text); }
  // Calls the OK handler directly, without a mouse event. It relies on open() having reset the
  // result, so that only this click can make it Accepted.
  bool ok() {
    dlg->Button1Click();
    return dlg->result() == QDialog::Accepted;
  }
  // Relies on each tab holding a QScrollArea: the page's name sits on the widget inside it, not on
  // the tab's own widget.
  QString currentPage() {
    return static_cast<QScrollArea*>(dlg->PageControl1->currentWidget())->widget()->objectName();
  }
};

}  // namespace

TEST(SettingsModels, NamesIndicesAndComboRows) {
  EXPECT_EQ(modelNameOfIndex(28), "AS7265X Spectrometer");
  // Indices run from 0 to 48, so -1 and 49 lie just outside on either side. Both fall back to the
  // name of index 0, as unknown names fall back to index 0 below.
  EXPECT_EQ(modelNameOfIndex(-1), "ADALM PLUTO");
  EXPECT_EQ(modelNameOfIndex(49), "ADALM PLUTO");
  EXPECT_EQ(modelIndexOfName("RSP1B (EXP)"), 48);
  EXPECT_EQ(modelIndexOfName(""), 0);
  EXPECT_EQ(modelIndexOfName("no such model"), 0);

  const LibraryFlags none{};
  // Compares the whole vector, so the order of the rows is checked as well as their content.
  EXPECT_EQ(modelComboRows(ModelComboUse::Device3, none, true), (std::vector<int>{0, 19, 30, 23, 25, 18}));
  const std::vector<int> dev2 = modelComboRows(ModelComboUse::Device2, none, true);
  EXPECT_EQ(std::count(dev2.begin(), dev2.end(), 28), 0) << "a spectrometer cannot transmit";
  EXPECT_EQ(std::count(dev2.begin(), dev2.end(), 20), 0);
  const std::vector<int> dev1 = modelComboRows(ModelComboUse::Device1, none, false);
  for (int hidden : {9, 48, 33, 44, 26, 41, 16}) EXPECT_EQ(std::count(dev1.begin(), dev1.end(), hidden), 0) << hidden;
  LibraryFlags all{};
  all.sdrplayApiReady = all.usrpLibraryPresent = all.airspyReady = all.airspyHFReady = 1;
  const std::vector<int> full = modelComboRows(ModelComboUse::LinearizationSection, all, true);
  EXPECT_EQ(full.size(), 49u) << "every model once";
  // Index 20 is the virtual device, which comes last in the full list.
  EXPECT_EQ(full.back(), 20);

  for (auto [n, word] : {std::pair{0, "zero"}, std::pair{2, "two"}, std::pair{10, "ten"}, std::pair{11, "?"},
                         std::pair{-1, "?"}})
    EXPECT_EQ(countWord(n), word) << n;
}

namespace {
// Tells whether a test may disturb a row's value and expect the controls to give it back: the row
// needs both a sampler and an OK step, and a row tied to its page counts only while that page is
// shown.
bool readable(TfSettings& d, const settingsxfer::Row& r) {
  return r.sample && r.ok && (!r.onlyWhilePageShown || d.pageShown(r.page));
}
}  // namespace

TEST_F(SettingsDialog, EveryPairCarriesRandomValuesUnchanged) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    live = randomSettings(seed);
    const MainSettings before = live;
    open();
    // Every field the controls give back, disturbed first, comes back equal
    // to what the controls were shown.
    MainSettings read = before;
    // A different seed from the one behind `before`, so that the disturbed values differ from
    // those the controls show.
    std::mt19937 g(seed + 1000);
    for (const settingsxfer::Row& r : settingsxfer::rows())
      if (readable(*dlg, r)) r.sample(read, g);
    // The samplers may have picked other models. The chosen ones are put back because they select
    // which per-model slots are disturbed and read below.
    read.sdrdevModel = before.sdrdevModel;
    read.sdrdevModel_2 = before.sdrdevModel_2;
    read.sdrdevModel_3 = before.sdrdevModel_3;
    // The per-model values were disturbed under random models: only the
    // chosen models' values are the dialog's.
    for (auto arr : {&MainSettings::ref_frequency, &MainSettings::ref_frequency_2, &MainSettings::ref_frequency_3,
                     &MainSettings::xo_correction, &MainSettings::xo_correction_2, &MainSettings::xo_correction_3})
      read.*arr = before.*arr;
    for (auto arr : {&MainSettings::ConnectionStringOverride, &MainSettings::ConnectionStringOverride_2,
                     &MainSettings::ConnectionStringOverride_3})
      read.*arr = before.*arr;
    // Disturbs only the slots of the chosen models, at least one for each device. readControls has
    // to restore exactly these.
    read.ref_frequency[size_t(before.sdrdevModel)] += 7;
    read.ref_frequency_2[size_t(before.sdrdevModel_2)] += 7;
    read.xo_correction_3[size_t(before.sdrdevModel_3)] -= 7;
    read.ConnectionStringOverride[size_t(before.sdrdevModel)] += "x";
    // Guards against an empty test: if nothing had been disturbed, the comparison after
    // readControls would pass without proving anything.
    ASSERT_FALSE(differences(read, before).empty());
    dlg->readControls(read);
    EXPECT_EQ(differences(read, before), std::vector<std::string>{});

    // An OK without edits must leave the settings as they were, and so must opening again and
    // cancelling.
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
    // Both sets share one converter unit, so a change of unit plays no part in this comparison.
    after.ConverterUnit = before.ConverterUnit;
    // The cancelled round comes first and must leave `live` equal to `before`, so the confirmed
    // round starts from the same settings.
    for (bool confirm : {false, true}) {
      open();
      // The user puts every value of `after` into the controls.
      for (const settingsxfer::Row& r : settingsxfer::rows())
        if (r.show) r.show(*dlg, after);
      dlg->updateMixerPages();
      if (!confirm) {
        dlg->reject();
        EXPECT_EQ(differences(live, before), std::vector<std::string>{});
        continue;
      }
      // Stops here if OK was refused, since the comparisons below need saved settings; the message
      // shows the text of the last box asked.
      ASSERT_TRUE(ok()) << (boxes.asked().empty() ? "" : boxes.asked().back().text);
      for (const settingsxfer::Row& r : settingsxfer::rows()) {
        if (!readable(*dlg, r)) continue;
        const mvkey::KeyDef* k = mvkey::findKey(r.key);
        if (k == nullptr) continue;  // per-model values, below
        // Compares the values as text, so a failure prints both in readable form.
        EXPECT_EQ(mvkey::valueText(mvkey::getField(*k, live)), mvkey::valueText(mvkey::getField(*k, after))) << r.key;
      }
      // Per-model values are checked at the newly chosen models only, with a different kind of
      // value for each of the three devices.
      const size_t m1 = size_t(after.sdrdevModel), m2 = size_t(after.sdrdevModel_2), m3 = size_t(after.sdrdevModel_3);
      EXPECT_EQ(live.ref_frequency[m1], after.ref_frequency[m1]);
      EXPECT_EQ(live.xo_correction_2[m2], after.xo_correction_2[m2]);
      EXPECT_EQ(live.ConnectionStringOverride_3[m3], after.ConnectionStringOverride_3[m3]);
      // A new model for device 1 has to clear its stored description. When both seeds picked the
      // same model, nothing is checked.
      if (after.sdrdevModel != before.sdrdevModel) EXPECT_EQ(live.deviceDesc_1, "");
    }
  }
}
