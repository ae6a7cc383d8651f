#include "gen/generator.h"

#include <gtest/gtest.h>

#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "support/loopbackdevice.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

class TXDevice : public LoopbackDevice {
 public:
  bool noConverter = true;
  bool hasNoTXConverter() override { return noConverter; }
};

struct Rig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  TXDevice dev;
  TestDevices devices{&dev, &dev};
  ModeControl modes{s, host, devices, knobAccel, fastCycleDisabled};
  Generator gen{s, modes, modes.tx, devices};

  Rig() {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    modes.tx.attachGenerator(gen);
  }
};

}  // namespace

TEST(Generator, HarmonicLOSitsAtTheOutputsFractionWithTheToneOffset) {
  struct Case {
    int h;
    int64_t off, f, lo;
  } cases[] = {
      {3, 1'000'000, 9'000'000'000, 3'000'333'333},
      {5, 1'000'000, 9'000'000'000, 1'799'800'000},
      {7, 1'000'000, 9'000'000'000, 1'285'857'142},
      {9, 1'000'000, 9'000'000'000, 999'888'889},
      {1, 1'000'000, 100'000'000, 99'000'000},
      {1, -1'000'000, 100'000'000, 101'000'000},  // lower side
  };
  for (const auto& c : cases) EXPECT_EQ(Generator::calcHarmonicfLO(c.h, c.off, c.f), c.lo) << c.h << " " << c.off;
}

TEST(Generator, HarmonicIsChosenOnlyWhenTheDeviceCannotReachTheFrequency) {
  struct Case {
    const char* name;
    bool noConverter;
    int wanted;
    int64_t f;
    int h;
  } cases[] = {
      {"reached directly, whatever is wanted", true, 5, 5'000'000'000, 1},
      {"the wanted one reaches it", true, 5, 12'000'000'000, 5},
      {"the first that reaches it", true, 1, 12'000'000'000, 3},
      {"beyond the ninth", true, 1, 60'000'000'000, -1},
      {"a TX converter takes no harmonic", false, 1, 12'000'000'000, -1},
  };
  for (const auto& c : cases) {
    Rig r;
    r.dev.noConverter = c.noConverter;
    EXPECT_EQ(r.gen.chooseGENHarmonic(c.wanted, c.f), c.h) << c.name;
  }
}

TEST(Generator, GeneratorLOFollowsTheHarmonicAndTheSide) {
  Rig r;
  r.dev.fGEN = 9'000'000'000;
  r.modes.tx.cwOffsetGEN = 1'000'000;
  r.modes.tx.cwSideLSB = 0;
  r.s.hFactorGEN = 3;
  ASSERT_EQ(r.gen.setGENfLOTX(), 0);
  EXPECT_EQ(r.dev.txLO, 3'000'333'333);
  EXPECT_EQ(r.gen.predictGENfLOTX(), 3'000'333'333);
  // DC carries no tone offset.
  r.s.typeomod = 4;
  ASSERT_EQ(r.gen.setGENfLOTX(), 0);
  EXPECT_EQ(r.dev.txLO, 3'000'000'000);
}

TEST(Generator, SweeperLevelFailureIsAnError) {
  Rig r;
  r.dev.failAt["setTXAtt"] = -1;
  EXPECT_EQ(r.gen.setupTXForSweeper(8'000'000), -4);
}
