// The main window's scope: what the window shows and does around it while
// the spectrum analyzer starts, runs and stops on a simulated device.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QMouseEvent>
#include <memory>

#include "devices/deviceadapt.h"
#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/devices/mainwindow_adapt.h"
#include "display/scopezoom.h"
#include "app/netan/mainwindow_netan.h"
#include "app/display/mainwindow_channelmenu.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/scanunit_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "display/scopemarkers.h"
#include "markers/markers.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/sapanel_ui.h"
#include "engine/housekeeping.h"
#include "base/numformat.h"
#include "engine/modecontrol.h"
#include "peers/fakedevice.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/netan/tsacal_ui.h"
#include "gui/windowtest_ui.h"

namespace {

// Drives the real main window without hardware: each test builds its own window, hands it a
// simulated device as both receiver and transmitter, and puts it in the state a power-on leaves.
// Tests then change the settings or the device, start and stop the analyzer through the mode
// control, and read the outcome from the scope, its labels and the settings. Settings and device
// are plain shared state, so a changed value mostly shows only after the matching start, update or
// apply call. The last tests of stored values use a bare fixture, as they need two windows in
// turn.
class ScopeWindow : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    w = std::make_unique<TfMIRAVOLT>();
    w->resize(1100, 700);
    dev.connected = true;
    // The window gets only a raw pointer to the fixture's device, and the same one for both roles.
    // It has to be in place before asIfPoweredOn() runs on the window.
    w->power.devices.rxDevice = w->power.devices.txDevice = &dev;
    asIfPoweredOn(*w);
    w->settings.sa().rSAProcThread = false;  // no processor here: the display is what is tested
    w->modes->proc.rxGainModes = rxGainModeItems(&dev);  // as the power-on: "manual" first, levels in dBm
  }
  // The order matters: a test that ended early on a failed ASSERT may leave the analyzer running,
  // so it is stopped while the device is still attached. Then the pointers are cleared, the window
  // goes, and the base fixture cleans up last.
  void TearDown() override {
    if (w->modes->isSARunning()) w->modes->sa_stop();
    w->power.devices.rxDevice = w->power.devices.txDevice = nullptr;
    w.reset();
    WindowTest::TearDown();
  }
  // Sets the mode button by code and calls sa_start() directly, which returns 0 on success. A
  // failed ASSERT leaves only this helper, so the calling test carries on with its next line.
  void startSA() {
    w->modeParts->modeStrip->SBSA->setDownState(true);
    ASSERT_EQ(w->modes->sa_start(), 0);
  }
  Scope& scope() { return *w->SLScope1; }
  // In Hz, although the scope's X axis counts in MHz. Without a visible span the result is -1,
  // which fails a comparison with a real span instead of throwing.
  double visibleSpan() { return w->scopeGroup->visibleXSpan().value_or(-1); }
  // A control of a panel this window does not build yet, found by its name.
  template <class T>
  T* control(const char* name) {
    // The window becomes the Qt parent and deletes the control, so tests keep plain pointers. The
    // object name must match the one the window code looks up, or the code under test will not
    // find the control.
    auto* c = new T(w.get());
    c->setObjectName(name);
    return c;
  }

  // Declared before the window so that it is destroyed after it, since members go in reverse
  // order.
  mvtest::FakeDevice dev{20};
  std::unique_ptr<TfMIRAVOLT> w;
};

TEST_F(ScopeWindow, CreationHidesTheChannelsAndFollowsTheSettings) {
  // The scope has nine fixed channels, 0 to 8. A hidden one is recognised by an empty name and a
  // colour equal to the background.
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(scope().channel(i).name.isEmpty()) << i;
    EXPECT_EQ(scope().channel(i).colour, scope().background) << i;
  }
  EXPECT_EQ(scope().background, 0x000000u);  // dark scheme by default
  EXPECT_EQ(scope().xAxis().caption, "-");
  EXPECT_TRUE(w->scopeGroup->SBXGOFF->down() && w->scopeGroup->SBYGOFF->down() && w->scopeGroup->SBXGDots->down() && w->scopeGroup->SBYGDots->down());
  EXPECT_TRUE(w->scopeGroup->Frequencygridwithtendivisions1->isChecked() && w->scopeGroup->Frequencygridwithtendivisions2->isChecked());
  EXPECT_FALSE(w->scopeGroup->Autofrequencygriddivisions1->isChecked());
  EXPECT_EQ(w->scopeGroup->LMRtimeSA->text(), "100ms");
  EXPECT_EQ(w->scopeGroup->LXYZoom->text(), "YZoom");
  EXPECT_EQ(scope().minRepaintInterval(), 100);
  // Ten divisions keep the window at least 1032 pixels wide.
  EXPECT_EQ(w->minimumWidth(), 1032);

  // The setting alone changes nothing on the scope until applyColourScheme() runs. Hidden channels
  // must take the new background too: one left at black would show up on white.
  w->settings.sa().ScopeclWhite = true;
  w->scopeAxes->applyColourScheme();
  EXPECT_EQ(scope().background, 0xFFFFFFu);
  EXPECT_EQ(scope().channel(0).colour, 0xFFFFFFu);
}

