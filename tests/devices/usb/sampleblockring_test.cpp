#include "devices/usb/sampleblockring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBlock = 2048;

// A ring of 16 blocks of 2048 samples (the SDRplay row).
SampleBlockRingParams rowParams(int32_t timeoutMs = 5000) {
  SampleBlockRingParams p;
  p.blockCount = 16;
  p.minBlockSamples = kBlock;
  p.readTimeoutMs = timeoutMs;
  return p;
}

// Packets whose samples count on: sample k of the stream has I = k mod
// 30000 and Q = the packet number, so a reader sees where each came from.
struct Stream {
  SampleBlockRing& ring;
  int32_t next = 0;
  int32_t packets = 0;
  int32_t send(int32_t n, SampleBlockRing::PacketNotes notes = {}) {
    std::vector<int16_t> i(static_cast<size_t>(n)), q(static_cast<size_t>(n), int16_t(packets));
    for (auto& v : i) v = int16_t(next++ % 30000);
    ++packets;
    return ring.write(i.data(), q.data(), n, notes);
  }
  void sendBlocks(int32_t blocks) {
    for (int32_t b = 0; b < blocks; ++b) send(kBlock);
  }
};

struct Read {
  int result = 0;
  std::vector<double> I, Q;
};

Read readOnce(SampleBlockRing& ring, int32_t count, double fill = -1.0) {
  Read r;
  r.I.assign(size_t(count), fill);
  r.Q.assign(size_t(count), fill);
  r.result = ring.read(r.I.data(), r.Q.data(), count);
  return r;
}

}  // namespace

TEST(SampleBlockRing, BlockSizeIsTheRequestRaisedToTheMinimum) {
  SampleBlockRing ring(rowParams());
  struct Case {
    int32_t request, samples;
  } cases[] = {{100, 2048}, {2047, 2048}, {2048, 2048}, {8192, 8192}};
  for (const Case& c : cases) {
    EXPECT_EQ(ring.blockSamplesFor(c.request), c.samples);
    ASSERT_EQ(ring.create(c.request), 0);
    EXPECT_EQ(ring.blockSamples(), c.samples) << c.request;
    ring.destroy();
  }
}

TEST(SampleBlockRing, DeliversTheLibrarySamplesPlusTheOffsets) {
  SampleBlockRing ring(rowParams());
  ASSERT_EQ(ring.create(kBlock), 0);
  ring.setOffsets(0.25, -0.5);
  std::vector<int16_t> I(kBlock, 7), Q(kBlock, 7);
  const int16_t extremes[] = {0, -32768, 32767, -1};
  for (size_t k = 0; k < std::size(extremes); ++k) {
    I[k] = extremes[k];
    Q[k] = int16_t(-extremes[k] - 1);
  }
  ASSERT_EQ(ring.write(I.data(), Q.data(), kBlock), kBlock);

  std::vector<std::complex<double>> out(kBlock);
  ASSERT_EQ(ring.readComplex(out.data(), kBlock), 0);
  for (size_t k = 0; k < std::size(extremes); ++k) {
    EXPECT_EQ(out[k].real(), extremes[k] + 0.25);
    EXPECT_EQ(out[k].imag(), -extremes[k] - 1 - 0.5);
  }
  EXPECT_EQ(out[kBlock - 1], std::complex<double>(7.25, 6.5));
}

TEST(SampleBlockRing, ShortReadDiscardsTheRestOfItsBlockAndLongReadFillsFromSuccessiveBlocks) {
  SampleBlockRing ring(rowParams());
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  s.sendBlocks(4);

  Read a = readOnce(ring, 100);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.I[99], 99);
  // The rest of block 0 went with it: the next read starts block 1.
  Read b = readOnce(ring, kBlock + 10);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.I[0], kBlock);
  EXPECT_EQ(b.I[kBlock - 1], 2 * kBlock - 1);
  EXPECT_EQ(b.I[kBlock], 2 * kBlock) << "the request is filled from the next block, not left stale";
  EXPECT_EQ(b.I[kBlock + 9], 2 * kBlock + 9);
  Read c = readOnce(ring, kBlock);
  ASSERT_EQ(c.result, 0);
  EXPECT_EQ(c.I[0], 3 * kBlock);
}

