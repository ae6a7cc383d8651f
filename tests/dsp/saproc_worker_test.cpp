// The worker: block feeding, trigger gating, box commands, read failures,
// stopping, the IF paths and the whole chain on the virtual device.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "devices/serial/controllerbox.h"
#include "settings/mainsettings.h"
#include "base/levellog.h"
#include "devices/virtualdevice.h"
#include "dsp/saproc.h"
#include "peers/fakeserialport.h"
#include "peers/scriptedrx.h"
#include "base/uipost.h"
#include "support/fakeclock.h"
#include "support/testenv.h"
#include "support/testdevices.h"

namespace {

using cd = std::complex<double>;

bool eventually(const std::function<bool()>& cond, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// A demodulator that records every block the worker sends.
class RecordingDemod : public SADemodulator {
 public:
  int result = 0;
  std::mutex m;
  std::vector<std::vector<cd>> blocks;
  int start(SAProcSourcePin* pin, sdrdevice*, unsigned, const DemodSettings&) override {
    if (result != 0) return result;
    pin->attach([this](const cd* x, size_t n) {
      std::lock_guard<std::mutex> lk(m);
      blocks.emplace_back(x, x + n);
    });
    return 0;
  }
  int stop() override { return 0; }
  std::vector<int> ids() {
    std::lock_guard<std::mutex> lk(m);
    std::vector<int> r;
    for (auto& b : blocks) r.push_back(int(b[0].real()));
    return r;
  }
  size_t count() {
    std::lock_guard<std::mutex> lk(m);
    return blocks.size();
  }
};

int startSA(SAProc& sa, int N, unsigned M, int n = 1, bool zeroSpan = false, int ifMode = 0, int decimation = 1,
            uint8_t firmware = 49) {
  (void)n;
  return sa.start({.pointCount = N,
                   .fftSize = unsigned(M),
                   .zeroSpan = zeroSpan,
                   .FoldingBlocks = 1000,
                   .rbw = 1000,
                   .ZeroSpanMode = ifMode,
                   .ZSIFBwZS = 10000,
                   .fDecimIFZS = decimation,
                   .boxFirmwareVersion = firmware});
}

}  // namespace

TEST(SAProcWorker, BlocksAreCutIntoFramesInOrder) {
  struct Case { int minBuf; unsigned M; size_t framesPerBlock; } cases[] = {{256, 64, 4}, {32, 64, 1}};
  for (const auto& c : cases) {
    mvtest::ScriptedRX dev;
    dev.SAProcThreadMinBufSize = c.minBuf;
    dev.scriptBlocks = 3;
    dev.after = mvtest::ScriptedRX::After::Fail;
    RecordingDemod demod;
    {
      SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, &demod);
      ASSERT_EQ(startSA(sa, 16, c.M), 0);
      EXPECT_EQ(sa.getBlockSize(), int(std::max<unsigned>(c.M, unsigned(c.minBuf))));
      EXPECT_EQ(dev.createdSize.load(), sa.getBlockSize());
      ASSERT_TRUE(eventually([&] { return !sa.isRunning(); }));
      EXPECT_TRUE(sa.stop(false));
    }
    ASSERT_EQ(demod.count(), 3 * c.framesPerBlock);
    for (size_t i = 0; i < demod.blocks.size(); ++i) {
      const auto& f = demod.blocks[i];
      ASSERT_EQ(f.size(), c.M);
      EXPECT_EQ(int(f[0].real()), int(i / c.framesPerBlock));
      EXPECT_EQ(int(f[0].imag()), int((i % c.framesPerBlock) * c.M));  // consecutive slices
    }
    EXPECT_TRUE(dev.overrunStarted);
    EXPECT_TRUE(dev.overrunStopped);
  }
}