TEST_F(ScopeWindow, SAStartShowsItsChannelsTitleAndAxisAndTheStopClearsThem) {
  startSA();
  EXPECT_EQ(scope().channel(0).name, "Spectrum");
  EXPECT_EQ(scope().channel(1).name, "MaxHold");
  EXPECT_EQ(scope().channel(2).name, "MinHold");
  EXPECT_EQ(scope().channel(0).colour, static_cast<uint32_t>(w->settings.sa().clChSA));
  EXPECT_TRUE(scope().channel(3).name.isEmpty());
  const QString title = scope().title;
  EXPECT_TRUE(title.startsWith("SA - FCent.:")) << title.toStdString();
  // The title gives the centre frequency in whole kHz, formatted with the same helper as here, so
  // the check does not depend on how digits are grouped.
  EXPECT_TRUE(title.contains(QString::fromStdString(numformat::formatN(double(dev.fSA / 1000), 0)) + " kHz"))
      << title.toStdString();
  const ScopeAxis& x = scope().xAxis();
  // The layout holds Hz and the axis MHz, hence the factor: a start of 100000000 Hz gives a first
  // tick of 100.
  EXPECT_DOUBLE_EQ(x.tickMin, w->modes->layout().fStartSA * 1e-6);
  EXPECT_DOUBLE_EQ(x.tickMax, w->modes->layout().fStopSA * 1e-6);
  EXPECT_TRUE(x.caption.startsWith("MHz - VSpan: ")) << x.caption.toStdString();
  EXPECT_EQ(w->scopeGroup->LXYZoom->text(), "dBm/div");
  EXPECT_TRUE(scope().yAxis().caption.startsWith("dBm - ")) << scope().yAxis().caption.toStdString();

  // The stop has to undo everything the start put on the scope: names and data of the three
  // analyzer channels, title, axis caption and the zoom label.
  ASSERT_EQ(w->modes->sa_stop(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(scope().channel(i).name.isEmpty());
    EXPECT_TRUE(scope().channel(i).data.empty());
  }
  EXPECT_TRUE(scope().title.isEmpty());
  EXPECT_EQ(scope().xAxis().caption, "-");
  EXPECT_EQ(w->scopeGroup->LXYZoom->text(), "YZoom");
}

TEST_F(ScopeWindow, XZoomStepsByDecadesThroughTheToolbarAndUnzoomReturns) {
  // Set before the start, because the start lays the frequency axis from the device's span.
  dev.SpanSA = 1000000;
  startSA();
  ASSERT_NEAR(visibleSpan(), 1e6, 1);
  scope().clickButton(Scope::Button::XZoomIn);  // 1 MHz less 100 kHz
  EXPECT_NEAR(visibleSpan(), 900e3, 1);
  EXPECT_TRUE(w->scopeGroup->isScopeXZoomed());
  // Ten divisions across the zoomed window.
  const double zoomWidth = scope().zoomMax(ScopeAxisId::X) - scope().zoomMin(ScopeAxisId::X);
  // The zoomed window is 0.9 MHz wide here, so a division is 0.09 MHz. The next check has the grid
  // begin at the left edge of the zoom, not at the start of the whole axis.
  EXPECT_NEAR(scope().xAxis().majorStep, zoomWidth * 0.1, 1e-9);
  EXPECT_DOUBLE_EQ(scope().xAxis().startValue, scope().zoomMin(ScopeAxisId::X));
  scope().clickButton(Scope::Button::XZoomOut);
  EXPECT_NEAR(visibleSpan(), 1e6, 1);
  // Two steps in, then one press of the off button: it has to return to the full span at once and
  // not just one step back.
  w->scopeGroup->zoomInX();
  w->scopeGroup->zoomInX();
  scope().clickButton(Scope::Button::XZoomOff);
  EXPECT_NEAR(visibleSpan(), 1e6, 1);
  EXPECT_FALSE(w->scopeGroup->isScopeXZoomed());
  // The zoom knob works on X once the readout label switched it there.
  w->scopeGroup->LXYZoomClick();
  EXPECT_EQ(w->scopeGroup->zoomAxis, 0);
  EXPECT_TRUE(w->scopeGroup->LXYZoom->font().bold());
  // The knob acts on the change of its position, so one is added to wherever it stands. One
  // position on X equals one zoom-in step, 1 MHz to 900 kHz.
  w->scopeGroup->mKnobYZoom->setPosition(w->scopeGroup->mKnobYZoom->position() + 1);
  EXPECT_NEAR(visibleSpan(), 900e3, 1);
}

TEST_F(ScopeWindow, TheYZoomOfAStopComesBackAfterTheNextStart) {
  // Down (as a power-on leaves it unless the former zoom style is set) the
  // zoom lock keeps the zoom through the start; up, the start turns it off.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "zoom lock down" : "zoom lock up");
    w->scopeGroup->SBZLock->setDownState(locked);
    // Needed in each pass, because the stop at the end of the previous pass has saved a zoom that
    // would otherwise be restored here.
    w->settings.sa().YZoomingMin = w->settings.sa().YZoomingMax = -1;  // nothing saved yet
    startSA();
    w->scopeGroup->autoZoomYAfterStart(false);  // first sweep: nothing saved, the fixed range
    const auto fixed = scopezoom::autoYRange(0, w->modes->saGainManual);
    ASSERT_TRUE(fixed);
    EXPECT_DOUBLE_EQ(scope().zoomMin(ScopeAxisId::Y), fixed->first);
    EXPECT_DOUBLE_EQ(scope().zoomMax(ScopeAxisId::Y), fixed->second);
    w->scopeGroup->zoomInY();
    const double lo = scope().zoomMin(ScopeAxisId::Y), hi = scope().zoomMax(ScopeAxisId::Y);
    // The zoom must really differ from the fixed range. If both were equal, the restore after the
    // second start would pass even if nothing had been saved.
    ASSERT_LT(hi - lo, fixed->second - fixed->first);
    ASSERT_EQ(w->modes->sa_stop(), 0);
    // The stop itself writes the visible level window to the settings; the test makes no separate
    // save call.
    EXPECT_DOUBLE_EQ(w->settings.sa().YZoomingMin, lo);
    EXPECT_DOUBLE_EQ(w->settings.sa().YZoomingMax, hi);

    startSA();
    EXPECT_EQ(scope().isZoomed(ScopeAxisId::Y), locked);  // unlocked, the start turned the zoom off
    // With the lock up this call brings the saved window back. With the lock down the zoom is
    // still in place and the call must leave it unchanged, so both passes end on the same limits.
    w->scopeGroup->autoZoomYAfterStart(false);
    EXPECT_DOUBLE_EQ(scope().zoomMin(ScopeAxisId::Y), lo);
    EXPECT_DOUBLE_EQ(scope().zoomMax(ScopeAxisId::Y), hi);
    ASSERT_EQ(w->modes->sa_stop(), 0);
  }
}

