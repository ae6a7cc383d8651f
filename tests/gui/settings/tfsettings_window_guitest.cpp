// The settings dialog as the window runs it: "More Settings..." hands it to
// the connection machine, and a new command-server port confirmed with OK
// reaches the remote server, which listens on it afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "app/mainwindow.h"
#include "app/devices/mainwindow_menus.h"
#include "peers/remoteclient.h"
#include "remote/tcmdsrv.h"
#include "gui/windowtest_ui.h"
#include "gui/settings/tfsettings.h"

namespace {

class SettingsWindow : public mvtest::WindowTest {
 protected:
  static int freePort() {
    tcmdsrv probe(0);
    EXPECT_EQ(probe.start(), 0);
    return probe.port();
  }
  void TearDown() override {
    w.reset();
    delete fSettings;
    fSettings = nullptr;
  }
  std::unique_ptr<TfMIRAVOLT> w;
};

}  // namespace

TEST_F(SettingsWindow, ANewServerPortConfirmedWithOkIsListenedOn) {
  configureVirtualDevice();
  const int oldPort = freePort();
  cfg s(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
  s.writeBool("settings", "CMDSrvActive", true);
  s.writeInteger("settings", "CMDSrvPort", oldPort);
  w = std::make_unique<TfMIRAVOLT>();
  fSettings = new TfSettings();
  ASSERT_TRUE(mvtest::RemoteClient(oldPort, "127.0.0.1").connected());

  runMachineToIdle(*w, clock);
  const int newPort = freePort();
  bool shown = false;
  w->menus->Settings1->trigger();
  ASSERT_EQ(w->cellulaState, 15);
  // The user, once the dialog is up: a new port, then OK.
  QTimer::singleShot(0, fSettings, [&] {
    shown = fSettings->isVisible();
    fSettings->findChild<QLineEdit*>("ECMDSrvPort")->setText(QString::number(newPort));
    fSettings->Button1Click();
  });
  w->power.TimerCellulaTimer();
  EXPECT_TRUE(shown);
  EXPECT_EQ(w->cellulaState, 0);
  EXPECT_EQ(w->settings.io().CMDSrvPort, newPort);
  EXPECT_TRUE(mvtest::RemoteClient(newPort, "127.0.0.1").connected());
  EXPECT_FALSE(mvtest::RemoteClient(oldPort, "127.0.0.1").connected());

  // Cancel after a refused OK: nothing changes, the server stays.
  w->menus->Settings1->trigger();
  QTimer::singleShot(0, fSettings, [&] {
    fSettings->findChild<QLineEdit*>("ECMDSrvPort")->setText("80");
    fSettings->Button1Click();  // refused: below 1024
    fSettings->reject();
  });
  w->power.TimerCellulaTimer();
  EXPECT_EQ(w->settings.io().CMDSrvPort, newPort);
  EXPECT_TRUE(mvtest::RemoteClient(newPort, "127.0.0.1").connected());
}