// Handed over in block mode, every frame read is transformed, whatever the
// queue's depth: the worker, faster than the transform here, keeps finding
// the queue full and must be let go on each time it has drained.
TEST(SAProcWorker, HandOverInBlockModeTransformsEveryFrameRead) {
  const unsigned M = 1024;
  const int blocks = 40, minBuf = 65536;  // two blocks to a batch
  for (int queueSize : {15, 6, 1}) {
    SCOPED_TRACE(queueSize);
    mvtest::ScriptedRX dev;
    dev.SAProcThreadMinBufSize = minBuf;
    dev.SAProcThreadFFTQueueSize = queueSize;
    dev.scriptBlocks = blocks;
    dev.after = mvtest::ScriptedRX::After::Fail;
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    // No bin width: the rate is unknown and every block is handed over.
    ASSERT_EQ(sa.start({.pointCount = int(M / 2), .fftSize = M, .FoldingBlocks = 1000, .rbw = 0, .ZSIFBwZS = 10000}), 0);
    const uint64_t frames = uint64_t(blocks) * (minBuf / M);
    EXPECT_TRUE(eventually([&] { return sa.framesProcessed() >= frames; }, 120000));
    EXPECT_TRUE(eventually([&] { return !sa.isRunning(); }));
    EXPECT_TRUE(sa.stop(true));
    EXPECT_EQ(sa.framesProcessed(), frames);
  }
}

// Handed over, the frames are split between the two threads (the worker
// transforms a share of them itself, the processing thread the rest), and
// the traces must come out as when one thread does it all: every frame
// processed once, in the order read. Each frame differs (block index and
// position), so the last trace is the last frame's own and the holds see
// every frame.
TEST(SAProcWorker, HandOverGivesTheOneThreadTraces) {
  struct Case { unsigned M; int N, minBuf, blocks, type, frames; } cases[] = {
      {1024, 512, 65536, 64, 0, 1}, {1024, 300, 8192, 200, 1, 3}, {8192, 4096, 65536, 24, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "M " << c.M << " N " << c.N << " detector " << c.type);
    auto run = [&](int64_t binWidth, std::vector<ScanPoint>& r) {
      mvtest::ScriptedRX dev;
      dev.SAProcThreadMinBufSize = c.minBuf;
      dev.scriptBlocks = c.blocks;
      dev.after = mvtest::ScriptedRX::After::Fail;
      SAProcSettings s;
      s.VFType = c.type;
      s.rnVF = c.frames;
      s.maxHold = s.minHold = true;
      SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
      sa.postSettings(s);
      ASSERT_EQ(sa.start({.pointCount = c.N, .fftSize = c.M, .FoldingBlocks = 1000, .demod = {}, .rbw = binWidth,
                          .ZSIFBwZS = 10000}),
                0);
      const uint64_t frames = uint64_t(c.blocks) * uint64_t(c.minBuf) / c.M;
      EXPECT_TRUE(eventually([&] { return !sa.isRunning() && sa.framesProcessed() >= frames; }, 120000));
      EXPECT_TRUE(sa.stop(true));
      EXPECT_EQ(sa.framesProcessed(), frames);
      r.assign(size_t(c.N), ScanPoint{});
      EXPECT_EQ(sa.getTrace(r.data(), c.N), 1);
    };
    std::vector<ScanPoint> one, handed;
    run(1, one);     // a known, low rate: one thread
    run(0, handed);  // no rate: handed over
    for (int p = 0; p < c.N; ++p) {
      ASSERT_NEAR(handed[size_t(p)].level, one[size_t(p)].level, 1e-9) << "point " << p;
      ASSERT_NEAR(handed[size_t(p)].maxHold, one[size_t(p)].maxHold, 1e-9) << "point " << p;
      ASSERT_NEAR(handed[size_t(p)].minHold, one[size_t(p)].minHold, 1e-9) << "point " << p;
    }
  }
}

