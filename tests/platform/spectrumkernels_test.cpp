// The spectrum path's vector loops against the C library, in both builds
// (baseline and AVX2, where the processor has it): levels in dB, powers of
// ten, the complex window, the values outside the normal range, and the
// conversion of radio sample pairs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/dspblocks/spectrumkernels.h"

namespace {

using spectrumkernels::KernelTable;

std::vector<std::pair<const char*, const KernelTable*>> spectrumBuilds() {
  std::vector<std::pair<const char*, const KernelTable*>> r{{"baseline", &spectrumkernels::baselineKernels()}};
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    r.emplace_back("avx2", &spectrumkernels::avx2Kernels());
  return r;
}

// Values over the whole double range, with the edges that take other paths.
std::vector<double> powers() {
  std::vector<double> p{0.0, DBL_MIN, DBL_MIN / 8, 5e-324, 1.0, 2.0, std::sqrt(2.0), std::nextafter(std::sqrt(2.0), 2.0),
                        DBL_MAX};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-300, 300), mantissa(1, 10);
  for (int i = 0; i < 997; ++i) p.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
  return p;
}

}  // namespace

TEST(SpectrumKernels, BinLevelsMatchTheLibraryLogarithm) {
  const std::vector<double> p = powers();
  for (auto [name, k] : spectrumBuilds()) {
    SCOPED_TRACE(name);
    // Double bins: |x|² = p with the whole value in the real part.
    std::vector<std::complex<double>> xd;
    double want = 0;
    for (double v : p) xd.emplace_back(std::sqrt(v), 0.0);
    for (auto x : xd) want += std::norm(x);
    std::vector<double> pd(p.size()), db(p.size());
    EXPECT_EQ(k->binPowersD(xd.data(), pd.data(), int(xd.size())), want);
    k->powersToDbD(pd.data(), db.data(), int(pd.size()));
    for (size_t i = 0; i < p.size(); ++i) {
      const double re = xd[i].real(), want = 10 * std::log10(re * re);
      if (re == 0) EXPECT_EQ(db[i], -HUGE_VAL);
      else EXPECT_NEAR(db[i], want, 1e-12 * std::max(1.0, std::fabs(want))) << p[i];
    }
    // Single bins, worked in single precision: within 1e-6 dB of the exact level of the same floats.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::complex<float>> xf{{0, 0}, {1e-30f, 0}, {1e-20f, 1e-20f}, {3e19f, 3e19f}, {1, 0}};
    for (int i = 0; i < 2000; ++i) xf.emplace_back(u(rng) * std::pow(10.0f, float(i % 30 - 10)), u(rng));
    std::vector<float> pf(xf.size());
    const double sum = k->binPowersF(xf.data(), pf.data(), int(xf.size()));
    double exact = 0;
    for (auto x : xf) exact += std::min(double(x.real()) * x.real() + double(x.imag()) * x.imag(), double(FLT_MAX));
    EXPECT_NEAR(sum, exact, 1e-5 * exact);
    // The powers: a product below the float range may flush to 0, one above it is held at FLT_MAX.
    for (size_t i = 0; i < xf.size(); ++i) {
      const double re = xf[i].real(), im = xf[i].imag(), q = re * re + im * im;
      if (q > FLT_MAX) EXPECT_EQ(pf[i], FLT_MAX);
      else if (q >= FLT_MIN) EXPECT_NEAR(pf[i], q, 2e-7 * q) << re << " " << im;
      else EXPECT_LT(pf[i], FLT_MIN);
    }
    // Without a floor an empty bin is -inf; with one no bin reads below it.
    for (const float floor : {0.0f, 1e-12f}) {
      SCOPED_TRACE(floor);
      db.assign(xf.size(), 0);
      k->powersToDbF(pf.data(), db.data(), int(pf.size()), floor);
      for (size_t i = 0; i < xf.size(); ++i) {
        const double q = std::max(pf[i], floor);
        if (q == 0) EXPECT_EQ(db[i], -HUGE_VAL);
        else EXPECT_NEAR(db[i], 10 * std::log10(q), 1e-6) << q;
        if (floor > 0) EXPECT_GE(db[i], 10 * std::log10(floor) - 1e-6);
      }
    }
  }
}

TEST(SpectrumKernels, PowersSummedWithTheirFactors) {
  const std::vector<float> pf{0.0f, 1.0f, 2.5f, 1e-30f, 3e30f};
  const std::vector<double> pd(pf.begin(), pf.end()), gain{7.0, 0.5, 2.0, 1e10, 1e-3};
  for (auto [name, k] : spectrumBuilds()) {
    SCOPED_TRACE(name);
    std::vector<double> accF(pf.size(), 99.0), accD(pd.size(), 99.0);
    k->addScaledPowersF(pf.data(), gain.data(), accF.data(), int(pf.size()), 1e-100, true);
    k->addScaledPowersD(pd.data(), gain.data(), accD.data(), int(pd.size()), 1e-100, true);
    k->addScaledPowersF(pf.data(), gain.data(), accF.data(), int(pf.size()), 1e-100, false);
    k->addScaledPowersD(pd.data(), gain.data(), accD.data(), int(pd.size()), 1e-100, false);
    for (size_t i = 0; i < pf.size(); ++i) {
      // An empty power adds the given value, not its factor times zero.
      const double want = pf[i] > 0 ? 2 * double(pf[i]) * gain[i] : 2e-100;
      EXPECT_DOUBLE_EQ(accF[i], want) << i;
      EXPECT_DOUBLE_EQ(accD[i], want) << i;
    }
  }
}