TEST(SampleBlockRing, ReaderTimesOutWithoutConsumingAndWithoutBlocksFailsAtOnce) {
  SampleBlockRing ring(rowParams(30));
  Read none = readOnce(ring, 10);
  EXPECT_EQ(none.result, SampleBlockRing::kNoBlocks);

  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  s.send(kBlock / 2);
  Read early = readOnce(ring, 10, -7.0);
  EXPECT_EQ(early.result, SampleBlockRing::kTimedOut);
  EXPECT_EQ(early.I[0], -7.0);
  s.send(kBlock / 2);
  Read r = readOnce(ring, 10);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.I[0], 0) << "the half block written before the time-out is the first read";

  // A request of several blocks of which only some arrive in time.
  s.send(kBlock);
  Read partial = readOnce(ring, 2 * kBlock);
  EXPECT_EQ(partial.result, SampleBlockRing::kTimedOut);
}

TEST(SampleBlockRing, BlockFullAtTheDeadlineIsDeliveredAsSuccess) {
  // With no time to wait, a block that is already full is taken: it must be
  // reported as delivered, not as a time-out that silently ate it.
  SampleBlockRing ring(rowParams(0));
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  s.sendBlocks(2);
  EXPECT_EQ(readOnce(ring, kBlock).result, 0);
  EXPECT_EQ(readOnce(ring, kBlock).result, 0);
  EXPECT_EQ(readOnce(ring, kBlock).result, SampleBlockRing::kTimedOut);
}

TEST(SampleBlockRing, StoppedReaderCountsOneOverrunPerLostPacketAndKeepsTheOldestBlocks) {
  SampleBlockRing ring(rowParams());
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  s.sendBlocks(2);
  EXPECT_EQ(ring.getOverrunCount(), 0);
  ring.startOverrunCount();
  s.sendBlocks(14);  // the ring is full now
  EXPECT_EQ(ring.getOverrunCount(), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.send(kBlock / 2), 0);
  EXPECT_EQ(ring.getOverrunCount(), 5);

  Read first = readOnce(ring, kBlock);
  ASSERT_EQ(first.result, 0);
  EXPECT_EQ(first.I[0], 0);
  // One block free: a packet of 1.5 blocks fills it and loses the rest to
  // one overrun, then the next packet finds the ring full again.
  EXPECT_EQ(s.send(kBlock + kBlock / 2), kBlock);
  EXPECT_EQ(ring.getOverrunCount(), 6);
  EXPECT_EQ(s.send(10), 0);
  EXPECT_EQ(ring.getOverrunCount(), 7);
  for (int b = 1; b < 16; ++b) {
    Read r = readOnce(ring, 1);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.I[0], (b * kBlock) % 30000) << "block " << b;
  }
  Read last = readOnce(ring, 1);
  ASSERT_EQ(last.result, 0);
  EXPECT_EQ(last.Q[0], 21) << "the packet written after the overruns";

  ring.stopOverrunCount();
  EXPECT_EQ(ring.getOverrunCount(), 0);
  s.sendBlocks(20);
  EXPECT_EQ(ring.getOverrunCount(), 0) << "nothing is counted while counting is off";
  ring.startOverrunCount();
  EXPECT_EQ(ring.getOverrunCount(), 0);
}

TEST(SampleBlockRing, RetuneGateDropsUntilTheChangeAndThenTheChosenCount) {
  // K = drop count: after the packet reporting the change, K - 1 packets
  // (that one included) are dropped, and writing starts the partly filled
  // block again.
  struct Case {
    int32_t dropCount;
    int32_t firstWrittenAfterReport;  // packets after the reporting one
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropCount);
    SampleBlockRing ring(rowParams(20));
    ASSERT_EQ(ring.create(kBlock), 0);
    Stream s{ring};
    s.send(kBlock / 2);  // half a block at the old frequency
    ring.armRetune(c.dropCount);
    EXPECT_TRUE(ring.retunePending());
    EXPECT_EQ(s.send(kBlock), 0);
    EXPECT_EQ(s.send(kBlock), 0);
    const int32_t report = s.packets;
    for (int32_t p = 0; p < c.firstWrittenAfterReport; ++p)
      EXPECT_EQ(s.send(kBlock / 4, {.tunerChanged = p == 0}), 0);
    EXPECT_EQ(s.send(kBlock, {.tunerChanged = c.firstWrittenAfterReport == 0}), kBlock);
    EXPECT_FALSE(ring.retunePending());
    EXPECT_EQ(ring.dropRemaining(), 0);

    Read r = readOnce(ring, kBlock);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.Q[0], report + c.firstWrittenAfterReport) << "no sample of the old frequency";
    EXPECT_EQ(r.Q[kBlock - 1], report + c.firstWrittenAfterReport);
  }
}

