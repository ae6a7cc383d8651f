/*
 * Checks the opening of Pluto console ports and the GPS readout without any hardware. For the
 * consoles, a fake sysfs tree is scanned by listserialCOM, and openPlutoConsolePorts hands what it
 * finds to fake serial ports that record how they were opened. For the readout, a fake receiver
 * and a fake clock drive readGPS, and the callback collects every report in a list, so a call that
 * reports nothing is visible too.
 */
#include <gtest/gtest.h>

#include "devices/consoleports.h"
#include "peers/fakeserialport.h"
#include "peers/fakesysfs.h"
#include "support/fakeclock.h"

using mvtest::FakeSerialPort;
using mvtest::FakeSysfs;

TEST(PlutoConsoles, AtMostThreeOpenedInListOrder) {
  FakeSysfs sys(false);
  // Four consoles for three ports, so the limit is really reached.
  for (int i = 0; i < 4; ++i) {
    std::string bus = "1-" + std::to_string(i + 1);
    auto dev = sys.usbDevice(bus, "0456", "b673", "PlutoSDR (ADALM-PLUTO)");
    sys.tty("ttyACM" + std::to_string(i), sys.usbInterface(dev, bus + ":1.3", "", "cdc_acm"));
  }
  listserialCOM lister(sys.root.string());
  FakeSerialPort a, b, c;
  b.setComNumber(2);
  ASSERT_EQ(b.open(), serialOk);  // a previous session's port is closed first
  EXPECT_EQ(openPlutoConsolePorts(lister, {&a, &b, &c}, 115200), 3);
  FakeSerialPort* ports[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ports[i]->isOpen());
    // The port numbers follow the tty numbers with an offset of 9: ttyACM0 is 9 and ttyACM2 is 11.
    EXPECT_EQ(ports[i]->comNumber(), 9 + i);
    EXPECT_EQ(ports[i]->state()->lastBaud, 115200);
    EXPECT_EQ(ports[i]->state()->lastPath, "/dev/ttyACM" + std::to_string(i));
  }
  // One opening by the test and one by the function, which shows that the port was reopened and
  // not just left open.
  EXPECT_EQ(b.state()->opens, 2);
}

TEST(PlutoConsoles, NoConsoleClosesAndFails) {
  FakeSysfs sys;  // one Pluto console beside other ports
  FakeSysfs empty(false);
  listserialCOM lister(empty.root.string());
  FakeSerialPort a, b, c;
  ASSERT_EQ(a.open(), serialOk);
  // With nothing found the result is -1, not 0, and the port opened beforehand ends up closed.
  EXPECT_EQ(openPlutoConsolePorts(lister, {&a, &b, &c}, 9600), -1);
  EXPECT_FALSE(a.isOpen());

  listserialCOM one(sys.root.string());
  EXPECT_EQ(openPlutoConsolePorts(one, {&a, &b, &c}, 9600), 1);
  EXPECT_TRUE(a.isOpen());
  EXPECT_FALSE(b.isOpen());
}

namespace {

// Completeness and fix are separate switches, so a test can lose either one alone.
struct FakeGps : GpsReceiver {
  bool complete = true, fix = true;
  double lat = 1, lon = 2, h = 3;
  bool poll() override { return complete; }
  bool isFixOk() override { return fix; }
  void getPosition(double& a, double& b, double& c) override {
    a = lat;
    b = lon;
    c = h;
  }
};

}  // namespace

TEST(GpsReadout, FixStaysValidForAMinute) {
  mvtest::FakeClock clock;
  std::vector<std::pair<bool, GpsData>> shown;
  GpsReadout gps([&](bool v, const GpsData& d) { shown.push_back({v, d}); });
  FakeGps rx;

  gps.readGPS(&rx, true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].first);
  EXPECT_EQ(shown[0].second.latitude, 1);
  EXPECT_EQ(shown[0].second.amsl, 3);

  // Lost fix, then incomplete sets: nothing shown while the fix holds.
  rx.fix = false;
  clock.advanceMs(30000);
  gps.readGPS(&rx, true);
  rx.complete = false;
  // 59 s after the last fix, still inside the minute.
  clock.advanceMs(29000);
  gps.readGPS(&rx, true);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(gps.valid());

  // Brings the time since the fix to 60,001 ms, just past the minute, so the next call reports the
  // loss.
  clock.advanceMs(1001);
  gps.readGPS(&rx, true);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(shown[1].first);

  // A closed port or no receiver is invalid at once, even right after a fix.
  rx.complete = rx.fix = true;
  // A new fix is reported as valid first; the clock then stands still, so the two invalid reports
  // below cannot come from the time limit.
  gps.readGPS(&rx, true);
  gps.readGPS(&rx, false);
  gps.readGPS(nullptr, true);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_TRUE(shown[2].first);
  EXPECT_FALSE(shown[3].first);
  EXPECT_FALSE(shown[4].first);
}

TEST(GpsReadout, MockSwitchShowsTheFixedPositionOnlyWithAFix) {
  mvtest::FakeClock clock;
  std::vector<std::pair<bool, GpsData>> shown;
  GpsReadout gps([&](bool v, const GpsData& d) { shown.push_back({v, d}); });
  gps.mockGPS = true;
  FakeGps rx;
  gps.readGPS(&rx, true);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second.latitude, GpsReadout::mockPosition().latitude);
  EXPECT_EQ(shown[0].second.longitude, GpsReadout::mockPosition().longitude);
  // Makes sure the mock latitude differs from the receiver's, as the checks above would otherwise
  // prove nothing.
  EXPECT_NE(shown[0].second.latitude, rx.lat);
  rx.fix = false;
  // The minute limit applies to the mock position as well: without a fix it is withdrawn after
  // 60,001 ms.
  clock.advanceMs(60001);
  gps.readGPS(&rx, true);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_FALSE(shown[1].first);
}
