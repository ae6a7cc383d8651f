// The GPS port against a receiver on a pseudo-terminal: what a u-blox
// receiver is told when its port opens, the reopen after a settings change,
// the handshake, and the navigation messages read back from real UBX frames.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/mainsettings_io.h"
#include "devices/gpsport.h"
#include "settings/mainsettings.h"
#include "peers/logcapture.h"
#include "peers/ptypeer.h"
#include "peers/ubxframes.h"

namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

using Fix = mvtest::UbxFix;
using mvtest::ubx;
std::string pvt(const Fix& f, size_t payload = 84, bool bad = false) { return mvtest::navPvt(f, payload, bad); }
std::string dop(const Fix& f) { return mvtest::navDop(f); }
std::string clock(const Fix& f) { return mvtest::navClock(f); }
std::string set(const Fix& f) { return mvtest::navSet(f); }

const Fix kGood{2026, 12, 16, 17, 45, 30, true, 9, -1234567890, 453456789, 123456, 123, -456};
// A fix whose values must never be read back.
const Fix kSpoilt{1999, 1, 2, 3, 4, 5, true, 31, 111111111, 222222222, 999999, 77, 88};

// The receiver's port open on a pty, the peer writing towards it.
struct Receiver {
  Receiver() {
    portTable().set(4, gps.slavePath());
    s.io().GPSComNumber = 4;
    s.io().GPSModel = 1;
    s.io().ComBaudRateGPS = 9600;
    EXPECT_EQ(p.openGPSPort(), 0);
  }
  ~Receiver() { portTable().clear(); }
  // Sends the stream and waits until the port holds all of it.
  void send(const std::string& stream) {
    gps.send(stream);
    for (int i = 0; i < 2000 && p.ApdComPortGPS->bytesWaiting() < int(stream.size()); ++i) usleep(1000);
    ASSERT_EQ(p.ApdComPortGPS->bytesWaiting(), int(stream.size()));
  }
  UbloxReceiver& rx() { return *p.receiver; }

  mvtest::PtyPeer gps;
  MainSettings s;
  GpsPort p{s};
};

void expectFix(UbloxReceiver& rx, const Fix& f) {
  double lat = 0, lon = 0, amsl = 0;
  rx.getPosition(lat, lon, amsl);
  EXPECT_NEAR(lon, f.lon * 1e-7, 1e-9);
  EXPECT_NEAR(lat, f.lat * 1e-7, 1e-9);
  EXPECT_NEAR(amsl, f.hMSL * 1e-3, 1e-9);
  EXPECT_EQ(rx.isFixOk(), f.fixOk);
  EXPECT_EQ(rx.getSatelliteCount(), f.numSV);
  EXPECT_EQ(rx.getTimeDop(), f.tDOP);
  EXPECT_EQ(rx.getClockDrift(), f.clkD);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  rx.getUtcDateTime(y, mo, d, h, mi, sec);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, sec}), (std::vector<int>{f.year, f.month, f.day, f.hour, f.minute, f.second}));
}

}  // namespace

TEST(GpsPort, UbloxModelIsToldTheNavigationMessagesOnOpenOthersNothing) {
  // CFG-MSG for NAV-CLOCK, NAV-DOP and NAV-PVT at rate 1, with their checksums.
  const std::string config = bytes({0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x22, 0x01, 0x2E, 0x87}) +
                             bytes({0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x04, 0x01, 0x10, 0x4B}) +
                             bytes({0xB5, 0x62, 0x06, 0x01, 0x03, 0x00, 0x01, 0x07, 0x01, 0x13, 0x51});
  {
    mvtest::PtyPeer gps;
    portTable().set(4, gps.slavePath());
    mvtest::LogCapture log;
    MainSettings s;
    s.io().GPSComNumber = 4;
    s.io().GPSModel = 1;
    s.io().ComBaudRateGPS = 9600;
    GpsPort p(s);
    ASSERT_EQ(p.openGPSPort(), 0);
    ASSERT_TRUE(p.ApdComPortGPS->isOpen());
    EXPECT_TRUE(log.has("GPSComSer opened"));
    // A marker written after the open arrives after whatever the open sent.
    ASSERT_EQ(p.ApdComPortGPS->writeText("#", 500), 1);
    ASSERT_TRUE(gps.waitReceived(config.size() + 1, 5000));
    EXPECT_EQ(gps.received(), config + "#");
    EXPECT_TRUE(log.has("UbloxNeo EnableNAVMSG start"));
    portTable().clear();
  }
  // Any other model: no reader, the port stays shut, nothing is sent.
  for (int model : {0, 2}) {
    SCOPED_TRACE(model);
    mvtest::PtyPeer gps;
    portTable().set(4, gps.slavePath());
    MainSettings s;
    s.io().GPSComNumber = 4;
    s.io().GPSModel = model;
    GpsPort p(s);
    EXPECT_EQ(p.openGPSPort(), 0);
    EXPECT_FALSE(p.receiver);
    EXPECT_FALSE(p.ApdComPortGPS->isOpen());
    EXPECT_EQ(gps.received(), "");
    portTable().clear();
  }
}

TEST(GpsPort, SettingsChangeReopensAnOpenPortAndOpensAClosedOne) {
  mvtest::PtyPeer gps;
  portTable().set(4, gps.slavePath());
  mvtest::LogCapture log;
  MainSettings s;
  s.io().GPSComNumber = 4;
  s.io().GPSModel = 1;
  s.io().ComBaudRateGPS = 9600;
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
  s.io().GPSComNumber = 0;
  EXPECT_EQ(p.openGPSPort(), 0);
  EXPECT_FALSE(p.ApdComPortGPS->isOpen());
  EXPECT_FALSE(log.hasSubstring("Unable to open GPS serial port"));
  portTable().clear();
}

