#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/vnaproc.h"

// One corrected sweep of 10001 points, reflection and transmission measured
// at every point (one reading each), with a full calibration in place.
static void BM_VNACorrectedSweep(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const int n = 10001;
  VNAProc proc(2, 50.0, false);
  proc.setPointCount(n);
  std::vector<int64_t> freq(n);
  for (int i = 0; i < n; ++i) proc.setPointFrequency(freq[i] = 10'000'000 + int64_t{300'000} * i, i);
  proc.setCorrectionModel(model);

  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-0.9, 0.9);
  std::vector<double> raw(static_cast<size_t>(n) * 8);
  for (double& x : raw) x = u(rng);
  for (double& x : raw) x = (&x - raw.data()) % 4 == 1 ? 1.0 + std::fabs(x) : x;  // reference well away from 0

  auto sweep = [&] {
    for (int p = 0; p < n; ++p) {
      const double* r = &raw[static_cast<size_t>(p) * 8];
      proc.addReading(r[0], r[1], r[2], r[3], 0, p);
      proc.finishPoint(0, p, freq[p]);
      proc.addReading(r[4], r[5], r[6], r[7], 1, p);
      proc.finishPoint(1, p, freq[p]);
    }
  };
  for (int k = 0; k < 5; ++k) {
    proc.startCalCollect(k, k < 3 ? 0 : 1);
    sweep();
    for (double& x : raw) x += 0.01 * u(rng);  // each standard reads differently
  }
  if (proc.computeErrorTerms() != 0) state.SkipWithError("calibration failed");

  for (auto _ : state) {
    sweep();
    benchmark::DoNotOptimize(proc.getRe(1, n - 1));
  }
  state.counters["per_point"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VNACorrectedSweep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
