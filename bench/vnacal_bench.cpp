// One-port calibration of a 1001-point sweep, as the calibration tab runs it:
//  - Solve: the error terms from the short, open and load collected through
//    a reflection bridge (the processor the window owns: two rows, 50 ohm,
//    one receiver);
//  - Correct: a sweep of a device under test, each point read (one reading
//    through its reference), finished and corrected.
// bench/vnacal_vs_skrf runs the same work in scikit-rf beside it. The
// corrected sweep is checked against the device's true reflection, so the
// figure is of a correction that is right.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "dsp/vnaproc.h"

namespace {

using cplx = std::complex<double>;
constexpr int kPoints = 1001;

// Directivity, source match and tracking drifting over the sweep.
struct Bridge {
  cplx e00, e11, e01e10;
  cplx measured(cplx g) const { return e00 + e01e10 * g / (1.0 - e11 * g); }
};

struct Setup {
  VNAProc proc{2, 50.0, true};
  std::vector<Bridge> bridge;
  std::vector<cplx> dut;

  Setup() : bridge(kPoints), dut(kPoints) {
    proc.setPointCount(kPoints);
    for (int p = 0; p < kPoints; ++p) {
      const double x = double(p) / (kPoints - 1);
      proc.setPointFrequency(1'000'000 + int64_t{2'999'000} * p, p);
      bridge[size_t(p)] = {std::polar(0.08, 0.7 + 2 * x), std::polar(0.15, -1.1 + 3 * x), std::polar(0.6, -0.4 - 6 * x)};
      dut[size_t(p)] = (cplx(30, 40 * x) - 50.0) / (cplx(30, 40 * x) + 50.0);
    }
    // The standards as the kit models them, collected one sweep each.
    for (int k : {0, 1, 2}) {
      proc.startCalCollect(k, 0);
      sweep([&](int p) {
        const double f = double(1'000'000 + int64_t{2'999'000} * p);
        return k == 0 ? proc.loadModel(f) : k == 1 ? proc.openModel(f) : proc.shortModel(f);
      });
    }
  }

  // One sweep of row 0; the raw value of point p is the bridge's reading of g(p).
  template <class G>
  void sweep(G g) {
    for (int p = 0; p < kPoints; ++p) {
      // (c + jd) / (b - ja) with a = 0, b = 1 reads m itself.
      const cplx m = bridge[size_t(p)].measured(g(p));
      proc.addReading(0.0, 1.0, m.real(), m.imag(), 0, p);
      proc.finishPoint(0, p, 1'000'000 + int64_t{2'999'000} * p);
    }
  }
};

void BM_SolveSOL(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    const int r = s.proc.computeErrorTerms();
    benchmark::DoNotOptimize(r);
  }
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_SolveSOL)->Unit(benchmark::kMicrosecond);

void BM_CorrectSweep(benchmark::State& state) {
  Setup s;
  if (s.proc.computeErrorTerms() != 0) {
    state.SkipWithError("no error terms");
    return;
  }
  for (auto _ : state) s.sweep([&](int p) { return s.dut[size_t(p)]; });
  double worst = 0;
  for (int p = 0; p < kPoints; ++p)
    worst = std::max(worst, std::abs(cplx(s.proc.getRe(0, p), s.proc.getIm(0, p)) - s.dut[size_t(p)]));
  if (worst > 1e-9) state.SkipWithError("the corrected sweep is wrong");
  state.counters["points"] = kPoints;
  state.counters["worst_error"] = worst;
}
BENCHMARK(BM_CorrectSweep)->Unit(benchmark::kMicrosecond);

}  // namespace