TEST_F(ScopeWindow, TheZoomLockKeepsTheXWindowThroughASpanChangeAndLeavesTheLevelAxis) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "zoom lock down" : "zoom lock up");
    w->scopeGroup->SBZLock->setDownState(locked);
    // Set again in each pass, since the previous one ended with a span of 2 MHz.
    dev.SpanSA = 1'000'000;
    startSA();
    // The start lays a new frequency axis too: an unzoomed level axis stays so.
    EXPECT_FALSE(scope().isZoomed(ScopeAxisId::Y));
    w->scopeGroup->zoomInX();
    ASSERT_TRUE(w->scopeGroup->isScopeXZoomed());
    const double lo = scope().zoomMin(ScopeAxisId::X), hi = scope().zoomMax(ScopeAxisId::X);

    dev.SpanSA = 2'000'000;
    // Changes the span while the analyzer runs, which lays a new frequency axis. Locked, the X
    // window keeps its exact limits; unlocked, it is dropped. The level axis was never zoomed and
    // has to stay that way in both cases.
    ASSERT_EQ(w->modes->updateSpanSA(), 0);
    EXPECT_EQ(w->scopeGroup->isScopeXZoomed(), locked);
    if (locked) {
      EXPECT_DOUBLE_EQ(scope().zoomMin(ScopeAxisId::X), lo);
      EXPECT_DOUBLE_EQ(scope().zoomMax(ScopeAxisId::X), hi);
    }
    EXPECT_FALSE(scope().isZoomed(ScopeAxisId::Y));
    ASSERT_EQ(w->modes->sa_stop(), 0);
  }
}

