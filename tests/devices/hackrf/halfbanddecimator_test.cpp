// The receiver's decimating half-band filter: its response, its DC gain and
// its continuity across transfers of any length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "devices/hackrf/halfbanddecimator.h"

namespace {

using Pairs = std::vector<std::pair<float, float>>;

// Runs the samples through in transfers of the given lengths (cycled).
Pairs run(HalfBandDecimator& d, const std::vector<int8_t>& iq, const std::vector<int>& lengths) {
  Pairs out;
  const int total = static_cast<int>(iq.size() / 2);
  size_t next = 0;
  for (int start = 0; start < total;) {
    const int n = std::min(lengths[next++ % lengths.size()], total - start);
    d.process(iq.data() + 2 * start, n, [&](float i, float q) {
      out.emplace_back(i, q);
      return true;
    });
    start += n;
  }
  return out;
}

TEST(HalfBandDecimator, AnImpulseGivesTheEvenTapsFromTheFirstSampleOn) {
  HalfBandDecimator d;
  d.setRatio(1, 1);
  std::vector<int8_t> iq(2 * 40, 0);
  iq[0] = 100;
  iq[1] = -50;
  const Pairs out = run(d, iq, {40});
  // The even taps h[0], h[2], ... h[30] (the odd ones are zero but the centre).
  const double even[] = {-0.00169765272631355, 0.00293259117247052, -0.00671923004084041, 0.014071142550823,
                         -0.0267418089188951,  0.0490197224723037,  -0.0967818893144527,  0.315110202211089};
  ASSERT_EQ(out.size(), 20u);
  for (size_t m = 0; m < out.size(); ++m) {
    SCOPED_TRACE(m);
    const double tap = m < 8 ? even[m] : m < 16 ? even[15 - m] : 0.0;
    EXPECT_FLOAT_EQ(out[m].first, static_cast<float>(100 * tap));
    EXPECT_FLOAT_EQ(out[m].second, static_cast<float>(-50 * tap));
  }
}

TEST(HalfBandDecimator, AConstantPassesWithTheFiltersDCGain) {
  HalfBandDecimator d;
  d.setRatio(1, 1);
  const std::vector<int8_t> iq = [] {
    std::vector<int8_t> v;
    for (int k = 0; k < 200; ++k) v.insert(v.end(), {100, -40});
    return v;
  }();
  const Pairs out = run(d, iq, {200});
  ASSERT_EQ(out.size(), 100u);
  // Once the history holds the constant only, the output is x times the taps' sum.
  for (size_t m = 16; m < out.size(); ++m) {
    EXPECT_NEAR(out[m].first, 99.838615481237, 1e-4);
    EXPECT_NEAR(out[m].second, -39.9354461924948, 1e-4);
  }
}

// The filter must see the previous transfer's samples before they are
// replaced by the new transfer's, however short the transfers are.
TEST(HalfBandDecimator, TransfersOfAnyLengthGiveTheSameOutputAsOneTransfer) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(-128, 127);
  std::vector<int8_t> iq(2 * 3000);
  for (int8_t& v : iq) v = static_cast<int8_t>(byte(rng));

  for (bool decimating : {true, false}) {
    SCOPED_TRACE(decimating);
    HalfBandDecimator whole, pieces;
    whole.setRatio(decimating, decimating);
    pieces.setRatio(decimating, decimating);
    const Pairs expected = run(whole, iq, {3000});
    const Pairs got = run(pieces, iq, {1, 2, 5, 30, 31, 32, 61, 62, 7, 3});
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
  }
}

TEST(HalfBandDecimator, ARefusedSampleDropsTheRestButKeepsTheHistory) {
  std::vector<int8_t> iq(2 * 100);
  for (int k = 0; k < 100; ++k) iq[2 * k] = static_cast<int8_t>(k);
  HalfBandDecimator cut, whole;
  cut.setRatio(1, 1);
  whole.setRatio(1, 1);
  int calls = 0;
  cut.process(iq.data(), 60, [&](float, float) { return ++calls < 3; });
  EXPECT_EQ(calls, 3);
  run(whole, std::vector<int8_t>(iq.begin(), iq.begin() + 120), {60});
  // The next transfer filters over the samples the cut one received.
  std::vector<int8_t> rest(iq.begin() + 120, iq.end());
  whole.setRatio(1, 1);
  cut.setRatio(1, 1);
  EXPECT_EQ(run(cut, rest, {40}), run(whole, rest, {40}));
}

}  // namespace