TEST(SpectrumKernels, PowersOfTenAndScaledLevels) {
  for (auto [name, k] : spectrumBuilds()) {
    SCOPED_TRACE(name);
    std::vector<double> L;
    for (double x = -3200; x <= 3000; x += 0.731) L.push_back(x);
    std::vector<double> lin(L.size()), acc(L.size(), 1.0);
    k->dbToLinear(L.data(), lin.data(), int(L.size()));
    k->addDbAsLinear(L.data(), acc.data(), int(L.size()));
    for (size_t i = 0; i < L.size(); ++i) {
      const double want = std::pow(10.0, L[i] / 10);
      if (L[i] < -3070) {
        EXPECT_LT(lin[i], 1e-306);  // far below any level in use: 0 or the true tiny value
      } else {
        // The exponent's rounding grows with the level: 1e-14 at ±100 dB.
        const double rel = 1e-16 * (10 + std::fabs(L[i]));
        EXPECT_NEAR(lin[i], want, rel * want) << L[i];
        EXPECT_NEAR(acc[i], 1.0 + want, rel * (1.0 + want)) << L[i];
      }
    }
    // 10·log10(p / divisor) + add, with a chosen value for what is not positive.
    const double p[] = {0.3, 0.0, 1e-310, 7e12};
    double out[4];
    k->powerToDb(p, out, 4, 4.0, 1.5, -99);
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) EXPECT_EQ(out[i], -99);
      else EXPECT_NEAR(out[i], 10 * std::log10(p[i] / 4.0) + 1.5, 1e-11) << p[i];
    }
    const double levels[] = {-50, -31, -30.5, -45};
    EXPECT_TRUE(k->anyAtLeast(levels, 4, -30.5));
    EXPECT_FALSE(k->anyAtLeast(levels, 4, -30.4));
    EXPECT_FALSE(k->anyAtLeast(levels, 0, -1000));
  }
}

TEST(SpectrumKernels, ComplexWindowInBothPrecisions) {
  const int n = 37;  // not a multiple of any vector width
  std::vector<std::complex<double>> x(n);
  std::vector<double> w(n);
  std::vector<float> wf(n);
  for (int i = 0; i < n; ++i) {
    x[size_t(i)] = {std::cos(i * 0.7) * 1000, std::sin(i * 1.3) * 1000};
    w[size_t(i)] = 0.5 + 0.01 * i;
    wf[size_t(i)] = float(w[size_t(i)]);
  }
  for (auto [name, k] : spectrumBuilds()) {
    SCOPED_TRACE(name);
    std::vector<std::complex<double>> d(n);
    std::vector<std::complex<float>> f(n);
    k->windowD(x.data(), w.data(), d.data(), n);
    k->windowF(x.data(), wf.data(), f.data(), n);
    for (int i = 0; i < n; ++i) {
      const std::complex<double> want = x[size_t(i)] * w[size_t(i)] * std::complex<double>(1, 1);
      EXPECT_NEAR(std::abs(d[size_t(i)] - want), 0, 1e-12);
      EXPECT_NEAR(std::abs(std::complex<double>(f[size_t(i)]) - want), 0, 1e-6 * std::abs(want) + 1e-9);
    }
  }
}

// Radio sample pairs to doubles in every layout and orientation, exactly:
// the vector body and the tail both run (37 steps), the words span the
// whole 16-bit range, and the words between pairs of a wider step are
// never read.
TEST(SpectrumKernels, SamplePairsToArraysAndComplex) {
  const int n = 37;
  struct Case {
    int stride;
    double scale;
    bool exchanged;
  };
  const Case cases[] = {{2, 1.0, false}, {2, 2.0, true}, {4, 1.0, true}, {4, 2.0, false}, {3, 1.0, false},
                        {6, 2.0, true}};
  for (auto [name, k] : spectrumBuilds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << name << " stride " << c.stride << " scale " << c.scale
                                        << (c.exchanged ? " exchanged" : ""));
      std::vector<int16_t> w(size_t(n * c.stride), int16_t(9999));
      for (int i = 0; i < n; ++i) {
        w[size_t(i * c.stride)] = int16_t(i == 0 ? -32768 : (i * 1777) % 65536 - 32768);
        w[size_t(i * c.stride + 1)] = int16_t(i == 1 ? 32767 : -(i * 911) % 32768);
      }
      const double offA = 0.5, offB = -0.25;
      std::vector<double> a(n + 1, -1), b(n + 1, -1);
      std::vector<std::complex<double>> z(n + 1, {-1, -1});
      k->pairsToArrays(w.data(), c.stride, n, c.scale, offA, offB, a.data(), b.data());
      k->pairsToComplex(w.data(), c.stride, n, c.scale, offA, offB, c.exchanged, z.data());
      for (int i = 0; i < n; ++i) {
        const double w0 = w[size_t(i * c.stride)], w1 = w[size_t(i * c.stride + 1)];
        ASSERT_EQ(a[size_t(i)], w0 * c.scale + offA) << i;
        ASSERT_EQ(b[size_t(i)], w1 * c.scale + offB) << i;
        const std::complex<double> want = c.exchanged ? std::complex<double>(w1 * c.scale + offA, w0 * c.scale + offB)
                                                      : std::complex<double>(w0 * c.scale + offA, w1 * c.scale + offB);
        ASSERT_EQ(z[size_t(i)], want) << i;
      }
      // Nothing past the count.
      EXPECT_EQ(a[n], -1);
      EXPECT_EQ(b[n], -1);
      EXPECT_EQ(z[n], std::complex<double>(-1, -1));
    }
  }
}
