/*
 * Checks how a requested span and a sample rate limit turn into a chunk count, a device rate and
 * the figures shown to the user. Tables of plain numbers go through the layout, limit and readout
 * functions, so no device or window is needed. In the layouts the chunk count follows from the
 * span and the limit, the rate follows from the chunk, and the device bounds come last; whatever
 * the clamp changes must then show up in the division ratio or in the span.
 */
#include "engine/saspan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const SampleRateBounds kWide{100'000, 60'000'000};

// `divRett` is how much wider the rate is than ratio times the chunk, and `restart` is true in the
// cases that fit into one chunk.
struct SDRCase {
  const char* name;
  int64_t span, limit;
  double ratio;
  int64_t offset;
  SampleRateBounds bounds;
  int nspan;
  int64_t rate;
  double divRett;
  bool restart;
};

TEST(SpanLayoutSDR, CouplesChunksRateAndDivisionRatio) {
  const SDRCase cases[] = {
      {"exactly limit/ratio is one chunk", 1'000'000, 2'000'000, 2.0, 0, kWide, 1, 2'000'000, 1.0, true},
      {"one hertz more is two chunks", 1'000'001, 2'000'000, 2.0, 0, kWide, 2, 1'000'000,
       1'000'000 / 2.0 * 2 / 1'000'001, false},
      {"limit twice the span", 5'000'000, 10'000'000, 2.0, 0, kWide, 1, 10'000'000, 1.0, true},
      {"rate below the device minimum widens the chunk", 10'000, 3'125'001, 2.0, 0, kWide, 1, 100'000, 5.0, true},
      {"rectangular-window offset added before the clamp", 1'000'000, 2'000'000, 2.0, 5'000, kWide, 1, 2'005'000,
       1.0025, true},
      {"span of 3 MHz over 1 MHz chunks", 3'000'000, 2'000'000, 2.0, 0, kWide, 3, 2'000'000, 1.0, false},
      {"other ratio", 3'000'000, 4'000'000, 4.0, 0, kWide, 3, 4'000'000, 1.0, false},
  };
  // The chunk count is the span over limit / ratio, rounded up: 1,000,001 Hz over 1 MHz gives 2.
  // For the 10 kHz span the rate would be 20 kHz; the device minimum lifts it to 100 kHz, and the
  // division ratio of 5 records the difference.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpanLayout l;
    ASSERT_EQ(layoutSpanSDR(c.span, c.limit, c.ratio, c.offset, c.bounds, nullptr, l), 0);
    EXPECT_EQ(l.nspan, c.nspan);
    EXPECT_EQ(l.SampleSA, c.rate);
    EXPECT_NEAR(l.SASDivRett, c.divRett, 1e-12);
    EXPECT_EQ(l.restartNow, c.restart);
    // Later code takes the chunk width as rate / ratio / division ratio.
    EXPECT_NEAR(double(l.SampleSA) / c.ratio / l.SASDivRett, double(c.span) / l.nspan, 1e-6);
  }
}

TEST(SpanLayoutSDR, ZeroSpanLimitOrRatioFromTheSettingsGiveAFiniteLayout) {
  struct Case {
    const char* name;
    int64_t span, limit;
    double ratio;
    int nspan;
  } cases[] = {
      {"span 0", 0, 2'000'000, 2.0, 1},
      {"rate limit 0 takes the device minimum", 1'000'000, 0, 2.0, 20},
      {"ratio 0 counts as 1", 1'000'000, 2'000'000, 0.0, 1},
      {"negative limit", 1'000'000, -5, 2.0, 20},
  };
  // A limit of 0 or below falls back to the device minimum of 100 kHz, so chunks are 50 kHz wide
  // and 1 MHz needs 20. A span of 0 must still give a positive, finite division ratio, since later
  // code divides by it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpanLayout l;
    ASSERT_EQ(layoutSpanSDR(c.span, c.limit, c.ratio, 0, kWide, nullptr, l), 0);
    EXPECT_EQ(l.nspan, c.nspan);
    EXPECT_TRUE(std::isfinite(l.SASDivRett));
    EXPECT_GT(l.SASDivRett, 0);
    EXPECT_GE(l.SampleSA, kWide.min);
  }
}

