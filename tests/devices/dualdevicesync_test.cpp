#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "devices/dualdevicesync.h"
#include "devices/virtualdevice.h"
#include "peers/gateddevice.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using mvtest::GatedDevice;

namespace {

constexpr int32_t kBlock = 64;

// Two gated receivers and the reader over them. The gates open before the
// reader goes, so no worker is left inside a read.
struct GatedPair {
  GatedPair(int32_t channelsA, int32_t channelsB) : a(channelsA, 10), b(channelsB, 20), sync(&a, &b) {}
  ~GatedPair() {
    a.open();
    b.open();
  }
  GatedDevice a, b;
  dualdevicesync sync;
};

struct Destinations {
  explicit Destinations(double fill) : I1(kBlock, fill), Q1(kBlock, fill), I2(kBlock, fill), Q2(kBlock, fill) {}
  std::vector<double> I1, Q1, I2, Q2;
};

}  // namespace

TEST(DualDeviceSync, VirtualDevicesDeliverFreshPairsWithin100ms) {
  const int32_t block = 4096;  // about 2 ms of samples at 2 MS/s
  std::unique_ptr<Virtualdevice> dev[2];
  for (auto& d : dev) {
    DeviceContext c = mvtest::testContext(Virtualdevice::kModelIndex);
    c.descriptor = "ID 1";
    d = std::make_unique<Virtualdevice>(c);
    ASSERT_EQ(d->connect(), 0);
    ASSERT_EQ(d->set_sampling_frequency(2'000'000, 0), 0);
    ASSERT_EQ(d->createRXbuf(block, 0), 0);
  }
  dualdevicesync sync(dev[0].get(), dev[1].get());
  ASSERT_EQ(sync.start(block), 0);
  EXPECT_EQ(sync.start(block), -1);  // already running
  EXPECT_EQ(sync.getRatesA(), 0);    // nothing averaged before 10 s
  EXPECT_EQ(sync.getRatesB(), 0);

  std::vector<double> I1(block, 99), Q1(block, 99), I2(block, 99), Q2(block, 99);
  for (int k = 0; k < 25; ++k) {
    // A read succeeds only with a pair completed within 100 ms of the
    // request (the timeout itself is tested on the fake clock below). On a
    // loaded machine a device thread can miss that window now and then, so
    // a miss is asked again; a reader that never delivers still fails.
    int rc = -1;
    for (int attempt = 0; attempt < 50 && rc != 0; ++attempt)
      rc = sync.getDataCh1(I1.data(), Q1.data(), I2.data(), Q2.data(), block);
    ASSERT_EQ(rc, 0) << k;
    for (const auto* v : {&I1, &Q1, &I2, &Q2})
      for (double x : *v) ASSERT_TRUE(x >= -4 && x <= 3 && x == std::floor(x)) << x;
  }
  // Single-channel devices have no second channel: nothing is written.
  std::vector<double> J(block, 99);
  EXPECT_EQ(sync.getDataCh2(J.data(), J.data(), J.data(), J.data(), block), 0);
  EXPECT_EQ(J, std::vector<double>(block, 99));

  EXPECT_EQ(sync.stop(), 0);
  EXPECT_EQ(sync.stop(), 0);
  // A new run with another block size.
  ASSERT_EQ(sync.start(block / 2), 0);
  EXPECT_EQ(sync.getDataCh1(I1.data(), Q1.data(), I2.data(), Q2.data(), block), -1);
  EXPECT_EQ(sync.getDataCh1(I1.data(), Q1.data(), I2.data(), Q2.data(), block / 2), 0);
  EXPECT_EQ(sync.stop(), 0);
}

TEST(DualDeviceSync, AcceptsOnlyBlocksCompletedAfterTheRequest) {
  GatedPair p(2, 1);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  p.a.open();
  p.b.open();
  for (int k = 0; k < 20; ++k) {
    // The waiting pair is older than the reads that follow it. A read the
    // device has just finished may still be handed over after the request,
    // so the newest acceptable block is the last one counted here.
    ASSERT_TRUE(p.a.waitCompleted(p.a.completed() + 3) && p.b.waitCompleted(p.b.completed() + 3));
    const int64_t doneA = p.a.completed(), doneB = p.b.completed();
    Destinations d(-1);
    ASSERT_EQ(p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock), 0);
    EXPECT_GE(d.I1[0], static_cast<double>(doneA));
    EXPECT_GE(d.I2[0], static_cast<double>(doneB));
    EXPECT_EQ(d.Q1[kBlock - 1], 10);  // device A, first channel
    EXPECT_EQ(d.Q2[kBlock - 1], 20);  // device B's only channel
  }
  // Second channels: A has one, B has none, so I2/Q2 stay as they were.
  Destinations d(-1);
  ASSERT_EQ(p.sync.getDataCh2(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock), 0);
  EXPECT_EQ(d.Q1[0], 11);
  EXPECT_EQ(d.I2, std::vector<double>(kBlock, -1));
  EXPECT_EQ(d.Q2, std::vector<double>(kBlock, -1));
  EXPECT_EQ(p.sync.stop(), 0);
}

