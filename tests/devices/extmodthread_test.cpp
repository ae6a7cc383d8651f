#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "devices/extmodthreadbase.h"
#include "base/uipost.h"
#include "support/fakeclock.h"

namespace {

// Waits of the stop routine pass in fake time but still let the worker run.
class YieldingClock : public mvtest::FakeClock {
 public:
  void sleepNs(int64_t ns) override {
    FakeClock::sleepNs(ns);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// Polls a condition for up to two seconds of real time.
template <class F>
bool eventually(F cond) {
  for (int i = 0; i < 2000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// Streams "buffers" until asked to stop; each buffer records the offset in use.
class Streamer : public extmodthreadbase {
 public:
  using extmodthreadbase::extmodthreadbase;
  std::atomic<bool>* destroyed = nullptr;
  std::atomic<bool> ignoreTerminate{false};
  std::atomic<bool> release{false};
  std::atomic<int> buffers{0};
  ~Streamer() override {
    if (destroyed) destroyed->store(true);
  }

 protected:
  void Execute() override {
    setFinished(false);
    while (!(terminateRequested() && !ignoreTerminate) && !release) {
      applyPending();
      ++buffers;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    setFinished(true);
  }
};

std::shared_ptr<Streamer> makeStreamer(bool suspended, int format = 0) {
  return extmodthreadbase::create<Streamer>(suspended, "file.raw", format, true, 2048, 4096, 1024, -160, 7, 3, -4);
}

}  // namespace

TEST(ExtModThread, ActiveDCOffsetByFormat) {
  struct Case {
    int format;
    int32_t want;
  };
  for (Case c : {Case{0, 2048 + 7}, Case{1, -160 + 7}, Case{2, -160 + 7}, Case{3, 0}, Case{-1, 0}}) {
    auto t = makeStreamer(true, c.format);
    EXPECT_EQ(t->activeDCOffset, c.want) << c.format;
    EXPECT_EQ(t->activeTXIOffset, 3);
    EXPECT_EQ(t->activeTXQOffset, -4);
    EXPECT_TRUE(t->isFinished());
    EXPECT_FALSE(t->terminated);
  }
}

TEST(ExtModThread, PostedOffsetsApplyAtTheNextBuffer) {
  auto t = makeStreamer(true);
  t->postDCOffsetMain(100);
  t->postTXOffsets(11, 12);
  // Within the buffer in progress the old offsets stay.
  EXPECT_EQ(t->activeDCOffset, 2048 + 7);
  EXPECT_EQ(t->activeTXIOffset, 3);
  t->applyPending();  // what the run routine does before each buffer
  EXPECT_EQ(t->activeDCOffset, 2048 + 100);
  EXPECT_EQ(t->activeTXIOffset, 11);
  EXPECT_EQ(t->activeTXQOffset, 12);
  EXPECT_FALSE(t->pending);
}

TEST(ExtModThread, StopsAndReportsCompletionOnTheWindowThread) {
  YieldingClock clk;
  drainUiQueue();
  auto t = makeStreamer(false);
  int completions = 0;
  t->OnTerminate = [&](extmodthreadbase& self) {
    self.terminated = true;
    ++completions;
  };
  ASSERT_TRUE(eventually([&] { return t->buffers.load() > 2; }));
  EXPECT_FALSE(t->isFinished());
  EXPECT_EQ(t->stop(), 0);
  ASSERT_TRUE(eventually([&] { return t->workerDone(); }));
  EXPECT_FALSE(t->terminated);  // not before the window thread runs the event
  drainUiQueue();
  EXPECT_TRUE(t->terminated);
  EXPECT_EQ(completions, 1);
}

TEST(ExtModThread, WorkerThatWillNotStopIsOutlivedNotJoined) {
  YieldingClock clk;
  drainUiQueue();
  std::atomic<bool> destroyed{false};
  auto t = makeStreamer(false);
  t->destroyed = &destroyed;
  t->ignoreTerminate = true;
  ASSERT_TRUE(eventually([&] { return t->buffers.load() > 0; }));

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(t->stop(), 1);  // 5 s of (fake) waiting
  Streamer* raw = t.get();
  t.reset();  // the owner lets go: this must not wait for the worker
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_FALSE(destroyed.load());  // the worker still uses it
  EXPECT_FALSE(raw->workerDone());

  raw->release = true;
  EXPECT_TRUE(eventually([&] { return destroyed.load(); }));
  EXPECT_EQ(drainUiQueue(), 1);  // the completion finds no owner and does nothing
}
