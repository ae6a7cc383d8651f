#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/engine/mainwindow_modes.h"
#include "settings/mainsettings.h"
#include "gui/display/modestrip_ui.h"
#include "engine/modecontrol.h"
#include "peers/fakedevice.h"
#include "settings/cfg.h"
#include "platform/registry.h"
#include "base/uipost.h"
#include "gui/widgets/speedbutton.h"
#include "support/fakeclock.h"
#include "support/testenv.h"
#include "gui/windowtest_ui.h"

namespace fs = std::filesystem;

namespace {

using mvtest::ProcessEnded;

class WindowModes : public mvtest::WindowTest {
 protected:
};

TEST_F(WindowModes, StartSwitchRunsTheSpectrumAnalyzerOnTheVirtualDevice) {
  args = {"-SSA"};
  auto w = std::make_unique<TfMIRAVOLT>();
  ASSERT_TRUE(w->modes);
  EXPECT_FALSE(w->TimerSA->isActive());
  // Without power-on there is no threaded processor to run the SA.
  w->settings.sa().rSAProcThread = false;
  mvtest::FakeDevice dev(20);
  dev.connected = true;
  w->power.devices.rxDevice = w->power.devices.txDevice = &dev;
  asIfPoweredOn(*w);

  ASSERT_EQ(w->modes->autoStartModes(), 0);
  EXPECT_TRUE(w->TimerSA->isActive());
  EXPECT_TRUE(w->modes->isSARunning());
  EXPECT_TRUE(w->modeParts->modeStrip->SBSA->down());
  EXPECT_TRUE(w->modeParts->modeStrip->SBSA_P->down());

  // The button up stops it again.
  w->modeParts->modeStrip->SBSA->click();
  EXPECT_FALSE(w->TimerSA->isActive());
  EXPECT_FALSE(w->modeParts->modeStrip->SBSA_P->down());
  w->power.devices.rxDevice = w->power.devices.txDevice = nullptr;
}

// The TSA panel's carrier-off button shows a core switch: the button going
// down holds the carrier off in the core, and a change in the core moves the
// button. (A powered-off window keeps the panel disabled, so no click.)
TEST_F(WindowModes, CarrierOffButtonShowsTheCoreSwitch) {
  auto w = std::make_unique<TfMIRAVOLT>();
  auto* off = w->findChild<SpeedButton*>("SBTXTSAOff");
  ASSERT_TRUE(off);
  off->setDownState(true);
  EXPECT_TRUE(w->modes->state.tsa.on(TSAOption::TXOff));
  w->modes->state.tsa.set(TSAOption::TXOff, false);
  EXPECT_FALSE(off->down());
}

TEST_F(WindowModes, WithoutTheSwitchNothingStarts) {
  auto w = std::make_unique<TfMIRAVOLT>();
  mvtest::FakeDevice dev(20);
  dev.connected = true;
  w->power.devices.rxDevice = w->power.devices.txDevice = &dev;
  asIfPoweredOn(*w);
  EXPECT_EQ(w->modes->autoStartModes(), -1);
  EXPECT_FALSE(w->TimerSA->isActive());
  w->power.devices.rxDevice = w->power.devices.txDevice = nullptr;
}

TEST_F(WindowModes, PowerOnWithTheStartSwitchRunsTheSAAndPowerOffStopsIt) {
  // The SA's own step; the threaded processor has a test of its own.
  auto w = startUnthreadedVirtualWindow({"-SSA"});
  ASSERT_TRUE(w->powerOn);
  EXPECT_TRUE(w->modes->isSARunning());
  EXPECT_TRUE(w->modeParts->modeStrip->SBSA->down());
  EXPECT_GT(w->modes->saPointCount, 0);

  w->SBPower->click();
  EXPECT_FALSE(w->powerOn);
  EXPECT_FALSE(w->TimerSA->isActive());
  EXPECT_FALSE(w->modeParts->modeStrip->SBSA->down());
}

}  // namespace