TEST_F(ScopeWindow, GridButtonsAndDivisionMenu) {
  // The grid buttons start down, which goes with visible and dotted lines, so this first click
  // releases the button and clears the setting as well as the axis flag.
  w->scopeGroup->SBXGOFF->click();
  EXPECT_FALSE(w->settings.sa().VLinesON);
  EXPECT_FALSE(scope().xAxis().gridVisible);
  w->scopeGroup->SBYGDots->click();
  EXPECT_FALSE(w->settings.sa().HLinesDots);
  EXPECT_FALSE(scope().yAxis().gridDotted);

  // Each division item exists twice, and triggering one must check both. With automatic divisions
  // the room for ten is no longer required, so the minimum width falls from 1032 to 711 pixels.
  w->scopeGroup->Autofrequencygriddivisions2->trigger();  // the main-menu twin
  EXPECT_EQ(w->settings.sa().SAXScaleMode, 0);
  EXPECT_TRUE(w->scopeGroup->Autofrequencygriddivisions1->isChecked() && w->scopeGroup->Autofrequencygriddivisions2->isChecked());
  EXPECT_EQ(w->minimumWidth(), 711);
  // A click on the checked item only removes its check mark.
  w->scopeGroup->Autofrequencygriddivisions1->trigger();
  EXPECT_FALSE(w->scopeGroup->Autofrequencygriddivisions1->isChecked() || w->scopeGroup->Autofrequencygriddivisions2->isChecked());
  EXPECT_EQ(w->settings.sa().SAXScaleMode, 0);
}

TEST_F(ScopeWindow, HoldFreezesThePictureAndTheTitle) {
  startSA();
  const QString title = scope().title;
  w->scopeGroup->SBHold->click();
  EXPECT_TRUE(scope().hold());
  // Moves the centre by 5 MHz so that a title update would produce a different text. That makes
  // the unchanged title below proof of the hold.
  dev.fSA += 5000000;
  w->scopeAxes->updateScopeTitle();
  EXPECT_EQ(scope().title, title);
  // Letting go of the hold brings the title up to date by itself; updateScopeTitle() is not called
  // again.
  w->scopeGroup->SBHold->click();
  EXPECT_FALSE(scope().hold());
  EXPECT_NE(scope().title, title);
  EXPECT_EQ(scope().channel(1).colour, static_cast<uint32_t>(w->settings.sa().clChMaxHoldSA));
  // A stop lets go of a hold, so the stopped scope shows its cleared picture.
  w->scopeGroup->SBHold->click();
  ASSERT_EQ(w->modes->sa_stop(), 0);
  EXPECT_FALSE(w->scopeGroup->SBHold->down());
  EXPECT_FALSE(scope().hold());
}

TEST_F(ScopeWindow, RefreshKnobsStepWithinTheirLimits) {
  w->settings.sa().minUpdateTimeSAScope = 20;
  w->knobAccel = 10;
  w->scopeGroup->mKnobMRtimeSA->setPosition(80);  // a jump past the end is no step
  EXPECT_EQ(w->settings.sa().minUpdateTimeSAScope, 20);
  // One position down from 80 is a single step. With an acceleration of 10 the value would go from
  // 20 to 10, but it stops at 15; the next step up then adds the full 10 and gives 25.
  w->scopeGroup->mKnobMRtimeSA->setPosition(79);
  EXPECT_EQ(w->settings.sa().minUpdateTimeSAScope, 15);
  EXPECT_EQ(w->scopeGroup->LMRtimeSA->text(), "15ms");
  EXPECT_EQ(scope().minRepaintInterval(), 15);
  w->scopeGroup->mKnobMRtimeSA->setPosition(w->scopeGroup->mKnobMRtimeSA->position() + 1);
  EXPECT_EQ(w->settings.sa().minUpdateTimeSAScope, 25);
  // The measured time appears rounded in brackets below the set interval, so 140.4 becomes 140.
  w->scopeGroup->measuredWFUpdate = 140.4;
  w->scopeGroup->updateWFRefreshTimeLabel(true);
  EXPECT_EQ(w->scopeGroup->LMRtimeWF->text(), "100ms\n(140)");
}

TEST_F(ScopeWindow, FrequencyKnobStepFollowsTheSpan) {
  struct Case {
    int category;
    int64_t span;
    int64_t step;
    const char* caption;
  };
  // The step is a power of ten well below the span: 2 MHz gives 10 kHz, a 200th, and 50 GHz gives
  // 100 MHz, a 500th. A step of one GHz is captioned without its number. Category 4 keeps the same
  // step value and changes only the unit of the caption.
  for (const Case& c : {Case{0, 2000000, 10000, "10kHz"}, Case{0, 50000000000, 100000000, "100MHz"}, Case{0, 200000000000, 1000000000, "GHz"},
                        Case{4, 2000000, 10000, "10pm"}}) {
    dev.category = c.category;
    dev.SpanSA = c.span;
    w->panelParts->saPanel->adaptFreqKnobStepToSpan();
    EXPECT_EQ(w->panelParts->saPanel->freqKnobStep, c.step);
    EXPECT_EQ(w->panelParts->saPanel->LKnobFSA->text(), c.caption);
    EXPECT_EQ(w->panelParts->saPanel->LKnobFSA_P->text(), c.caption);
  }
}