namespace {
// A clock that notes every thread that reads it.
class WatchedClock : public mvtest::FakeClock {
 public:
  int64_t monotonicNs() override {
    {
      std::lock_guard<std::mutex> lk(m_);
      readers_.insert(std::this_thread::get_id());
    }
    return FakeClock::monotonicNs();
  }
  std::set<std::thread::id> readers() {
    std::lock_guard<std::mutex> lk(m_);
    return readers_;
  }

 private:
  std::mutex m_;
  std::set<std::thread::id> readers_;
};

// A demodulator that takes its time: each frame sent to it moves the clock on.
class SlowDemod : public SADemodulator {
 public:
  SlowDemod(mvtest::FakeClock& clock, int64_t nsPerFrame) : clock_(clock), ns_(nsPerFrame) {}
  int start(SAProcSourcePin* pin, sdrdevice*, unsigned, const DemodSettings&) override {
    pin->attach([this](const cd*, size_t) { clock_.advanceNs(ns_); });
    return 0;
  }
  int stop() override { return 0; }

 private:
  mvtest::FakeClock& clock_;
  int64_t ns_;
};
}  // namespace

// The worker keeps the blocks to itself while it has time for them and hands
// them over when it has not: from half its time at 8192 points per frame,
// only close to all of it at 1024, where a second core costs more than it
// gives. Handed over, the traces are finished on another thread, which then
// reads the clock for the frame statistics.
TEST(SAProcWorker, HandsOverWhereTheLoadAndFrameSizeCallForIt) {
  struct Case { unsigned M; double load; bool handedOver; } cases[] = {
      {8192, 0.2, false}, {8192, 0.7, true}, {1024, 0.7, false}, {1024, 1.2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "M " << c.M << " load " << c.load);
    WatchedClock clock;
    const int blocks = 60, B = 8192;
    mvtest::ScriptedRX dev;
    dev.SAProcThreadMinBufSize = B;
    dev.scriptBlocks = blocks;
    dev.after = mvtest::ScriptedRX::After::Fail;
    std::mutex m;
    std::thread::id worker;
    dev.beforeRead = [&](int) {
      std::lock_guard<std::mutex> lk(m);
      worker = std::this_thread::get_id();
    };
    // A bin width of 1 kHz makes a block last B / (1000·M) s; the demodulator
    // takes load·1 ms for each of its B / M frames: load times the block.
    SlowDemod demod(clock, int64_t(c.load * 1e6));
    {
      SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, &demod);
      ASSERT_EQ(sa.start({.pointCount = int(c.M / 2), .fftSize = c.M, .FoldingBlocks = 1000, .demod = {},
                          .rbw = 1000, .ZSIFBwZS = 10000}),
                0);
      const uint64_t frames = uint64_t(blocks) * B / c.M;
      EXPECT_TRUE(eventually([&] { return !sa.isRunning() && sa.framesProcessed() >= frames; }, 120000));
      EXPECT_TRUE(sa.stop(true));
      EXPECT_EQ(sa.framesProcessed(), frames);
    }
    std::set<std::thread::id> others = clock.readers();
    others.erase(std::this_thread::get_id());
    {
      std::lock_guard<std::mutex> lk(m);
      others.erase(worker);
    }
    EXPECT_EQ(!others.empty(), c.handedOver);
  }
}

TEST(SAProcWorker, StartFailures) {
  {
    mvtest::ScriptedRX dev;
    dev.createResult = -1;
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    EXPECT_EQ(startSA(sa, 16, 64), -2);
  }
  {
    mvtest::ScriptedRX dev;
    RecordingDemod demod;
    demod.result = 5;
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, &demod);
    EXPECT_EQ(startSA(sa, 16, 64), -3);
  }
  {
    mvtest::ScriptedRX dev;  // reports no sample rate
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    EXPECT_EQ(startSA(sa, 16, 64, 1, true, 1), -4);
  }
  {
    // ... but streams at the rate it was set to: the IF paths work from that.
    mvtest::ScriptedRX dev;
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    SAProcStartArgs a{.pointCount = 16, .fftSize = 64, .zeroSpan = true, .ZeroSpanMode = kZeroSpanZeroIF,
                      .ZSIFBwZS = 10000, .fDecimIFZS = 1};
    a.demod.sampleRate = 1'000'000;
    ASSERT_EQ(sa.start(a), 0);
    int bw = 900'000;
    EXPECT_EQ(sa.setZeroSpanBandwidth(bw), 0);
    EXPECT_EQ(bw, 1'000'000 / 2 - 100);
    EXPECT_TRUE(sa.stop(true));
  }
}

