// The spectrum processor on a Pluto whose simulated board receives a tone,
// while the window thread keeps changing the RX offsets (the thread
// sanitizer run includes it).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "devices/pluto/plutodevice.h"
#include "dsp/saproc.h"
#include "dsp/slfourier.h"
#include "platform/registry.h"
#include "support/fakeiio.h"
#include "support/testdevices.h"

namespace {

TEST(SAProcChain, PlutoToneLandsOnItsBinAtItsLevelWhileOffsetsChange) {
  registry::forgetAll();
  auto iio = std::make_shared<mvtest::FakeIio>();
  iio->makePluto("ad9361");
  DeviceContext c = mvtest::plutoContext(41, nullptr, iio);
  c.usedAsTX = false;
  plutodevice dev(c);
  ASSERT_EQ(dev.connect(), 0);
  const int M = 1024, N = M / 2, toneBin = M / 8;
  const int64_t rate = 4'000'000;
  ASSERT_EQ(dev.set_sampling_frequency(rate, 0), 0);
  dev.SAProcThreadMinBufSize = M;

  // The board's samples: a 12-bit tone on a bin, continuous across refills.
  const double amp = 1000;
  int64_t n = 0;
  iio->rxSource = [&](std::vector<int16_t>& words) {
    for (size_t k = 0; k + 1 < words.size(); k += 2, ++n) {
      const double ph = 2 * std::numbers::pi * toneBin * double(n % M) / M;
      words[k] = int16_t(std::lround(amp * std::cos(ph)));
      words[k + 1] = int16_t(std::lround(amp * std::sin(ph)));
    }
  };

  SAProcSettings s;
  s.windowType = xwtCosSum;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  sa.postSettings(s);
  ASSERT_EQ(sa.start({.pointCount = N, .fftSize = unsigned(M), .FoldingBlocks = 1000, .rbw = 1000,
                      .ZSIFBwZS = 10000}),
            0);
  std::vector<ScanPoint> r(N);
  bool traced = false;
  // The window thread: offsets keep changing while the worker reads.
  for (int i = 0; i < 20000 && !traced; ++i) {
    dev.setRXIQOffset(i % 2 ? 0.5 : -0.5, i % 2 ? -0.5 : 0.5);
    traced = sa.getTrace(r.data(), N) == 1;
    if (!traced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(sa.stop(true));
  ASSERT_TRUE(traced);

  int peak = 0;
  for (int p = 1; p < N; ++p)
    if (r[size_t(p)].level > r[size_t(peak)].level) peak = p;
  // The points start at bin b0 of the transform; the tone's bin is its point.
  const int b0 = M - int(std::trunc(M / dev.rateToSpanRatio * 0.5));
  EXPECT_NEAR((b0 + peak) % M, toneBin, 1);
  // On its bin the windowed tone reads |A·Σw·(1 + j)|.
  std::vector<double> w(M);
  SLWindowCalculator::CalculateWindowForMult(true, xwtCosSum, nullptr, nullptr, int(std::log2(M)), w.data(), 1.0, 4);
  double sum = 0;
  for (double v : w) sum += v;
  EXPECT_NEAR(r[size_t(peak)].level, 20 * std::log10(amp * sum * std::numbers::sqrt2), 0.05);
  dev.disconnessione();
}

}  // namespace
