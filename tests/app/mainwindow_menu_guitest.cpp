#include <gtest/gtest.h>

#include <QMenu>
#include <cstdlib>
#include <memory>

#include "base/levellog.h"
#include "app/mainwindow.h"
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
    TfMIRAVOLT::commandLineArguments = [] { return std::vector<std::string>{}; };
    w = std::make_unique<TfMIRAVOLT>();
    w->SleepBeforeClose = 0;
  }
  void TearDown() override {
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
  w->hFactor = 3;
  w->FTXRXOffset = 4;
  w->ScanMethod1Click();
  EXPECT_TRUE(w->Harmonic3rd1->isChecked());
  EXPECT_TRUE(w->TXOffset1->isChecked());
  EXPECT_FALSE(w->Fundamental1->isChecked());
  EXPECT_FALSE(w->RXOffset1->isChecked());

  w->hFactor = 7;  // not a harmonic of the menu: the group stays as it was
  w->FTXRXOffset = 2;
  w->ScanMethod1Click();
  EXPECT_TRUE(w->Harmonic3rd1->isChecked());
  EXPECT_TRUE(w->Multiplier1->isChecked());
  EXPECT_FALSE(w->TXOffset1->isChecked());

  w->Fundamental1->trigger();  // disabled without a TX device: no change
  EXPECT_EQ(w->hFactor, 7);
  w->Fundamental1->setEnabled(true);
  w->Fundamental1->trigger();
  EXPECT_EQ(w->hFactor, 1);
  EXPECT_TRUE(w->Fundamental1->isChecked());
}

TEST_F(ScanMenu, ItemsDisabledWithoutTXDeviceAndSharedWithThePopup) {
  w->ScanMethod1Click();
  for (QAction* a : {w->Fundamental1, w->Harmonic3rd1, w->Harmonic5th1, w->RXOffset1, w->TXOffset1, w->Multiplier1})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  bool inPopup = false;
  for (QAction* a : w->PopupMenu1->actions())
    if (a->menu() == w->Scan1) inPopup = w->Scan1->actions().contains(w->Harmonic5th1);
  EXPECT_TRUE(inPopup);
}
