// The SA panel in the main window: fields applied through their exit,
// knob bursts applied once after their deadline, the wheel and the labels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/devices/mainwindow_adapt.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/sapanel_ui.h"
#include "platform/registry.h"
#include "base/uipost.h"
#include "engine/housekeeping.h"
#include "engine/modecontrol.h"
#include "peers/fakedevice.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/windowtest_ui.h"

namespace {

// A virtual device that counts its SA tunings and offers a manual and an
// automatic gain mode.
class TuneCounter : public mvtest::FakeDevice {
 public:
  TuneCounter() : FakeDevice(20) {
    connected = true;
    gainModes = "manual\rAGC";
  }
  bool hasRXGainMode() override { return true; }
  int tunes = 0;
  int64_t lastTune = 0;
  int setfLORXSADirect(int64_t f, bool fast) override {
    ++tunes;
    lastTune = f;
    return FakeDevice::setfLORXSADirect(f, fast);
  }
};

class PanelWindow : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    args = {"-SSA"};
    w = std::make_unique<TfMIRAVOLT>();
    w->TimerCellula->stop();
    w->settings.sa().rSAProcThread = false;  // the SA's own step
    dev.fminSA = 1'000'000;
    dev.fmaxSA = 6'000'000'000;
    dev.fSA = 100'000'000;
    dev.SpanSA = 2'000'000;
    w->power.devices.rxDevice = w->power.devices.txDevice = &dev;
    asIfPoweredOn(*w);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_EQ(w->modes->autoStartModes(), 0);
    ASSERT_TRUE(w->modes->isSARunning());
    w->powerOn = true;  // the idle housekeeping serves a powered window only
  }
  void TearDown() override {
    w->modes->stopAllModes();
    w->powerOn = false;
    w->power.devices.rxDevice = w->power.devices.txDevice = nullptr;
    w.reset();
    WindowTest::TearDown();
  }
  // One pass of the idle housekeeping, ms after the last.
  void idle(int ms) {
    clock.advanceMs(ms);
    w->adaptParts->housekeeping->idleHousekeeping();
  }

  TuneCounter dev;
  std::unique_ptr<TfMIRAVOLT> w;
};

TEST_F(PanelWindow, EnterInTheCentreFieldAppliesTheCentreOnce) {
  NumEdit* f = w->panelParts->saPanel->VrNumEditFSA;
  f->setFocus();
  EXPECT_EQ(f->fontColour(), numeditcolour::SkyBlue);
  f->selectAll();
  QTest::keyClicks(f, "2450000");
  dev.tunes = 0;
  QTest::keyClick(f, Qt::Key_Return);
  EXPECT_EQ(dev.fSA, 2'450'000'000);
  EXPECT_EQ(dev.tunes, 1);
  EXPECT_EQ(dev.lastTune, 2'450'000'000);
  EXPECT_EQ(f->fontColour(), numeditcolour::Lime);
  EXPECT_FALSE(f->hasFocus());
  EXPECT_EQ(w->modes->layout().fStartSA, 2'450'000'000 - dev.SpanSA / 2);

  // A centre below the device's range is stored and shown as its lowest.
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, "12");
  QTest::keyClick(f, Qt::Key_Return);
  EXPECT_EQ(dev.fSA, 1'000'000);
  EXPECT_EQ(f->text(), "1000");
}

TEST_F(PanelWindow, ACentreKnobBurstReCentresOnce200msAfterTheLastTurn) {
  w->settings.sa().RXHarmonicFilter = true;  // no live retune: every tuning is a re-centre
  w->panelParts->saPanel->freqKnobStep = 1'000'000;
  dev.tunes = 0;
  const int64_t startBefore = w->modes->layout().fStartSA;
  for (int p = 1; p <= 10; ++p) {
    w->panelParts->saPanel->mKnobfSA->setPosition(p);
    idle(50);
  }
  EXPECT_EQ(dev.fSA, 114'000'000);  // six turns of 1 MHz, four of 2 MHz
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditFSA->value(), 114000);  // the field follows at once
  EXPECT_EQ(dev.tunes, 0);
  EXPECT_EQ(w->modes->layout().fStartSA, startBefore);
  idle(100);  // 150 ms after the last turn
  EXPECT_EQ(dev.tunes, 0);
  idle(60);
  EXPECT_EQ(dev.tunes, 1);
  EXPECT_EQ(dev.lastTune, 114'000'000);
  EXPECT_EQ(w->modes->layout().fStartSA, 114'000'000 - dev.SpanSA / 2);
  idle(500);
  EXPECT_EQ(dev.tunes, 1);

  // The idle second brought the acceleration back to 1; twelve quick
  // turns raise it twice, and it relaxes again.
  EXPECT_EQ(w->knobAccel, 1);
  for (int p = 11; p <= 22; ++p) w->panelParts->saPanel->mKnobfSA->setPosition(p);
  EXPECT_EQ(w->knobAccel, 3);
  idle(1000);
  idle(1000);
  EXPECT_EQ(w->knobAccel, 1);
}

TEST_F(PanelWindow, SpanKnobAppliesTheSpanASecondAfterTheLastTurn) {
  const int64_t rateBefore = w->modes->layout().SampleSA;
  for (int p = 1; p <= 3; ++p) {
    w->panelParts->saPanel->mKnobSpan->setPosition(p);
    idle(300);
  }
  EXPECT_EQ(dev.SpanSA, 5'000'000);
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditSpanSA->value(), 5);
  EXPECT_EQ(w->modes->layout().SampleSA, rateBefore);
  idle(800);
  EXPECT_GT(w->modes->layout().SampleSA, rateBefore);
}