TEST(SAProcWorker, ReadFailureEndsTheWorkerAndIsLogged) {
  const auto logFile = mvtest::freshDir("log") / "sa.log";
  mainLevelLog().setLogFilePath(logFile.string());
  mvtest::ScriptedRX dev;
  dev.scriptBlocks = 1;
  dev.after = mvtest::ScriptedRX::After::Fail;
  dev.failCode = -7;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  ASSERT_EQ(startSA(sa, 16, 64), 0);
  ASSERT_TRUE(eventually([&] { return !sa.isRunning(); }));
  EXPECT_EQ(dev.reads.load(), 2);  // no retry
  drainUiQueue();
  EXPECT_NE(mvtest::readFile(logFile).find("SAProc RXBufRefill returns -7"), std::string::npos);
  mainLevelLog().setLogFilePath("");
}

namespace {

// Line and external trigger runs: the device sets the port's input lines
// before it returns each block; the test reads which blocks were fed.
struct TriggerRun {
  mvtest::ScriptedRX dev;
  mvtest::FakeSerialPort port;
  MainSettings settings;
  ControllerBox box{settings, port};
  RecordingDemod demod;
  SAProcSettings s;
  std::unique_ptr<SAProc> sa;

  TriggerRun() {
    dev.SAProcThreadMinBufSize = 64;
    dev.after = mvtest::ScriptedRX::After::Fail;
    port.open();
    s.VFType = 0;
    s.rnVF = 1;
  }
  // lineOn[i]: the line's state while block i is read.
  std::vector<int> run(const std::vector<bool>& lineOn, bool external = false) {
    dev.scriptBlocks = int(lineOn.size());
    auto st = port.state();
    dev.beforeRead = [this, st, lineOn, external](int i) {
      if (i < int(lineOn.size())) (external ? st->lines.ri : st->lines.dcd) = lineOn[size_t(i)];
      if (hook) hook(i);
    };
    sa = std::make_unique<SAProc>(&dev, &box, 100, -1000, 2, 2, 1'000'000'000u, &demod);
    sa->postSettings(s);
    EXPECT_EQ(startSA(*sa, 8, 64), 0);
    EXPECT_TRUE(eventually([&] { return !sa->isRunning(); }));
    sa->stop(true);
    return demod.ids();
  }
  std::function<void(int)> hook;
};

}  // namespace

TEST(SAProcTrigger, LineAndExternalRequirements) {
  // s = 1 while the line is off, 0 while it is on; the first poll only remembers.
  struct Case {
    const char* name; int req; bool external; std::vector<bool> on; std::vector<int> fed;
  } cases[] = {
      {"0 fires while on, never on the first poll", 0, false, {true, true, false, true}, {1, 3}},
      {"1 fires while off", 1, false, {false, false, true, false}, {1, 3}},
      {"1 on the external line", 1, true, {false, false, true, false}, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerRun t;
    t.s.triggerLineExtReq = c.req;
    (c.external ? t.s.extTrigger : t.s.lineTrigger) = true;
    EXPECT_EQ(t.run(c.on, c.external), c.fed);
  }
}

TEST(SAProcTrigger, EdgeDropsItsBlockAndFeedsOneTrace) {
  TriggerRun t;
  t.s.lineTrigger = true;
  t.s.triggerLineExtReq = 3;  // falling: the line comes on
  t.s.rnVF = 2;
  // Block 2 shows the edge; blocks 3 and 4 make the trace; before block 5 is
  // read the trace has been published, so polling resumes (no new edge).
  t.hook = [&](int i) {
    if (i == 5) {
      EXPECT_TRUE(eventually([&] {
        std::vector<ScanPoint> r(8);
        return t.sa->getTrace(r.data(), 8) == 1;
      }));
    }
  };
  EXPECT_EQ(t.run({false, false, true, true, true, true, true, true}), (std::vector<int>{3, 4}));
}

TEST(SAProcTrigger, ClosedPortFeedsEveryBlock) {
  TriggerRun t;
  t.port.close();
  t.s.lineTrigger = true;
  t.s.triggerLineExtReq = 0;
  EXPECT_EQ(t.run({false, true, false}), (std::vector<int>{0, 1, 2}));
}

TEST(SAProcTrigger, BoxTriggerBytes) {
  struct Case { int trigDevice; std::vector<unsigned char> bytes; std::vector<int> fed; } cases[] = {
      {1, {137}, {1}},        // fired on block 0: the block itself is dropped, the next fed
      {1, {144, 1, 2}, {1}},  // the rest is drained
      {1, {12}, {}},          // another byte never fires
      {0, {137}, {}},         // not the controller box: never fires
  };
  for (const auto& c : cases) {
    TriggerRun t;
    t.s.lineTrigger = true;
    t.s.triggerLineExtReq = 5;
    t.s.TriggerINDevice = c.trigDevice;
    t.s.rnVF = 1;
    for (auto b : c.bytes) t.port.state()->input.push_back(b);
    auto st = t.port.state();
    // Once the one-frame trace after a fire is published, block 2 is polled again.
    t.hook = [&](int i) {
      if (i == 2 && !c.fed.empty()) {
        EXPECT_TRUE(eventually([&] {
          std::vector<ScanPoint> r(8);
          return t.sa->getTrace(r.data(), 8) == 1;
        }));
      }
    };
    EXPECT_EQ(t.run({false, false, false}), c.fed);
    if (c.trigDevice == 1) {
      EXPECT_TRUE(st->input.empty());
    }
  }
}

TEST(SAProcTrigger, BoxArmAndDisarmCommands) {
  struct Case { uint8_t firmware; bool disarm; std::string bytes; } cases[] = {
      {49, false, std::string("\x88\x00\x2c\x02", 4)},          // 136, source 0, 300 in 7-bit halves
      {50, false, std::string("\x88\xA4\x00\x2c\x01", 5)},      // 0xA4 after the command byte, 8-bit halves
      {49, true, std::string("\x86", 1)},
      {50, true, std::string("\x86\xA4", 2)},
  };
  for (const auto& c : cases) {
    mvtest::ScriptedRX dev;
    dev.SAProcThreadMinBufSize = 64;
    mvtest::FakeSerialPort port;
    port.open();
    std::atomic<bool> sent{false};
    std::atomic<int> afterRequest{-1};
    dev.beforeRead = [&](int i) {
      if (sent && afterRequest < 0) afterRequest = i;
    };
    SAProcSettings s;
    s.lineTrigger = true;
    s.triggerLineExtReq = 5;
    s.TriggerINDevice = 1;
    s.triggerLFSATH = 300;
    MainSettings settings;
    ControllerBox box(settings, port);
    box.setFirmwareVersion(c.firmware);
    SAProc sa(&dev, &box, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    sa.postSettings(s);
    ASSERT_EQ(startSA(sa, 8, 64, 1, false, 0, 1, c.firmware), 0);
    sa.requestTriggerCommand(c.disarm);
    sent = true;
    // Two more reads: the worker has passed its request step since the request.
    ASSERT_TRUE(eventually([&] { return afterRequest >= 0 && dev.reads > afterRequest + 1; }));
    EXPECT_TRUE(sa.stop(true));
    EXPECT_EQ(port.state()->written, c.bytes) << int(c.firmware) << " " << c.disarm;
  }
}

TEST(SAProcStop, BlockedReadTimesOutAfterAboutFourSeconds) {
  mvtest::ScriptedRX dev;
  dev.SAProcThreadMinBufSize = 64;
  dev.after = mvtest::ScriptedRX::After::Block;
  mvtest::FakeClock clock;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  ASSERT_EQ(startSA(sa, 8, 64), 0);
  ASSERT_TRUE(eventually([&] { return dev.inBlockedRead.load(); }));
  const int64_t t0 = clock.monotonicNs();
  EXPECT_FALSE(sa.stop(false));
  const double waitedMs = double(clock.monotonicNs() - t0) / 1e6;
  EXPECT_GE(waitedMs, 4000);
  EXPECT_LT(waitedMs, 4200);
  EXPECT_TRUE(sa.isStopping());
  EXPECT_EQ(startSA(sa, 8, 64), -1);  // still stuck
  dev.release();
  ASSERT_TRUE(eventually([&] { return !sa.isRunning(); }));
  EXPECT_FALSE(sa.isStopping());  // the flag ends with the worker
  EXPECT_TRUE(sa.stop(false));
}

TEST(SAProcStop, DestructorLeavesAStuckWorkerItsMemory) {
  mvtest::ScriptedRX dev;
  dev.SAProcThreadMinBufSize = 64;
  dev.after = mvtest::ScriptedRX::After::Block;
  {
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    sa.setAbandonLimitMs(30);
    ASSERT_EQ(startSA(sa, 8, 64), 0);
    ASSERT_TRUE(eventually([&] { return dev.inBlockedRead.load(); }));
  }  // returns although the worker is still in its read
  EXPECT_TRUE(dev.inBlockedRead);
  dev.release();
  // The worker comes back into memory that is still its own and ends.
  ASSERT_TRUE(eventually([&] { return dev.overrunStopped.load(); }));
}

namespace {

// One zero-span record through an IF path from a tone device.
std::vector<ScanPoint> ifRecord(int ifMode, int type, double toneHz, int64_t rate, int decimation) {
  mvtest::ScriptedRX dev;
  dev.SAProcThreadMinBufSize = 1024;
  dev.rate = rate;
  dev.toneAmp = 0.5;
  dev.toneHz = toneHz;
  SAProcSettings s;
  s.ZeroSpanType = type;
  s.levelK = 10;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  sa.postSettings(s);
  const int N = 200;
  EXPECT_EQ(sa.start({.pointCount = N,
                      .fftSize = 256u,
                      .zeroSpan = true,
                      .FoldingBlocks = 1000,
                      .rbw = 1000,
                      .ZeroSpanMode = ifMode,
                      .ZSIFBwZS = 10000,
                      .fDecimIFZS = decimation}),
            0);
  std::vector<ScanPoint> r(N);
  // Skip the first record (filter start-up), take the next.
  int got = 0;
  EXPECT_TRUE(eventually([&] {
    if (sa.getTrace(r.data(), N) == 1) ++got;
    return got >= 3;
  }));
  EXPECT_TRUE(sa.stop(true));
  return r;
}

}  // namespace

TEST(SAProcIF, ToneGivesFlatPowerAndItsFmOffset) {
  const int64_t rate = 1'000'000;
  struct Case { const char* name; int mode; double toneHz; double fmWantKHz; bool atToneLevel; } cases[] = {
      {"zero IF", 1, 1000.0, 1.0, true},
      // Mode 2 takes the signal at rate/8 from the centre and brings it to the IF.
      // Its 33-tap low-pass after the shift runs at the device rate and is still
      // in its transition band at the IF, so only flatness is checked there.
      {"IF", 2, rate / 8.0 + 1000.0, 1.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto power = ifRecord(c.mode, 0, c.toneHz, rate, 10);
    const double want = c.atToneLevel ? 20 * std::log10(0.5) + 10 : power[0].level;
    for (size_t i = 0; i < power.size(); ++i) EXPECT_NEAR(power[i].level, want, 0.5) << i;
    auto fm = ifRecord(c.mode, 1, c.toneHz, rate, 10);
    for (size_t i = 0; i < fm.size(); ++i) EXPECT_NEAR(fm[i].level, c.fmWantKHz, 0.01 * c.fmWantKHz) << i;
  }
}

TEST(SAProcIF, BandwidthAndDecimationSetters) {
  mvtest::ScriptedRX dev;
  dev.SAProcThreadMinBufSize = 1024;
  dev.rate = 20'000'000;
  dev.toneAmp = 0.5;
  dev.toneHz = 1000;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  ASSERT_EQ(sa.start({.pointCount = 100,
                      .fftSize = 256u,
                      .zeroSpan = true,
                      .FoldingBlocks = 1000,
                      .rbw = 1000,
                      .ZeroSpanMode = 1,
                      .ZSIFBwZS = 10000,
                      .fDecimIFZS = 10}),
            0);
  struct Case { int in, stored; } cases[] = {{0, 1}, {-5, 1}, {3'000'000, 999'900}, {5000, 5000}};
  for (const auto& c : cases) {
    int bw = c.in;
    EXPECT_EQ(sa.setZeroSpanBandwidth(bw), 0);
    EXPECT_EQ(bw, c.stored) << c.in;  // decimated rate 2 MHz: at most 1 MHz - 100
  }
  EXPECT_EQ(sa.setZeroSpanDecimation(0), -1);  // refused, the previous one stays
  EXPECT_EQ(sa.setZeroSpanDecimation(-3), -1);
  int bw = 3'000'000;
  EXPECT_EQ(sa.setZeroSpanBandwidth(bw), 0);
  EXPECT_EQ(bw, 999'900);  // still at the decimated rate of 2 MHz
  EXPECT_EQ(sa.setZeroSpanDecimation(100), 0);
  bw = 3'000'000;
  EXPECT_EQ(sa.setZeroSpanBandwidth(bw), 0);
  EXPECT_EQ(bw, 99'900);
  EXPECT_TRUE(sa.stop(true));
}

TEST(SAProcChain, VirtualDeviceNoiseFloorIsFlatWithDcAtTheCentre) {
  Virtualdevice dev(mvtest::testContext(Virtualdevice::kModelIndex));  // no rate set: unpaced reads
  SAProcSettings s;
  s.VFType = 1;  // power average over the frames of a trace
  s.rnVF = 400;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  sa.postSettings(s);
  const int N = 512;
  ASSERT_EQ(sa.start({.pointCount = N, .fftSize = 1024u, .FoldingBlocks = 1000, .rbw = 1000, .ZSIFBwZS = 10000}), 0);
  std::vector<ScanPoint> r(N);
  ASSERT_TRUE(eventually([&] { return sa.getTrace(r.data(), N) == 1; }, 20000));
  EXPECT_TRUE(sa.stop(true));
  std::vector<double> levels;
  for (int i = 0; i < N; ++i)
    if (std::abs(i - N / 2) > 4) levels.push_back(r[size_t(i)].level);
  std::sort(levels.begin(), levels.end());
  const double median = levels[levels.size() / 2];
  EXPECT_GT(levels.front(), median - 1.0);
  EXPECT_LT(levels.back(), median + 1.0);
  // The samples' mean of -0.5 in I and Q shows as a DC line at the centre
  // point: |X[0]| = 0.707·sqrt(2)·1024 (60.2 dB) against a floor near 46.5 dB.
  EXPECT_NEAR(r[size_t(N / 2)].level, 20 * std::log10(1024.0), 0.5);
  EXPECT_GT(r[size_t(N / 2)].level, median + 10);
}

TEST(SAProcChain, OffBinToneReadsAsTheDoublePrecisionSpectrum) {
  // A 12-bit-sized tone between two bins, so that many points carry its
  // leakage; the chain's levels against the same frame transformed in double
  // precision. Both arrangements: the worker processing its blocks itself
  // (the rate is known and low) and the hand-over (no rate known); the peak
  // of one frame and the average of several (summed in power).
  struct Case { int M; int64_t binWidth; int type, frames; } cases[] = {
      {16384, 61, 0, 1}, {65536, 15, 0, 1}, {16384, 0, 0, 1}, {8192, 122, 1, 10}, {1024, 0, 1, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "M " << c.M << " bin width " << c.binWidth << " detector " << c.type);
    const int M = c.M, N = M / 2;
    const double rate = 1e6, binHz = rate / M, toneBin = M / 8 + 0.37, amp = 1000;
    mvtest::ScriptedRX dev;
    dev.SAProcThreadMinBufSize = M;
    dev.rate = int64_t(rate);
    dev.toneAmp = amp;
    dev.toneHz = toneBin * binHz;
    SAProcSettings s;
    s.windowType = xwtCosSum;
    s.VFType = c.type;
    s.rnVF = c.frames;
    SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
    sa.postSettings(s);
    ASSERT_EQ(sa.start({.pointCount = N, .fftSize = unsigned(M), .FoldingBlocks = 1000, .demod = {}, .rbw = c.binWidth,
                        .ZSIFBwZS = 10000}),
              0);
    std::vector<ScanPoint> r(static_cast<size_t>(N));
    ASSERT_TRUE(eventually([&] { return sa.getTrace(r.data(), N) == 1; }, 20000));
    EXPECT_TRUE(sa.stop(true));

    // The reference: the same window (w·(1 + j)) and a double-precision DFT.
    // An off-bin tone's magnitudes do not depend on where in it a frame starts.
    std::vector<double> w(static_cast<size_t>(M));
    SLWindowCalculator::CalculateWindowForMult(true, xwtCosSum, nullptr, nullptr, int(std::log2(M)), w.data(), 1.0, 4);
    auto* x = fftw_alloc_complex(size_t(M));
    fftw_plan plan = fftw_plan_dft_1d(M, x, x, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int n = 0; n < M; ++n) {
      const cd v = std::polar(amp, 2 * 3.14159265358979323846 * dev.toneHz * n / rate) * w[size_t(n)] * cd(1, 1);
      x[n][0] = v.real();
      x[n][1] = v.imag();
    }
    fftw_execute(plan);
    const int b0 = M - int(std::trunc(M / dev.rateToSpanRatio * 0.5));
    std::vector<double> want(static_cast<size_t>(N));
    double peak = -1e9;
    for (int p = 0; p < N; ++p) {
      const auto& X = x[(b0 + p) % M];
      want[size_t(p)] = 10 * std::log10(X[0] * X[0] + X[1] * X[1]);
      peak = std::max(peak, want[size_t(p)]);
    }
    fftw_destroy_plan(plan);
    fftw_free(x);
    const int tonePoint = M / 4 + M / 8;
    EXPECT_NEAR(want[size_t(tonePoint)], peak, 3.0);  // the tone is where it should be (scalloping aside)
    // No point below the floor the single-precision bins are raised to:
    // 2^-48 of the shown bins' mean power (the frame's is at least that).
    double total = 0;
    for (double v : want) total += std::pow(10.0, v / 10);
    const double floorDb = 10 * std::log10(total / M) - 48 * 10 * std::log10(2.0);
    int compared = 0;
    for (int p = 0; p < N; ++p) {
      ASSERT_GT(r[size_t(p)].level, floorDb - 0.5) << "point " << p;
      if (want[size_t(p)] < peak - 100) continue;  // the window's far sidelobes: rounding noise in either precision
      ++compared;
      ASSERT_NEAR(r[size_t(p)].level, want[size_t(p)], 0.01) << "point " << p;
    }
    EXPECT_GT(compared, 6);
  }
}
