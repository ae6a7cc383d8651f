// The GPS port against a receiver on a pseudo-terminal: what a u-blox
// receiver is told when its port opens, and the reopen after a settings change.
#include <gtest/gtest.h>

#include <string>

#include "devices/gpsport.h"
#include "peers/logcapture.h"
#include "peers/ptypeer.h"

namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(GpsPort, UbloxModelIsToldTheNavigationMessagesOnOpenOthersNothing) {
  // CFG-MSG for NAV-CLOCK, NAV-DOP and NAV-PVT at rate 1, with their checksums.
  const std::string config = bytes({0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x22, 0x01, 0x2E, 0x87}) +
                             bytes({0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x04, 0x01, 0x10, 0x4B}) +
                             bytes({0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x07, 0x01, 0x13, 0x51});
  for (int model : {1, 0}) {
    SCOPED_TRACE(model);
    mvtest::PtyPeer gps;
    portTable().set(4, gps.slavePath());
    mvtest::LogCapture log;
    MainSettings s;
    s.GPSComNumber = 4;
    s.GPSModel = model;
    s.ComBaudRateGPS = 9600;
    GpsPort p(s);
    ASSERT_EQ(p.openGPSPort(), 0);
    ASSERT_TRUE(p.ApdComPortGPS->isOpen());
    EXPECT_TRUE(log.has("GPSComSer opened"));
    // A marker written after the open arrives after whatever the open sent.
    ASSERT_EQ(p.ApdComPortGPS->writeText("#", 500), 1);
    ASSERT_TRUE(gps.waitReceived(model == 1 ? config.size() + 1 : 1, 5000));
    EXPECT_EQ(gps.received(), (model == 1 ? config : std::string()) + "#");
    EXPECT_EQ(log.has("UbloxNeo EnableNAVMSG start"), model == 1);
    portTable().clear();
  }
}

TEST(GpsPort, SettingsChangeReopensAnOpenPortAndOpensAClosedOne) {
  mvtest::PtyPeer gps;
  portTable().set(4, gps.slavePath());
  mvtest::LogCapture log;
  MainSettings s;
  s.GPSComNumber = 4;
  s.ComBaudRateGPS = 9600;
  GpsPort p(s);
  p.reopenGPSPort();  // closed: opened
  ASSERT_TRUE(p.ApdComPortGPS->isOpen());
  p.reopenGPSPort();  // open: closed, then opened again when it reports closed
  EXPECT_TRUE(p.ApdComPortGPS->isOpen());
  EXPECT_EQ(p.gpsReopenPending, 0);
  EXPECT_TRUE(log.has("GPSComSer closed"));
  // A plain close stays closed.
  p.CloseGPSComSer();
  EXPECT_FALSE(p.ApdComPortGPS->isOpen());
  // No GPS port set: nothing opens, nothing is logged as a failure.
  s.GPSComNumber = 0;
  EXPECT_EQ(p.openGPSPort(), 0);
  EXPECT_FALSE(p.ApdComPortGPS->isOpen());
  EXPECT_FALSE(log.hasSubstring("Unable to open GPS serial port"));
  portTable().clear();
}
