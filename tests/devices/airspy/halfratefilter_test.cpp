// The Airspy's half-rate stage: its taps, its response, and its output
// being that of one continuous stream whatever the packet sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

#include "devices/airspy/halfratefilter.h"

namespace {

std::vector<float> tone(int n, double cyclesPerSample, double amplitude = 1.0) {
  std::vector<float> iq(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double ph = 2 * std::numbers::pi * cyclesPerSample * i;
    iq[2 * static_cast<size_t>(i)] = static_cast<float>(amplitude * std::cos(ph));
    iq[2 * static_cast<size_t>(i) + 1] = static_cast<float>(amplitude * std::sin(ph));
  }
  return iq;
}

// Feeds the signal through f in packets of the given number of complex samples, the last one
// shorter if need be: 10 samples in packets of 3 go in as 3, 3, 3 and 1. The filter is not reset
// here, so a second run on the same f continues from the first.
std::vector<std::complex<double>> run(HalfRateFilter& f, const std::vector<float>& iq, int packet) {
  std::vector<std::complex<double>> out;
  const int n = static_cast<int>(iq.size() / 2);
  for (int at = 0; at < n; at += packet)
    f.process(iq.data() + 2 * at, std::min(packet, n - at), [&](float i, float q) {
      out.emplace_back(i, q);
      return true;
    });
  return out;
}

// The 31 taps mirror around tap 15, and the other odd taps vanish. The eight listed values sum to
// about 0.249193, so twice that plus the centre's 0.5 gives the DC gain of 0.998386.
TEST(HalfRateFilter, TapsAreTheWindowedHalfBand) {
  const auto& t = HalfRateFilter::taps();
  EXPECT_NEAR(std::accumulate(t.begin(), t.end(), 0.0), 0.998386, 5e-7);
  EXPECT_DOUBLE_EQ(t[15], 0.5);
  const double even[] = {-0.00169765272631355, 0.00293259117247052, -0.00671923004084041, 0.014071142550823,
                         -0.0267418089188951,  0.0490197224723037,  -0.0967818893144527,  0.315110202211089};
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(t[static_cast<size_t>(2 * k)], even[k], 1e-15) << k;
    EXPECT_NEAR(t[static_cast<size_t>(30 - 2 * k)], even[k], 1e-15) << k;
  }
  // The bound leaves room for a rounding residue where the exact value is zero.
  for (int n = 1; n < 31; n += 2)
    if (n != 15) EXPECT_LT(std::fabs(t[static_cast<size_t>(n)]), 2e-17) << n;
}

TEST(HalfRateFilter, PassesDcAndRejectsThreeQuartersOfTheOutputRate) {
  struct Case {
    double outputCycles;  // tone frequency in cycles per output sample
    double minDb, maxDb;
  };
  const Case cases[] = {
      {0.0, 20 * std::log10(0.998386) - 1e-4, 20 * std::log10(0.998386) + 1e-4},
      {0.1, -0.2, 0.2},
      {0.75, -200, -40},
      {-0.75, -200, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputCycles);
    HalfRateFilter f;
    f.configure(true);
    // The input runs at twice the output rate, so the frequency per input sample is half: 0.75
    // becomes 0.375. Left in, that tone would fold to -0.25 cycles per output sample.
    const auto out = run(f, tone(4000, c.outputCycles / 2), 4000);
    ASSERT_EQ(out.size(), 2000u);
    double peak = 0;
    // The first 100 outputs are skipped because the filter's start from an empty history would
    // otherwise count in the peak.
    for (size_t k = 100; k < out.size(); ++k) peak = std::max(peak, std::abs(out[k]));
    const double db = 20 * std::log10(peak);
    EXPECT_GE(db, c.minDb);
    EXPECT_LE(db, c.maxDb);
  }
}

TEST(HalfRateFilter, KeepsEveryInputWhileOffAndEverySecondWhileOn) {
  std::vector<float> iq(20);
  for (size_t k = 0; k < iq.size(); ++k) iq[k] = static_cast<float>(k);
  HalfRateFilter f;
  EXPECT_EQ(run(f, iq, 3).size(), 10u);
  f.configure(true);
  // The phase runs on across packets of odd length: 5 + 5 inputs, 5 outputs.
  EXPECT_EQ(run(f, iq, 5).size(), 5u);
  // The ten inputs before this were an even number, so the phase is back where it began and ten
  // more give five again.
  EXPECT_EQ(run(f, iq, 3).size(), 5u);
}

TEST(HalfRateFilter, PacketsOfAnySizeFilterLikeOneStream) {
  const auto iq = tone(3000, 0.0371, 0.8);
  HalfRateFilter whole;
  whole.configure(true);
  const auto expected = run(whole, iq, 3000);
  // Sizes below, at and above the 31 taps, odd and even, so that packet borders fall at many
  // places in the history and in the phase.
  for (int packet : {1, 7, 30, 31, 45, 61, 62, 500}) {
    SCOPED_TRACE(packet);
    HalfRateFilter f;
    f.configure(true);
    const auto got = run(f, iq, packet);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
      // Exact equality on purpose: the packet size must not change even the rounding of a sum.
      ASSERT_EQ(got[k], expected[k]) << k;
    }
  }
}

TEST(HalfRateFilter, AnOutputThatIsRefusedEndsThePacketButNotTheHistory) {
  const auto iq = tone(200, 0.05);
  HalfRateFilter whole;
  whole.configure(true);
  const auto expected = run(whole, iq, 200);
  HalfRateFilter f;
  f.configure(true);
  int taken = 0;
  // The third output returns false, and the count staying at 3 shows that process() offers no more
  // of the 50 this packet could give.
  f.process(iq.data(), 100, [&](float, float) { return ++taken < 3; });
  EXPECT_EQ(taken, 3);
  // The next packet still filters over the inputs the first one brought.
  std::vector<std::complex<double>> next;
  f.configure(true);
  f.process(iq.data() + 200, 100, [&](float i, float q) {
    next.emplace_back(i, q);
    return true;
  });
  // The first 100 inputs account for outputs 0 to 49, so this is output 50. It matches only if the
  // whole refused packet entered the history and the second configure(true) kept it.
  EXPECT_EQ(next.front(), expected[50]);
}

}  // namespace