TEST_F(PanelWindow, TheWheelStepsTheFocusedKnobOnEveryFourthEvent) {
  w->settings.gen().mouseWheelDem = 3;
  w->panelParts->saPanel->mKnobSpan->setFocus();
  for (int i = 0; i < 3; ++i) w->panelParts->FormMouseWheelUp(*w);
  EXPECT_EQ(w->panelParts->saPanel->mKnobSpan->position(), 0);
  w->panelParts->FormMouseWheelUp(*w);
  EXPECT_EQ(w->panelParts->saPanel->mKnobSpan->position(), 1);
  EXPECT_EQ(w->panelParts->saPanel->mKnobfSA->position(), 0);  // only the focused knob
  EXPECT_EQ(dev.SpanSA, 3'000'000);
  // Wheel events over a knob reach the window's handler.
  auto wheel = [&](QWidget* target, int dy) {
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  };
  for (int i = 0; i < 4; ++i) wheel(w->panelParts->saPanel->mKnobSpan, 120);
  EXPECT_EQ(w->panelParts->saPanel->mKnobSpan->position(), 2);
  // Over the focused scope the Y-zoom knob steps.
  w->SLScope1->setFocus();
  const int yZoom = w->scopeGroup->mKnobYZoom->position();
  for (int i = 0; i < 4; ++i) wheel(w->SLScope1, -120);
  EXPECT_NE(w->scopeGroup->mKnobYZoom->position(), yZoom);
  w->panelParts->saPanel->mKnobSpan->setFocus();
  w->settings.gen().mouseWheelDem = 0;
  w->panelParts->FormMouseWheelDown(*w);  // from 2, below 12: round to the top, which is no step
  EXPECT_EQ(w->panelParts->saPanel->mKnobSpan->position(), 100);
  EXPECT_EQ(dev.SpanSA, 4'000'000);
  w->panelParts->FormMouseWheelDown(*w);
  EXPECT_EQ(w->panelParts->saPanel->mKnobSpan->position(), 99);
  EXPECT_EQ(dev.SpanSA, 3'000'000);
}