TEST_F(ScopeWindow, YOffsetAndRemovalOfALoadedChannel) {
  // Channels 0 to 8 are fixed, so the first added one gets index 9.
  const int ch = scope().addChannel("file.scan");
  ASSERT_EQ(ch, 9);
  const double v[3] = {-50, -60, -70};
  scope().setChannelData(ch, v, 3);
  // Enters the channel by hand as a loaded scan, in slot 1. The key ties the slot to the channel,
  // and the slot keeps the sum of the offsets applied, which is what lets the clear command return
  // to the original levels.
  w->scopeAxes->loadedScans.keys[1] = scope().channel(ch).key;
  const double step = scope().stepProportion(ScopeAxisId::Y).value();

  w->channelMenu->channelMenuIndex = ch;
  w->channelMenu->YOffset1Click();
  w->channelMenu->YOffset1Click();
  EXPECT_DOUBLE_EQ(scope().channel(ch).data[0], -50 + 2 * step);
  EXPECT_DOUBLE_EQ(w->scopeAxes->loadedScans.yOffset[1], 2 * step);
  w->channelMenu->ClearYOffset1Click();
  EXPECT_DOUBLE_EQ(scope().channel(ch).data[2], -70);
  EXPECT_DOUBLE_EQ(w->scopeAxes->loadedScans.yOffset[1], 0);

  // "Y Offset 0" leaves a live channel alone.
  scope().setChannelData(0, v, 3);
  w->channelMenu->channelMenuIndex = 0;
  // Channel 0 belongs to no loaded scan. The offset moves its data one step down, but no sum is
  // kept for it, so the clear command that follows must leave it at -50 less one step.
  w->channelMenu->YOffset2Click();
  w->channelMenu->ClearYOffset1Click();
  EXPECT_DOUBLE_EQ(scope().channel(0).data[0], -50 - step);
  w->channelMenu->PMChannel->hide();

  w->channelMenu->channelMenuIndex = ch;
  // Removal empties the data and frees the slot with -1, yet the channel and its name stay in the
  // scope. Only the next start brings the count back to nine.
  w->channelMenu->Remove1Click();
  EXPECT_TRUE(scope().channel(ch).data.empty());
  EXPECT_EQ(scope().channel(ch).name, "file.scan");
  EXPECT_EQ(w->scopeAxes->loadedScans.keys[1], -1);
  EXPECT_EQ(w->channelMenu->channelMenuIndex, -1);
  // A start removes the loaded channels.
  startSA();
  EXPECT_EQ(scope().channelCount(), 9);
}


TEST_F(ScopeWindow, TSAModeTitlesFollowSubModeAndScanMethod) {
  auto* title = control<QLabel>("LTSATitle");
  auto* offset = control<QLabel>("LfOffset");
  auto* factor = control<QLabel>("LhFactor");
  auto* mult = control<QWidget>("CBMultOffset");
  auto* field = control<QWidget>("NumEditOffset");

  w->settings.tsa().rmultiChMode = 0;
  w->settings.tsa().FTXRXOffset = 3;
  w->settings.tsa().hFactor = 5;
  w->scopeAxes->updateTSAModeTitles();
  EXPECT_EQ(title->text(), "TSA Harmonic");
  EXPECT_TRUE(title->font().underline());
  EXPECT_EQ(title->toolTip(), "Click to return to the TSA 1st fundamental");
  EXPECT_EQ(offset->text(), "     H/RX off. kHz");
  EXPECT_EQ(factor->text(), "5th");
  EXPECT_FALSE(factor->isHidden());
  EXPECT_TRUE(mult->isHidden());
  // Sent straight to the label, so no real pointer or visible window is needed. The same event is
  // used twice: in harmonic mode it resets the factor to 1, in VNA mode it must do nothing.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(title, &release);
  EXPECT_EQ(w->settings.tsa().hFactor, 1);  // back to the fundamental

  w->settings.tsa().rmultiChMode = 2;
  w->settings.tsa().FTXRXOffset = 2;
  w->scopeAxes->updateTSAModeTitles();
  EXPECT_EQ(title->text(), "VNA");
  EXPECT_FALSE(title->font().underline());
  EXPECT_EQ(offset->text(), "Mult. offset:");
  EXPECT_FALSE(mult->isHidden());
  EXPECT_TRUE(field->isHidden() && factor->isHidden());
  w->settings.tsa().hFactor = 3;
  QApplication::sendEvent(title, &release);  // no longer a link
  EXPECT_EQ(w->settings.tsa().hFactor, 3);
}


// Has no window of its own, because its test must write stored values before the first window
// exists and then build a second one to read them back.
class ScopeSettings : public mvtest::WindowTest {};