TEST(SpanLayoutSDR, DeviceRateReplacesTheRequestedOneOrAbortsWithItsError) {
  SpanLayout l;
  auto discrete = [](int64_t& r) {
    r = 2'500'000;
    return 0;
  };
  ASSERT_EQ(layoutSpanSDR(1'000'000, 2'000'000, 2.0, 0, kWide, discrete, l), 0);
  EXPECT_EQ(l.SampleSA, 2'500'000);
  EXPECT_DOUBLE_EQ(l.SASDivRett, 1.25);

  SpanLayout e;
  // The error comes back unchanged, but the chunk count and the requested rate are already in the
  // layout by then, so a caller must check the result before using it.
  EXPECT_EQ(layoutSpanSDR(1'000'000, 2'000'000, 2.0, 0, kWide, [](int64_t&) { return -7; }, e), -7);
  EXPECT_EQ(e.nspan, 1);
  EXPECT_EQ(e.SampleSA, 2'000'000);
}

TEST(SpanLayoutSweep, ChunkIsHalfTheRate) {
  struct {
    const char* name;
    int64_t span, limit;
    SampleRateBounds b;
    int nspan;
    int64_t rate, spanAfter;
    bool restart;
  } cases[] = {
      {"3 MHz span, 2 MHz limit", 3'000'000, 2'000'000, kWide, 3, 2'000'000, 3'000'000, false},
      {"uneven split rounds the chunk count up", 2'500'000, 2'000'000, kWide, 3, 1'666'666, 2'500'000, false},
      {"fits one chunk", 800'000, 2'000'000, kWide, 1, 1'600'000, 800'000, true},
      {"rate clamp sets the span back", 800'000, 2'000'000, {100'000, 1'000'000}, 1, 1'000'000, 500'000, true},
      // A loaded limit whose half is 0 is never divided by: one chunk.
      {"limit 0", 3'000'000, 0, kWide, 1, 6'000'000, 3'000'000, true},
      {"limit 1 Hz", 3'000'000, 1, kWide, 1, 6'000'000, 3'000'000, true},
  };
  // The rate is twice the chunk width: 2.5 MHz in 3 chunks gives 1,666,666. When the maximum cuts
  // 1.6 MHz to 1 MHz, the span shrinks to 500 kHz; there is no division ratio here to absorb the
  // change.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SpanLayout l = layoutSpanSweep(c.span, c.limit, c.b);
    EXPECT_EQ(l.nspan, c.nspan);
    EXPECT_EQ(l.SampleSA, c.rate);
    EXPECT_EQ(l.SpanSA, c.spanAfter);
    EXPECT_EQ(l.restartNow, c.restart);
  }
}

TEST(DisplayBound, LowersTheRunningSizeNotTheChoice) {
  struct {
    int fft, nspan;
    bool maxH, minH;
    int bound, expect;
    bool reduced;
  } cases[] = {
      {65536, 4, true, true, 1'638'400, 65536, false},    // 786432 fits
      {65536, 16, true, true, 1'638'400, 32768, true},    // 1638400 div 48 = 34133
      {65536, 25, false, false, 1'638'400, 65536, false},  // exactly at the bound
      {65536, 26, false, false, 1'638'400, 32768, true},
      {1024, 1, false, false, 1'638'400, 1024, false},
      {4096, 1000, true, false, 1'638'400, 512, true},    // nothing in the list below 819
  };
  // The points counted against the bound are FFT size times chunks times traces, where maxH and
  // minH add one trace each. With 1000 chunks and two traces, 1,638,400 / 2000 leaves 819, so 512
  // is taken.
  for (const auto& c : cases) {
    bool reduced = false;
    const int got = displayBoundFFTSize(c.fft, c.nspan, c.maxH, c.minH, c.bound, reduced);
    SCOPED_TRACE(c.nspan);
    EXPECT_EQ(reduced, c.reduced);
    EXPECT_EQ(got, c.expect);
  }
}

