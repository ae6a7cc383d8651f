/*
 * Runs the HackRF streaming calls against a simulated board and checks the order of the bytes, the
 * stream's state codes, and that a stop gets back the transfers that are still out. The sample
 * callbacks take no user pointer, so they reach the running test's Probe through a file-wide
 * pointer that the fixture sets and clears. Callbacks record under the Probe's mutex while the
 * test body waits on its condition variable; the test body reads the recorded vectors directly
 * only once the stream has stopped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "devices/usb/hackrfaccess.h"
#include "devices/usb/hackrfboard.h"

using mvtest::FakeHackrf;

namespace {

// What the sample callbacks saw. RX: whether the bytes kept counting on from
// one transfer to the next. TX: fills each buffer with the count going on.
struct Probe {
  std::mutex mutex;
  std::condition_variable seen;
  int calls = 0;
  int refuseAt = -1;  // the call (counted from 1) that ends the stream
  // Wraps from 255 to 0 by itself, so the expected pattern is the byte count modulo 256.
  uint8_t next = 0;
  // Latches: one wrong byte leaves it false for good, since onTransfer only ands into it.
  bool inOrder = true;
  std::vector<int> lengths;
  std::vector<int> validLengths;
  std::vector<uint32_t> contexts;

  // The return value steers the stream: 0 lets it go on, 1 at call number refuseAt ends it. The
  // mutex is held for the whole body, so waitFor and count see a call only after its buffer has
  // been worked through.
  int onTransfer(qhrfTransfer* t, bool rx) {
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    // Caps the three vectors at 64 entries however long a stream runs; the call count and the byte
    // check go on beyond that.
    if (lengths.size() < 64) {
      lengths.push_back(t->bufferLength);
      validLengths.push_back(t->validLength);
      contexts.push_back(rx ? t->rxContext : t->txContext);
    }
    for (int i = 0; i < t->bufferLength; ++i) {
      if (rx) {
        inOrder = inOrder && t->buffer[i] == next;
      } else {
        t->buffer[i] = next;
      }
      ++next;
    }
    seen.notify_all();
    // The default refuseAt of -1 never matches, because calls is at least 1 here.
    return calls == refuseAt ? 1 : 0;
  }
  // Waits for the callbacks; false after a long time without them.
  bool waitFor(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is tested before sleeping, so callbacks that came before this call count too
    // and spurious wake-ups are ignored.
    return seen.wait_for(lock, std::chrono::seconds(60), [&] { return calls >= n; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// The callbacks dereference this unchecked, so no stream may run outside the span between the
// fixture's SetUp and TearDown.
Probe* probe = nullptr;
int rxCallback(qhrfTransfer* t) { return probe->onTransfer(t, true); }
int txCallback(qhrfTransfer* t) { return probe->onTransfer(t, false); }

class HackrfStream : public mvtest::HackrfBoardTest {
 protected:
  void SetUp() override {
    HackrfBoardTest::SetUp();
    probe = &seen;
  }
  void TearDown() override {
    // The base closes the board first, which ends a stream still running. Clearing the pointer
    // earlier would let a late callback dereference null.
    HackrfBoardTest::TearDown();
    probe = nullptr;
  }
  // Waits until the stream has ended by itself (the event thread's flags).
  bool waitForStreaming(int code) {
    // Polls the state against a deadline; the steady clock keeps changes of the system time from
    // stretching or cutting the limit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (_qhrfStreaming(dev) != code)
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::yield();
    return true;
  }
  Probe seen;
};

TEST_F(HackrfStream, RxHandsOverEveryTransferInOrderWithItsContext) {
  // The board takes up this size when it is opened, so going back to 0 right afterwards leaves
  // this board at 4096 bytes and keeps the setting from leaking into later tests.
  _setUTBSize(4096);
  openBoard();
  _setUTBSize(0);
  EXPECT_EQ(_qhrfStreaming(dev), QHRF_ERROR_STREAMING_THREAD_ERR);
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 77), 0);
  EXPECT_EQ(board->transceiverMode, 1);
  // A stream keeps four transfers out, so twelve calls can only come about if completed transfers
  // are submitted again.
  ASSERT_TRUE(seen.waitFor(12));
  EXPECT_EQ(_qhrfStreaming(dev), QHRF_TRUE);
  EXPECT_EQ(_qhrfStopRx(dev), 0);
  EXPECT_EQ(board->transceiverMode, 0);
  EXPECT_EQ(_qhrfStreaming(dev), QHRF_ERROR_STREAMING_THREAD_ERR);

  EXPECT_TRUE(seen.inOrder);
  // How many callbacks arrive before the stop varies, so the expected vector takes its length from
  // the recorded one.
  EXPECT_EQ(seen.lengths, std::vector<int>(seen.lengths.size(), 4096));
  EXPECT_EQ(seen.validLengths, std::vector<int>(seen.lengths.size(), 4096));
  EXPECT_EQ(seen.contexts, std::vector<uint32_t>(seen.lengths.size(), 77));
  EXPECT_EQ(bus->inFlight(), 0);
}

TEST_F(HackrfStream, TxSendsWhatTheCallbackFilledInOrder) {
  _setUTBSize(1024);
  openBoard();
  _setUTBSize(0);
  // Exactly 40 transfers get through, which fixes the number of bytes the board keeps at 40 ×
  // 1024.
  board->allowTransfers(40);
  ASSERT_EQ(_qhrfStartTx(dev, txCallback, 5), 0);
  EXPECT_EQ(board->transceiverMode, 2);
  ASSERT_TRUE(seen.waitFor(40));
  EXPECT_EQ(_qhrfStopTx(dev), 0);

  // The first four transfers go out empty; after them the callback's bytes.
  const std::vector<uint8_t> sent = board->txKept();
  ASSERT_EQ(sent.size(), 40u * 1024);
  EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 4 * 1024), std::vector<uint8_t>(4 * 1024, 0));
  bool inOrder = true;
  // Byte 4096 is the first one the callback wrote and must be 0; byte 4352 is its 257th, where 256
  // wraps to 0 again.
  for (size_t i = 4 * 1024; i < sent.size(); ++i) inOrder = inOrder && sent[i] == static_cast<uint8_t>(i - 4 * 1024);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(seen.contexts, std::vector<uint32_t>(seen.contexts.size(), 5));
}

TEST_F(HackrfStream, StopTakesBackEveryTransferOfAStalledBoard) {
  openBoard();
  board->allowTransfers(0);
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  EXPECT_EQ(bus->inFlight(), 4);
  EXPECT_EQ(_qhrfStopRx(dev), 0);
  EXPECT_EQ(bus->inFlight(), 0);
  // All four transfers come back as cancelled, and a cancelled transfer is not handed to the
  // callback, so the count stays 0.
  EXPECT_EQ(bus->cancelledCompletions(), 4);
  EXPECT_EQ(seen.count(), 0);
}

TEST_F(HackrfStream, HundredStartStopCyclesDrainEveryCancelledTransfer) {
  _setUTBSize(512);
  openBoard();
  _setUTBSize(0);
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE(cycle);
    const bool rx = cycle % 2 == 0;
    const int before = seen.count();
    // One transfer completes, the others are still out when the stop comes:
    // every cycle has transfers to cancel, however the machine schedules.
    board->allowTransfers(1);
    ASSERT_EQ(rx ? _qhrfStartRx(dev, rxCallback, 0) : _qhrfStartTx(dev, txCallback, 0), 0);
    // The Probe's count runs on over all cycles, so the wait is relative to the count before this
    // start.
    ASSERT_TRUE(seen.waitFor(before + 1));
    ASSERT_EQ(rx ? _qhrfStopRx(dev) : _qhrfStopTx(dev), 0);
    ASSERT_EQ(bus->inFlight(), 0);
    ASSERT_EQ(bus->faults(), std::vector<std::string>{});
  }
  EXPECT_GT(bus->cancelledCompletions(), 0);
  // The board reuses its four transfers from one stream to the next; a hundred cycles must not add
  // to them.
  EXPECT_EQ(bus->liveTransfers(), 4);
}

TEST_F(HackrfStream, AStreamEndsByItselfAndTheStopStillTakesEverythingBack) {
  struct Case {
    const char* name;
    // Runs before the start, while no callback can come, so it may touch the Probe without its
    // mutex.
    void (*arrange)(FakeHackrf&, mvtest::FakeUsbBus&, Probe&);
    int state;
  };
  // The refusing call is set relative to the calls so far, because the count is not reset between
  // cases. The failing resubmit lets six submits pass: four belong to the start and two to the
  // running stream, so the seventh fails there and not in the start.
  const Case cases[] = {
      {"the callback refuses", [](FakeHackrf&, mvtest::FakeUsbBus&, Probe& p) { p.refuseAt = p.calls + 3; },
       QHRF_ERROR_STREAMING_EXIT_CALLED},
      {"a transfer fails", [](FakeHackrf& b, mvtest::FakeUsbBus&, Probe&) { b.failNextTransfer(kUsbErrorIo); },
       QHRF_ERROR_STREAMING_EXIT_CALLED},
      {"a resubmit fails",
       [](FakeHackrf&, mvtest::FakeUsbBus& bus, Probe&) { bus.failSubmitsAfter(6, kUsbErrorNoDevice); },
       QHRF_ERROR_STREAMING_EXIT_CALLED},
      {"event handling fails",
       [](FakeHackrf& b, mvtest::FakeUsbBus& bus, Probe&) {
         // With no transfer completing, only the failing event handling can end this stream.
         b.allowTransfers(0);
         bus.failEvents(kUsbErrorNoDevice);
       },
       QHRF_ERROR_STREAMING_STOPPED},
  };
  _setUTBSize(256);
  openBoard();
  _setUTBSize(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one board, bus and Probe, so what an earlier case arranged is undone first.
    seen.refuseAt = -1;
    board->allowTransfers(-1);
    c.arrange(*board, *bus, seen);
    ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
    ASSERT_TRUE(waitForStreaming(c.state));
    // The faults go before the stop, which needs working event handling to collect the cancelled
    // transfers.
    bus->failEvents(0);
    bus->failSubmitsAfter(-1);
    EXPECT_EQ(_qhrfStopRx(dev), 0);
    EXPECT_EQ(bus->inFlight(), 0);
    EXPECT_EQ(_qhrfStreaming(dev), QHRF_ERROR_STREAMING_THREAD_ERR);
  }
}

TEST_F(HackrfStream, ASecondStartWhileStreamingIsBusy) {
  openBoard();
  board->allowTransfers(0);
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  // Drops the first start's requests, so the empty list below proves that the refused starts sent
  // nothing.
  board->clearRequests();
  EXPECT_EQ(_qhrfStartTx(dev, txCallback, 0), QHRF_ERROR_BUSY);
  EXPECT_EQ(_qhrfStartRx(dev, rxCallback, 0), QHRF_ERROR_BUSY);
  EXPECT_TRUE(board->requests.empty());
  EXPECT_EQ(board->transceiverMode, 1);
  EXPECT_EQ(bus->inFlight(), 4);
  EXPECT_EQ(_qhrfStopRx(dev), 0);
}

TEST_F(HackrfStream, AFailingStartLeavesNoTransferOut) {
  openBoard();
  // The mode request fails: nothing is submitted.
  board->stalling = {1};
  EXPECT_EQ(_qhrfStartRx(dev, rxCallback, 0), QHRF_ERROR_LIBUSB);
  EXPECT_EQ(bus->inFlight(), 0);
  board->stalling.clear();

  // The third submit fails: the two before it come back first.
  board->allowTransfers(0);
  bus->failSubmitsAfter(2, kUsbErrorNoMem);
  EXPECT_EQ(_qhrfStartRx(dev, rxCallback, 0), QHRF_ERROR_LIBUSB);
  // The text must belong to the submit that failed, not to the cancelling that followed it.
  EXPECT_EQ(_qhrfGetSError(QHRF_ERROR_LIBUSB), bus->errorText(kUsbErrorNoMem));
  EXPECT_EQ(bus->inFlight(), 0);
  EXPECT_EQ(bus->cancelledCompletions(), 2);
  EXPECT_EQ(_qhrfStreaming(dev), QHRF_ERROR_STREAMING_THREAD_ERR);

  // And the board streams again.
  bus->failSubmitsAfter(-1);
  board->allowTransfers(-1);
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  EXPECT_TRUE(seen.waitFor(1));
  EXPECT_EQ(_qhrfStopRx(dev), 0);
}

TEST_F(HackrfStream, AStopOnAnIdleBoardOnlySendsModeOff) {
  openBoard();
  EXPECT_EQ(_qhrfStopRx(dev), 0);
  ASSERT_EQ(board->requests.size(), 1u);
  EXPECT_EQ(board->requests[0].request, 1);
  EXPECT_EQ(board->requests[0].value, 0);
}

TEST_F(HackrfStream, CloseWhileStreamingStopsAndFreesSafely) {
  openBoard();
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  ASSERT_TRUE(seen.waitFor(2));
  EXPECT_EQ(_qhrfClose(dev), 0);
  // TearDown closes a dev that is not null, so a handle closed here has to be cleared.
  dev = nullptr;
  EXPECT_EQ(board->transceiverMode, 0);
}

TEST_F(HackrfStream, ABoardWhoseTransfersCannotComeBackStaysOpen) {
  openBoard();
  board->allowTransfers(0);
  bus->failEvents(kUsbErrorNoDevice);
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  ASSERT_TRUE(waitForStreaming(QHRF_ERROR_STREAMING_STOPPED));
  // The refused close leaves the handle valid. dev therefore stays set, and TearDown's close has
  // to succeed once events work again.
  EXPECT_EQ(_qhrfClose(dev), QHRF_ERROR_THREAD);
  EXPECT_EQ(_setUserTransferBufferSize(dev, 1024), -2);
  EXPECT_EQ(bus->inFlight(), 4);
  EXPECT_EQ(_qhrfExit(), QHRF_ERROR_NOT_LAST_DEVICE);
  // Once events flow again the board closes.
  bus->failEvents(0);
}

TEST_F(HackrfStream, TheTransferSizeChangesOnlyWhileIdle) {
  openBoard();
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  ASSERT_TRUE(seen.waitFor(1));
  EXPECT_EQ(_setUserTransferBufferSize(dev, 2048), -2);
  EXPECT_EQ(_getUTBSize(), 262144);
  const int before = seen.count();
  // Four more callbacks show that the refused size change did not disturb the running stream.
  ASSERT_TRUE(seen.waitFor(before + 4));
  EXPECT_EQ(_qhrfStopRx(dev), 0);
  EXPECT_EQ(seen.lengths.back(), 262144);

  EXPECT_EQ(_setUserTransferBufferSize(dev, 2048), 0);
  EXPECT_EQ(_getUTBSize(), 2048);
  // Clearing also makes room under the 64-entry cap, so the lengths of the second stream get
  // recorded.
  seen.lengths.clear();
  // The board's byte pattern runs on across streams, so the Probe takes its next expected byte
  // from the board's own count.
  seen.next = static_cast<uint8_t>(board->rxBytes());
  ASSERT_EQ(_qhrfStartRx(dev, rxCallback, 0), 0);
  ASSERT_TRUE(seen.waitFor(seen.count() + 8));
  EXPECT_EQ(_qhrfStopRx(dev), 0);
  EXPECT_EQ(seen.lengths, std::vector<int>(seen.lengths.size(), 2048));
  EXPECT_TRUE(seen.inOrder);

  // Transfers that cannot be made again leave a board that refuses to stream.
  bus->failAllocs(true);
  EXPECT_EQ(_setUserTransferBufferSize(dev, 4096), -3);
  bus->failAllocs(false);
  EXPECT_EQ(_qhrfStartRx(dev, rxCallback, 0), QHRF_ERROR_NO_MEM);
  EXPECT_EQ(_setUserTransferBufferSize(dev, 0), 0);
  _setUTBSize(0);
}

}  // namespace