TEST_F(ScopeSettings, StoredColoursAndTheSavedZoomComeBackWithTheSettings) {
  {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeInteger("settings", "clChSA", 0x123456);
    store.writeInteger("settings", "SleepBeforeClose", 0);
  }
  mvtest::FakeDevice dev(20);
  dev.connected = true;
  {
    // This window must be closed and destroyed before the next is built. The level zoom travels
    // from the scope to the settings at the stop, then into the store, and the second window's
    // constructor picks it up.
    auto w = std::make_unique<TfMIRAVOLT>();
    EXPECT_EQ(w->scopeAxes->activePalette.chSA, 0x123456u);
    w->power.devices.rxDevice = w->power.devices.txDevice = &dev;
    asIfPoweredOn(*w);
    w->settings.sa().rSAProcThread = false;
    w->modeParts->modeStrip->SBSA->setDownState(true);
    ASSERT_EQ(w->modes->sa_start(), 0);
    EXPECT_EQ(w->SLScope1->channel(0).colour, 0x123456u);
    w->SLScope1->ZoomTo(ScopeAxisId::Y, -80, -20);
    ASSERT_EQ(w->modes->sa_stop(), 0);
    w->power.devices.rxDevice = w->power.devices.txDevice = nullptr;
    w->close();
  }
  auto w = std::make_unique<TfMIRAVOLT>();
  EXPECT_DOUBLE_EQ(w->settings.sa().YZoomingMin, -80);
  EXPECT_DOUBLE_EQ(w->settings.sa().YZoomingMax, -20);
  // The light scheme ignores the stored dark colours.
  w->settings.sa().ScopeclWhite = true;
  w->scopeAxes->applyColourScheme();
  EXPECT_EQ(w->scopeAxes->activePalette.chSA, 0x000000u);
  w->close();
}

TEST_F(ScopeWindow, PanelFontsFollowTheSizeStep) {
  auto* gain = control<QLabel>("VrNumEditSARXGain");
  auto* sweep = control<QLabel>("STSweepFreq");
  // The labels were added after the window was built, so the scaling has to look them up by name
  // when called. The same size step gives the two labels different sizes, 16 and 13 points.
  w->settings.frame().mainWindowFontSizeR = 2;
  w->applyPanelFontScale();
  EXPECT_EQ(gain->font().pointSize(), 16);
  EXPECT_EQ(sweep->font().pointSize(), 13);
}

TEST_F(ScopeWindow, ScopeFontsFollowTheWindowSize) {
  EXPECT_FALSE(w->FormCanResize(1000, 700));  // ten divisions need 1032 pixels
  ASSERT_TRUE(w->FormCanResize(1100, 900));
  EXPECT_EQ(scope().yAxis().captionFont.pointSize(), 11);
  ASSERT_TRUE(w->FormCanResize(1100, 800));
  EXPECT_EQ(scope().axis(ScopeAxisId::Y1).captionFont.pointSize(), 9);
  // Resizes the scope alone, so the fonts are scaled by an explicit call instead of through
  // FormCanResize().
  scope().resize(900, 400);
  w->scaleScopeFonts();
  EXPECT_EQ(scope().titleFont.pointSize(), 12);
  EXPECT_EQ(scope().titleFont.family(), "Courier New");
}


TEST_F(ScopeWindow, ResetUnzoomsXAndTheYWindowFollowsTheMeanLevelForThreeSeconds) {
  startSA();
  ASSERT_TRUE(w->adaptParts->housekeeping);
  // Every point gets the same level, so the mean is exactly -40. The 100 dB wide window is then
  // centred on it: -40 less 50 is -90, and -40 plus 50 is 10.
  for (ScanPoint& p : w->modes->saPoints) p.level = -40;
  std::vector<double> shown(w->modes->saPoints.size(), -40.0);
  scope().setChannelData(0, shown.data(), shown.size());
  scope().ZoomTo(ScopeAxisId::Y, -100, 0);
  w->scopeGroup->zoomInX();
  w->scopeGroup->BResetClick();
  EXPECT_FALSE(w->scopeGroup->isScopeXZoomed());
  w->powerOn = true;  // the housekeeping works only while powered on
  w->adaptParts->housekeeping->idleHousekeeping();
  EXPECT_DOUBLE_EQ(scope().zoomMin(ScopeAxisId::Y), -90);
  EXPECT_DOUBLE_EQ(scope().zoomMax(ScopeAxisId::Y), 10);
  // One millisecond past the three seconds, on the test clock, so nothing really waits.
  clock.advanceMs(3001);
  w->adaptParts->housekeeping->idleHousekeeping();
  w->adaptParts->housekeeping->idleHousekeeping();
  // If the window still followed the mean, its top would now move to -20 plus 50, that is 30.
  for (ScanPoint& p : w->modes->saPoints) p.level = -20;
  w->adaptParts->housekeeping->idleHousekeeping();
  EXPECT_DOUBLE_EQ(scope().zoomMax(ScopeAxisId::Y), 10);  // the deadline has passed
  w->powerOn = false;
}


