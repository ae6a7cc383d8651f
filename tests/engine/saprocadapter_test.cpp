// The processor as mode control reaches it: absent between power-off and
// power-on, and started with the demodulator's values in their places.
#include "engine/saprocadapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dsp/saproc.h"
#include "peers/scriptedrx.h"
#include "base/uipost.h"

namespace {

class RecordingDemod : public SADemodulator {
 public:
  DemodSettings values{};
  int starts = 0;
  int start(SAProcSourcePin*, sdrdevice*, unsigned, const DemodSettings& v) override {
    values = v;
    ++starts;
    return 0;
  }
  int stop() override { return 0; }
};

TEST(SAProcAdapter, AnAbsentProcessorIsNeitherRunningNorStarted) {
  std::unique_ptr<SAProc> none;
  SAProcAdapter a(none);
  int started = 0;
  a.onStart = [&] { ++started; };
  EXPECT_FALSE(a.exists());
  EXPECT_FALSE(a.isRunning());
  EXPECT_TRUE(a.stop(false));
  EXPECT_EQ(a.start(SAProcStartArgs{}), -1);
  std::vector<std::vector<int16_t>> rows;
  bool clear = false;
  EXPECT_EQ(a.getPersistenceMap(rows, 4, 50, clear), -1);
  std::vector<ScanPoint> pts(4);
  EXPECT_EQ(a.getTrace(pts.data(), 4), 0);
  EXPECT_EQ(started, 0);
}

TEST(SAProcAdapter, TheStartHandsTheDemodulatorItsValuesAndRaisesTheStartEvent) {
  mvtest::ScriptedRX dev;
  RecordingDemod demod;
  auto proc = std::make_unique<SAProc>(&dev, nullptr, 100, -1000, 2, 2, 1'000'000u, &demod);
  SAProcAdapter a(proc);
  int started = 0;
  a.onStart = [&] { ++started; };
  SAProcStartArgs s;
  s.pointCount = 64;
  s.fftSize = 128;
  s.FoldingBlocks = 10;
  s.demod.DMDType = 2;
  s.demod.DMDVolume = 3000;
  s.demod.afGain = 12;
  s.demod.DMDAFBw = 8000;
  s.demod.refGainSA = -126;
  s.demod.DMDFMSquelch = -60;
  s.demod.DMDSSBProcessType = 1;
  s.demod.DMDFMDemodType = 2;
  s.rbw = 1000;
  ASSERT_EQ(a.start(s), 0);
  EXPECT_TRUE(a.isRunning());
  EXPECT_EQ(started, 1);
  ASSERT_EQ(demod.starts, 1);
  const DemodSettings& v = demod.values;
  EXPECT_EQ(std::vector<double>({double(v.DMDType), v.DMDVolume, v.afGain, v.DMDAFBw, v.refGainSA, v.DMDFMSquelch,
                                 double(v.DMDSSBProcessType), double(v.DMDFMDemodType)}),
            (std::vector<double>{2, 3000, 12, 8000, -126, -60, 1, 2}));
  EXPECT_TRUE(a.stop(false));
  EXPECT_FALSE(a.isRunning());

  // A refused buffer is a failed start without the event.
  dev.createResult = -1;
  EXPECT_NE(a.start(s), 0);
  EXPECT_EQ(started, 1);
}

TEST(SAProcAdapter, AWorkerThatEndsByItselfRaisesTheTerminateEventOnce) {
  mvtest::ScriptedRX dev;
  dev.scriptBlocks = 2;
  dev.after = mvtest::ScriptedRX::After::Fail;
  auto proc = std::make_unique<SAProc>(&dev, nullptr, 100, -1000, 2, 2, 1'000'000u, nullptr);
  SAProcAdapter a(proc);
  int ended = 0;
  a.onTerminate = [&] { ++ended; };
  SAProcStartArgs s;
  s.pointCount = 32;
  s.fftSize = 64;
  s.rbw = 1000;
  drainUiQueue();
  ASSERT_EQ(a.start(s), 0);
  // The worker is a real thread: wait for the failed read to end it.
  for (int i = 0; i < 5000 && a.isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(a.isRunning());
  EXPECT_EQ(ended, 0);  // posted to the window thread, not run inside the poll
  drainUiQueue();
  EXPECT_EQ(ended, 1);
  a.isRunning();
  drainUiQueue();
  EXPECT_EQ(ended, 1);

  // A stop that was asked for is no unexpected end.
  dev.after = mvtest::ScriptedRX::After::Idle;
  ASSERT_EQ(a.start(s), 0);
  EXPECT_TRUE(a.stop(false));
  a.isRunning();
  drainUiQueue();
  EXPECT_EQ(ended, 1);
}

}  // namespace
