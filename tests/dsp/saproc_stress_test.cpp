// Concurrent use of the processor as the window thread uses it: settings,
// requests, ranges and tables posted while traces, persistence maps and
// statistics are read, with the whole chain running on the virtual device.
// Runs MV_STRESS_SECONDS seconds (1 by default; the sanitizer run uses 10).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "devices/virtualdevice.h"
#include "dsp/saproc.h"
#include "support/testdevices.h"

// Both arrangements of the chain: the worker processing its own blocks (a
// known, low rate) and the hand-over to the processing thread (no rate).
class SAProcStress : public testing::TestWithParam<int64_t> {};

TEST_P(SAProcStress, PostsAndReadsWhileTheChainRuns) {
  const char* env = std::getenv("MV_STRESS_SECONDS");
  const double seconds = env ? std::atof(env) : 1.0;
  const int64_t binWidth = GetParam();
  Virtualdevice dev(mvtest::testContext(Virtualdevice::kModelIndex));
  dev.SAProcThreadMinBufSize = 4096;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  const int N = 256, R = 16;
  SAProcSettings s;
  s.rnVF = 2;
  s.VFType = 4;
  sa.postSettings(s);
  sa.setPersistenceRange(80, 20, 200);
  ASSERT_EQ(sa.start({.pointCount = N,
                      .persistenceRows = R,
                      .fftSize = 1024u,
                      .FoldingBlocks = 8,
                      .rbw = binWidth,
                      .ZSIFBwZS = 10000,
                      .cumulativeFolding = true,
                      .waterfallMaxHold = true}),
            0);

  std::vector<ScanPoint> pts(N);
  std::vector<std::vector<int16_t>> rows(R, std::vector<int16_t>(N));
  int traces = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    s.VFType = i % 5;
    s.rnVF = 1 + i % 3;
    s.maxHold = i % 2;
    s.minHold = i % 3 == 0;
    s.levelK = i % 7;
    s.windowType = TSLExtendedWindowType(i % 8);
    s.videoTrigger = i % 4 == 0;
    s.VTType = 1;
    s.triggerSATHFFT = 30;
    sa.postSettings(s);
    if (i % 5 == 0) sa.requestReset();
    if (i % 7 == 0) sa.requestResetMaxHold();
    if (i % 11 == 0) sa.requestResetMinHold();
    if (i % 13 == 0) sa.setPersistenceRange(70 + i % 10, 10, 100);
    if (i % 17 == 0) sa.setCorrectionTables(pts.data(), N, 0.5);
    traces += sa.getTrace(pts.data(), N) == 1;
    bool clear = i % 19 == 0;
    sa.getPersistenceMap(rows, R, 5, clear);
    sa.getFrameTime();
    sa.getRefillTime();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_TRUE(sa.stop(true));
  EXPECT_GT(traces, 0);
}

INSTANTIATE_TEST_SUITE_P(SAProcArrangements, SAProcStress, testing::Values(1000, 0),
                         [](const testing::TestParamInfo<int64_t>& i) { return i.param ? "one_thread" : "hand_over"; });
