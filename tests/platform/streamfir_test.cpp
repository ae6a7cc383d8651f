// The stream FIR against the plain convolution, in both builds of its loops
// (baseline, and AVX2 where the processor has it): real and complex
// streams, odd tap counts, blocks of odd sizes carrying the history, and the
// decimating form that computes only the kept outputs.
#include "platform/dspblocks/streamfir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "platform/dspblocks/firkernels.h"

using namespace dspblocks;

namespace {

using cplx = std::complex<double>;

std::vector<std::pair<const char*, const firkernels::FirKernelTable*>> builds() {
  std::vector<std::pair<const char*, const firkernels::FirKernelTable*>> r{{"baseline", &firkernels::baseline()}};
  if (firkernels::avx2Available()) r.emplace_back("avx2", &firkernels::avx2());
  return r;
}

// Runs the stream FIRs on one build for the test's life.
struct UseBuild {
  explicit UseBuild(const firkernels::FirKernelTable* t) { firkernels::select(t); }
  ~UseBuild() { firkernels::select(nullptr); }
};

template <typename T>
T sample(std::mt19937& rng);
template <>
double sample<double>(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(-1, 1)(rng);
}
template <>
cplx sample<cplx>(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  return {u(rng), u(rng)};
}

// y[i] = sum_k taps[k] x[i - k], inputs before the start being 0.
template <typename T>
std::vector<T> convolve(const std::vector<double>& taps, const std::vector<T>& x) {
  std::vector<T> y(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t k = 0; k < taps.size() && k <= i; ++k) y[i] += taps[k] * x[i - k];
  return y;
}

// Block sizes that leave the tiles and groups of four with every remainder.
const std::vector<size_t> kBlocks = {1, 7, 64, 3, 129, 31, 2, 300, 5, 17};

struct Case {
  size_t taps;
  int D;
  int counter;  // the decimation counter at the first block
};
const std::vector<Case> kCases = {{1, 1, 0},  {3, 1, 0},   {4, 2, 1},  {7, 3, 2},   {33, 10, 0},
                                  {33, 3, 1}, {65, 1, 0},  {65, 4, 3}, {65, 10, 7}, {98, 25, 24},
                                  {131, 5, 0}, {513, 2, 0}, {513, 25, 3}};

// Sums of at most a few hundred products of values within ±1: the loops'
// other order of adding keeps far within this.
constexpr double kTolerance = 1e-12;

template <typename T>
void checkAgainstConvolution(const char* build) {
  std::mt19937 rng(11);
  for (const Case& c : kCases) {
    std::vector<double> taps(c.taps);
    for (double& t : taps) t = sample<double>(rng) / std::sqrt(double(c.taps));
    size_t total = 0;
    for (size_t b : kBlocks) total += b;
    std::vector<T> x(total);
    for (T& v : x) v = sample<T>(rng);
    const std::vector<T> want = convolve(taps, x);

    StreamFir<T> whole(taps), picked(taps);
    std::vector<T> y = x, kept(total);
    size_t at = 0, written = 0;
    int counter = c.counter;
    for (size_t b : kBlocks) {
      whole.process(y.data() + at, b);
      written += picked.decimate(x.data() + at, b, c.D, counter, kept.data() + written);
      at += b;
    }
    const std::string what = std::string(build) + " taps " + std::to_string(c.taps) + " D " + std::to_string(c.D);
    for (size_t i = 0; i < total; ++i) ASSERT_LT(std::abs(y[i] - want[i]), kTolerance) << what << " at " << i;
    // The kept inputs: the counter is 0 there, counting from c.counter.
    const size_t first = c.counter == 0 ? 0 : size_t(c.D - c.counter);
    ASSERT_EQ(written, (total - first + size_t(c.D) - 1) / size_t(c.D)) << what;
    for (size_t q = 0; q < written; ++q)
      ASSERT_LT(std::abs(kept[q] - want[first + q * size_t(c.D)]), kTolerance) << what << " kept " << q;
    EXPECT_EQ(counter, int((size_t(c.counter) + total) % size_t(c.D))) << what;
  }
}

}  // namespace

TEST(StreamFirTest, RealStreamMatchesTheConvolutionInEveryBuild) {
  for (const auto& [name, table] : builds()) {
    UseBuild use(table);
    checkAgainstConvolution<double>(name);
  }
}

TEST(StreamFirTest, ComplexStreamMatchesTheConvolutionInEveryBuild) {
  for (const auto& [name, table] : builds()) {
    UseBuild use(table);
    checkAgainstConvolution<cplx>(name);
  }
}

TEST(StreamFirTest, NewTapsOfTheSameLengthKeepTheHistory) {
  // The receiver redesigns its filters on every retune: the stream runs on
  // without a gap when the length stays, and starts afresh when it changes.
  std::vector<cplx> x(40);
  for (size_t i = 0; i < x.size(); ++i) x[i] = {std::sin(0.3 * double(i)), std::cos(0.7 * double(i))};
  const std::vector<double> a = {0.5, -0.25, 0.125}, b = {1.0, 2.0, -1.0};
  StreamFir<cplx> f(a);
  std::vector<cplx> y = x;
  f.process(y.data(), 20);
  f.setTaps(b);
  f.process(y.data() + 20, 20);
  const std::vector<cplx> wa = convolve(a, x), wb = convolve(b, x);
  for (size_t i = 0; i < 20; ++i) EXPECT_LT(std::abs(y[i] - wa[i]), 1e-12) << i;
  for (size_t i = 20; i < 40; ++i) EXPECT_LT(std::abs(y[i] - wb[i]), 1e-12) << i;

  f.setTaps({1.0, 1.0});
  std::vector<cplx> z = {cplx(1, 0), cplx(2, 0)};
  f.process(z.data(), 2);
  EXPECT_LT(std::abs(z[0] - cplx(1, 0)), 1e-15);  // no history from before
  EXPECT_LT(std::abs(z[1] - cplx(3, 0)), 1e-15);
}