TEST(RateLimit, CoupledFollowsSpanUncoupledRoundsUserLimitToStep) {
  struct {
    const char* name;
    RateLimitInputs in;
    int64_t user, expectLimit, expectUser;
  } cases[] = {
      {"coupled: span x factor", {1'000'000, 2.0, true, 1'000'000, 60'000'000, 200'000}, 3'125'001, 2'000'000,
       3'125'001},
      {"coupled: at most the device maximum", {40'000'000, 2.0, true, 1'000'000, 60'000'000, 200'000}, 0,
       60'000'000, 0},
      {"coupled: at least the device minimum", {50'000, 2.0, true, 1'000'000, 60'000'000, 200'000}, 0, 200'000, 0},
      {"uncoupled: user limit rounded down", {10'000'000, 2.0, false, 1'000'000, 60'000'000, 200'000}, 3'125'001,
       3'000'000, 3'000'000},
      {"uncoupled: span still caps it", {1'000'000, 2.0, false, 1'000'000, 60'000'000, 200'000}, 3'125'001,
       2'000'000, 3'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the function writes the rounded limit back: uncoupled, 3,125,001 becomes
    // 3,000,000 at a step of 1 MHz. Coupled, the user's value must stay as it was.
    int64_t user = c.user;
    EXPECT_EQ(calcRateLimitSA(c.in, user), c.expectLimit);
    EXPECT_EQ(user, c.expectUser);
  }
}

TEST(FFTSize, AcceptedSizes) {
  struct {
    int size, maxSA, maxRX;
    bool ok;
  } cases[] = {{100, 65536, 0, false},   {127, 65536, 0, false},   {128, 65536, 0, true},
               {65536, 65536, 0, true},  {131072, 65536, 0, false}, {16384, 8192, 0, false},
               {4096, 65536, 8192, true}, {8192, 65536, 8192, false}, {1000, 65536, 0, true}};
  // A size need not be a power of two: 1000 passes, and fftOrder rounds it down to 9, that is 512.
  // A maxRX of 0 sets no limit of its own.
  for (const auto& c : cases) EXPECT_EQ(isValidSAFFTSize(c.size, c.maxSA, c.maxRX), c.ok) << c.size;
  EXPECT_FALSE(isValidTSAFFTSize(256));
  EXPECT_TRUE(isValidTSAFFTSize(512));
  EXPECT_FALSE(isValidTSAFFTSize(131072));
  EXPECT_EQ(fftOrder(1000), 9);
  EXPECT_EQ(fftOrder(65536), 16);
}

TEST(Readouts, FrameTimeRBWAndBandwidthByZeroSpanMode) {
  // FFT analysis: one frame is 2^order samples, one bin rate / 2^order.
  EXPECT_DOUBLE_EQ(frameTimeSA(2'048'000, 10, 0, 4), 1024.0 / 2'048'000);
  // One bin is 2,048,000 / 1024 = 2000 Hz, and three bins make the 6000 Hz bandwidth below.
  EXPECT_EQ(rbwSA(2'048'000, 10), 2000);
  EXPECT_EQ(bandwidthSA(2'048'000, 10, 0, 10'000, 3), 6000);
  // IF modes: the decimated sample period and the IF bandwidth.
  for (int mode : {1, 2}) {
    EXPECT_DOUBLE_EQ(frameTimeSA(2'048'000, 10, mode, 4), 4.0 / 2'048'000);
    EXPECT_EQ(bandwidthSA(2'048'000, 10, mode, 10'000, 3), 10'000);
  }
  EXPECT_EQ(frameTimeSA(0, 10, 0, 1), 0.0);
}

}  // namespace