TEST_F(PanelWindow, StepLabelsStopAtTheirEndsAndFullBandRefusesZeroSpan) {
  auto click = [](QLabel* l, Qt::MouseButton b) { QTest::mouseClick(l, b); };
  w->panelParts->saPanel->freqKnobStep = 10'000;
  click(w->panelParts->saPanel->LKnobFSA, Qt::LeftButton);
  EXPECT_EQ(w->panelParts->saPanel->freqKnobStep, 1000);
  click(w->panelParts->saPanel->LKnobFSA, Qt::LeftButton);
  EXPECT_EQ(w->panelParts->saPanel->freqKnobStep, 1000);
  w->panelParts->saPanel->freqKnobStep = 100'000'000;
  click(w->panelParts->saPanel->LKnobFSA, Qt::RightButton);
  click(w->panelParts->saPanel->LKnobFSA, Qt::RightButton);
  EXPECT_EQ(w->panelParts->saPanel->freqKnobStep, 1'000'000'000);

  auto* zeroSpan = w->findChild<SpeedButton*>("SBZeroSpan");
  std::unique_ptr<SpeedButton> own;
  if (!zeroSpan) {
    own = std::make_unique<SpeedButton>(w.get(), "SBZeroSpan");
    zeroSpan = own.get();
  }
  zeroSpan->setDownState(true);
  const int64_t centre = dev.fSA;
  w->panelParts->saPanel->SBFullBand->click();
  EXPECT_FALSE(w->panelParts->saPanel->SBFullBand->down());
  EXPECT_EQ(dev.fSA, centre);
  zeroSpan->setDownState(false);
}

TEST_F(PanelWindow, GainModeOtherThanManualDisablesTheGainControls) {
  w->modes->proc.rxGainModes = {"manual", "AGC"};
  w->panelParts->saPanel->CBRXGainModeSA->clear();
  w->panelParts->saPanel->CBRXGainModeSA->addItems({"manual", "AGC"});
  auto choose = [&](int i) {
    w->panelParts->saPanel->CBRXGainModeSA->setCurrentIndex(i);
    emit w->panelParts->saPanel->CBRXGainModeSA->activated(i);
  };
  choose(1);
  EXPECT_EQ(w->settings.sa().RXGainModeSA, 1);
  EXPECT_FALSE(w->panelParts->saPanel->VrNumEditSARXGain->isEnabled());
  EXPECT_FALSE(w->panelParts->saPanel->mKnobRXGain->isEnabled());
  EXPECT_FALSE(w->modes->saGainManual);
  choose(0);
  EXPECT_TRUE(w->panelParts->saPanel->VrNumEditSARXGain->isEnabled());
  // Refilling the list (a device adaptation) is no choice of the user.
  w->settings.sa().RXGainModeSA = 1;
  w->panelParts->saPanel->CBRXGainModeSA->clear();
  w->panelParts->saPanel->CBRXGainModeSA->addItems({"manual", "AGC"});
  EXPECT_EQ(w->settings.sa().RXGainModeSA, 1);
  EXPECT_TRUE(w->modes->saGainManual);
}

TEST_F(PanelWindow, RectangularWindowShowsTheOffsetKnobAndRestarts) {
  EXPECT_FALSE(w->panelParts->saPanel->mKnobSampleSAOffset->isVisibleTo(w.get()));
  w->panelParts->saPanel->SBSARectWindowing->click();
  EXPECT_TRUE(w->panelParts->saPanel->mKnobSampleSAOffset->isVisibleTo(w.get()));
  EXPECT_EQ(w->panelParts->saPanel->LSampleSAOffset->text(), "+0.0 Hz");
  for (int p = 1; p <= 3; ++p) w->panelParts->saPanel->mKnobSampleSAOffset->setPosition(p);
  EXPECT_EQ(w->modes->fSampleOffsetSA, 300);
  EXPECT_EQ(w->panelParts->saPanel->LSampleSAOffset->text(), "+300.0 Hz");
  w->panelParts->saPanel->SBSARectWindowing->click();
  EXPECT_FALSE(w->panelParts->saPanel->mKnobSampleSAOffset->isVisibleTo(w.get()));

  dev.category = 4;  // a spectrometer: its channel shows as points
  w->panelParts->saPanel->SBSARectWindowing->click();
  EXPECT_EQ(w->SLScope1->channel(0).mode, ScopeChannel::Mode::Points);
  w->panelParts->saPanel->SBSARectWindowing->click();
  EXPECT_EQ(w->SLScope1->channel(0).mode, ScopeChannel::Mode::Line);
  dev.category = 0;
}

TEST_F(PanelWindow, RBWLabelSwitchesTheControlSets) {
  EXPECT_TRUE(w->panelParts->saPanel->mKnobRBW->isVisibleTo(w.get()));
  EXPECT_FALSE(w->panelParts->saPanel->mKnobFFTSize->isVisibleTo(w.get()));
  QTest::mouseClick(w->panelParts->saPanel->LRBWv, Qt::LeftButton);
  EXPECT_EQ(w->panelParts->saPanel->saControlSet, 1);
  EXPECT_TRUE(w->panelParts->saPanel->mKnobFFTSize->isVisibleTo(w.get()));
  EXPECT_FALSE(w->panelParts->saPanel->mKnobRBW->isVisibleTo(w.get()));
  w->panelParts->saPanel->updateRBWLabel();
  EXPECT_TRUE(w->panelParts->saPanel->LRBWv->text().startsWith("RBW:"));
  dev.category = 1;  // a sweep analyzer keeps the simple set
  QTest::mouseClick(w->panelParts->saPanel->LRBWv, Qt::LeftButton);
  QTest::mouseClick(w->panelParts->saPanel->LRBWv, Qt::LeftButton);
  EXPECT_EQ(w->panelParts->saPanel->saControlSet, 0);
  EXPECT_TRUE(w->panelParts->saPanel->mKnobRBW->isVisibleTo(w.get()));
  dev.category = 0;
}

}  // namespace