TEST(DualDeviceSync, EveryReadStartsTogether) {
  GatedPair p(1, 1);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  p.a.allow(5);
  ASSERT_TRUE(p.a.waitCompleted(1));
  ASSERT_TRUE(p.b.waitBlocked());
  // B is still in its first read, so A must not begin its second.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(p.a.completed(), 1);
  p.b.allow(2);
  ASSERT_TRUE(p.a.waitCompleted(3));
  EXPECT_EQ(p.b.completed(), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(p.a.completed(), 3);
  p.a.open();
  p.b.open();
  EXPECT_EQ(p.sync.stop(), 0);
}

TEST(DualDeviceSync, OversizedRequestAndTimeout) {
  GatedPair p(1, 1);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  p.a.allow(1);
  p.b.allow(1);
  ASSERT_TRUE(p.a.waitCompleted(1) && p.b.waitCompleted(1));
  ASSERT_TRUE(p.a.waitBlocked() && p.b.waitBlocked());  // both blocks are in the copies
  ASSERT_TRUE(p.sync.isReadyA() && p.sync.isReadyB());

  Destinations d(-1);
  EXPECT_EQ(p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock + 1), -1);
  EXPECT_TRUE(p.sync.isReadyA() && p.sync.isReadyB());  // the waiting pair is untouched

  // The waiting pair predates this request and the gates stay shut: no pair.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_EQ(d.I1, std::vector<double>(kBlock, -1));
  EXPECT_FALSE(p.sync.isReadyA() || p.sync.isReadyB());
  p.a.open();
  p.b.open();
  EXPECT_EQ(p.sync.stop(), 0);
  EXPECT_EQ(p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock), -1);  // no blocks
  // Empty blocks: the workers run, read nothing and still stop.
  const int64_t reads = p.a.completed();
  ASSERT_EQ(p.sync.start(0), 0);
  EXPECT_EQ(p.sync.stop(), 0);
  EXPECT_EQ(p.a.completed(), reads);
}

TEST(DualDeviceSync, RatesAverageOverTenSeconds) {
  mvtest::FakeClock clk;
  GatedPair p(1, 1);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  p.a.allow(50);
  p.b.allow(50);
  ASSERT_TRUE(p.a.waitCompleted(50) && p.b.waitCompleted(50));
  EXPECT_EQ(p.sync.getRatesA(), 0);
  EXPECT_EQ(p.sync.getRatesB(), 0);

  clk.advanceMs(10'001);
  p.a.allow(1);
  p.b.allow(1);
  ASSERT_TRUE(p.a.waitCompleted(51) && p.b.waitCompleted(51));
  // Each worker is back at its gate only after it has counted read 51.
  ASSERT_TRUE(p.a.waitBlocked() && p.b.waitBlocked());
  EXPECT_EQ(p.sync.getRatesA(), 5);
  EXPECT_EQ(p.sync.getRatesB(), 5);
  p.a.open();
  p.b.open();
  EXPECT_EQ(p.sync.stop(), 0);
}

TEST(DualDeviceSync, FailedReadEndsDeliveryUntilTheNextStart) {
  GatedPair p(1, 1);
  p.b.failAt(3, -7);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  p.a.open();
  p.b.open();
  int rc = 0;
  Destinations d(-1);
  for (int k = 0; k < 6 && rc == 0; ++k)
    rc = p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock);
  // Either the failed status arrives with a pair, or no pair comes at all.
  EXPECT_TRUE(rc == -7 || rc == -1) << rc;
  const std::vector<double> before = d.I1;
  EXPECT_EQ(p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock), -1);
  EXPECT_EQ(d.I1, before);
  const int64_t reads = p.b.completed();
  EXPECT_EQ(reads, 3);  // nothing read after the failure

  EXPECT_EQ(p.sync.stop(), 0);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  EXPECT_EQ(p.sync.getDataCh1(d.I1.data(), d.Q1.data(), d.I2.data(), d.Q2.data(), kBlock), 0);
  EXPECT_GT(d.I2[0], 3);
  EXPECT_EQ(p.sync.stop(), 0);
}

TEST(DualDeviceSync, StopGivesUpOnAWorkerStuckInARead) {
  mvtest::FakeClock clk;
  GatedPair p(1, 1);
  ASSERT_EQ(p.sync.start(kBlock), 0);
  p.b.open();
  ASSERT_TRUE(p.a.waitBlocked());  // device A never returns from this read

  std::atomic<bool> done{false};
  std::thread ticker([&] {  // time passes for the stop's wait
    while (!done) {
      clk.advanceMs(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(p.sync.stop(), -1);
  done = true;
  ticker.join();
  EXPECT_EQ(p.sync.start(kBlock), -1);  // a worker still runs

  p.a.open();
  p.b.open();
  EXPECT_EQ(p.sync.stop(), 0);
  EXPECT_EQ(p.sync.start(kBlock), 0);
  EXPECT_EQ(p.sync.stop(), 0);
}
