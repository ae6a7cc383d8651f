// The Airspy and Airspy HF+ streams through their rings: the half-rate
// stage on the writer, the retune that empties the ring, the HF+'s noise
// floor in the 31-64 MHz gap and its noise injection at low gains.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "airspyfixture.h"

using namespace mvtest;

namespace {

class AirspyStream : public AirspyTest {
 protected:
  AirspyStream() {
    // Short read time-outs: a test that expects none waits for nothing.
    for (int m : {33, 44}) store()->writeInteger(sdrdevice::deviceSection(m), "bufrefillTimeout", 100);
  }
  static std::vector<float> constant(int n, float i, float q) {
    std::vector<float> iq(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      iq[2 * static_cast<size_t>(k)] = i;
      iq[2 * static_cast<size_t>(k) + 1] = q;
    }
    return iq;
  }
};

TEST_F(AirspyStream, TheHalfRateStageFiltersShortPacketsIntoTheRing) {
  connectedSpy(33);
  ASSERT_EQ(spy->set_sampling_frequency(5'000'000, 0), 0);
  ASSERT_EQ(spy->createRXbuf(1000, 3), 0);
  EXPECT_TRUE(logs.has({"airspydevice createRXbuf() to", "2048", 10}));
  ASSERT_EQ(spy->setRXIQOffset(0.25, -0.25), 0);
  ASSERT_EQ(spy->startRX(), 0);
  // 2 blocks of output are 8192 inputs, written in packets of 13.
  const auto iq = constant(13, 1.0f, -0.5f);
  for (int k = 0; k < 8192 / 13 + 1; ++k) fake().push(iq.data(), 13);
  std::vector<double> I(2048), Q(2048);
  ASSERT_EQ(spy->readRX(I.data(), Q.data(), 2048, false), 0);
  ASSERT_EQ(spy->readRX(I.data(), Q.data(), 2048, false), 0);
  // The second block lies wholly past the filter's start: DC gain 0.998386.
  for (size_t k = 0; k < I.size(); ++k) {
    ASSERT_NEAR(I[k], 0.998386 + 0.25, 1e-6) << k;
    ASSERT_NEAR(Q[k], -0.5 * 0.998386 - 0.25, 1e-6) << k;
  }
  EXPECT_EQ(spy->readRX(I.data(), Q.data(), 2048, false), -2);
}

TEST_F(AirspyStream, ARetuneEmptiesTheRingAndOverrunsAreCounted) {
  connectedSpy(33);
  ASSERT_EQ(spy->set_sampling_frequency(10'000'000, 0), 0);
  ASSERT_EQ(spy->createRXbuf(2048, 3), 0);
  ASSERT_EQ(spy->startRX(), 0);
  const auto iq = constant(2048, 0.5f, 0.5f);
  spy->startOverrunCount();
  for (int k = 0; k < 18; ++k) fake().push(iq.data(), 2048);
  EXPECT_GE(spy->getOverrunCount(), 2);
  ASSERT_EQ(spy->setfLORXSADirect(100'000'000, true), 0);
  std::vector<double> I(2048), Q(2048);
  EXPECT_EQ(spy->readRX(I.data(), Q.data(), 2048, false), -2);
  fake().push(iq.data(), 2048);
  EXPECT_EQ(spy->readRX(I.data(), Q.data(), 2048, false), 0);
  EXPECT_EQ(I[0], 0.5);
  spy->stopOverrunCount();
  EXPECT_EQ(spy->getOverrunCount(), 0);
  spy->destroyRXbuf();
  EXPECT_FALSE(spy->RXbufReady());
}

TEST_F(AirspyStream, TheGapDeliversANoiseFloorInsteadOfOldSamples) {
  connectedHF();
  ASSERT_EQ(hf->set_sampling_frequency(912'000, 0), 0);
  ASSERT_EQ(hf->createRXbuf(2048, 3), 0);
  ASSERT_EQ(hf->startRX(), 0);
  ASSERT_EQ(hf->setfLORX(20'000'000), 0);
  // A strong signal already in the ring.
  const auto strong = constant(2048, 0.5f, 0.5f);
  for (int k = 0; k < 4; ++k) fakeHF().push(strong.data(), 2048);

  const double th = hf->MinNoiseTh;
  auto onlyNoise = [th](const std::vector<double>& v) {
    int minus = 0;
    for (double x : v) {
      if (std::fabs(std::fabs(x) - th) > 1e-15) return -1;
      minus += x < 0;
    }
    return minus;
  };
  std::vector<double> I(4096), Q(4096);
  // Tuned directly into the gap: the old samples are not served as the new frequency.
  ASSERT_EQ(hf->setfLORX(40'000'000), 0);
  ASSERT_EQ(hf->readRX(I.data(), Q.data(), 4096, false), 0);
  EXPECT_GT(onlyNoise(I), 1000);
  EXPECT_LT(onlyNoise(I), 3096);
  EXPECT_GT(onlyNoise(Q), 1000);

  // The swept analyser's pair: tune then read on the worker.
  ASSERT_EQ(hf->setfLORX(20'000'000), 0);
  ASSERT_EQ(hf->setfLORXSAAsync(50'000'000, false), 0);
  ASSERT_TRUE(hf->waitAsyncTaskCompletion(60'000));
  ASSERT_EQ(hf->getAsyncState(), 0);
  std::fill(I.begin(), I.end(), 1.0);
  ASSERT_EQ(hf->readRXAsync(I.data(), Q.data(), 4096, true), 0);
  ASSERT_TRUE(hf->waitAsyncTaskCompletion(60'000));
  EXPECT_EQ(hf->getAsyncState(), 0);
  EXPECT_GT(onlyNoise(I), 1000);
  EXPECT_GT(onlyNoise(Q), 1000);

  // Back outside the gap the ring serves what arrived after the retune.
  ASSERT_EQ(hf->setfLORX(20'000'000), 0);
  fakeHF().push(strong.data(), 2048);
  ASSERT_EQ(hf->readRX(I.data(), Q.data(), 2048, false), 0);
  EXPECT_EQ(I[0], 0.5);
}

TEST_F(AirspyStream, NoiseIsInjectedBelowTheThresholdAtLowGains) {
  // Alternately a sample far below the threshold and one above it.
  std::vector<float> iq(4096);
  for (size_t k = 0; k < iq.size(); k += 4) {
    iq[k] = iq[k + 1] = 1e-9f;
    iq[k + 2] = iq[k + 3] = 1e-3f;
  }
  struct Case {
    bool option;
    double gain;  // -1: none set since connection
    bool injected;
  };
  for (const Case g : {Case{true, 29.9, true}, Case{true, 30.0, false}, Case{true, -1, false},
                       Case{false, 12, false}}) {
    SCOPED_TRACE(g.gain);
    DeviceContext c = context(44);
    c.noiseInject = g.option;
    makeHF(c);
    ASSERT_EQ(hf->connect(), 0);
    ASSERT_EQ(hf->createRXbuf(2048, 3), 0);
    ASSERT_EQ(hf->startRX(), 0);
    ASSERT_EQ(hf->setfLORXSADirect(10'000'000, true), 0);
    if (g.gain >= 0) {
      ASSERT_EQ(hf->setRXGain(g.gain), 0);
    }
    const double th = hf->MinNoiseTh;
    fakeHF().push(iq.data(), 2048);
    std::vector<double> I(2048), Q(2048);
    ASSERT_EQ(hf->readRX(I.data(), Q.data(), 2048, false), 0);
    for (size_t k = 0; k < I.size(); k += 2) {
      ASSERT_NEAR(std::fabs(I[k]), g.injected ? th : 1e-9, 2e-9) << k;
      ASSERT_NEAR(std::fabs(Q[k]), g.injected ? th : 1e-9, 2e-9) << k;
      ASSERT_NEAR(I[k + 1], 1e-3, 1e-9) << k;
    }
    hf->closedevsafems = 0;
  }
}

}  // namespace
