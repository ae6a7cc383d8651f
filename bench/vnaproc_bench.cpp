// The VNA processor on a synthetic test set: smooth error terms over 10001
// points (directivity, source match, reflection and transmission tracking,
// isolation), the standards measured through them, then
//  - the calibration solve from those readings, and
//  - a corrected sweep of a device under test (a 30+j40 ohm load and a lossy
//    thru measured together),
// each timed per sweep. The corrected device is checked against its true
// values, so the benchmark also says the correction it times is right.
// Argument: the correction model (0, 1, 2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "dsp/vnaproc.h"

namespace {

using cplx = std::complex<double>;
constexpr int kPoints = 10001;
constexpr double kZ0 = 50;
constexpr double kPi = 3.14159265358979323846;

cplx gammaOf(cplx Z) { return (Z - kZ0) / (Z + kZ0); }

// Error terms of one point: they drift slowly with frequency, as a real
// test set's do.
struct Terms {
  cplx e00, e11, e10e01, ex, tau;
};

struct TestSet {
  explicit TestSet(int model) : model(model), proc(2, 50.0, false), freq(kPoints), terms(kPoints) {
    proc.setPointCount(kPoints);
    proc.setCorrectionModel(model);
    for (int p = 0; p < kPoints; ++p) {
      freq[size_t(p)] = 10'000'000 + int64_t{300'000} * p;
      proc.setPointFrequency(freq[size_t(p)], p);
      const double x = double(p) / kPoints;
      terms[size_t(p)] = {std::polar(0.05 + 0.1 * x, 6 * x), std::polar(0.1 + 0.15 * x, -4 * x),
                          std::polar(0.9 - 0.4 * x, -30 * x), std::polar(1e-3, 2 * x), std::polar(0.8 - 0.3 * x, -25 * x)};
    }
  }

  // The kit as the processor models it with its defaults: a 50 fF open,
  // an ideal short, load and thru.
  cplx open(int p) const {
    const double w = 2 * kPi * double(freq[size_t(p)]);
    return gammaOf(1.0 / cplx(0, w * 50e-15));
  }
  cplx reflection(int p, cplx g) const {
    const Terms& t = terms[size_t(p)];
    return t.e00 + t.e10e01 * g / (1.0 - t.e11 * g);
  }
  // Port 2 is matched; model 1 assumes the thru sees the source match at
  // both ends and a matched device.
  cplx transmission(int p, cplx s11, cplx s21) const {
    const Terms& t = terms[size_t(p)];
    if (model == 1) return t.ex + t.tau * s21;
    return t.ex + t.tau * s21 / (1.0 - t.e11 * s11);
  }
  cplx thru(int p) const {
    const Terms& t = terms[size_t(p)];
    if (model == 1) return t.ex + t.tau / (1.0 - t.e11 * t.e11);
    return t.ex + t.tau;
  }

  // One sweep, reflection then transmission at each point, one reading each
  // through a unit reference.
  void sweep(const std::function<cplx(int)>& s11, const std::function<cplx(int)>& s21) {
    for (int p = 0; p < kPoints; ++p) {
      const cplx r = s11(p), t = s21(p);
      proc.addReading(0, 1, r.real(), r.imag(), 0, p);
      proc.finishPoint(0, p, freq[size_t(p)]);
      proc.addReading(0, 1, t.real(), t.imag(), 1, p);
      proc.finishPoint(1, p, freq[size_t(p)]);
    }
  }

  bool collectStandards() {
    auto isolated = [&](int p) { return terms[size_t(p)].ex; };
    auto matched = [&](int p) { return terms[size_t(p)].e00; };
    struct Standard {
      int index, row;
      std::function<cplx(int)> s11, s21;
    } standards[] = {
        {0, 0, [&](int p) { return reflection(p, 0); }, isolated},
        {1, 0, [&](int p) { return reflection(p, open(p)); }, isolated},
        {2, 0, [&](int p) { return reflection(p, -1); }, isolated},
        {3, 1, matched, [&](int p) { return thru(p); }},
        {4, 1, matched, isolated},
    };
    for (const Standard& s : standards) {
      if (proc.startCalCollect(s.index, s.row) != 0) return false;
      sweep(s.s11, s.s21);
    }
    return true;
  }

  int model;
  VNAProc proc;
  std::vector<int64_t> freq;
  std::vector<Terms> terms;
};

void BM_VNACalibrationSolve(benchmark::State& state) {
  TestSet set(int(state.range(0)));
  if (!set.collectStandards()) {
    state.SkipWithError("collecting the standards failed");
    return;
  }
  for (auto _ : state) {
    if (set.proc.computeErrorTerms() != 0) {
      state.SkipWithError("calibration failed");
      return;
    }
  }
  state.counters["per_point"] =
      benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VNACorrectedSweep(benchmark::State& state) {
  const int model = int(state.range(0));
  TestSet set(model);
  if (!set.collectStandards() || set.proc.computeErrorTerms() != 0) {
    state.SkipWithError("calibration failed");
    return;
  }
  // Model 1 corrects transmission for a matched device only.
  const cplx s11 = model == 1 ? cplx(0, 0) : gammaOf({30, 40}), s21 = std::polar(0.7, -0.6);
  auto reflected = [&](int p) { return set.reflection(p, s11); };
  auto transmitted = [&](int p) { return set.transmission(p, s11, s21); };
  for (auto _ : state) {
    set.sweep(reflected, transmitted);
    benchmark::DoNotOptimize(set.proc.getRe(1, kPoints - 1));
  }
  double worst = 0;
  for (int p = 0; p < kPoints; ++p) {
    worst = std::max(worst, std::abs(cplx(set.proc.getRe(0, p), set.proc.getIm(0, p)) - s11));
    worst = std::max(worst, std::abs(cplx(set.proc.getRe(1, p), set.proc.getIm(1, p)) - s21));
  }
  if (worst > 1e-6) state.SkipWithError("the corrected device is not the true one");
  state.counters["worst_error"] = worst;
  state.counters["per_point"] =
      benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_VNACalibrationSolve)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VNACorrectedSweep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
