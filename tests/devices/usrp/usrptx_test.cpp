// Transmitting through the fake library: the worker repeats the replay
// buffer across the library's TX buffers, sends zeros while the output is
// off, streams modulation files, and reports its end; stopping it comes
// before anything it uses is released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <thread>
#include <vector>

#include "support/testenv.h"
#include "usrpfixture.h"

using namespace mvtest;

namespace {

using Samples = std::vector<int16_t>;

// The worker's end arrives through a subscription, so the handler and the test may run on
// different threads. For that reason ends is touched only under m, and cv wakes a test blocked in
// waitEnds.
class UsrpTX : public UsrpTest {
 protected:
  UsrpTX() {
    sub = workerEnded.subscribe([this](const TXWorkerEnded& e) {
      std::lock_guard<std::mutex> g(m);
      ends.push_back(e);
      cv.notify_all();
    });
  }
  // Waits for the worker's n-th end (a failsafe limit only).
  bool waitEnds(size_t n) {
    std::unique_lock<std::mutex> g(m);
    // The predicate looks at ends before it blocks, so an end that was published before this call
    // counts at once. False means that 30 seconds passed without it.
    return cv.wait_for(g, std::chrono::seconds(30), [&] { return ends.size() >= n; });
  }
  std::vector<TXWorkerEnded> endsSoFar() {
    std::lock_guard<std::mutex> g(m);
    // Returns a copy, so callers can index the result without holding m while the worker may still
    // add to ends.
    return ends;
  }
  // Waits until the condition holds (a failsafe limit only).
  template <class Pred>
  static bool eventually(Pred p) {
    for (int k = 0; k < 30'000; ++k) {
      if (p()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static std::vector<Samples> sentSoFar() {
    std::lock_guard<std::mutex> g(fakeEr().m);
    return fakeEr().sent;
  }
  // The first n sent buffers one after the other.
  static Samples stream(size_t n) {
    Samples all;
    auto sent = sentSoFar();
    // Asking for more buffers than were sent gives a shorter result and no error, so callers that
    // need a full stream check its size themselves.
    for (size_t k = 0; k < n && k < sent.size(); ++k) all.insert(all.end(), sent[k].begin(), sent[k].end());
    return all;
  }
  static std::vector<std::complex<double>> iq(std::initializer_list<std::complex<double>> v) { return v; }

  std::mutex m;
  std::condition_variable cv;
  std::vector<TXWorkerEnded> ends;
  // Members are destroyed in reverse order, so the subscription goes before ends, cv and m, which
  // its handler uses. Keep it last.
  Subscription sub;
};

TEST_F(UsrpTX, ReplayRepeatsSeamlesslyAcrossDeviceBuffers) {
  struct Case {
    const char* what;
    std::vector<std::complex<double>> block;
    double iOffset, qOffset;
    Samples pattern;  // one period of what is sent
  };
  // A device buffer holds five samples, ten values. The first block therefore wraps inside a
  // buffer and the second runs across buffer borders. In the second, 100.7 with offset 2 is sent
  // as 102, and -100.7 with offset -3 as -103.
  const Case cases[] = {
      {"shorter than the device buffer", iq({{1, -1}, {2, -2}, {3, -3}}), 0, 0, {1, -1, 2, -2, 3, -3}},
      {"longer, truncated toward zero, offsets added",
       iq({{100.7, -100.7}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}, {12, 13}}), 2, -3,
       {102, -103, 4, 0, 6, 2, 8, 4, 10, 6, 12, 8, 14, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakeEr().reset();
    usrpdevice& d = connected();
    ASSERT_EQ(d.setTXIQOffset(c.iOffset, c.qOffset), 0);
    ASSERT_EQ(d.createTXbuf(static_cast<int32_t>(c.block.size()), true), 0);
    EXPECT_TRUE(d.TXBufReady());
    EXPECT_TRUE(fakeEr().called("setUpTXStreamer sc16 sc16 '' 0"));
    ASSERT_EQ(d.sendIQ(c.block), 0);
    // The output is switched on just after the worker starts: buffers sent
    // before are silent and leave the replay at its start.
    size_t first = 0;
    for (;; ++first) {
      ASSERT_TRUE(fakeEr().waitSent(first + 1));
      // Ten zeros is a whole silent buffer. Both patterns begin with a non-zero value, so the
      // first buffer that differs is where the replay starts, and first keeps its index.
      if (fakeEr().sentAt(first) != Samples(10, 0)) break;
    }
    ASSERT_TRUE(fakeEr().waitSent(first + 6));
    const Samples s = stream(first + 6);
    ASSERT_EQ(s.size(), 10 * (first + 6));
    // The six buffers hold 60 values: ten periods of the short pattern, or four periods and four
    // values of the long one. A replay that restarted at a buffer border would fail at value 10,
    // where the short pattern must continue with its fifth value, 3.
    for (size_t k = 10 * first; k < s.size(); ++k)
      ASSERT_EQ(s[k], c.pattern[(k - 10 * first) % c.pattern.size()]) << k;
    EXPECT_EQ(d.destroyTXbuf(), 0);
  }
}

TEST_F(UsrpTX, OutputOffSendsZerosWithoutStoppingTheStream) {
  usrpdevice& d = connected();
  ASSERT_EQ(d.createTXbuf(2, true), 0);
  ASSERT_EQ(d.sendIQ(iq({{500, -500}, {700, -700}})), 0);
  ASSERT_TRUE(fakeEr().waitSent(2));
  ASSERT_EQ(d.donoffCW(false), 0);
  // The buffer in flight may still carry the signal; every one filled after
  // the switch is silent.
  const size_t n = sentSoFar().size();
  ASSERT_TRUE(fakeEr().waitSent(n + 4));
  const auto sent = sentSoFar();
  // Index n may be the buffer that was being filled during the switch, so the check starts at n +
  // 1. The wait above guarantees at least three buffers to look at.
  for (size_t k = n + 1; k < sent.size(); ++k) EXPECT_EQ(sent[k], Samples(10, 0)) << k;
  EXPECT_TRUE(endsSoFar().empty());

  ASSERT_EQ(d.donoffCW(true), 0);
  const size_t back = sentSoFar().size();
  ASSERT_TRUE(fakeEr().waitSent(back + 3));
  // Index back is skipped for the same reason as above: it may have been filled while the output
  // was still off.
  EXPECT_NE(fakeEr().sentAt(back + 1), Samples(10, 0));
}

// The refusals are met one after another: no connection, then no buffer, then three samples for a
// buffer of two. None of them may start a worker or send anything.
TEST_F(UsrpTX, SendIQRefusesABlockOfAnotherLength) {
  usrpdevice& d = make();
  EXPECT_EQ(d.sendIQ(iq({{1, 1}})), -1) << "not connected";
  connected();
  usrpdevice& c = *dev;
  EXPECT_EQ(c.sendIQ(iq({{1, 1}})), -1) << "no replay buffer";
  ASSERT_EQ(c.createTXbuf(2, true), 0);
  EXPECT_EQ(c.sendIQ(iq({{1, 1}, {2, 2}, {3, 3}})), -1);
  EXPECT_FALSE(c.isExtModRunning());
  EXPECT_TRUE(sentSoFar().empty());
}

TEST_F(UsrpTX, StoppingIsRequestedAnEndByItselfIsNot) {
  usrpdevice& d = connected();
  ASSERT_EQ(d.createTXbuf(2, true), 0);
  ASSERT_EQ(d.sendIQ(iq({{1, 1}, {2, 2}})), 0);
  ASSERT_TRUE(fakeEr().waitSent(1));
  ASSERT_EQ(d.destroyTXbuf(), 0);
  ASSERT_TRUE(waitEnds(1));
  EXPECT_TRUE(endsSoFar()[0].requested);
  EXPECT_EQ(endsSoFar()[0].device, &d);
  // This is false after a completed stop, and also further down after a worker that ended by
  // itself. The next test shows it true while a requested stop has not completed.
  EXPECT_FALSE(d.isTXThreadDead());
  EXPECT_FALSE(d.TXBufReady());
  EXPECT_TRUE(fakeEr().called("cleanTXBuffer"));

  // A failing send ends the worker: the end is reported as not requested.
  fakeEr().failSendFrom = static_cast<int>(sentSoFar().size()) + 2;
  ASSERT_EQ(d.createTXbuf(2, true), 0);
  ASSERT_EQ(d.sendIQ(iq({{1, 1}, {2, 2}})), 0);
  ASSERT_TRUE(waitEnds(2));
  EXPECT_FALSE(endsSoFar()[1].requested);
  EXPECT_FALSE(d.isTXThreadDead());
  EXPECT_FALSE(d.isExtModRunning());
  // A worker that ended by itself leaves the buffer in place, and destroying it must still
  // succeed.
  EXPECT_EQ(d.destroyTXbuf(), 0);
}

TEST_F(UsrpTX, AWorkerThatDoesNotStopKeepsItsBuffers) {
  usrpdevice& d = connected();
  std::mutex hold;
  std::unique_lock<std::mutex> held(hold);
  std::atomic<bool> inSend{false};
  // The worker blocks inside its send for as long as the test holds the mutex, and inSend tells
  // the test that it got there. Both are locals captured by reference, so the worker has to be
  // stopped before the test returns.
  fakeEr().onSend = [&] {
    inSend = true;
    std::lock_guard<std::mutex> g(hold);
  };
  ASSERT_EQ(d.createTXbuf(2, true), 0);
  ASSERT_EQ(d.sendIQ(iq({{1, 1}, {2, 2}})), 0);
  ASSERT_TRUE(eventually([&] { return inSend.load(); }));
  // The limit is shortened only once the worker is known to be blocked, so the stop below is
  // certain to run out of time.
  d.txStopLimit = std::chrono::milliseconds(20);
  EXPECT_EQ(d.destroyTXbuf(), -1);
  EXPECT_TRUE(logged("Stop TX thread error", -1));
  // The blocked worker may still read the buffers, so a stop that timed out must keep them. The
  // same call is repeated once the worker can move again.
  EXPECT_TRUE(d.TXBufReady());
  EXPECT_TRUE(d.isTXThreadDead()) << "the stop is still pending";
  held.unlock();
  d.txStopLimit = std::chrono::seconds(30);
  EXPECT_EQ(d.destroyTXbuf(), 0);
  EXPECT_FALSE(d.isTXThreadDead());
}

TEST_F(UsrpTX, DisconnectionStopsTheWorkerBeforeReleasingTheHandles) {
  usrpdevice& d = connected();
  ASSERT_EQ(d.createTXbuf(2, true), 0);
  ASSERT_EQ(d.sendIQ(iq({{1, 1}, {2, 2}})), 0);
  ASSERT_TRUE(fakeEr().waitSent(2));
  d.disconnessione();
  EXPECT_FALSE(d.isConnected());
  EXPECT_TRUE(fakeEr().called("clean"));
  // Once the end has been reported the worker makes no more sends, so the count read below is
  // final.
  ASSERT_TRUE(waitEnds(1));
  EXPECT_TRUE(endsSoFar()[0].requested);
  std::lock_guard<std::mutex> g(fakeEr().m);
  EXPECT_EQ(fakeEr().sendsAfterClean, 0);
}

class UsrpFile : public UsrpTX {
 protected:
  std::string file(const std::string& bytes) {
    auto p = freshDir("mod") / "mod.raw";
    writeFile(p, bytes);
    return p.string();
  }
};

TEST_F(UsrpFile, SamplesOfEachFormatAndModel) {
  struct Case {
    int model, format;
    std::string bytes;
    Samples pair;  // the file's two samples as sent
  };
  // The lengths are passed explicitly because the bytes contain zeros. Built from the literal
  // alone, this string would stop at its first byte and be empty.
  const std::string eight("\x00\x80\xff\x80", 4);
  const std::string big("\x12\x34\xff\xf0\x80\x00\x7f\xff", 8);
  const std::string little("\x34\x12\xf0\xff\x00\x80\xff\x7f", 8);
  // Format 0 takes 128 from the byte and scales it: byte 0 gives -128, sent as -2048 (times 16) or
  // -32768 (times 256), depending on the model. Formats 1 and 2 hold the same 16-bit values in big
  // and little byte order: 0x1234 is 4660, and models 34 and 37 send it shifted right by four,
  // 291.
  const Case cases[] = {
      {26, 0, eight, {-2048, 0, 2032, 0}},
      {27, 0, eight, {-32768, 0, 32512, 0}},
      {31, 0, eight, {-32768, 0, 32512, 0}},
      {34, 1, big, {291, -1, -2048, 2047}},
      {29, 1, big, {4660, -16, -32768, 32767}},
      {37, 2, little, {291, -1, -2048, 2047}},
      {31, 2, little, {4660, -16, -32768, 32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " format " << c.format);
    fakeEr().reset();
    UsrpArgs a;
    a.model = c.model;
    usrpdevice& d = connected(a);
    ASSERT_EQ(d.extModStart(file(c.bytes), c.format, true, 0), 0);
    EXPECT_EQ(fakeEr().called("setTXBandwidth 56000000.0 0"), usrpdevice::isSingleBoard(c.model));
    EXPECT_TRUE(d.isExtModRunning());
    ASSERT_TRUE(fakeEr().waitSent(2));
    // Two file samples loop through buffers of five.
    const Samples s = stream(2);
    // The two samples make four values, so the second buffer starts at k = 10 with the file's
    // second sample (10 % 4 = 2). The loop must not restart with the buffer.
    for (size_t k = 0; k < s.size(); ++k) ASSERT_EQ(s[k], c.pair[k % 4]) << k;
    EXPECT_EQ(d.destroyTXbuf(), 0);
  }
}

TEST_F(UsrpFile, OffsetsMoveTheSamples) {
  usrpdevice& d = connected();
  ASSERT_EQ(d.setTXIQOffset(3.9, -3.9), 0);
  // 8-bit: the file offset is subtracted; 16-bit: added, before the shift.
  ASSERT_EQ(d.extModStart(file(std::string("\x80\x80", 2)), 0, true, 16), 0);
  ASSERT_TRUE(fakeEr().waitSent(1));
  EXPECT_EQ(fakeEr().sentAt(0)[0], -12);  // trunc(-16 + 3.9)
  EXPECT_EQ(fakeEr().sentAt(0)[1], -19);  // trunc(-16 - 3.9)
  ASSERT_EQ(d.destroyTXbuf(), 0);
  fakeEr().reset();
  usrpdevice& b = connected();
  ASSERT_EQ(b.extModStart(file(std::string("\x00\x00\x00\x00", 4)), 1, true, 64), 0);
  ASSERT_TRUE(fakeEr().waitSent(1));
  // The stored 0 plus the file offset 64, shifted right by four, is 4. Adding the offset after the
  // shift would send 64.
  EXPECT_EQ(fakeEr().sentAt(0)[0], 4);
  EXPECT_EQ(b.destroyTXbuf(), 0);
}

TEST_F(UsrpFile, AnIncompleteGroupAtTheEndOfAReadIsSkipped) {
  usrpdevice& d = connected();
  // Five bytes: two samples and a stray byte per pass through the file.
  ASSERT_EQ(d.extModStart(file(std::string("\x80\x90\x70\x80\x01", 5)), 0, true, 0), 0);
  ASSERT_TRUE(fakeEr().waitSent(1));
  const Samples first = fakeEr().sentAt(0);
  // Byte 0x90 is 144 - 128 = 16, times 16 = 256. Two passes through the file give four samples,
  // and the fifth place in the buffer is expected as zeros, not as the start of a third pass.
  EXPECT_EQ(first, (Samples{0, 256, -256, 0, 0, 256, -256, 0, 0, 0}));
  EXPECT_EQ(d.destroyTXbuf(), 0);
}

TEST_F(UsrpFile, FileEndWithoutLoopLeavesTheWorkerIdle) {
  usrpdevice& d = connected();
  ASSERT_EQ(d.extModStart(file(std::string(12, '\x80')), 0, false, 0), 0);
  // Twelve bytes are six samples, one more than a device buffer holds, so the file runs out in the
  // second buffer. isExtModRunning then turns false although the worker is still alive.
  ASSERT_TRUE(eventually([&] { return !d.isExtModRunning(); }));
  // Still running (sleeping), not ended.
  EXPECT_TRUE(endsSoFar().empty());
  EXPECT_EQ(d.destroyTXbuf(), 0);
  ASSERT_TRUE(waitEnds(1));
  EXPECT_TRUE(endsSoFar()[0].requested);
}

TEST_F(UsrpFile, FailuresToStart) {
  usrpdevice& d = connected();
  EXPECT_EQ(d.extModStart((freshDir("none") / "missing.raw").string(), 0, true, 0), -3);
  // The missing file is noticed only after the streamer was set up, so this call is on record in
  // spite of the failure.
  EXPECT_TRUE(fakeEr().called("setUpTXStreamer sc16 sc16 '' 0"));
  EXPECT_FALSE(d.isExtModRunning());
  fakeEr().fail["setTXBandwidth"] = -2;
  EXPECT_EQ(d.extModStart(file("ab"), 0, true, 0), -1);
  // Assigning the whole map also removes the bandwidth failure. The streamer's code -17 is handed
  // to the caller as it is, while the bandwidth's -2 came back as -1.
  fakeEr().fail = {{"setUpTXStreamer", -17}};
  EXPECT_EQ(d.extModStart(file("ab"), 0, true, 0), -17);
  EXPECT_EQ(make().extModStart(file("ab"), 0, true, 0), -1) << "not connected";
}

TEST_F(UsrpFile, AReadErrorEndsTheWorkerInsteadOfLooping) {
  usrpdevice& d = connected();
  // A folder opens for reading but gives no bytes and no end of file.
  ASSERT_EQ(d.extModStart(freshDir("folder").string(), 0, true, 0), 0);
  ASSERT_TRUE(waitEnds(1));
  // Unlike the end of a file without loop, which leaves the worker idle, a read error ends it, and
  // the end counts as not requested.
  EXPECT_FALSE(endsSoFar()[0].requested);
  EXPECT_FALSE(d.isExtModRunning());
  EXPECT_EQ(d.destroyTXbuf(), 0);
}

}  // namespace