TEST(SampleBlockRing, CancelledRetuneOpensTheGateAgain) {
  SampleBlockRing ring(rowParams(20));
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  ring.armRetune(3);
  EXPECT_EQ(s.send(kBlock), 0);
  ring.cancelRetune();
  EXPECT_EQ(s.send(kBlock), kBlock);
  EXPECT_EQ(readOnce(ring, 1).result, 0);
  // create() opens it too.
  ring.armRetune(3);
  ASSERT_EQ(ring.create(kBlock), 0);
  EXPECT_FALSE(ring.retunePending());
}

TEST(SampleBlockRing, DropPhaseWaitEndsWhenTheStreamStops) {
  SampleBlockRing ring(rowParams(40));
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  ring.armRetune(1000);
  s.send(10, {.tunerChanged = true});
  ASSERT_EQ(ring.dropRemaining(), 999);
  // No packet follows: the reader gives up one time-out after the last one
  // instead of waiting for the drop phase forever.
  EXPECT_EQ(readOnce(ring, 10).result, SampleBlockRing::kTimedOut);
}

TEST(SampleBlockRing, ReaderWaitingThroughADropPhaseGetsTheFirstBlockAfterIt) {
  SampleBlockRing ring(rowParams(20'000));
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  ring.armRetune(4);
  auto reader = std::async(std::launch::async, [&] { return readOnce(ring, kBlock); });
  s.send(100, {.tunerChanged = true});
  s.send(100);
  s.send(100);
  s.sendBlocks(1);
  Read r = reader.get();
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.Q[0], 3);
}

TEST(SampleBlockRing, StabilizeDropsEverythingWrittenBefore) {
  SampleBlockRing ring(rowParams(30));
  EXPECT_EQ(ring.stabilize(), 0) << "nothing to drop without blocks";
  ASSERT_EQ(ring.create(kBlock), 0);
  Stream s{ring};
  s.sendBlocks(16);
  EXPECT_EQ(ring.stabilize(), 0);
  s.sendBlocks(1);
  Read fresh = readOnce(ring, 1);
  ASSERT_EQ(fresh.result, 0);
  EXPECT_EQ(fresh.Q[0], 16);

  // A stalled stream: the first block's wait times out and the read fails.
  s.sendBlocks(3);
  std::vector<double> I(kBlock), Q(kBlock);
  EXPECT_EQ(ring.stabilize(), SampleBlockRing::kTimedOut);
  EXPECT_EQ(ring.read(I.data(), Q.data(), kBlock, true), SampleBlockRing::kNoBlocks);
}

TEST(SampleBlockRing, RateChangeWaitsForTheLibraryToReportThePreviousOne) {
  SampleBlockRing ring(rowParams());
  Stream s{ring};
  ASSERT_TRUE(ring.beginRateChange(0));
  EXPECT_FALSE(ring.beginRateChange(20)) << "the first change was never reported";
  s.send(10, {.rateChanged = true});  // reported even without blocks
  EXPECT_FALSE(ring.rateChangePending());

  ASSERT_TRUE(ring.beginRateChange(0));
  auto second = std::async(std::launch::async, [&] { return ring.beginRateChange(20'000); });
  s.send(10);
  s.send(10, {.rateChanged = true});
  EXPECT_TRUE(second.get());
  EXPECT_TRUE(ring.rateChangePending());
  ring.cancelRateChange();
  EXPECT_FALSE(ring.rateChangePending());
}

TEST(SampleBlockRing, DestroyWakesAWaitingReaderAndWriterIgnoresAnEmptyRing) {
  SampleBlockRing ring(rowParams(20'000));
  ASSERT_EQ(ring.create(kBlock), 0);
  // Whether the reader is already waiting or not, it must not wait out its
  // 20 s nor touch freed blocks.
  auto reader = std::async(std::launch::async, [&] { return readOnce(ring, kBlock).result; });
  ring.destroy();
  EXPECT_EQ(reader.get(), SampleBlockRing::kNoBlocks);

  ring.startOverrunCount();
  Stream s{ring};
  EXPECT_EQ(s.send(kBlock), 0);
  EXPECT_EQ(ring.getOverrunCount(), 0);
  EXPECT_FALSE(ring.ready());
}

TEST(SampleBlockRing, RequestBeyondTheLimitLeavesNoBlocks) {
  SampleBlockRing ring(rowParams());
  ASSERT_EQ(ring.create(kBlock), 0);
  EXPECT_EQ(ring.create(std::numeric_limits<int32_t>::max()), -1);
  EXPECT_FALSE(ring.ready());
  EXPECT_EQ(readOnce(ring, 1).result, SampleBlockRing::kNoBlocks);
}

// The writer at the pace of an 8 MS/s stream against a reader that now and
// then falls behind. Every delivered sample must come in stream order, every
// gap must be explained by an overrun, every stored sample must be read or
// still be in the ring, and the ring's count must equal the packets the
// writer saw cut short. MV_RING_STRESS_SECONDS sets the length (1 s here).
TEST(SampleBlockRing, StressAtEightMegasamplesKeepsOrderAndCountsEveryOverrun) {
  const char* env = std::getenv("MV_RING_STRESS_SECONDS");
  const double seconds = env ? std::atof(env) : 1.0;
  constexpr int32_t kPacket = 1008;
  constexpr double kRate = 8e6;

  SampleBlockRing ring(rowParams(2000));
  ASSERT_EQ(ring.create(kBlock), 0);
  ring.startOverrunCount();
  std::atomic<bool> stop{false};
  int64_t written = 0, stored = 0, cutShort = 0;

  std::thread writer([&] {
    std::vector<int16_t> I(kPacket), Q(kPacket);
    const auto start = std::chrono::steady_clock::now();
    const int64_t packets = int64_t(seconds * kRate / kPacket);
    for (int64_t p = 0; p < packets; ++p) {
      for (int32_t k = 0; k < kPacket; ++k) {
        const int64_t seq = written + k;
        I[size_t(k)] = int16_t(seq % 65536 - 32768);
        Q[size_t(k)] = int16_t(seq / 65536);
      }
      const int32_t n = ring.write(I.data(), Q.data(), kPacket);
      written += kPacket;
      stored += n;
      if (n < kPacket) ++cutShort;
      std::this_thread::sleep_until(start + std::chrono::nanoseconds(int64_t((p + 1) * kPacket / kRate * 1e9)));
    }
    stop = true;
  });

  int64_t delivered = 0, gaps = 0, reads = 0, last = -1;
  bool inOrder = true;
  std::vector<std::complex<double>> out(kBlock);
  std::vector<double> I(kBlock), Q(kBlock);
  auto take = [&](int32_t count, bool complexRead) {
    const int r = complexRead ? ring.readComplex(out.data(), count) : ring.read(I.data(), Q.data(), count);
    if (r != 0) return false;
    for (int32_t k = 0; k < count; ++k) {
      const double i = complexRead ? out[size_t(k)].real() : I[size_t(k)];
      const double q = complexRead ? out[size_t(k)].imag() : Q[size_t(k)];
      const int64_t seq = int64_t(q) * 65536 + int64_t(i) + 32768;
      if (k == 0 && seq != last + 1) ++gaps;
      if (seq <= last || (k > 0 && seq != last + 1)) inOrder = false;
      last = seq;
    }
    delivered += count;
    return true;
  };
  while (!stop) {
    take(kBlock, reads % 2 == 0);
    if (++reads % 40 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(6));  // falls behind
  }
  writer.join();
  ring.setParams(rowParams(0));
  while (take(kBlock, false)) {
  }

  std::printf("stress %.1f s: %lld samples written, %lld stored, %lld delivered, %lld packets cut short, "
              "%d overruns counted, %lld gaps seen\n",
              seconds, static_cast<long long>(written), static_cast<long long>(stored),
              static_cast<long long>(delivered), static_cast<long long>(cutShort), ring.getOverrunCount(),
              static_cast<long long>(gaps));
  EXPECT_TRUE(inOrder);
  EXPECT_GT(delivered, 0);
  EXPECT_EQ(ring.getOverrunCount(), cutShort);
  EXPECT_GT(cutShort, 0) << "the reader never fell behind far enough";
  // Data is lost only at block boundaries, so each gap follows at least one
  // packet cut short.
  EXPECT_GT(gaps, 0);
  EXPECT_LE(gaps, cutShort);
  EXPECT_GE(stored - delivered, 0);
  EXPECT_LT(stored - delivered, kBlock) << "only the partly filled block stays behind";
}
