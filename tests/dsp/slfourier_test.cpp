/*
 * Feeds TSLFourier signals whose spectra can be written down by hand and checks bin position,
 * magnitude, scaling and frame assembly, then checks the window tables and the decibel conversion
 * by themselves. Most transform tests follow one path: wire installs callbacks that copy output
 * frames into a Captured, the settings are made, start is called, and process or processReal
 * delivers samples until a frame is full and the callbacks run. Expected magnitudes for complex
 * input carry sqrt(2), the size of the factor 1 + j; those for real input do not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "dsp/slfourier.h"
#include "platform/dspblocks/bufferpool.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using cd = std::complex<double>;

// Gains one entry per callback, so the outer size counts finished frames and each inner size is
// the length the transform reported.
struct Captured {
  std::vector<std::vector<cd>> spectra;
  std::vector<std::vector<double>> magnitudes;
};

// The callbacks hold c by reference, so c must stay alive while f is being fed. The bins are
// copied because the pointer is only handed over for the call.
void wire(TSLFourier& f, Captured& c, bool withMagnitude) {
  f.setOutput([&c](const cd* b, int n) { c.spectra.emplace_back(b, b + n); });
  if (withMagnitude) f.setSpectrumOutput([&c](const double* m, int n) { c.magnitudes.emplace_back(m, m + n); });
}

// One frame of a complex exponential. A negative cyclesPerFrame turns the other way, and a whole
// number of cycles puts all the energy into a single bin under a rectangular window.
std::vector<cd> tone(int n, double cyclesPerFrame, double amp) {
  std::vector<cd> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = std::polar(amp, 2 * kPi * cyclesPerFrame * i / n);
  return x;
}

}  // namespace

TEST(SpectrumTransform, ConstantInputPutsSqrt2ANIntoDcForRectAndCosSum) {
  const int order = 8, n = 1 << order;
  const double a = 0.75;
  for (auto type : {xwtRect, xwtCosSum}) {
    SCOPED_TRACE(type);
    TSLFourier f;
    Captured c;
    wire(f, c, false);
    f.SetOrder(order);
    f.SetWindowTypeProp(type);
    f.start(true);
    std::vector<cd> x(size_t(n), cd(a, 0));
    f.process(x.data(), x.size());
    ASSERT_EQ(c.spectra.size(), 1u);
    const auto& X = c.spectra[0];
    // The sum of the window equals n for both types, so DC comes to 1.41421 * 0.75 * 256, about
    // 271.5, whichever window is set.
    EXPECT_NEAR(std::abs(X[0]), std::sqrt(2.0) * a * n, 1e-9 * n);
    // The (1 + j) factor turns the phase by +45 degrees.
    EXPECT_NEAR(std::arg(X[0]), kPi / 4, 1e-12);
    // A rectangular window keeps a constant in bin 0. A four-term cosine sum has harmonics up to
    // 3, which spread it over the three neighbours on each side.
    const int leak = type == xwtRect ? 0 : 3;
    for (int k = 1; k < n; ++k) {
      // Bins wrap around, so the distance to DC is cyclic: with n = 256, bin 253 is 3 away and
      // still belongs to the leakage.
      const int dist = std::min(k, n - k);
      if (dist > leak) EXPECT_LT(std::abs(X[size_t(k)]), 1e-9 * n) << "bin " << k;
      else EXPECT_GT(std::abs(X[size_t(k)]), 1e-3 * n) << "bin " << k;
    }
  }
}

TEST(SpectrumTransform, ToneLandsInItsBinAndNegativeFrequenciesInUpperHalf) {
  const int order = 10, n = 1 << order;
  // With n = 1024, -37 cycles alias to bin 987, outside the 512 magnitudes, while 511 cycles land
  // in the last bin that the magnitude output still holds.
  struct Case { double cycles; int bin; } cases[] = {{37, 37}, {-37, n - 37}, {0, 0}, {n / 2 - 1, n / 2 - 1}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.cycles);
    TSLFourier f;
    Captured c;
    wire(f, c, true);
    f.SetOrder(order);
    f.start(true);
    auto x = tone(n, cs.cycles, 2.0);
    f.process(x.data(), x.size());
    ASSERT_EQ(c.spectra.size(), 1u);
    const auto& X = c.spectra[0];
    auto peak = std::max_element(X.begin(), X.end(), [](cd p, cd q) { return std::abs(p) < std::abs(q); });
    EXPECT_EQ(peak - X.begin(), cs.bin);
    EXPECT_NEAR(std::abs(*peak), std::sqrt(2.0) * 2.0 * n, 1e-7 * n);
    // The magnitude output holds bins 0..N/2-1 only: a negative tone never shows there.
    ASSERT_EQ(c.magnitudes.size(), 1u);
    ASSERT_EQ(c.magnitudes[0].size(), size_t(n / 2));
    const double mmax = *std::max_element(c.magnitudes[0].begin(), c.magnitudes[0].end());
    if (cs.bin < n / 2) EXPECT_NEAR(mmax, std::abs(*peak), 1e-6);
    else EXPECT_LT(mmax, 1e-6 * n);
  }
}

TEST(SpectrumTransform, NormalizationAndIgnoreDc) {
  const int order = 6, n = 1 << order;
  // A constant 1 over 64 samples gives a DC magnitude of about 90.5 unscaled, 1.414 when divided
  // by n and 11.3 when divided by sqrt(n).
  struct Case { TSLFourierNormalization norm; double scale; } cases[] = {
      {fnNone, 1.0}, {fnNormalize, 1.0 / n}, {fnNormalizeSqrt, 1.0 / std::sqrt(double(n))}};
  for (const auto& cs : cases) {
    TSLFourier f;
    Captured c;
    wire(f, c, true);
    f.SetOrder(order);
    f.SetNormalization(cs.norm);
    f.SetIgnoreDC(true);
    f.start(true);
    std::vector<cd> x(size_t(n), cd(1, 0));
    f.process(x.data(), x.size());
    // SetIgnoreDC is on in every case, yet the complex spectrum must keep its bin 0; only the
    // magnitude output has that bin zeroed.
    EXPECT_NEAR(std::abs(c.spectra[0][0]), std::sqrt(2.0) * n * cs.scale, 1e-9);
    EXPECT_EQ(c.magnitudes[0][0], 0.0);
  }
}

TEST(SpectrumTransform, FramesAssembleAcrossSendsAndOrderChangesAtFrameBoundary) {
  TSLFourier f;
  Captured c;
  wire(f, c, false);
  f.SetOrder(4);
  f.start(true);
  std::vector<cd> x(40, cd(1, 0));
  f.process(x.data(), 10);          // partial frame of 16
  f.SetOrder(5);                    // pending while the frame is unfinished
  f.process(x.data(), 6);           // completes the 16-sample frame
  ASSERT_EQ(c.spectra.size(), 1u);
  EXPECT_EQ(c.spectra[0].size(), 16u);
  EXPECT_EQ(f.activeOrder(), 4);    // applies with the next frame's first sample
  // The first two sends, 10 + 6, used up the 16-sample frame exactly, so these 32 samples fill one
  // frame of the new order only if nothing was lost or left over.
  f.process(x.data(), 32);
  ASSERT_EQ(c.spectra.size(), 2u);
  EXPECT_EQ(c.spectra[1].size(), 32u);
  EXPECT_NEAR(std::abs(c.spectra[1][0]), std::sqrt(2.0) * 32, 1e-9);
}

// Out-of-range settings are pulled to the nearest limit, 2 to 30 for the order and 4 to 11 for the
// number of terms, and the getters report the limited value.
TEST(SpectrumTransform, OrderAndTermsAreClamped) {
  TSLFourier f;
  f.SetOrder(1);
  EXPECT_EQ(f.Order(), 2);
  f.SetOrder(31);
  EXPECT_EQ(f.Order(), 30);
  f.SetNumberTerms(2);
  EXPECT_EQ(f.NumberTerms(), 4u);
  f.SetNumberTerms(12);
  EXPECT_EQ(f.NumberTerms(), 11u);
}

// start(false) goes with processReal. A real cosine of 5 cycles splits evenly between bins 5 and
// 59, so with n = 64 each holds 32; bin 59 is checked because the upper half comes from symmetry.
TEST(SpectrumTransform, RealInputIsExtendedByConjugateSymmetry) {
  const int order = 6, n = 1 << order;
  TSLFourier f;
  Captured c;
  wire(f, c, false);
  f.SetOrder(order);
  f.start(false);
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[size_t(i)] = std::cos(2 * kPi * 5 * i / n);
  f.processReal(x.data(), x.size());
  ASSERT_EQ(c.spectra.size(), 1u);
  EXPECT_NEAR(std::abs(c.spectra[0][5]), n / 2.0, 1e-9);
  EXPECT_NEAR(std::abs(c.spectra[0][size_t(n - 5)]), n / 2.0, 1e-9);
}

// Dividing the two DC magnitudes cancels the common sqrt(2) and n. For n = 64 the Hanning sum is
// 31.5, so the ratio must be 0.4921875.
TEST(SpectrumTransform, WindowChangeAppliesToTheNextFrame) {
  const int order = 6, n = 1 << order;
  TSLFourier f;
  Captured c;
  wire(f, c, false);
  f.SetOrder(order);
  f.start(true);
  std::vector<cd> x(size_t(n), cd(1, 0));
  f.process(x.data(), x.size());
  f.SetWindowTypeProp(xwtHanning);
  f.process(x.data(), x.size());
  // The symmetric Hanning window sums to N/2 - 1/2 (its last cosine term is cos 2pi).
  EXPECT_NEAR(std::abs(c.spectra[1][0]) / std::abs(c.spectra[0][0]), 0.5 - 0.5 / n, 1e-12);
}

// Windowed on one side and transformed on the other, frames give the bins
// the one-step path gives, and a window change reaches the side that windows.
TEST(SpectrumTransform, SplitTransformMatchesTheOneStepPath) {
  const int order = 8, n = 1 << order;
  using cf = std::complex<float>;
  // Sends three frames under the cosine-sum window and three under the second window, by either
  // path, and returns the six single-precision spectra.
  auto run = [&](bool split, TSLExtendedWindowType second) {
    std::vector<std::vector<cf>> out;
    TSLFourier f;
    f.setSingleOutput([&out](const cf* b, int k) { out.emplace_back(b, b + k); });
    f.SetOrder(order);
    f.SetWindowTypeProp(xwtCosSum);
    f.start(true);
    // The cache outlives both passes on purpose: on the second pass it still holds the first
    // window, so a missed refresh would show in the bins.
    TSLFourier::WindowCache cache;
    dspblocks::SamplesF frames(size_t(3 * n));
    // 11.3 cycles do not close within the frame, so energy leaks across the bins and the
    // comparison runs on more than rounding noise.
    auto x = tone(n, 11.3, 1000.0);
    std::vector<cd> block;
    for (int k = 0; k < 3; ++k) block.insert(block.end(), x.begin(), x.end());
    // A trailing part frame is not windowed.
    block.resize(block.size() + 5, cd(1, 1));
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) f.SetWindowTypeProp(second);
      if (split) {
        const size_t done = f.windowFrames(block.data(), frames.data(), block.size(), cache);
        EXPECT_EQ(done, size_t(3 * n));
        f.processWindowed(frames.data(), done);
      } else {
        // Only whole frames are sent here. process keeps a partial frame for the next call, so the
        // 5 extra samples would shift every frame of the second pass.
        f.process(block.data(), size_t(3 * n));
      }
    }
    return out;
  };
  for (auto second : {xwtCosSum, xwtHanning, xwtRect}) {
    SCOPED_TRACE(second);
    const auto whole = run(false, second), split = run(true, second);
    ASSERT_EQ(whole.size(), 6u);
    ASSERT_EQ(split.size(), whole.size());
    for (size_t fr = 0; fr < whole.size(); ++fr)
      for (int k = 0; k < n; ++k) {
        // The match is exact, without tolerance: both paths must do the same arithmetic in the
        // same precision.
        ASSERT_EQ(split[fr][size_t(k)], whole[fr][size_t(k)]) << "frame " << fr << " bin " << k;
      }
  }
}

// ---- windows ----

namespace {
// Null spectrum and norm pointers ask for the window values alone. The table has 2^order entries.
std::vector<double> window(TSLExtendedWindowType t, int order, double alpha = 1.0, unsigned terms = 4) {
  std::vector<double> w(size_t(1) << order);
  SLWindowCalculator::CalculateWindowForMult(true, t, nullptr, nullptr, order, w.data(), alpha, terms);
  return w;
}
}  // namespace

TEST(SpectrumWindows, ValuesAtTheirDefiningPoints) {
  const int order = 4, n = 16;
  // These windows are symmetric over N - 1 = 15 steps, not periodic over 16. Bartlett therefore
  // has equal values at 7 and 8, both 14/15, and the flat top starts at 0.004.
  const double d = n - 1;
  struct Case { TSLExtendedWindowType t; int i; double want; } cases[] = {
      {xwtRect, 7, 1.0},
      {xwtBartlett, 0, 0.0},
      {xwtBartlett, 7, 14.0 / 15.0},
      {xwtBartlett, 8, 2.0 - 16.0 / 15.0},
      {xwtBartlett, 15, 0.0},
      // The one-parameter Blackman of this block: 1 - 0.5cos - 0.5cos(2x) at Alpha 1.
      {xwtBlackman, 0, 0.0},
      {xwtBlackman, 3, 1 - 0.5 * std::cos(2 * kPi * 3 / d) - 0.5 * std::cos(4 * kPi * 3 / d)},
      {xwtHamming, 0, 0.08},
      {xwtHamming, 5, 0.54 - 0.46 * std::cos(2 * kPi * 5 / d)},
      {xwtHanning, 0, 0.0},
      {xwtHanning, 6, 0.5 - 0.5 * std::cos(2 * kPi * 6 / d)},
      {xwtFlatTop, 0, 1 - 1.93 + 1.29 - 0.388 + 0.032},
  };
  for (const auto& c : cases) {
    auto w = window(c.t, order);
    EXPECT_NEAR(w[size_t(c.i)], c.want, 1e-12) << "type " << c.t << " n " << c.i;
  }
}

TEST(SpectrumWindows, BlackmanAlphaAndKaiserForms) {
  // Blackman with Alpha: (a+1)/2 - 0.5cos(2pi n/(N-1)) - (a/2)cos(4pi n/(N-1)).
  auto b = window(xwtBlackman, 4, 0.16);
  EXPECT_NEAR(b[4], 0.58 - 0.5 * std::cos(2 * kPi * 4 / 15) - 0.08 * std::cos(4 * kPi * 4 / 15), 1e-12);
  // Kaiser: I0(a·sqrt(n(N-1) - n²)) / I0(a(N-1)/2), with Alpha taken in single precision.
  auto k = window(xwtKaiser, 4, 0.1);
  // 0.1f differs from 0.1 by about 1.5e-9, which would already break the 1e-12 tolerance.
  const double a = double(0.1f);
  // Power series of I0, where each term follows from the last by x²/4/m². The arguments here stay
  // at or below 0.75, so 59 steps are far more than enough.
  auto i0 = [](double x) {
    double s = 1, t = 1;
    for (int m = 1; m < 60; ++m) { t *= x * x / 4 / (m * m); s += t; }
    return s;
  };
  for (int i : {0, 3, 7}) {
    const double want = i0(a * std::sqrt(i * 15.0 - i * i)) / i0(a * 7.5);
    EXPECT_NEAR(k[size_t(i)], want, 1e-12) << i;
  }
  // Alpha 1.0 at N = 1024 is past the limit: the window stays rectangular.
  auto r = window(xwtKaiser, 10, 1.0);
  EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](double v) { return v == 1.0; }));
}

TEST(SpectrumWindows, CosineSumHasMeanOnePeaksMidFrameForEveryTermCount) {
  for (unsigned k = 4; k <= 11; ++k) {
    SCOPED_TRACE(k);
    const int order = 8, n = 1 << order;
    auto w = window(xwtCosSum, order, 1.0, k);
    double mean = 0;
    for (double v : w) mean += v;
    EXPECT_NEAR(mean / n, 1.0, 1e-12);
    const double* a = cosSumCoefficients(k);
    double s = 0;
    for (unsigned j = 0; j < k; ++j) s += a[j];
    // At mid-frame the alternating signs of the terms cancel against cos(pi j), so all
    // coefficients add up; dividing by a[0] is what makes the mean 1.
    EXPECT_NEAR(w[size_t(n / 2)], s / a[0], 1e-12);
    EXPECT_NEAR(w[0], 0.0, 1e-3);
  }
  EXPECT_NEAR(window(xwtCosSum, 8)[128], 2.75, 0.01);
}

TEST(SpectrumWindows, WindowSpectrumIsFilledWhenAsked) {
  std::vector<double> w(16);
  std::vector<cd> spectrum(16);
  // The starting value -1 cannot pass for a result, so the check on norm proves that it was
  // written.
  double norm = -1;
  SLWindowCalculator::CalculateWindowForMult(true, xwtRect, spectrum.data(), &norm, 4, w.data(), 1.0, 4);
  EXPECT_NEAR(std::abs(spectrum[0]), 1.0, 1e-12);
  EXPECT_NEAR(norm, 1.0, 1e-12);
}

TEST(SpectrumDecibels, BothModes) {
  TSLRealTodB db;
  // Power mode is 10 log10(x) and amplitude mode 20 log10(x), so 100 gives 20 or 40. Zero and
  // negative inputs have no logarithm and give the floor value.
  struct Case { TSLdBMode mode; double x, want; } cases[] = {
      {dbmPower, 0.0, -1.7E308}, {dbmAmplitude, 0.0, -1.7E308}, {dbmPower, -2.0, -1.7E308},
      {dbmPower, 1.0, 0.0},     {dbmAmplitude, 1.0, 0.0},     {dbmPower, 100.0, 20.0},
      {dbmAmplitude, 100.0, 40.0}};
  for (const auto& c : cases) {
    db.Mode = c.mode;
    double out = 7;
    db.process(&c.x, &out, 1);
    EXPECT_DOUBLE_EQ(out, c.want) << c.mode << " " << c.x;
  }
}
