/*
 * Steps a complete main window through power-on, housekeeping, menus, settings and device
 * adaptation on simulated devices. The fixture stops the window's timer, and tests advance the
 * connection machine with tick(), which adds 15 ms to a fake clock, so waiting times become tick
 * counts. A test either powers on the configured virtual device or installs prepared ones, often
 * keeping a reference to read back what they were sent. Menu marks are refreshed when a menu is
 * about to show, so tests emit that signal before reading them. Results are read from widgets,
 * devices, prompts and the log file.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <unistd.h>

#include <memory>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "app/mainwindow.h"
#include "devices/menustate.h"
#include "devices/deviceadapt.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_modes.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/devices/mainwindow_menus.h"
#include "app/devices/mainwindow_status.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/sapanel_ui.h"
#include "devices/adaptdevice.h"
#include "gui/devices/deviceleds_ui.h"
#include "gui/devices/spectralsensor_ui.h"
#include "engine/housekeeping.h"
#include "devices/hfactortab.h"
#include "engine/modecontrol.h"
#include "platform/prompt.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/led.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/display/sidepanel_ui.h"
#include "gui/windowtest_ui.h"
#include "gui/forms/tfextpanel.h"

namespace {

using mvtest::AdaptDevice;
using mvtest::ProcessEnded;

// A device whose antenna bias answers as the test sets it.
class BiasDevice : public AdaptDevice {
 public:
  using AdaptDevice::AdaptDevice;
  // Zero lets the switch succeed. With another value the call is still recorded, but bias keeps
  // its old state, as for a device that refuses.
  int biasResult = 0;
  std::vector<bool> biasCalls;
  int biasAntenna(bool on) override {
    biasCalls.push_back(on);
    if (biasResult == 0) bias = on ? 1 : 0;
    return biasResult;
  }
};

// A window on its own configuration with the virtual device configured; the
// test steps the connection machine itself on the fake clock.
class AdaptWindow : public mvtest::WindowTest {
 protected:
  // The configuration is written before the window is built, so the window starts with it.
  // Stopping the timer leaves tick() to step the machine, which keeps the elapsed fake time exact.
  void SetUp() override {
    WindowTest::SetUp();
    configureVirtualDevice();
    w = std::make_unique<TfMIRAVOLT>();
    w->TimerCellula->stop();
  }
  void TearDown() override {
    w.reset();
    WindowTest::TearDown();
  }
  void tick() {
    w->power.TimerCellulaTimer();
    clock.advanceMs(15);
  }
  // State 0 means idle, but it may also be the state before anything has started, so at least
  // three ticks run before it counts. The loop gives up after 200 ticks, 3 seconds of fake time.
  void settle() {
    for (int i = 0; i < 200 && !(w->cellulaState == 0 && i > 2); ++i) tick();
  }
  // The first settle() lets the start-up finish before the button is pressed, the second lets the
  // connection run to its end.
  void powerOn() {
    settle();
    w->power.SBPowerClick(true);
    settle();
    ASSERT_TRUE(w->powerOn);
  }
  // Devices set straight into the window, as the factory would leave them.
  void install(std::unique_ptr<sdrdevice> rx, std::unique_ptr<sdrdevice> tx = nullptr) {
    // The raw pointers are taken before the moves, because a moved-from unique_ptr is null. Here
    // the second device transmits; without one txDevice stays null, even for a device that could
    // do both.
    w->power.devices.rxDevice = rx.get();
    w->power.devices.txDevice = tx ? tx.get() : nullptr;
    w->power.devices.sdrDevice1 = std::move(rx);
    w->power.devices.sdrDevice2 = std::move(tx);
    // The controls a power-on enables and the scope it shows; the adaptation
    // itself is what these tests run, once they have set their device up.
    w->enableControlsOnPowerOn(false);
    w->returnToScope();
  }
  // Gives the window a control under the object name by which the code looks it up. The window is
  // its parent and deletes it.
  template <class T>
  T* add(const char* name) {
    auto* c = new T(w.get());
    c->setObjectName(name);
    return c;
  }
  bool logged(const std::string& part) { return mvtest::readFile(w->settings.logFilePath).find(part) != std::string::npos; }
  // Ticks until the strip's text changes; the milliseconds that took.
  int untilStripChanges() {
    // A strip that stays the same ends the loop at 467 ticks, or 7005 ms, which is above the 6000
    // the callers accept.
    const QString before = w->adaptParts->statusLine->StatusDisplay->text();
    int ms = 0;
    for (; ms < 7000 && w->adaptParts->statusLine->StatusDisplay->text() == before; ms += 15) tick();
    return ms;
  }

  std::unique_ptr<TfMIRAVOLT> w;
};

// The tone search's event as the TSA elaboration sends it (Qt's "emit"
// keyword would swallow the event's method name).
#pragma push_macro("emit")
#undef emit
// The macro is removed just around this function, since the tests below need emit for Qt signals.
void searchTone(TfMIRAVOLT& w, const XOToneSearch& x) { w.modes->tsaElab.xoToneSearch.emit(x); }
#pragma pop_macro("emit")

}  // namespace

// ------------------------------------------------------------- housekeeping

TEST_F(AdaptWindow, SecondInstanceTakingTheLockEndsThisOneWithinASecond) {
  powerOn();
  for (int i = 0; i < 100; ++i) tick();  // idle: the housekeeping runs on every tick
  cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt").writeInteger("settings", "lockPid", getpid() + 1);
  // Declared outside the try block so the time is still known after the exception. ProcessEnded
  // arrives in place of a real exit, which would end the test program.
  int elapsedMs = 0;
  try {
    for (; elapsedMs <= 2000; elapsedMs += 15) tick();
    ADD_FAILURE() << "the session went on";
  } catch (const ProcessEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_LE(elapsedMs, 1000);
  EXPECT_FALSE(w->TimerCellula->isActive());
  EXPECT_TRUE(logged("This session pid=" + std::to_string(getpid()) + "l is invalid. Closed"));
  cfg(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt").writeInteger("settings", "lockPid", getpid());
}

TEST_F(AdaptWindow, StatusStripShowsTheDeviceTextThenTheHintsEveryFiveSeconds) {
  powerOn();
  const QString deviceText = w->adaptParts->statusLine->StatusDisplay->text();
  EXPECT_TRUE(deviceText.startsWith("RX/TX = ")) << deviceText.toStdString();
  w->adaptParts->statusStrip.addStatusHint(9);  // raised by the settings loader, never judged by the housekeeping
  // The limits allow a second around the five-second period; the first wait has no lower limit, as
  // part of the period may already have passed by then.
  EXPECT_LE(untilStripChanges(), 6000);
  EXPECT_TRUE(w->adaptParts->statusLine->StatusDisplay->text().startsWith("Some default settings are superseded by the "));
  EXPECT_EQ(w->adaptParts->statusLine->StatusDisplay->palette().color(QPalette::WindowText), QColor(Qt::red));
  const int period = untilStripChanges();
  EXPECT_GE(period, 4000);
  EXPECT_LE(period, 6000);
  EXPECT_EQ(w->adaptParts->statusLine->StatusDisplay->text(), deviceText);

  w->adaptParts->statusLine->StatusDisplay1->trigger();
  EXPECT_FALSE(w->settings.sa().SDON);
  EXPECT_FALSE(w->adaptParts->statusLine->StatusDisplay1->isChecked());
  EXPECT_TRUE(w->adaptParts->statusLine->StatusDisplay->isHidden());
}

TEST_F(AdaptWindow, OverheatedTXDeviceStopsTheModesFromTheHousekeeping) {
  settle();
  w->powerOn = true;
  auto rx = std::make_unique<AdaptDevice>(20, 0);
  auto tx = std::make_unique<AdaptDevice>(20, 0);
  AdaptDevice& hot = *tx;
  tx->tempTooHigh[0] = 60;
  tx->temps[0] = 66;  // beyond the maximum by more than the margin
  w->settings.frame().multdevices = 1;
  install(std::move(rx), std::move(tx));
  w->modeParts->modeStrip->SBGEN->setDownState(true);
  ASSERT_EQ(w->modes->gen_start(), 0);
  ASSERT_TRUE(w->modes->isGENOn());
  // Runs for one temperature period, given in seconds. With a period of 10, 10000 / 15 is cut to
  // 666, and two more ticks make 668, or 10020 ms, so the check has come due.
  for (int i = 0; i < int(w->settings.frame().tdeltaTemp) * 1000 / 15 + 2; ++i) tick();
  EXPECT_GE(hot.overheats, 1);
  EXPECT_FALSE(w->modes->isGENOn());
  EXPECT_TRUE(logged("services shut down due to overheat"));
  EXPECT_EQ(w->adaptParts->deviceLeds->LedTemp_2->onColor, QColor(Qt::red));
}

// --------------------------------------------------------------- adaptation

TEST_F(AdaptWindow, AdaptationFollowsTheDeviceCategory) {
  auto* title = add<QLabel>("LSATitle");
  auto* gen = add<QLabel>("LGENTitle");
  auto* fsa = add<NumEdit>("VrNumEditFSA");
  auto* mult = add<QComboBox>("CBMultOffset");
  title->setText("before");

  install(std::make_unique<AdaptDevice>(20, 0));  // an RX device only: nothing changes
  w->adaptUIToDevices();
  EXPECT_EQ(title->text(), "before");

  struct Case {
    int category;
    const char* saTitle;
    const char* genTitle;
  } cases[] = {{0, "Spectrum Analyzer", "Generator"}, {4, "Spectrum Analyzer (Spectrometer)", "LEDs"}};
  // The second round runs on the controls the first one left, so a count of 3 also shows that the
  // multiplier list is refilled and not extended to 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    auto dev = std::make_unique<AdaptDevice>(20, c.category);
    dev->tracking = true;
    dev->fminSA = 2'000'000;
    dev->fmaxSA = 6'000'000'000;
    sdrdevice* d = dev.get();
    install(std::move(dev));
    // install() leaves txDevice null when it gets one device, and with that the adaptation changes
    // nothing, as the first check showed.
    w->power.devices.txDevice = d;  // one device receives and transmits
    w->power.caps.capsImported = 1;
    w->power.caps.txTSARange[0] = 1'000'000;
    w->power.caps.txTSARange[1] = 6'000'000;
    w->adaptUIToDevices();
    EXPECT_EQ(title->text(), c.saTitle);
    EXPECT_EQ(gen->text(), c.genTitle);
    // The limits come in Hz and the entry holds kHz: 2'000'000 becomes 2000 and 6'000'000'000
    // becomes 6'000'000.
    EXPECT_EQ(fsa->minValue(), 2000);
    EXPECT_EQ(fsa->maxValue(), 6'000'000);
    ASSERT_EQ(mult->count(), 3);  // 6 MHz / (1 MHz + 1 MHz)
    EXPECT_EQ(mult->itemText(2), "x3");
  }
}

TEST_F(AdaptWindow, RXGainEntryColouredByTheDeviceStep) {
  NumEdit* gain = w->panelParts->saPanel->VrNumEditSARXGain;
  gain->setRange(0, 100);
  gain->setDecimals(1);
  auto dev = std::make_unique<AdaptDevice>(20, 0);
  dev->RXGainStep = 2;
  install(std::move(dev));
  // With a gain step of 2, 7.5 is 3.75 steps and so not available, while 8 is exactly 4 steps. One
  // decimal place is set above so that 7.5 is kept as entered.
  struct Case {
    double gain;
    QColor colour;
    const char* hint;
  } cases[] = {{7.5, numeditcolour::Yellow, "Yellow = Not available RX Gain"}, {8, numeditcolour::Lime, ""}};
  for (const Case& c : cases) {
    gain->setValue(c.gain);
    w->panelParts->saPanel->checkSARXGainStep();
    EXPECT_EQ(gain->fontColour(), c.colour) << c.gain;
    EXPECT_EQ(gain->toolTip().toStdString(), c.hint);
  }
}

// -------------------------------------------------------------------- menus

TEST_F(AdaptWindow, RunItemsSwitchPowerAndModes) {
  settle();
  w->menus->PowerONConnecttodevices1->trigger();
  EXPECT_TRUE(w->SBPower->down());
  EXPECT_TRUE(w->powerOn);
  settle();

  w->settings.frame().rPanel3Close = true;
  w->menus->Generator1->trigger();
  EXPECT_TRUE(w->modes->isGENOn());
  EXPECT_TRUE(w->menus->Generator1->isChecked());
  EXPECT_EQ(w->sidePanel->slide.panelSlideRequest, 2);  // the closed panel slides open for the generator

  // Stopping the generator directly bypasses the menu item, so its mark can be stale until the
  // menu is about to show.
  w->modes->gen_stop();
  emit w->Run1->aboutToShow();  // the checks follow the modes again
  EXPECT_FALSE(w->menus->Generator1->isChecked());
  EXPECT_TRUE(w->menus->PowerONConnecttodevices1->isChecked());
  emit w->View1->aboutToShow();
  EXPECT_FALSE(w->menus->RightPanel1->isChecked());

  w->menus->PowerONConnecttodevices1->trigger();
  EXPECT_FALSE(w->powerOn);
  EXPECT_EQ(w->power.devices.sdrDevice1, nullptr);
}

TEST_F(AdaptWindow, MenuStateReachesRealItemsByName) {
  auto* fold = w->Tools1->addAction("Cumulative folding");
  // The items are found by object name, so a plain action with the right name takes part like a
  // built-in one.
  fold->setObjectName("SAcumulativefolding");
  auto* unit = w->View1->addAction("unit");
  unit->setObjectName("ChangeUnit2");

  emit w->Tools1->aboutToShow();  // no devices
  EXPECT_FALSE(fold->isEnabled());
  EXPECT_FALSE(w->menus->EnableDCbiasAntenna1->isEnabled());
  EXPECT_EQ(unit->text(), "Change display unit to V/m");

  auto dev = std::make_unique<BiasDevice>(20, 0);
  dev->bias = 1;
  install(std::move(dev));
  // Opening Settings2 is enough to refresh an item in Tools1 as well, so the update is not limited
  // to the menu being opened.
  emit w->Settings2->aboutToShow();
  EXPECT_TRUE(fold->isEnabled());
  EXPECT_TRUE(w->menus->EnableDCbiasAntenna1->isEnabled());
  EXPECT_TRUE(w->menus->EnableDCbiasAntenna1->isChecked());
}

TEST_F(AdaptWindow, AntennaBiasAsksBeforeSwitchingOn) {
  auto owned = std::make_unique<BiasDevice>(20, 0);
  BiasDevice& dev = *owned;
  dev.bias = 0;
  install(std::move(owned));
  emit w->Settings2->aboutToShow();
  ASSERT_FALSE(w->menus->EnableDCbiasAntenna1->isChecked());

  // Two answers are enough: switching on asks, switching off does not, so the count stays at 2 to
  // the end.
  ScriptedPrompt sp({PromptAnswer::No, PromptAnswer::Yes});
  // A checkable action flips its mark before its handler runs, so a refused or failed switch has
  // to set the mark back to the device's state.
  w->menus->EnableDCbiasAntenna1->trigger();  // No: nothing happens
  EXPECT_TRUE(dev.biasCalls.empty());
  EXPECT_FALSE(w->menus->EnableDCbiasAntenna1->isChecked());
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_EQ(sp.asked()[0].caption, "Warning");
  EXPECT_EQ(sp.asked()[0].text.rfind("Enabling DC bias delivers a voltage", 0), 0u);

  w->menus->EnableDCbiasAntenna1->trigger();  // Yes
  EXPECT_EQ(dev.biasCalls, std::vector<bool>{true});
  EXPECT_TRUE(w->menus->EnableDCbiasAntenna1->isChecked());

  dev.biasResult = -1;  // a failing switch-off keeps the mark, without asking
  w->menus->EnableDCbiasAntenna1->trigger();
  EXPECT_TRUE(w->menus->EnableDCbiasAntenna1->isChecked());
  EXPECT_EQ(sp.asked().size(), 2u);
  dev.biasResult = 0;
  w->menus->EnableDCbiasAntenna1->trigger();
  EXPECT_FALSE(w->menus->EnableDCbiasAntenna1->isChecked());
  EXPECT_EQ(dev.biasCalls, (std::vector<bool>{true, false, false}));
}

// ----------------------------------------------------------------- settings

TEST_F(AdaptWindow, SettingsDialogChangesAppliedByTheConnectionMachine) {
  struct Case {
    const char* name;
    std::function<void(TfMIRAVOLT&)> edit;
    bool staysOn;
  } cases[] = {
      {"no change", [](TfMIRAVOLT&) {}, true},
      {"FFT size", [](TfMIRAVOLT& w) { w.settings.sa().FFTSizeSA = w.settings.sa().FFTSizeSA == 1024 ? 2048 : 1024; },
       true},
      {"start TSA", [](TfMIRAVOLT& w) { w.settings.frame().rfSTSA = !w.settings.frame().rfSTSA; }, true},
      {"model", [](TfMIRAVOLT& w) { w.settings.frame().sdrdevModel = 0; }, false},
  };
  // The dialog is replaced through a static function that other windows share, so the original is
  // kept and put back at the end.
  const auto saved = TfMIRAVOLT::runSettingsDialog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!w->powerOn) powerOn();
    // Stands in for a user who edits one setting and confirms. The reference to c stays valid, as
    // the cases outlive the replacement's use.
    TfMIRAVOLT::runSettingsDialog = [&c](TfMIRAVOLT& win) {
      c.edit(win);
      return true;
    };
    const bool startTSA = w->startTSA;
    w->menus->Settings1->trigger();
    // Closing the dialog only requests state 15; the next tick applies the changes and returns to
    // 0. A changed model costs the power, the other changes do not.
    EXPECT_EQ(w->cellulaState, 15);
    tick();
    EXPECT_EQ(w->cellulaState, 0);
    EXPECT_EQ(w->powerOn, c.staysOn);
    if (std::string(c.name) == "start TSA") {
      EXPECT_NE(w->startTSA, startTSA);
      EXPECT_EQ(w->modes->autoStartTSA, w->startTSA);
    }
    if (!c.staysOn) w->settings.frame().sdrdevModel = 20;
  }
  TfMIRAVOLT::runSettingsDialog = saved;
}

// ------------------------------------------------------- XO and extras

TEST_F(AdaptWindow, DriftMenuAndLabelFollowTheTXDevice) {
  emit w->adaptParts->deviceLeds->PMDisciplineXO->aboutToShow();  // no device 2
  EXPECT_FALSE(w->adaptParts->deviceLeds->IncrementXOcorrection1->isEnabled());
  EXPECT_FALSE(w->adaptParts->deviceLeds->PMDisciplineXO1->isEnabled());

  auto tx = std::make_unique<AdaptDevice>(20, 0);
  AdaptDevice& d2 = *tx;
  d2.XOCorrMax = 25;
  w->settings.frame().multdevices = 1;
  w->settings.frame().HzStepXOCorrectionL = 10;
  w->settings.xo_correction_2[20] = 20;
  install(std::make_unique<AdaptDevice>(20, 0), std::move(tx));
  w->settings.frame().disciplineXOTX = true;
  emit w->adaptParts->deviceLeds->PMDisciplineXO->aboutToShow();
  EXPECT_TRUE(w->adaptParts->deviceLeds->IncrementXOcorrection1->isEnabled());
  EXPECT_TRUE(w->adaptParts->deviceLeds->PMDisciplineXO1->isChecked());
  w->adaptParts->deviceLeds->PMDisciplineXO1->trigger();
  EXPECT_FALSE(w->settings.frame().disciplineXOTX);

  // From 20 with a step of 10: 30 is cut to 25, and 35 is cut to 25 again. The device still gets
  // both, so xoApplied is 2.
  for (int i = 0; i < 2; ++i) w->adaptParts->deviceLeds->IncrementXOcorrection1->trigger();  // clamped at the maximum, applied each time
  EXPECT_EQ(w->settings.xo_correction_2[20], 25);
  EXPECT_EQ(d2.lastXO, 25);
  EXPECT_EQ(d2.xoApplied, 2);
  w->adaptParts->deviceLeds->ResetXOcorrection1->trigger();
  EXPECT_EQ(d2.lastXO, 0);
  w->adaptParts->deviceLeds->PMDisciplineXO->hide();

  // A tone in the expected bin with equal neighbours: no drift, the stored correction shown.
  w->adaptParts->deviceLeds->xoRXRate = 2'000'000;
  w->adaptParts->deviceLeds->xoToneWindow[0] = 100;
  w->adaptParts->deviceLeds->xoToneWindow[1] = 110;
  // The first call, with true, starts on the window set above; the second brings a peak. In both
  // windows of this test the expected bin lies six above the start, 106 here and 206 further down.
  w->adaptParts->deviceLeds->disciplineXOStep(true, 0, 0, 0, 0);
  w->adaptParts->deviceLeds->disciplineXOStep(false, 106, -20, -20, -10);
  EXPECT_EQ(w->adaptParts->deviceLeds->LRXDrift->text(), "XO CX 0 Hz");
  EXPECT_EQ(w->adaptParts->deviceLeds->LEDRXDrift->onColor, QColor(Qt::green));
  EXPECT_FALSE(w->adaptParts->deviceLeds->LRXDrift->font().bold());
  // Returns whether the status changed: the first call with 3 is a change, the second is not,
  // though the text is still updated.
  EXPECT_TRUE(w->adaptParts->deviceLeds->setRXDriftStatus(3, "RX Drift +900 Hz"));
  EXPECT_TRUE(w->adaptParts->deviceLeds->LRXDrift->font().bold());
  EXPECT_EQ(w->adaptParts->deviceLeds->LEDRXDrift->onColor, QColor(Qt::red));
  EXPECT_FALSE(w->adaptParts->deviceLeds->setRXDriftStatus(3, "RX Drift +950 Hz"));
  EXPECT_EQ(w->adaptParts->deviceLeds->LRXDrift->text(), "RX Drift +950 Hz");

  // A two-device sweep's tone search drives it: the new path's bin data (the
  // TSA's block length, not the SA's), then a tone two bins above the
  // expected one: 2 x 1 MHz / 128 = 15.6 kHz.
  XOToneSearch path;
  path.init = true;
  path.rxSampleRate = 2'000'000;
  path.rxBufferSize = 256;
  path.windowStart = 200;
  path.windowEnd = 210;
  searchTone(*w, path);
  XOToneSearch tone;
  tone.peakBin = 208;
  tone.levelRight = tone.levelLeft = -20;
  tone.peakLevel = -10;
  tone.sweepFreq = 100'000'000;
  searchTone(*w, tone);
  // Guards the test itself: if the SA used 256 too, the result could not tell whose block length
  // was taken.
  ASSERT_NE(w->modes->layout().sRxBuffer, 256);
  // Peak 208 against 206 is two bins; 2 x 7812.5 Hz is 15625 Hz, shown rounded to 16 kHz.
  EXPECT_EQ(w->adaptParts->deviceLeds->LRXDrift->text(), "RX Drift <+16 kHz");
  EXPECT_EQ(w->adaptParts->deviceLeds->xoTrackingFreq, 100'000'000);

  w->adaptParts->deviceLeds->showRXDriftStatus(true);
  EXPECT_FALSE(w->adaptParts->deviceLeds->LRXDrift->isHidden());
  w->settings.tsa().FTXRXOffset = 3;
  w->adaptParts->deviceLeds->showRXDriftStatus(true);
  EXPECT_TRUE(w->adaptParts->deviceLeds->LRXDrift->isHidden());
}

TEST_F(AdaptWindow, ExternalMixerHarmonicTables) {
  ScriptedPrompt sp;
  EXPECT_EQ(w->adaptParts->loadHFactorExtTXMixerTab(*w), 0);  // no path: nothing asked
  EXPECT_TRUE(sp.asked().empty());

  w->settings.frame().PathNameHFACTOREXTTXMIXERTAB = (dir / "missing.ini").string();
  EXPECT_EQ(w->adaptParts->loadHFactorExtTXMixerTab(*w), 0);
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_EQ(sp.asked()[0].caption, "Warning");
  EXPECT_EQ(sp.asked()[0].text, "An error -1 has occurred reading the HFACTOREXTTXMIXERTAB file.");

  const auto file = dir / "ho.ini";
  mvtest::writeFile(file, "[HO_1]\nf=1000000\nh=1\n[HO_2]\nf=6000000000\nh=3\n");
  w->settings.frame().PathNameHFACTOREXTRXMIXERTAB = file.string();
  // The log is shared beyond this window, so its level is raised for the one message and put back
  // below.
  const int level = mainLevelLog().debuglevel;
  mainLevelLog().debuglevel = 10;
  // The result is the number of entries read, two sections here; maxOrder is the largest h, 3.
  EXPECT_EQ(w->adaptParts->loadHFactorExtRXMixerTab(*w), 2);
  EXPECT_EQ(w->adaptParts->hFactorExtRXMixerTab->maxOrder, 3);
  EXPECT_EQ(sp.asked().size(), 1u);
  EXPECT_TRUE(logged("max HFACTOREXTRXMIXERTAB"));
  mainLevelLog().debuglevel = level;
}

TEST_F(AdaptWindow, BalancePanelsOnlyForConnectedDevices) {
  auto rx = std::make_unique<AdaptDevice>(20, 0);
  AdaptDevice& d = *rx;
  install(std::move(rx), std::make_unique<AdaptDevice>(20, 0));
  d.online = false;  // the receiver lost after the power-on
  w->menus->DeviceIQBalance1->trigger();
  EXPECT_FALSE(w->extPanelRXBalance->isVisible());
  // The connection is judged at the moment of the click, so the same menu item opens the panel
  // once the device is back.
  d.online = true;
  w->menus->DeviceIQBalance1->trigger();
  EXPECT_TRUE(w->extPanelRXBalance->isVisible());
  w->menus->TXDeviceIQBalanceSettings1->trigger();
  EXPECT_TRUE(w->extPanelTXBalance->isVisible());
}

TEST_F(AdaptWindow, SpectralSensorIntegrationTimeAndCalibrationModes) {
  struct Sensor : AdaptDevice {
    using AdaptDevice::AdaptDevice;
    std::vector<double> sent;
    int result = 0;
    int setIntegrationTime(double ms) override {
      sent.push_back(ms);
      return result;
    }
  };
  auto owned = std::make_unique<Sensor>(28, 4);
  Sensor& d = *owned;
  d.integrationTimeStep = 2.8;
  d.integrationTimeMax = 714.0;
  d.calibModes = "Factory\rUser";
  install(std::move(owned));

  w->settings.sa().SPMIntegrationTime = 712.0;
  // 712.0 + 2.8 would be 714.8, so the value is cut to 714.0.
  w->adaptParts->spectralSensor->stepIntegrationTime(1);
  w->adaptParts->spectralSensor->stepIntegrationTime(1);  // at the maximum: kept, and still sent
  EXPECT_EQ(d.sent, (std::vector<double>{714.0, 714.0}));
  EXPECT_EQ(w->adaptParts->spectralSensor->LITime->text(), "714.0\nms");

  // The knob: a small turn up raises, a jump across the end of the dial is a turn down.
  d.sent.clear();
  // Starting from the 714.0 reached above: up to 2 stays at the maximum, back to 0 gives 711.2,
  // and the jump from 0 to 98 counts as a further step down, 708.4.
  w->adaptParts->spectralSensor->mKnobSPMITime->setPosition(2);
  w->adaptParts->spectralSensor->mKnobSPMITime->setPosition(0);
  w->adaptParts->spectralSensor->mKnobSPMITime->setPosition(98);
  ASSERT_EQ(d.sent.size(), 3u);
  EXPECT_DOUBLE_EQ(d.sent[1], 714.0 - 2.8);
  EXPECT_DOUBLE_EQ(d.sent[2], 714.0 - 2 * 2.8);

  d.result = -1;
  w->adaptParts->spectralSensor->stepIntegrationTime(-1);
  EXPECT_TRUE(logged("Error setting Integration Time"));

  // The device gives its modes as one text divided by carriage returns, so two names make two
  // rows.
  w->adaptParts->spectralSensor->fillSPMCalibModes();
  ASSERT_EQ(w->adaptParts->spectralSensor->CBSPMCalibMode->count(), 2);
  w->adaptParts->spectralSensor->selectSPMCalibMode(5);  // beyond the list: the first mode
  EXPECT_EQ(w->adaptParts->spectralSensor->CBSPMCalibMode->currentIndex(), 0);
  w->adaptParts->spectralSensor->CBSPMCalibMode->setCurrentIndex(1);
  EXPECT_EQ(w->adaptParts->spectralSensor->applySPMCalibMode(), 0);  // the SA does not run: only remembered
  EXPECT_EQ(d.calibModeIndex, 1);
  EXPECT_EQ(w->adaptParts->spectralSensor->getSPMCalibModeName(), "User");
}

TEST_F(AdaptWindow, AlternativeDefaultsFileListedAsStatusHint) {
  EXPECT_TRUE(w->adaptParts->statusStrip.hints().empty());
  w->close();  // the session ends properly, so the next one takes the lock without asking
  // The old window is destroyed before the new one is made, and the file has to exist by then,
  // because the hint is expected right after construction. The new window's timer must be stopped
  // again.
  w.reset();
  const auto settings = dir / "docs" / "miravolt" / "settings";
  std::filesystem::create_directories(settings);
  mvtest::writeFile(settings / "altdefcfg.ini", "[settings]\n");
  w = std::make_unique<TfMIRAVOLT>();
  w->TimerCellula->stop();
  EXPECT_EQ(w->adaptParts->statusStrip.hints(), std::vector<std::string>{"9"});
  EXPECT_EQ(statusHintText(9, w->adaptParts->statusStrip.altDefaultsFile),
            "Some default settings are superseded by the altdefcfg.ini file");
}

TEST_F(AdaptWindow, EmptyExtraScopeChannelsGoOnePerSecond) {
  powerOn();
  const int fixed = w->SLScope1->channelCount();
  ASSERT_EQ(fixed, 9);
  w->SLScope1->addChannel("scan 1");
  w->SLScope1->addChannel("scan 2");
  const double y[2] = {1, 2};
  const int kept = w->SLScope1->addChannel("scan 3");
  w->SLScope1->setChannelData(kept, y, 2);
  // 1000 / 15 + 1 is 67 ticks, 1005 ms, so one removal comes due in each round: 12 channels, then
  // 11, then 10.
  for (int i = 0; i < 1000 / 15 + 1; ++i) tick();
  EXPECT_EQ(w->SLScope1->channelCount(), fixed + 2);
  for (int i = 0; i < 1000 / 15 + 1; ++i) tick();
  EXPECT_EQ(w->SLScope1->channelCount(), fixed + 1);
  // Removal shifts the later channels down, so the filled one, added third, ends up first after
  // the fixed nine. The index in kept no longer applies.
  EXPECT_EQ(w->SLScope1->channel(fixed).name, "scan 3");
}

TEST_F(AdaptWindow, IndicatorLabelsBlinkOncePerSecond) {
  auto* fft = add<QLabel>("LFFTSize");
  fft->setText("FFT 1024 (2048)");  // a reduced size: the label blinks
  powerOn();
  auto red = [&] { return fft->palette().color(QPalette::WindowText) == QColor(Qt::red); };
  std::vector<bool> seen;
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 1000 / 15 + 1; ++i) tick();
    seen.push_back(red());
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[2], seen[3]);
  fft->setText("FFT 1024");
  for (int i = 0; i < 2 * (1000 / 15 + 1); ++i) tick();
  EXPECT_FALSE(red());
}

// The generator state goes to the device; a refusal is shown.
TEST_F(AdaptWindow, SaveTheGeneratorStateShowsARefusal) {
  // Refuses the first save and accepts later ones. The size is read after the push, so the first
  // call sees 1.
  class StateDevice : public AdaptDevice {
   public:
    using AdaptDevice::AdaptDevice;
    std::vector<int> saved;
    int32_t getGENState() override { return 0; }
    int saveGENState(int32_t on) override {
      saved.push_back(on);
      return saved.size() == 1 ? -1 : 0;
    }
  };
  auto owned = std::make_unique<StateDevice>(20, 0);
  StateDevice& dev = *owned;
  install(std::make_unique<AdaptDevice>(20, 0), std::move(owned));
  auto* save = w->findChild<QAction*>("SavetheGeneratorstatetothedevice1");
  ASSERT_NE(save, nullptr);
  // Opening the menu refreshes the item, and a disabled action would ignore trigger().
  emit w->Settings2->aboutToShow();
  ASSERT_TRUE(save->isEnabled());
  ScriptedPrompt sp({PromptAnswer::Ok});
  save->trigger();
  ASSERT_EQ(sp.asked().size(), 1u);
  EXPECT_EQ(sp.asked()[0].caption, "Error");
  EXPECT_EQ(sp.asked()[0].text, "Unable to save the TX Generator state to the device");
  save->trigger();
  EXPECT_EQ(sp.asked().size(), 1u);
  EXPECT_EQ(dev.saved, (std::vector<int>{0, 0}));
}
