#include <gtest/gtest.h>

#include "settings/mainsettings_frame.h"
#include "devices/devicecontext.h"
#include "engine/powercontrol.h"
#include "engine/sastepfixture.h"

// All a new receiver needs: it opens its unit, says it receives and delivers
// samples; everything else is the base's.
class MinimalDriver : public sdrdevice {
 public:
  explicit MinimalDriver(const DeviceContext& c) : sdrdevice(c) {}
  int connect() override {
    unitOpen = true;
    return 0;
  }
  bool canRX() override { return true; }
  int readRX(double* I, double* Q, int32_t count, bool) override {
    for (int32_t k = 0; k < count; ++k) I[k] = Q[k] = (k % 2) ? 1.0 : -1.0;
    return 0;
  }
};

struct NoWindow : PowerHost {};

TEST(MinimalDriver, PowersOnSweepsTheSAAndPowersOff) {
  mvtest::StepRig sa(nullptr);
  NoWindow host;
  PowerControl pc{sa.s, host};
  sa.s.frame().sdrdevModel = 20;
  sa.s.frame().multdevices = kSingleDevice;
  pc.builder = [](const DeviceRegistration&, const DeviceContext& c) { return std::make_unique<MinimalDriver>(c); };
  ASSERT_EQ(pc.PowerON(false), 0);
  ASSERT_NE(pc.devices.rxDevice, nullptr);
  sa.devices.rxDevice = sa.devices.txDevice = pc.devices.rxDevice;
  // Within the base's default limits, which this driver keeps.
  const int before = sa.step.guards.sweepCount;
  ASSERT_EQ(sa.start(500'000, 400'000), 0);
  sa.sweeps(2);
  EXPECT_GE(sa.step.guards.sweepCount, before + 2);
  EXPECT_GT(sa.modes.saPointCount, 0);
  EXPECT_EQ(sa.modes.sa_stop(), 0);
  pc.PowerOFF();
  EXPECT_EQ(pc.devices.sdrDevice1, nullptr);
}
