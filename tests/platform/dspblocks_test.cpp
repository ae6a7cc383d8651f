/*
 * Tests the parts of a signal chain: a bounded queue, a worker thread with the same full modes, a
 * pool of reusable sample buffers, and FIR design and filtering. In the thread tests a lost
 * wake-up shows as a join() that hangs, not as a failed check. The filter tests compare against
 * expected gains and a plain convolution.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/dspblocks/boundedqueue.h"
#include "platform/dspblocks/bufferpool.h"
#include "platform/dspblocks/fir.h"
#include "platform/dspblocks/stagethread.h"

using namespace dspblocks;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(BoundedQueueTest, DropModeRefusesWhenFullBlockModeWaitsForRoom) {
  BoundedQueue<int> drop(2, FullMode::Drop);
  EXPECT_TRUE(drop.push(1));
  EXPECT_TRUE(drop.push(2));
  EXPECT_FALSE(drop.push(3));
  EXPECT_EQ(drop.dropped(), 1u);
  // The newest item is the one refused: 1 is still at the head.
  EXPECT_EQ(*drop.pop(), 1);

  BoundedQueue<int> block(1, FullMode::Block);
  block.push(1);
  std::atomic<bool> pushed{false};
  std::thread producer([&] {
    block.push(2);
    pushed = true;
  });
  // The producer can only finish once the consumer makes room.
  EXPECT_EQ(*block.pop(), 1);
  producer.join();
  EXPECT_TRUE(pushed);
  EXPECT_EQ(*block.pop(), 2);
}

// A producer waiting on a full queue goes on once the queue has drained to
// its refill level (at the first free place by default).
TEST(BoundedQueueTest, BlockedProducerGoesOnAtTheRefillLevel) {
  // The queue starts with 3 items. One pop leaves 2, which already meets levels SIZE_MAX and 3;
  // level 1 needs two pops and level 0 needs all three.
  struct Case { size_t level; int popsToRelease; } cases[] = {{SIZE_MAX, 1}, {3, 1}, {1, 2}, {0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    BoundedQueue<int> q(3, FullMode::Block);
    q.setRefillLevel(c.level);
    for (int i = 0; i < 3; ++i) q.push(i);
    // The pops must wait until this push is really blocked, or it could find room by itself and
    // the level would go untested.
    std::thread producer([&] { EXPECT_TRUE(q.push(3)); });
    while (q.waitingProducers() == 0) std::this_thread::yield();
    for (int i = 0; i < c.popsToRelease; ++i) EXPECT_EQ(*q.pop(), i);
    producer.join();  // hangs if the producer is never woken
    // What the pops left plus the released item: for level 1 that is 3 - 2 + 1 = 2.
    EXPECT_EQ(q.size(), size_t(3 - c.popsToRelease + 1));
    for (int i = c.popsToRelease; i < 4; ++i) EXPECT_EQ(*q.pop(), i);
  }
}

TEST(BoundedQueueTest, CloseWakesABlockedConsumerAndProducer) {
  BoundedQueue<int> q(1, FullMode::Block);
  std::thread consumer([&] { EXPECT_FALSE(q.pop().has_value()); });
  // This may run before or after the consumer begins to wait, and pop() must come back empty
  // either way.
  q.close();
  consumer.join();
  q.reopen();
  q.push(1);
  // The one place is taken and nobody pops, so this push can end only through close(), and must
  // report false.
  std::thread producer([&] { EXPECT_FALSE(q.push(2)); });
  q.close();
  producer.join();
}

TEST(StageThreadTest, KeepsOrderAndRunsTheEndHookOnItsThread) {
  StageThread<int> stage(3, FullMode::Block);
  std::vector<int> seen;
  std::atomic<bool> ended{false};
  stage.start([&](int& v) { seen.push_back(v); }, [&] { ended = true; });
  for (int i = 0; i < 100; ++i) stage.push(i);
  // stop(false) has to work off what is still queued, as all 100 items are expected. seen needs no
  // lock because the test reads it only after this returns.
  stage.stop(false);
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[size_t(i)], i);
  EXPECT_TRUE(ended);
}

TEST(BufferPoolTest, SpentBuffersAreReused) {
  auto pool = BufferPool::create();
  // Kept only to compare addresses; it is not followed once b has given the buffer back.
  Samples* first;
  {
    auto b = pool->take(64);
    first = b.get();
    EXPECT_EQ(b->size(), 64u);
  }
  auto again = pool->take(64);
  EXPECT_EQ(again.get(), first);
  auto other = pool->take(64);  // the reused one is still held: a fresh buffer
  EXPECT_NE(other.get(), first);
}

TEST(FirDesign, LowPassAndBandPassShapes) {
  const double rate = 100000;
  auto lp = designLowPass(65, 5000, rate);
  EXPECT_NEAR(powerResponse(lp, 0), 1.0, 1e-9);
  // 2 * kPi * f / rate turns hertz into radians per sample, here 0.4 pi. The response is a power,
  // so 1e-4 means 40 dB down.
  EXPECT_LT(powerResponse(lp, 2 * kPi * 20000 / rate), 1e-4);
  auto bp = designBandPass(65, 20000, 30000, rate);
  EXPECT_NEAR(powerResponse(bp, 2 * kPi * 25000 / rate), 1.0, 1e-9);
  EXPECT_LT(powerResponse(bp, 0), 1e-4);
  EXPECT_LT(powerResponse(bp, 2 * kPi * 45000 / rate), 1e-4);
}

TEST(FirFilterTest, MatchesDirectConvolutionAcrossBlocks) {
  std::vector<double> taps = {0.5, -0.25, 0.125, 1.0};
  std::vector<std::complex<double>> x(50);
  for (size_t i = 0; i < x.size(); ++i) x[i] = {std::sin(0.3 * i), std::cos(0.7 * i)};
  std::vector<std::complex<double>> want(x.size());
  // k <= i takes the samples before the first as zero, so a new filter must start with an empty
  // history: want[0] is 0.5 * x[0].
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t k = 0; k < taps.size() && k <= i; ++k) want[i] += taps[k] * x[i - k];
  FirFilter f(taps);
  auto y = x;
  f.process(y.data(), 7);  // odd block sizes carry the history over
  // With four taps, the first three outputs of a block reach back into the one before: y[7] needs
  // x[4] to x[6]. The blocks of 7, 30 and 13 cover all 50 samples.
  f.process(y.data() + 7, 30);
  f.process(y.data() + 37, 13);
  for (size_t i = 0; i < x.size(); ++i) {
    EXPECT_NEAR(y[i].real(), want[i].real(), 1e-12) << i;
    EXPECT_NEAR(y[i].imag(), want[i].imag(), 1e-12) << i;
  }
}
