/*
 * Drives the generator's modulation panel through its buttons, fields, sliders and menu, and
 * checks what reaches the settings and what the controls then show. Each test builds its own rig,
 * so it starts from CW with default settings. The modulation type is chosen first, because it
 * decides whether the two edit fields are enabled, what range and unit the amount has, and which
 * setting an edit is stored in. The last test runs the other way: a started generator or sweeper
 * writes the rate it really uses back into the field.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QWidget>

#include "settings/mainsettings_gen.h"
#include "gui/gen/modulation_ui.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "gen/genrig.h"

using namespace mvtest;

namespace {

// The base supplies the settings, the generator and the devices, and is built before the members.
// The window is declared before the panel because the panel's controls are created inside it; in
// reverse order the panel is also destroyed first.
struct PanelRig : GenRig {
  FakeClock clock;
  QWidget window;
  ModulationPanelUi ui{&window, {s, gen, txRole(devices)}};
  PanelRig() { window.show(); }
  template <class T>
  T* find(const char* name) {
    // Lookup is by object name and widget type together, and gives null when either does not
    // match. The names are thus part of what the tests hold fixed.
    return window.findChild<T*>(name);
  }
  bool editsEnabled() const {
    // True only when both edit fields and both knobs are enabled; one disabled control is enough
    // for false.
    return ui.VrNumEditFModGEN->isEnabled() && ui.VrNumEditAModGEN->isEnabled() && ui.mKnobfModGEN->isEnabled() &&
           ui.mKnobaModGEN->isEnabled();
  }
};

}  // namespace

TEST(ModulationPanel, ControlsWithTheirNamesHintsAndRanges) {
  PanelRig r;
  struct Button {
    const char* name;
    const char* hint;
  } buttons[] = {{"SBMODOFF", "CW"},
                 {"SBMODFMN", "FM Narrow Modulation"},
                 {"SBMODFMW", "FM Wide Modulation"},
                 {"SBMODAM", "AM Modulation"},
                 {"SBMODDC", "DC"},
                 {"SBMODEXT", "EXT Modulation"},
                 {"SBMODASK", "ASK Modulation"},
                 {"SBMODFSK", "FSK Modulation"},
                 {"SBMODNPR", "Pseudocasual noise generator for NPR measurement"}};
  for (const Button& b : buttons) {
    auto* w = r.find<SpeedButton>(b.name);
    ASSERT_NE(w, nullptr) << b.name;
    EXPECT_EQ(w->toolTip().toStdString(), b.hint);
    // A fresh panel stands in CW, so exactly one of the type buttons may be down.
    EXPECT_EQ(w->down(), std::string(b.name) == "SBMODOFF") << b.name;
  }
  for (const char* name : {"LModFreq", "LModAmp", "LFMinusOffCGEN", "LFPlusOffCGEN", "LFMinusdBGEN", "LFCenterdBGEN",
                           "LFPlusdBGEN"})
    EXPECT_NE(r.find<QLabel>(name), nullptr) << name;
  auto* f = r.find<NumEdit>("VrNumEditFModGEN");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->minValue(), 1);
  EXPECT_EQ(f->maxValue(), 20000);
  EXPECT_EQ(f->decimals(), 1);
  EXPECT_EQ(f->value(), 1000);
  auto* a = r.find<NumEdit>("VrNumEditAModGEN");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->minValue(), 0);
  EXPECT_EQ(a->maxValue(), 100);
  for (const char* name : {"mKnobfModGEN", "mKnobaModGEN", "mKnobFMinusOffCGEN", "mKnobFPlusOffCGEN"}) {
    auto* k = r.find<Knob>(name);
    ASSERT_NE(k, nullptr) << name;
    // The knobs turn over a plain 0 to 100 whatever they adjust; the real ranges belong to the
    // edit fields, such as 1 to 20000 for the frequency.
    EXPECT_EQ(k->minimum(), 0);
    EXPECT_EQ(k->maximum(), 100);
  }
  EXPECT_EQ(r.ui.mKnobFMinusOffCGEN->toolTip().toStdString(), "- kHz offset from the center frequency");
  EXPECT_EQ(r.ui.mKnobFPlusOffCGEN->toolTip().toStdString(), "+ kHz offset from the center frequency");
  for (const char* name : {"TBFMinusGEN", "TBFCenterGEN", "TBFPlusGEN"}) {
    auto* t = r.find<QSlider>(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->maximum(), 100);
    EXPECT_EQ(t->singleStep(), 10);
    // The sliders run against the level: position 0 is full level and position 100 the lowest.
    EXPECT_EQ(t->value(), 0);  // level 100 %
  }
  EXPECT_TRUE(r.ui.SBFCenterGEN->down());
  EXPECT_FALSE(r.ui.SBFMinusGEN->down() || r.ui.SBFPlusGEN->down());
  EXPECT_EQ(r.ui.LFMinusOffCGEN->text().toStdString(), "-1.5");
  // In CW the modulation fields are off.
  EXPECT_FALSE(r.ui.VrNumEditFModGEN->isEnabled());
}

TEST(ModulationPanel, TypeButtonsSetTheAmountFieldAndCaptions) {
  struct Case {
    // A pointer to member lets the table name a button before any panel exists; it is applied to
    // the new panel made for each case.
    SpeedButton* ModulationPanelUi::*button;
    int type;
    double max, shown;
    const char *freq, *amount;
    bool edits;
  } cases[] = {
      {&ModulationPanelUi::SBMODFMN, 1, 5000, 2000, "Modulation Hz", "Deviation Hz", true},
      {&ModulationPanelUi::SBMODFMW, 2, 250, 75, "Modulation Hz", "Deviation kHz", true},
      {&ModulationPanelUi::SBMODAM, 3, 100, 60, "Modulation Hz", "Modulation Amp", true},
      {&ModulationPanelUi::SBMODASK, 6, 100, 60, "Modulation Hz", "Modulation Amp", true},
      {&ModulationPanelUi::SBMODFSK, 7, 250, 10, "Modulation Hz", "Deviation kHz", true},
      {&ModulationPanelUi::SBMODNPR, 8, 100, 70, "Sampling kHz", "Low Pass Filter", true},
      {&ModulationPanelUi::SBMODDC, 4, 0, 0, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A new rig for each case keeps the amount shown from depending on the types tried before it.
    PanelRig r;
    SpeedButton* b = r.ui.*c.button;
    b->click();
    EXPECT_EQ(r.s.gen().typeomod, c.type);
    EXPECT_TRUE(b->down());
    EXPECT_FALSE(r.ui.SBMODOFF->down());
    EXPECT_EQ(r.editsEnabled(), c.edits);
    // DC has nothing to adjust, and its row carries null captions that must not be compared.
    if (!c.edits) continue;
    // One field serves every type, so its limit has to change with the unit: up to 5000 in Hz for
    // narrow FM, but up to 250 in kHz for wide FM.
    EXPECT_EQ(r.ui.VrNumEditAModGEN->maxValue(), c.max);
    EXPECT_EQ(r.ui.VrNumEditAModGEN->value(), c.shown);
    EXPECT_EQ(r.ui.LModFreq->text().toStdString(), c.freq);
    EXPECT_EQ(r.ui.LModAmp->text().toStdString(), c.amount);
  }
}

TEST(ModulationPanel, EditsStoreAndTheCTCSSMenuOpensOnlyForTones) {
  PanelRig r;
  // The return value tells whether the menu opened. It is refused in CW, which has no tone, and
  // for NPR, where the field holds a sampling rate.
  EXPECT_FALSE(r.ui.VrNumEditFModGENContextPopup());  // CW
  r.ui.SBMODAM->click();
  EXPECT_TRUE(r.ui.VrNumEditFModGENContextPopup());
  r.ui.SBMODNPR->click();
  EXPECT_FALSE(r.ui.VrNumEditFModGENContextPopup());
  r.ui.SBMODFMN->click();
  r.ui.VrNumEditAModGEN->setText("3500");
  // Setting the text alone stores nothing here; the exit handler, called directly in place of a
  // focus change, takes the value over. With narrow FM chosen it goes to that type's own amount,
  // and the generator is left with a reapply pending.
  r.ui.VrNumEditAModGENExit();
  EXPECT_EQ(r.s.gen().dGENModToneAmpNFM, 3500);
  EXPECT_TRUE(r.gen.mod.reapplyPending());
  // The CTCSS menu: 43 items under "CTCSS", each setting its tone.
  QMenu* ctcss = nullptr;
  // The submenu is found by its caption among the popup's actions, which is why a renamed entry
  // would show up as a null menu below.
  for (QAction* a : r.ui.PMFreqModGEN->actions())
    if (a->text() == "CTCSS") ctcss = a->menu();
  ASSERT_NE(ctcss, nullptr);
  ASSERT_EQ(ctcss->actions().size(), 43);
  EXPECT_EQ(ctcss->actions()[24]->text().toStdString(), "- - 150 Hz");
  ctcss->actions()[24]->trigger();
  EXPECT_EQ(r.s.gen().dGENModToneHz, 150);
  EXPECT_EQ(r.ui.VrNumEditFModGEN->value(), 150);
}

TEST(ModulationPanel, ToneControlsKeepOneToneAndShowTheLevels) {
  PanelRig r;
  r.ui.SBFMinusGEN->click();
  // The centre tone can be released here only because the minus tone is already on; at least one
  // tone has to remain.
  r.ui.SBFCenterGEN->click();
  EXPECT_FALSE(r.ui.SBFCenterGEN->down());
  r.ui.SBFMinusGEN->click();  // the last side tone released: the centre comes back
  EXPECT_TRUE(r.ui.SBFCenterGEN->down());
  // Position 50 is the middle of the reversed scale, so it corresponds to level 50 as well.
  r.ui.TBFCenterGEN->setValue(50);
  EXPECT_EQ(r.s.gen().FCenterLevelGEN, 50);
  // A tone that is switched off shows OFF in place of a level; the minus tone was released above.
  EXPECT_EQ(r.ui.LFMinusdBGEN->text().toStdString(), "OFF");
  EXPECT_NE(r.ui.LFCenterdBGEN->text().toStdString().find(" dBm"), std::string::npos);
  r.ui.disableToneControls();
  EXPECT_FALSE(r.ui.TBFPlusGEN->isEnabled() || r.ui.mKnobFPlusOffCGEN->isEnabled());
  r.ui.enableToneControls();
  EXPECT_TRUE(r.ui.SBFPlusGEN->isEnabled());
  r.ui.disableModulationControls();
  EXPECT_FALSE(r.ui.SBMODAM->isEnabled());
  r.ui.enableModulationControls();
  EXPECT_TRUE(r.ui.SBMODAM->isEnabled());
  // Enabling the panel again does not override the type: the edit fields stay off for as long as
  // CW is chosen.
  EXPECT_FALSE(r.editsEnabled());  // still CW
}

// The generator raises the noise rate of NPR to the device's lowest DDS
// rate: the field shows the rate it set (kHz), for the generator and for
// the sweeper (which does not take it back into the setting).
TEST(ModulationPanel, TheFieldShowsTheNoiseRateTheGeneratorSets) {
  for (bool sweeper : {false, true}) {
    SCOPED_TRACE(sweeper ? "sweeper" : "generator");
    PanelRig r;
    r.dev.minSamplingRate = 2'083'333;
    // The two limits differ so that the result tells which one was used: the DDS limit shows as
    // 2500 kHz, the sampling limit would show as about 2083.
    r.dev.ddsLow = 2'500'000;
    r.ui.SBMODNPRClick();
    r.ui.VrNumEditFModGEN->setValue(1000);
    // The requested 1000 kHz is stored before the start, and lies below both limits, so the
    // generator has to raise it.
    r.ui.storeFModGEN();
    ASSERT_TRUE(sweeper ? r.startSweeper() : r.startGEN());
    // 2,500,000 Hz divided by 1000 is the 2500 kHz expected in the field.
    EXPECT_EQ(r.ui.VrNumEditFModGEN->value(), 2500);
  }
}