TEST_F(ScopeWindow, MarkerUnitsFollowTheDeviceAndZeroSpan) {
  auto* cb = control<QComboBox>("CBMarkersUnit");
  auto items = [cb] {
    QStringList l;
    for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
    return l.join(",");
  };
  w->power.devices.rxDevice = nullptr;
  // Filling sets the entries, applying turns the chosen index into divisor and text. After a
  // change of device or zero span both are needed, in this order.
  w->scopeAxes->fillMarkersUnitCombo();
  EXPECT_EQ(items(), "-");
  w->power.devices.rxDevice = &dev;
  w->scopeAxes->fillMarkersUnitCombo();
  EXPECT_EQ(items(), "Hz,kHz,MHz");
  EXPECT_EQ(cb->currentIndex(), 1);  // settings.markersUnit
  w->settings.io().markersUnit = 2;
  w->scopeAxes->applyMarkersUnit();
  EXPECT_EQ(w->scopeAxes->markerUnitDivisor, 1000000);
  EXPECT_EQ(w->scopeAxes->markerUnitText, "MHz");
  // The index stays at 2 while the entries change from frequency to time units, so the same
  // setting now means ms instead of MHz.
  w->modes->zeroSpanActive = 1;
  w->scopeAxes->fillMarkersUnitCombo();
  w->scopeAxes->applyMarkersUnit();
  EXPECT_EQ(items(), "ns,us,ms");
  EXPECT_EQ(w->scopeAxes->markerUnitText, "ms");
  w->settings.io().markersUnit = 7;  // not an index of the selector: the unit stays
  w->scopeAxes->applyMarkersUnit();
  EXPECT_EQ(w->scopeAxes->markerUnitText, "ms");
  w->modes->zeroSpanActive = 0;
}


TEST_F(ScopeWindow, MarkerZoomTogglesAroundTheCurrentSAMarker) {
  startSA();
  const int64_t f = w->modes->saPoints[w->modes->saPoints.size() / 2].frequency;
  // A marker of the live trace, 200 kHz wide, made the current one.
  Markers& m = *w->markers;
  m.addSAMarker(0, 0, f);
  const int id = m.getCurSAMarkerID();
  ASSERT_GE(id, 0);
  m.tables.setSAField(0, id, safld::Span, 200000.0);
  w->scopeInputParts->scopeInput->toggleMarkerZoom(false);
  ASSERT_TRUE(w->scopeGroup->isScopeXZoomed());
  EXPECT_EQ(w->scopeGroup->markerZoomID, id);
  // The 200 kHz of the marker plus 100 kHz on each side make 400 kHz. The tolerance allows for the
  // sweep points not falling exactly on the edges of the span.
  EXPECT_NEAR(visibleSpan(), 400e3, 5e3);  // the points within the span, widened by half their spread each side
  EXPECT_NEAR((scope().zoomMin(ScopeAxisId::X) + scope().zoomMax(ScopeAxisId::X)) / 2, f * 1e-6, 1e-3);
  w->scopeInputParts->scopeInput->toggleMarkerZoom(false);  // the same marker again: back
  EXPECT_FALSE(w->scopeGroup->isScopeXZoomed());
  EXPECT_EQ(w->scopeGroup->markerZoomID, -1);
  m.addSAMarker(1, 0, f);  // max-hold markers do not zoom
  ASSERT_EQ(m.getCurSAMarkerChannel(), 1);
  w->scopeInputParts->scopeInput->toggleMarkerZoom(false);
  EXPECT_FALSE(w->scopeGroup->isScopeXZoomed());
}

TEST_F(ScopeWindow, MemoryTraceButtonClearsTheSlotChannels) {
  SpeedButton* paste = w->scopeInputParts->scanUnit->SBPasteClear;
  const double v[2] = {1, 2};
  // The memory traces are the third channel of each group of three: 2 for slot 1, then 5 and 8.
  for (int ch : {2, 5, 8}) {
    scope().setChannelData(ch, v, 2);
    scope().channel(ch).name = "Mem";
  }
  w->settings.tsa().rmultiChMode = 0;
  w->scanFiles->SBPasteClearClick();  // released in sub-mode 0: only slot 1's memory
  EXPECT_TRUE(scope().channel(2).data.empty() && scope().channel(2).name.isEmpty());
  EXPECT_EQ(scope().channel(2).colour, scope().background);
  EXPECT_FALSE(scope().channel(5).data.empty());
  w->settings.tsa().rmultiChMode = 2;
  w->scanFiles->SBPasteClearClick();
  EXPECT_TRUE(scope().channel(5).data.empty() && scope().channel(8).data.empty());

  // Without a copied scan the button goes up and off.
  paste->setDownState(true);
  w->scanFiles->refreshScanMemoryTraces();
  EXPECT_FALSE(paste->down() || paste->isEnabled());
  // The button needs a scan marked as holding a memory trace; the scan gets its points first and
  // the mark after that.
  w->modes->tx.scan.allocate(4);
  w->modes->tx.scan.memTraceValid = 1;
  w->scanFiles->refreshScanMemoryTraces();
  EXPECT_TRUE(paste->isEnabled());
}


