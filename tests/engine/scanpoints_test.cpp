/*
 * Checks the table of spectrum points that allocSAPoints builds: its size, start levels,
 * frequencies, times, antenna and cable factors, and harmonic corrections. Layout and corrections
 * are set before the allocation or reload that should use them, because the table keeps the values
 * computed then. The last test follows the table to the processor through SAProcPushScanPoints and
 * reloadSACorrections.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "engine/modecontrol.h"
#include "modefixture.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

struct PointsTable : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  mvtest::TestDevices devices{nullptr, nullptr};
  // References to the pointers inside devices, so assigning rx or tx changes devices itself. They
  // must stay declared after it, since members are built in declaration order.
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  std::unique_ptr<RecordingDevice> dev;
  RecordingSAProc proc{j};
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};

  explicit PointsTable(bool withDevice = true) {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    if (withDevice) {
      dev = std::make_unique<RecordingDevice>(j);
      // One device serves both roles; dev owns it, rx and tx only point at it.
      rx = tx = dev.get();
    }
    // 1024-point FFT at 2.048 MS/s, one chunk: 512 points 2 kHz apart.
    editLayout(modes, [&](SALayout& l) {
      l.sRxBufferSA = 1024;
      l.saFFTOrder = 10;
      l.SampleSA = 2'048'000;
      l.nspan = 1;
      l.SASDivRett = 1.0;
      l.fStartSA = 100'000'000;
      l.fStepSA = 2000;
    });
  }
};

TEST(ScanPoints, FreshTableStartsAtTheFloorAndMinimumAtItsMirror) {
  PointsTable t;
  t.modes.points.allocSAPoints();
  ASSERT_EQ(t.modes.saPointCount, 512);
  ASSERT_EQ(t.modes.saTraceMin.size(), 512u);
  for (int i : {0, 200, 511}) {
    const ScanPoint& p = t.modes.saPoints[size_t(i)];
    EXPECT_EQ(p.level, -1000);
    EXPECT_EQ(p.maxHold, -1000);
    EXPECT_EQ(p.held, -1000);
    EXPECT_EQ(p.minHold, 1000);
    EXPECT_EQ(t.modes.saTraceLive[size_t(i)], -1000);
    EXPECT_EQ(t.modes.saTraceMax[size_t(i)], -1000);
    EXPECT_EQ(t.modes.saTraceMin[size_t(i)], 1000);
    EXPECT_EQ(p.frequency, 100'000'000 + i * 2000);
    // Each point adds one 1024-sample buffer, 500,000 ns at 2.048 MS/s, so point 200 is stamped
    // 100,000,000 ns.
    EXPECT_DOUBLE_EQ(p.timeNs, i * 1024.0 / 2'048'000 * 1e9);
  }
}

TEST(ScanPoints, TableSizeFollowsChunksOrZeroSpanCount) {
  PointsTable t;
  editLayout(t.modes, [&](SALayout& l) {
    l.nspan = 3;
    l.SASDivRett = 1.2;
  });
  t.modes.points.allocSAPoints();
  // The cast truncates after the multiplication by nspan: 512 / 1.2 is about 426.67 points a
  // chunk, 1280 for three. Truncating per chunk would give 1278.
  EXPECT_EQ(t.modes.saPointCount, int(1024 / 2.0 / 1.2 * 3));
  t.modes.zeroSpanActive = 1;
  t.modes.zsPoints = 300;
  // By the chunk formula this buffer would give 81920 points; in zero span zsPoints decides
  // instead.
  editLayout(t.modes, [&](SALayout& l) { l.sRxBufferSA = 65536; });
  t.modes.points.allocSAPoints();
  EXPECT_EQ(t.modes.saPointCount, 300);
  EXPECT_EQ(t.modes.saPoints.size(), 300u);
}

TEST(ScanPoints, FactorsAreLookedUpOncePerResolutionStep) {
  PointsTable t;
  t.modes.points.allocSAPoints();
  // 512 points over 1.022 MHz, a lookup whenever the point has moved more
  // than 100 kHz: at 0, 102 kHz, 204 kHz ... 1020 kHz.
  EXPECT_EQ(t.host.factorCalls, 11);
  EXPECT_EQ(t.modes.factorLookups, 11);
  const auto& p = t.modes.saPoints;
  // Point 50 lies exactly 100 kHz from point 0, which is not more than the step, so it keeps the
  // first factor; point 51, at 102 kHz, gets the next.
  EXPECT_DOUBLE_EQ(p[50].antennaFactor, 100.0);      // from the first lookup
  EXPECT_DOUBLE_EQ(p[51].antennaFactor, 100.102);    // the second
  EXPECT_DOUBLE_EQ(p[101].antennaFactor, 100.102);
  EXPECT_DOUBLE_EQ(p[102].antennaFactor, 100.204);
  EXPECT_DOUBLE_EQ(p[300].cableFactor, -1.0);
}

TEST(ScanPoints, FourPiOverLambdaSquaredCountsZeroHertzAsOne) {
  PointsTable t;
  editLayout(t.modes, [&](SALayout& l) {
    l.fStartSA = 0;
    l.fStepSA = 1'000'000;
  });
  t.modes.points.allocSAPoints();
  const double c = 299792458.0;
  // Taking 0 Hz as 1 Hz makes the wavelength equal to c, which keeps the division by the frequency
  // finite.
  EXPECT_DOUBLE_EQ(t.modes.saPoints[0].fourPiOverLambda2, 4 * std::numbers::pi / (c * c));
  const double lambda = c / 300'000'000.0;
  EXPECT_DOUBLE_EQ(t.modes.saPoints[300].fourPiOverLambda2, 4 * std::numbers::pi / (lambda * lambda));
}

TEST(ScanPoints, CorrectionsPerHarmonicAndPort) {
  struct {
    const char* name;
    bool device;
    int devicePort;
    int expectPort;
  } cases[] = {{"no device", false, 0, 1}, {"device without port", true, -1, 1}, {"port 2", true, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointsTable t(c.device);
    if (c.device) t.dev->rxPort = c.devicePort;
    t.host.corr[1] = 3;
    t.host.corr[3] = 5;
    t.host.corr[5] = 7;
    t.modes.saGainManual = true;
    t.modes.points.allocSAPoints();
    const ScanPoint& p = t.modes.saPoints[10];
    EXPECT_EQ(t.host.lastPort, c.expectPort);
    // The table holds the correction with its sign reversed: 3 from the host becomes -3.
    EXPECT_EQ(p.correction1, -3);
    EXPECT_EQ(p.correction3, -5);
    EXPECT_EQ(p.correction5, -7);
    EXPECT_TRUE(p.gainManual);
  }
}

TEST(ScanPoints, PushAndReloadOfCorrections) {
  PointsTable t;
  t.modes.saProc = &t.proc;
  t.modes.points.allocSAPoints();
  t.modes.points.SAProcPushScanPoints();
  EXPECT_EQ(t.proc.tablesCount, -1);  // not running: nothing handed over

  t.proc.running = true;
  t.host.corr[1] = 2;
  // A failed curve load must return its own code and leave table and processor untouched, although
  // corr[1] has already changed.
  t.host.curveLoad = -2;
  EXPECT_EQ(t.modes.points.reloadSACorrections(), -2);
  EXPECT_EQ(t.modes.saPoints[0].correction1, 0);  // table unchanged
  EXPECT_EQ(t.proc.tablesCount, -1);

  t.host.curveLoad = 0;
  t.modes.saCorrectionRef = 4;
  EXPECT_EQ(t.modes.points.reloadSACorrections(), 0);
  EXPECT_EQ(t.modes.saPoints[0].correction1, -2);
  // A successful reload also hands the table to the running processor, with no separate push.
  ASSERT_EQ(t.proc.tablesCount, 512);
  EXPECT_EQ(t.proc.corr1[511], -2);
  EXPECT_EQ(t.j.front(), "host.loadCurveCorrRX");
}

}  // namespace
