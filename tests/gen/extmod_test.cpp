/*
 * Starts, stops and retunes the generator's file modulation on a fake transmitter that records
 * each call and can be told to fail at one. The samples go out in one of two ways: the device
 * streams on its own, or it makes a worker thread that the generator holds. The end of a worker
 * reaches the generator through the UI queue, so tests with a thread must drain that queue before
 * they look at the terminated mark. Waits for a worker use real time and are bounded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "settings/mainsettings_gen.h"
#include "base/uipost.h"
#include "devices/pluto/extmodthreadpluto.h"
#include "peers/logcapture.h"
#include "support/workerclock.h"
#include "support/fakeiio.h"
#include "support/testenv.h"
#include "genrig.h"

using namespace mvtest;

namespace {

// A stream that runs until it is asked to stop.
class HeldStream : public extmodthreadbase {
 public:
  // Execute below opens no file, so the name given to the base need not exist.
  explicit HeldStream(bool suspended) : extmodthreadbase(suspended, "held.raw", 0, false, 0, 4096, 1, 0, 0, 0, 0) {}

 protected:
  void Execute() override {
    // Cleared before running is set, so a test that has seen running can rely on the finished flag
    // belonging to this run.
    setFinished(false);
    running = true;
    while (!terminateRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 public:
  // Atomic because the worker writes it while the test polls it.
  std::atomic<bool> running{false};
};

// Polls for about ten seconds at most. The condition is evaluated once more after the loop to tell
// success from a timeout, so it must be repeatable and free of side effects.
template <class F>
bool eventually(F cond) {
  for (int i = 0; i < 10000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return cond();
}

struct ExtRig : GenRig {
  // The stop's polling sleeps cost fake time and let the worker run.
  WorkerFriendlyClock clock;
  // Messages left by an earlier test are drained first, or they would be delivered into this rig.
  // The settings describe a start that gets as far as asking for a thread; type 5 is file
  // modulation and rate index 14 gives 2.4 MS/s.
  ExtRig() {
    drainUiQueue();
    s.gen().typeomod = 5;
    s.gen().EXTFileMod_PathFileName = "/data/voice.raw";
    s.gen().EXTFileMod_samplerate = 14;
    s.gen().EXTFileMod_format = 2;
    s.gen().EXTFileMod_loop = true;
    s.gen().EXTFileMod_DCoffsetMain = -40;
    dev.fGEN = 433'920'000;
  }
  // Call this before the start, which is when the device is asked for a thread.
  void heldThreads() {
    dev.makeThread = [](const GenTXDevice::ExtModStart&) { return extmodthreadbase::create<HeldStream>(false); };
  }
  // The cast holds only after heldThreads, as any other factory makes a different class. Without a
  // thread the result is null.
  HeldStream* held() { return static_cast<HeldStream*>(gen.extModThread().get()); }
  // A held stream never ends by itself. It is stopped before the drain so that what it posts at
  // its end is still handled while the rig exists.
  ~ExtRig() {
    if (gen.extModThread()) gen.extModThread()->stop();
    drainUiQueue();
  }
};

}  // namespace

TEST(ExtModulation, StartCodes) {
  // Each row breaks one step and expects the code of that step. The LO is set twice in a start,
  // first parked and then tuned, so #1 and #2 fail different calls with different codes. With
  // nothing broken the start ends at -8, because this rig has no thread factory.
  struct Case {
    const char* what;
    std::function<void(ExtRig&)> setUp;
    int code;
  } cases[] = {
      {"no file", [](ExtRig& r) { r.s.gen().EXTFileMod_PathFileName.clear(); }, -5},
      {"not connected", [](ExtRig& r) { r.dev.connected = false; }, -2},
      {"rate index 25", [](ExtRig& r) { r.s.gen().EXTFileMod_samplerate = 25; }, -3},
      {"rate index -1", [](ExtRig& r) { r.s.gen().EXTFileMod_samplerate = -1; }, -3},
      {"LO not parked", [](ExtRig& r) { r.dev.failAt["setfLOTX#1"] = -1; }, -6},
      {"rate refused", [](ExtRig& r) { r.dev.failAt["set_sampling_frequency"] = -1; }, -4},
      {"bandwidth refused", [](ExtRig& r) { r.dev.failAt["set_rf_bandwidth"] = -1; }, -10},
      {"LO not set", [](ExtRig& r) { r.dev.failAt["setfLOTX#2"] = -1; }, -7},
      {"no thread", [](ExtRig&) {}, -8},
      {"own stream refused",
       [](ExtRig& r) {
         // Without this the start would ask for a thread and end at -8 before reaching the
         // device's own stream.
         r.dev.ownStream = true;
         r.dev.failAt["extModStart"] = -1;
       },
       -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtRig r;
    c.setUp(r);
    EXPECT_EQ(r.gen.startExtModulation(), c.code);
  }
}

TEST(ExtModulation, MissingFileChangesNothingOnTheDevice) {
  ExtRig r;
  r.s.gen().EXTFileMod_PathFileName.clear();
  ASSERT_EQ(r.gen.startExtModulation(), -5);
  EXPECT_TRUE(r.dev.calls.empty());
}

// A stream that could only send silence until stopped is refused, with a
// line in the log, before the device changes: a format that is none of the
// three, a file too short for one I/Q sample of its format.
TEST(ExtModulation, AStreamWithoutASampleIsRefusedAtTheStart) {
  const auto dir = freshDir("extmodshort");
  auto file = [&](const char* name, size_t bytes) {
    const auto p = dir / name;
    // The temporary stream is closed at the end of the statement, so the file has its full size
    // before the start looks at it.
    std::ofstream(p) << std::string(bytes, 'x');
    return p.string();
  };
  struct Case {
    const char* what;
    std::string path;
    int format;
    int code;
    std::string line;
  } cases[] = {
      {"format 7", "/data/voice.raw", 7, -11, "External modulation: unknown file format"},
      {"format -1", "/data/voice.raw", -1, -11, "External modulation: unknown file format"},
      {"one byte of 8-bit", file("one.raw", 1), 0, -12, "External modulation: no whole sample in "},
      {"three bytes of 16-bit", file("three.raw", 3), 2, -12, "External modulation: no whole sample in "},
      // One sample is enough; a missing file is the stream's to report.
      {"one 8-bit sample", file("two.raw", 2), 0, -8, ""},
      {"one 16-bit sample", file("four.raw", 4), 1, -8, ""},
      {"missing", (dir / "none.raw").string(), 2, -8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtRig r;
    LogCapture log;
    r.s.gen().EXTFileMod_PathFileName = c.path;
    r.s.gen().EXTFileMod_format = c.format;
    EXPECT_EQ(r.gen.startExtModulation(), c.code);
    // -8 means the check let the file pass and the start went on to the missing thread, so the
    // device has been called and no line is expected.
    if (c.code == -8) continue;
    EXPECT_TRUE(r.dev.calls.empty());
    EXPECT_TRUE(log.hasSubstring(c.line)) << c.line;
  }
}

TEST(ExtModulation, TransmitsAtTheChosenRateWithTheBandwidthOfTheRate) {
  ExtRig r;
  r.dev.ownStream = true;
  ASSERT_EQ(r.gen.startExtModulation(), 0);
  EXPECT_EQ(r.dev.txRate, 2'400'000);
  EXPECT_EQ(r.dev.bandwidth, 2'400'000);
  EXPECT_EQ(r.dev.txLO, 433'920'000);  // no tone offset in file modulation
  EXPECT_EQ(r.dev.extMod.file, "/data/voice.raw");
  EXPECT_EQ(r.dev.extMod.format, 2);
  EXPECT_TRUE(r.dev.extMod.loop);
  EXPECT_EQ(r.dev.extMod.dc, -40);
  // The device streams on its own: a new start is never refused for a thread.
  EXPECT_EQ(r.gen.startExtModulation(), 0);
}

TEST(ExtModulation, ThreadOfAnEmptyFileEndsAndIsReportedForRemoval) {
  ExtRig r;
  auto iio = std::make_shared<FakeIio>();
  const auto path = freshDir("extmod") / "empty.raw";
  std::ofstream(path).close();
  r.s.gen().EXTFileMod_PathFileName = path.string();
  // The factory holds its own reference to the fake, so the fake lives as long as the worker may
  // use it.
  r.dev.makeThread = [iio](const GenTXDevice::ExtModStart& a) -> std::shared_ptr<extmodthreadbase> {
    int err = 0;
    IioContext* ctx = iio->createContextFromUri("usb:", err);
    return extmodthreadbase::create<extmodthreadpluto>(false, iio, ctx, 3, a.file, a.format, a.loop, 2048, 4096, 1,
                                                       -160, a.dc, 0, 0, sdrdevice::LogSink{});
  };
  ASSERT_EQ(r.gen.startExtModulation(), 0);
  auto t = r.gen.extModThread();
  ASSERT_NE(t, nullptr);
  // workerDone only says that the worker has returned. The generator still holds the thread, hence
  // the -1 below, until the drained queue sets terminated.
  ASSERT_TRUE(eventually([&] { return t->workerDone(); }));
  // Held (and refusing a second start) until the window thread hears of the end.
  EXPECT_EQ(r.gen.startExtModulation(), -1);
  drainUiQueue();
  EXPECT_TRUE(t->terminated);
  EXPECT_TRUE(t->isFinished());
  EXPECT_EQ(r.gen.stopExtModThread(), 0);
}

TEST(ExtModulation, ApplyStopsTheRunningModeForARestartOnceItsStreamEnded) {
  struct Case {
    const char* what;
    int type;
    bool sweeper;
    // What the housekeeping is to restart: 1 the generator, 2 the sweeper, 0 nothing. With 0 the
    // mode has to be still running after the apply.
    int mark;
  } cases[] = {{"generator", 5, false, 1}, {"sweeper", 5, true, 2}, {"not file modulation", 0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtRig r;
    r.heldThreads();
    r.s.gen().typeomod = c.type;
    ASSERT_TRUE(c.sweeper ? r.startSweeper() : r.startGEN());
    if (c.type == 5) {
      ASSERT_NE(r.held(), nullptr);
      // Wait until the worker is inside its loop, so that the apply has to stop a stream that is
      // really running.
      ASSERT_TRUE(eventually([&] { return r.held()->running.load(); }));
    }
    r.gen.applyExtModPanel();
    EXPECT_EQ(r.gen.extModRestartMode(), c.mark);
    EXPECT_EQ(r.modes.isGENOn() || r.modes.isSweeperRunning(), c.mark == 0);
    if (c.type != 5) continue;
    // The carrier-off stopped the stream within its bound; the thread stays
    // for the housekeeping, which restarts the mode once it has ended.
    EXPECT_TRUE(r.held()->isFinished());
    drainUiQueue();
    EXPECT_TRUE(r.gen.extModThread()->terminated);
  }
}

TEST(ExtModulation, LiveDCOffsetReachesOnlyARunningStream) {
  {
    ExtRig r;
    r.dev.ownStream = true;
    r.s.gen().EXTFileMod_DCoffsetMain = 25;
    // The final check expects a single entry in liveDC, which proves that this call sent nothing.
    r.gen.setExtModDCOffsetLive();  // nothing runs: the setting only
    ASSERT_TRUE(r.startGEN());
    ASSERT_TRUE(r.dev.streamRunning);
    r.gen.setExtModDCOffsetLive();
    EXPECT_EQ(r.dev.liveDC, std::vector<int32_t>{25});
  }
  {
    ExtRig r;
    r.heldThreads();
    ASSERT_EQ(r.gen.startExtModulation(), 0);
    r.s.gen().EXTFileMod_DCoffsetMain = 300;
    r.gen.setExtModDCOffsetLive();
    // The worker shares these fields, so they are read under its lock. A held stream never picks
    // the value up, which is why pending is still set.
    std::lock_guard<std::mutex> l(r.held()->lock);
    EXPECT_TRUE(r.held()->pending);
    EXPECT_EQ(r.held()->DCOffsetMain, 300);
  }
}