TEST_F(ScopeWindow, TSAModePanelsFollowTheSubMode) {
  auto* unit = control<QLabel>("LUnitTSA");
  auto* vnaCal = control<QWidget>("TabSheetVNACalibration");
  auto* ch2nd = control<QWidget>("TabSheetCh2nd");
  auto* calib = control<QWidget>("SBTSACalib");
  auto* smith = control<QAction>("SmithChart1");

  w->settings.tsa().rmultiChMode = 2;
  w->scopeAxes->updateTSAModePanels();
  EXPECT_EQ(unit->text(), "VNA");
  EXPECT_FALSE(vnaCal->isHidden());
  EXPECT_TRUE(ch2nd->isHidden());
  EXPECT_FALSE(calib->isEnabled());
  EXPECT_TRUE(smith->isEnabled());

  w->settings.tsa().rmultiChMode = 1;
  w->scopeAxes->updateTSAModePanels();
  EXPECT_EQ(unit->text(), "TSA");
  EXPECT_TRUE(vnaCal->isHidden());
  EXPECT_FALSE(ch2nd->isHidden());
  EXPECT_FALSE(smith->isEnabled());
  // Compared with what the mode control reports and not with a fixed value, so the check follows
  // the abilities of the simulated device.
  EXPECT_EQ(calib->isEnabled(), w->modes->tsa.isTSACapable());
}


TEST_F(ScopeWindow, TheLevelCalibrationsStayInReachInEveryScalarSubMode) {
  // The single-channel sweep is calibrated too: its buttons must not go
  // away with the tab of the second channel, whose THRU alone does.
  TSACalPanelUi& cal = *w->netanParts->tsaCalPanel;
  for (int mode : {1, 0}) {
    w->settings.tsa().rmultiChMode = mode;
    w->scopeAxes->updateTSAModePanels();
    // isVisibleTo() also takes the parents up to the window into account, so a button on a hidden
    // tab page counts as gone, which isHidden() would miss. It works without the window being on
    // screen.
    for (QWidget* c : std::initializer_list<QWidget*>{cal.LCalibReq, cal.SBTSACalib, cal.SBTSACalibM40,
                                                      cal.SBTSACalibAvg, cal.SBTSAEF})
      EXPECT_TRUE(c->isVisibleTo(w.get())) << mode << " " << c->objectName().toStdString();
    EXPECT_EQ(cal.SBTSATHRUCalib->isVisibleTo(w.get()), mode == 1);
  }
}

TEST_F(ScopeWindow, TheTSAZoomIsRememberedApartAndDroppedOnAChangedAxis) {
  ScopeAxis& x = scope().xAxis();
  // Lays an axis by hand, without a sweep. Its tick range is saved with the zoom and decides later
  // whether the X part may be restored.
  x.dataMax = 99;
  x.tickMin = 100;
  x.tickMax = 200;
  scope().ZoomTo(ScopeAxisId::X, 120, 140);
  scope().ZoomTo(ScopeAxisId::Y, -50, -10);
  w->scopeGroup->saveTSAScopeZoom();
  EXPECT_DOUBLE_EQ(w->settings.sa().XZoomingMinTSA, 120);
  EXPECT_DOUBLE_EQ(w->settings.sa().XMaxTickValueTSA, 200);
  EXPECT_DOUBLE_EQ(w->settings.sa().YZoomingMaxTSA, -10);
  EXPECT_DOUBLE_EQ(w->settings.sa().XZoomingMin, -1);  // the SA's stays as it was

  scope().ZoomOff();
  w->scopeGroup->restoreTSAScopeZoom();
  EXPECT_DOUBLE_EQ(scope().zoomMin(ScopeAxisId::X), 120);
  EXPECT_DOUBLE_EQ(scope().zoomMax(ScopeAxisId::Y), -10);

  // Another frequency axis: X comes back unzoomed, Y still zoomed.
  scope().ZoomOff();
  // The saved zoom belongs to an axis ending at 200, so with 300 its X limits no longer apply. The
  // level limits do not depend on frequency and are restored all the same.
  x.tickMax = 300;
  w->scopeGroup->restoreTSAScopeZoom();
  EXPECT_FALSE(w->scopeGroup->isScopeXZoomed());
  EXPECT_DOUBLE_EQ(scope().zoomMin(ScopeAxisId::Y), -50);
}

}  // namespace
