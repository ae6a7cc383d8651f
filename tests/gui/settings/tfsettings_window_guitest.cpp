// The settings dialog as the window runs it: "More Settings..." hands it to
// the connection machine, and a new command-server port confirmed with OK
// reaches the remote server, which listens on it afterwards; while the
// dialog is open the remote client cannot change the devices, and a device
// count whose board scan fails leaves the scope in front.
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
#include "devices/listingdevices.h"
#include "devices/pluto/plutodevice.h"
#include "engine/modecontrol.h"
#include "support/fakeiio.h"
#include <QApplication>
#include <QRadioButton>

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

namespace {
// Listing objects as the dialog builds them, the Pluto boards on a fake libiio.
ListingBuilder plutoOn(std::shared_ptr<mvtest::FakeIio> iio) {
  return [iio](const DeviceContext& c) -> std::unique_ptr<sdrdevice> {
    if (c.model == 20) return buildListingDevice(c);
    return std::make_unique<plutodevice>(plutodevice::listingContext(c.configNumber, c.model, c.logSink, iio));
  };
}
}  // namespace

TEST_F(SettingsWindow, AFailedBoardScanLeavesTheScopeInFront) {
  w = startUnthreadedVirtualWindow({"-POWERON", "-SSA"});
  fSettings = new TfSettings();
  auto iio = std::make_shared<mvtest::FakeIio>();
  iio->scanError = -26;
  fSettings->setListingBuilder(plutoOn(iio));
  ASSERT_EQ(w->scopeArea->currentWidget(), w->scopePage);
  // Two and then three devices: devices 2 and 3 are Pluto boards, whose scan fails.
  w->menus->Settings1->trigger();
  QTimer::singleShot(0, fSettings, [&] {
    fSettings->findChild<QRadioButton*>("RBTwoDevices")->setChecked(true);
    fSettings->findChild<QRadioButton*>("RBThreeDevices")->setChecked(true);
    QApplication::processEvents();
    fSettings->reject();
  });
  w->power.TimerCellulaTimer();
  QApplication::processEvents();
  drainUiQueue();
  EXPECT_EQ(w->scopeArea->currentWidget(), w->scopePage);
  EXPECT_FALSE(w->scopeHiddenForLog);
}

TEST_F(SettingsWindow, RemoteDeviceCommandsWaitForTheDialog) {
  const int port = freePort();
  cfg s(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
  s.writeBool("settings", "CMDSrvActive", true);
  s.writeInteger("settings", "CMDSrvPort", port);
  w = startUnthreadedVirtualWindow({"-POWERON"});
  fSettings = new TfSettings();
  mvtest::RemoteClient client(port, "127.0.0.1");
  ASSERT_TRUE(client.connected());
  auto step = [] { QApplication::processEvents(); };
  std::vector<mvtest::ServerPayload> whileOpen;
  bool poweredWhileOpen = false;
  w->menus->Settings1->trigger();
  QTimer::singleShot(0, fSettings, [&] {
    // Power on, start SA, power off, a centre: the devices are the dialog's now.
    poweredWhileOpen = w->power.isPoweredOn();
    for (const char* c : {"6 t0", "5 t1", "8 t2", "14 t3 100000"})
      for (const mvtest::ServerPayload& p : mvtest::exchange(client, c, step)) whileOpen.push_back(p);
    fSettings->reject();
  });
  w->power.TimerCellulaTimer();
  ASSERT_EQ(whileOpen.size(), 4u);
  for (const mvtest::ServerPayload& p : whileOpen) EXPECT_EQ(p.value, "1") << p.tag;
  EXPECT_EQ(w->power.isPoweredOn(), poweredWhileOpen);
  EXPECT_FALSE(w->modes->isSARunning());
  // Closed again: the client's command goes ahead.
  if (w->power.isPoweredOn()) {
    const auto after = mvtest::exchange(client, "5 t4", step);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].value, "0");
    EXPECT_TRUE(w->modes->isSARunning());
  } else {
    EXPECT_TRUE(mvtest::exchange(client, "6 t4", step).empty()) << "a power-on that goes ahead has no answer";
    EXPECT_TRUE(w->power.powerButtonDown());
  }
}
