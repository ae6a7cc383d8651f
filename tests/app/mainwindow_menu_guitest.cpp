/*
 * Checks that the scan menu's check marks and the TSA settings follow each other in both
 * directions. The fixture builds a real main window on fresh folders and an emptied registry; the
 * tests then write settings, call ScanMethod1Click to refresh the marks, or trigger actions and
 * read the settings back.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <cstdlib>
#include <memory>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "settings/mainsettings.h"
#include "app/mainwindow.h"
#include "app/devices/mainwindow_menus.h"
#include "platform/registry.h"
#include "base/uipost.h"
#include "support/fakeclock.h"
#include "support/testenv.h"

namespace {

class ScanMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto dir = mvtest::freshDir("scanmenu");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    registry::forgetAll();
    savedArgs = TfMIRAVOLT::commandLineArguments;
    // Replaced before the window is constructed, so code that asks for arguments through this hook
    // gets an empty list.
    TfMIRAVOLT::commandLineArguments = [] { return std::vector<std::string>{}; };
    w = std::make_unique<TfMIRAVOLT>();
    w->settings.frame().SleepBeforeClose = 0;
  }
  void TearDown() override {
    // The window goes first, so that anything its destruction posts is still drained below, before
    // the saved hook returns.
    w.reset();
    drainUiQueue();
    TfMIRAVOLT::commandLineArguments = savedArgs;
    mainLevelLog().setLogFilePath("");
    registry::forgetAll();
  }

  mvtest::FakeClock clock;
  std::function<std::vector<std::string>()> savedArgs;
  std::unique_ptr<TfMIRAVOLT> w;
};

}  // namespace

TEST_F(ScanMenu, ChecksFollowTheScanMethod) {
  w->settings.tsa().hFactor = 3;
  w->settings.tsa().FTXRXOffset = 4;
  w->menus->ScanMethod1Click();
  EXPECT_TRUE(w->menus->Harmonic3rd1->isChecked());
  EXPECT_TRUE(w->menus->TXOffset1->isChecked());
  EXPECT_FALSE(w->menus->Fundamental1->isChecked());
  EXPECT_FALSE(w->menus->RXOffset1->isChecked());

  w->settings.tsa().hFactor = 7;  // not a harmonic of the menu: the group stays as it was
  // Offset 4 marked TXOffset1 above; 2 must move the mark to Multiplier1, while the harmonic mark
  // stays on the 3rd.
  w->settings.tsa().FTXRXOffset = 2;
  w->menus->ScanMethod1Click();
  EXPECT_TRUE(w->menus->Harmonic3rd1->isChecked());
  EXPECT_TRUE(w->menus->Multiplier1->isChecked());
  EXPECT_FALSE(w->menus->TXOffset1->isChecked());

  w->menus->Fundamental1->trigger();  // disabled without a TX device: no change
  EXPECT_EQ(w->settings.tsa().hFactor, 7);
  // QAction::trigger does nothing on a disabled action, so it is enabled by hand to reach the
  // handler, which takes hFactor from 7 to 1.
  w->menus->Fundamental1->setEnabled(true);
  w->menus->Fundamental1->trigger();
  EXPECT_EQ(w->settings.tsa().hFactor, 1);
  EXPECT_TRUE(w->menus->Fundamental1->isChecked());
}

TEST_F(ScanMenu, ItemsDisabledWithoutTXDeviceAndSharedWithThePopup) {
  w->menus->ScanMethod1Click();
  const MainMenus& m = *w->menus;
  for (QAction* a : {m.Fundamental1, m.Harmonic3rd1, m.Harmonic5th1, m.RXOffset1, m.TXOffset1, m.Multiplier1})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  bool inPopup = false;
  // A submenu appears in its parent as an action whose menu() is that submenu. Finding the same
  // QAction pointer inside means both menus share one enabled and checked state.
  for (QAction* a : w->PopupMenu1->actions())
    if (a->menu() == w->Scan1) inPopup = w->Scan1->actions().contains(w->menus->Harmonic5th1);
  EXPECT_TRUE(inPopup);
}
