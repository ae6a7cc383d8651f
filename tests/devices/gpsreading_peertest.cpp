// The periodic GPS reading against a receiver that sends a set of
// navigation messages once a second: the readings it reports, for the
// current receivers' longer NAV-PVT as for the older one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "settings/mainsettings_io.h"
#include "devices/gpsport.h"
#include "settings/mainsettings.h"
#include "platform/serialport.h"
#include "peers/gpssim.h"

namespace {

const mvtest::UbxFix kFix{2026, 12, 17, 14, 30, 0, true, 9, -1234567890, 453456789, 123456, 123, -456};

TEST(GpsReading, AReceiverAtOneHertzIsReadIntoValidFixes) {
  for (size_t payload : {size_t(92), size_t(84)}) {
    SCOPED_TRACE(payload);
    mvtest::GpsSim sim(kFix, 1000, payload);
    portTable().set(4, sim.slavePath());
    MainSettings s;
    s.io().GPSModel = 1;
    s.io().GPSComNumber = 4;
    s.io().ComBaudRateGPS = 9600;
    GpsPort p(s);
    Event<GpsPollDue> due;
    p.follow(due);
    std::vector<GpsReading> readings;
    Subscription sub = p.read.subscribe([&](const GpsReading& r) { readings.push_back(r); });
    ASSERT_EQ(p.openGPSPort(), 0);
    // The receiver was told the three messages, CFG-MSG for each.
    ASSERT_TRUE(sim.waitReceived(33, 5000));
    EXPECT_EQ(sim.received().substr(0, 11), std::string("\xB5\x62\x06\x01\x03\x00\x01\x22\x01\x2E\x87", 11));

    // Polls as the housekeeping gives them, until a fix came (10 s at most).
    for (int i = 0; i < 100 && (readings.empty() || !readings.back().valid); ++i) {
      due.emit(GpsPollDue{});
      usleep(100000);
    }
    ASSERT_FALSE(readings.empty());
    const GpsReading& r = readings.back();
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.data.longitude, -123.456789, 1e-9);
    EXPECT_NEAR(r.data.latitude, 45.3456789, 1e-9);
    EXPECT_NEAR(r.data.amsl, 123.456, 1e-9);
    EXPECT_EQ(r.satellites, 9);
    EXPECT_EQ(r.timeDop, 123);
    EXPECT_EQ(r.clockDrift, -456);
    EXPECT_EQ((std::vector<int>{r.year, r.month, r.day, r.hour, r.minute}), (std::vector<int>{2026, 12, 17, 14, 30}));
    EXPECT_TRUE(p.last().valid);

    // Power-off: the reader goes and no fix holds.
    p.CloseGPSComSer();
    p.dropReader();
    EXPECT_FALSE(p.last().valid);
    EXPECT_FALSE(p.receiver);
    portTable().clear();
  }
}

}  // namespace
