// End-to-end calibration: random error terms are drawn for every point, the
// standards are "measured" through them, the processor calibrates from those
// readings, and known devices measured through the same terms must come back
// as themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/vnaproc.h"
#include "dsp/vnarig.h"

using vnatest::cplx;
using vnatest::Rig;

namespace {

constexpr double z0 = 50;

// A calibration kit in the units it is entered in, and the reflections its
// standards present, written from their impedances.
struct Kit {
  double C[4] = {}, LC = 0, L[4] = {}, LL = 0, ODelay = 0, SDelay = 0, LDelay = 0, TDelay = 0, LR = 0;

  void applyTo(VNAProc& proc) const {
    proc.setCalKit(C[0], C[1], C[2], C[3], LC, L[0], L[1], L[2], L[3], LL, ODelay, SDelay, LDelay, TDelay, 0, 0, 0, 0,
                   LR);
  }
  static cplx gamma(cplx Z, double w, double delayPs) {
    return (Z - z0) / (Z + z0) * std::exp(cplx(0, -2 * w * delayPs * 1e-12));
  }
  static double poly(const double (&k)[4], const double (&unit)[4], double f) {
    return k[0] * unit[0] + k[1] * unit[1] * f + k[2] * unit[2] * f * f + k[3] * unit[3] * f * f * f;
  }
  cplx open(double f) const {
    double cf = poly(C, {1e-15, 1e-27, 1e-36, 1e-45}, f);
    if (C[0] + C[1] + C[2] + C[3] == 0) cf = 50e-15;
    const double w = 2 * M_PI * f;
    return gamma(1.0 / cplx(0, w * cf), w, ODelay);
  }
  cplx shrt(double f) const {
    const double w = 2 * M_PI * f;
    return gamma(cplx(0, w * poly(L, {1e-12, 1e-24, 1e-33, 1e-42}, f)), w, SDelay);
  }
  cplx load(double f) const {
    const double w = 2 * M_PI * f, r = LR == 0 ? 50 : LR;
    cplx Z = LC > 0 ? 1.0 / (1.0 / r + cplx(0, w * LC * 1e-15)) : cplx(r, 0);
    if (LL > 0) Z += cplx(0, w * LL * 1e-12);
    return gamma(Z, w, LDelay);
  }
  cplx thru(double f) const { return std::exp(cplx(0, -2 * M_PI * f * TDelay * 1e-12)); }
};

// Model 0 treats the load and the short as ideal and models only the open.
Kit openOnlyKit(double thruDelay) {
  Kit k;
  k.C[0] = 35, k.C[1] = 200, k.C[2] = 30, k.C[3] = 4, k.ODelay = 9, k.TDelay = thruDelay;
  return k;
}

Kit fullKit(double thruDelay) {
  Kit k = openOnlyKit(thruDelay);
  k.LC = 6, k.L[0] = 15, k.L[1] = 500, k.L[2] = 40, k.L[3] = 7, k.LL = 2.5;
  k.SDelay = 12, k.LDelay = 4, k.LR = 49.2;
  return k;
}

// Error terms of one point.
struct Terms {
  cplx e00, e11, e10e01, ex, tau;
};

struct Device {
  const char* name;
  cplx s11, s21;
};

cplx gammaOf(cplx Z) { return (Z - z0) / (Z + z0); }

struct Case {
  const char* name;
  int model;
  bool singlePath;
  bool isolation;
  double thruDelay;
};

class SyntheticCalibration : public ::testing::TestWithParam<Case> {};

TEST_P(SyntheticCalibration, CorrectsKnownDevices) {
  const Case& c = GetParam();
  const int n = 16;
  const Kit kit = c.model == 0 ? openOnlyKit(c.thruDelay) : fullKit(c.thruDelay);

  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Rig rig(n, c.singlePath, seed);
    rig.proc.setCorrectionModel(c.model);
    kit.applyTo(rig.proc);

    std::mt19937 rng(seed * 7919);
    std::uniform_real_distribution<double> u(0, 1), ph(-M_PI, M_PI);
    auto disk = [&](double r) { return std::polar(r * u(rng), ph(rng)); };
    auto ring = [&](double lo, double hi) { return std::polar(lo + (hi - lo) * u(rng), ph(rng)); };
    std::vector<Terms> t(n);
    for (Terms& e : t)
      e = {disk(0.2), disk(0.3), ring(0.3, 1.0), c.isolation ? disk(0.01) : cplx(0, 0), ring(0.2, 1.0)};

    auto reflection = [&](int p, cplx g) { return t[p].e00 + t[p].e10e01 * g / (1.0 - t[p].e11 * g); };
    // Port 2 is matched: the transmitted wave meets only the source match.
    // Model 1 assumes instead that the thru sees the source match at both
    // ends (1 − e11²) and that a device under test is matched.
    auto transmission = [&](int p, const Device& d) {
      if (c.model == 1 && !c.singlePath) return t[p].ex + t[p].tau * d.s21;
      return t[p].ex + t[p].tau * d.s21 / (1.0 - t[p].e11 * d.s11);
    };
    auto thru = [&](int p) {
      const cplx T = kit.thru(static_cast<double>(rig.freq[p]));
      if (c.model == 1 && !c.singlePath) return t[p].ex + t[p].tau * T / (1.0 - t[p].e11 * t[p].e11);
      return t[p].ex + t[p].tau * T;
    };
    auto measure = [&](const std::function<cplx(int)>& s11, const std::function<cplx(int)>& s21) {
      if (!c.singlePath) return rig.sweepBoth(s11, s21);
      if (int rc = rig.sweep(0, s11)) return rc;
      return rig.sweep(1, s21);
    };
    auto fr = [&](int p) { return static_cast<double>(rig.freq[p]); };
    auto isolated = [&](int p) { return t[p].ex; };
    auto matched = [&](int p) { return t[p].e00; };

    // Collect each standard over a whole sweep.
    struct Standard {
      int index, row;
      std::function<cplx(int)> s11, s21;
    };
    std::vector<Standard> standards = {
        {0, 0, [&](int p) { return reflection(p, kit.load(fr(p))); }, isolated},
        {1, 0, [&](int p) { return reflection(p, kit.open(fr(p))); }, isolated},
        {2, 0, [&](int p) { return reflection(p, kit.shrt(fr(p))); }, isolated},
        {3, 1, matched, thru},
    };
    if (c.isolation) standards.push_back({4, 1, matched, isolated});
    for (const Standard& s : standards) {
      ASSERT_EQ(rig.proc.startCalCollect(s.index, s.row), 0);
      if (c.singlePath)
        ASSERT_EQ(rig.sweep(s.row, s.row == 0 ? s.s11 : s.s21), 0);
      else
        ASSERT_EQ(rig.sweepBoth(s.s11, s.s21), 0);
      ASSERT_TRUE(rig.proc.testCalStatus(static_cast<uint16_t>(1u << s.index)));
    }
    ASSERT_EQ(rig.proc.computeErrorTerms(), 0);
    for (uint16_t bit : {VNAProc::calSourceMatch, VNAProc::calTracking, VNAProc::calTransmission, VNAProc::calValid})
      EXPECT_TRUE(rig.proc.testCalStatus(bit)) << bit;

    const Device devices[] = {
        {"open", 1, 0},
        {"short", -1, 0},
        {"25 ohm", gammaOf(25), 0},
        {"100 ohm", gammaOf(100), 0},
        {"30+j40 ohm", gammaOf({30, 40}), 0},
        {"thru with loss", 0, std::polar(0.7, -0.6)},
        // A mismatched two-port; a single-path sweep cannot see its input match.
        {"mismatched two-port", {0.25, -0.1}, c.singlePath ? cplx(0, 0) : std::polar(0.5, 1.0)},
    };
    for (const Device& d : devices) {
      ASSERT_EQ(measure([&](int p) { return reflection(p, d.s11); }, [&](int p) { return transmission(p, d); }), 0);
      for (int p = 0; p < n; ++p) {
        const cplx g0 = rig.value(0, p), g1 = rig.value(1, p);
        EXPECT_NEAR(std::abs(g0 - d.s11), 0, 1e-9) << d.name << " S11 at point " << p << ": " << g0;
        EXPECT_NEAR(std::abs(g1 - d.s21), 0, 1e-9) << d.name << " S21 at point " << p << ": " << g1;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryModel, SyntheticCalibration,
    ::testing::Values(Case{"model0_single_path", 0, true, true, 0}, Case{"model0_both_paths", 0, false, true, 0},
                      Case{"model1_single_path", 1, true, true, 0}, Case{"model1_both_paths", 1, false, true, 0},
                      Case{"model2_single_path", 2, true, true, 0}, Case{"model2_both_paths", 2, false, true, 0},
                      // A thru with its own delay; without isolation the terms stay exact.
                      Case{"model2_delayed_thru", 2, false, false, 35}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