TEST(GpsPort, HardwareHandshakeFollowsTheFlowControlSetting) {
  for (bool flow : {true, false}) {
    SCOPED_TRACE(flow);
    mvtest::PtyPeer gps;
    portTable().set(4, gps.slavePath());
    MainSettings s;
    s.io().GPSComNumber = 4;
    s.io().GPSModel = 1;
    s.io().GPSFlowCtl = flow;
    s.io().ComBaudRateGPS = 9600;
    GpsPort p(s);
    ASSERT_EQ(p.openGPSPort(), 0);
    auto* port = dynamic_cast<TermiosPort*>(p.ApdComPortGPS.get());
    ASSERT_NE(port, nullptr);
    termios tio{};
    ASSERT_EQ(tcgetattr(port->fd(), &tio), 0);
    EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, flow);
    portTable().clear();
  }
}

TEST(UbloxReceiver, ASetOfNavigationFramesIsReadInItsOrder) {
  Receiver r;
  // Nothing received yet: the getters read zero.
  double lat = 1, lon = 1, amsl = 1;
  r.rx().getPosition(lat, lon, amsl);
  EXPECT_EQ(lat + lon + amsl, 0.0);
  EXPECT_FALSE(r.rx().isFixOk());
  EXPECT_FALSE(r.rx().poll());
  r.send(set(kGood));
  // One frame per poll: the set completes with its NAV-CLOCK.
  EXPECT_FALSE(r.rx().poll());
  EXPECT_FALSE(r.rx().poll());
  EXPECT_TRUE(r.rx().poll());
  EXPECT_FALSE(r.rx().poll());
  expectFix(r.rx(), kGood);  // -123.456789 degrees, 123.456 m
  // A frame split over two arrivals is put together.
  Fix next = kGood;
  next.numSV = 12;
  next.fixOk = false;
  const std::string s = set(next);
  r.send(s.substr(0, 50));
  EXPECT_FALSE(r.rx().poll());
  r.send(s.substr(50));
  int polls = 0;
  while (!r.rx().poll() && ++polls < 10) {
  }
  EXPECT_EQ(polls, 2);
  expectFix(r.rx(), next);
}

TEST(UbloxReceiver, DamagedAndUnexpectedFramesAreSkipped) {
  struct Case {
    const char* what;
    std::string before;
  } cases[] = {
      {"a NAV-PVT with a bad checksum", pvt(kSpoilt, 84, true)},
      {"a truncated set, then one more whose NAV-PVT it swallows", set(kSpoilt).substr(0, 40) + set(kSpoilt)},
      {"a truncated NAV-PVT at the end of the set before", set(kSpoilt).substr(0, 60) + "\xB5"},
      {"a second sync byte loses that frame", "\xB5" + pvt(kSpoilt) + dop(kSpoilt) + clock(kSpoilt)},
      {"a NAV-PVT of a length no receiver sends, checksum good", pvt(kSpoilt, 88)},
      {"a NAV-PVT whose length field says 92 but carries 84", pvt(kSpoilt).replace(4, 1, "\x5C")},
      {"NAV-DOP and NAV-CLOCK while a NAV-PVT is awaited", dop(kSpoilt) + clock(kSpoilt)},
      {"another message class and line noise", ubx(0x0A, 0x04, std::vector<uint8_t>(40, 0x62)) + "\x62\xB5\x00\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Receiver r;
    // Two good sets: a damaged frame may take the next frame's bytes with it.
    r.send(c.before + set(kGood) + set(kGood));
    int sets = 0;
    for (int i = 0; i < 20; ++i) {
      if (r.rx().poll()) ++sets;
      EXPECT_NE(r.rx().getSatelliteCount(), kSpoilt.numSV);
      EXPECT_NE(r.rx().getTimeDop(), kSpoilt.tDOP);
      EXPECT_NE(r.rx().getClockDrift(), kSpoilt.clkD);
    }
    EXPECT_GE(sets, 1);
    expectFix(r.rx(), kGood);
  }
}

TEST(UbloxReceiver, CurrentReceiversLongerNavPvtIsReadLikeTheOlderOne) {
  Receiver r;
  Fix longer = kGood;
  longer.numSV = 17;
  r.send(pvt(longer, 92) + dop(longer) + clock(longer) + set(kGood));
  int sets = 0;
  for (int i = 0; i < 3; ++i) sets += r.rx().poll() ? 1 : 0;
  ASSERT_EQ(sets, 1);
  expectFix(r.rx(), longer);
  for (int i = 0; i < 3; ++i) sets += r.rx().poll() ? 1 : 0;
  EXPECT_EQ(sets, 2);
  expectFix(r.rx(), kGood);
}

TEST(UbloxReceiver, AReopenedPortStartsAtTheNextNavPvt) {
  Receiver r;
  r.send(pvt(kSpoilt));
  EXPECT_FALSE(r.rx().poll());  // NAV-PVT taken, NAV-DOP awaited
  r.p.reopenGPSPort();
  ASSERT_TRUE(r.p.ApdComPortGPS->isOpen());
  // A NAV-DOP and NAV-CLOCK now do not finish the set begun before.
  r.send(dop(kGood) + clock(kGood) + set(kGood));
  int sets = 0;
  for (int i = 0; i < 10; ++i) sets += r.rx().poll() ? 1 : 0;
  EXPECT_EQ(sets, 1);
  expectFix(r.rx(), kGood);
}