namespace {

// Powered on with the virtual device through the connection machine, as a
// user starts the program; the machine's idle passes apply the deferred
// knob changes.
class PoweredWindow : public mvtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.writeInteger("settings", "sdrdevModel", 20);
    store.writeInteger("settings", "SleepBeforeClose", 0);
    store.writeBool("settings", "rSAProcThread", false);
    args = {"-SSA"};
    w = std::make_unique<TfMIRAVOLT>();
    w->TimerCellula->stop();  // the test steps the machine itself
    w->show();
    ticks(200);
    drainUiQueue();
    ASSERT_TRUE(w->modes->isSARunning());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
  void TearDown() override {
    w->SBPower->click();
    w.reset();
    WindowTest::TearDown();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      w->power.TimerCellulaTimer();
      clock.advanceMs(15);
    }
  }
  void type(NumEdit* f, const char* text) {
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, text);
    QTest::keyClick(f, Qt::Key_Return);
  }
  std::pair<double, double> xTicks() {
    const ScopeAxis& x = w->SLScope1->xAxis();
    return {x.tickMin, x.tickMax};
  }
  std::unique_ptr<TfMIRAVOLT> w;
};

TEST_F(PoweredWindow, TypedCentreAndSpanAndTurnedKnobsMoveTheAxis) {
  // The device's values are shown at power-on.
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditFSA->value(), w->rxDevice->fSA / 1000);
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditSpanSA->value(), w->rxDevice->SpanSA / w->settings.sa().SAsFact);
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditSARXGain->value(), w->rxDevice->RXGainSA);
  type(w->panelParts->saPanel->VrNumEditFSA, "100000");
  type(w->panelParts->saPanel->VrNumEditSpanSA, "2");
  EXPECT_EQ(xTicks(), std::make_pair(99.0, 101.0));
  EXPECT_EQ(w->panelParts->saPanel->LRBWv->text(), "RBW:3.9 kHz");
  EXPECT_EQ(w->panelParts->saPanel->LKnobFSA->text(), "10kHz");  // the centre step follows the span
  EXPECT_TRUE(w->panelParts->saPanel->LKnobFSA->isVisibleTo(w.get()));

  QTest::mouseClick(w->panelParts->saPanel->LKnobFSA, Qt::RightButton);  // 100 kHz steps
  for (int p = 1; p <= 3; ++p) w->panelParts->saPanel->mKnobfSA->setPosition(p);
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditFSA->value(), 100300);
  EXPECT_EQ(xTicks(), std::make_pair(99.0, 101.0));  // the re-centre waits
  ticks(15);
  EXPECT_EQ(xTicks(), std::make_pair(99.3, 101.3));

  for (int p = 1; p <= 2; ++p) w->panelParts->saPanel->mKnobSpan->setPosition(p);
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditSpanSA->value(), 4);
  ticks(40);
  EXPECT_EQ(xTicks(), std::make_pair(99.3, 101.3));  // the span waits a second
  ticks(40);
  EXPECT_EQ(xTicks(), std::make_pair(98.3, 102.3));
}

// A span typed beyond what the device can sweep at this centre runs as
// the widest it can: the field shows that span and the status line says
// why, long enough to be read.
TEST_F(PoweredWindow, ASpanBeyondTheDevicesRangeShowsTheAppliedSpanAndWhy) {
  type(w->panelParts->saPanel->VrNumEditFSA, "100000");
  type(w->panelParts->saPanel->VrNumEditSpanSA, "1000");
  const int64_t applied = w->rxDevice->SpanSA;
  EXPECT_LT(applied, 1'000'000'000);
  EXPECT_EQ(w->panelParts->saPanel->VrNumEditSpanSA->value(), double(applied / w->settings.sa().SAsFact));
  auto* status = w->findChild<QLabel*>("StatusDisplay");
  ASSERT_NE(status, nullptr);
  const std::string note = status->text().toStdString();
  EXPECT_EQ(note.rfind("Span ", 0), 0u) << note;
  EXPECT_NE(note.find(" instead of 1000 MHz: "), std::string::npos) << note;
  ticks(70);  // a second of housekeeping: the note stays
  EXPECT_EQ(status->text().toStdString(), note);
  // A span the device runs as typed leaves the strip alone.
  type(w->panelParts->saPanel->VrNumEditSpanSA, "2");
  EXPECT_EQ(w->rxDevice->SpanSA, 2'000'000);
}

}  // namespace
