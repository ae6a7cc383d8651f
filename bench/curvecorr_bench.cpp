// Correction lookups run once per scan point and correction type whenever
// the scan points are rebuilt; every lookup walks the curve from its start.
#include <benchmark/benchmark.h>

#include "devices/curvecorr.h"
#include "devices/defaultcurves.h"

static void BM_RebuildScanCorrections(benchmark::State& state) {
  curvecorr curve;
  setDefaultRXCurve(curve, 10, 0);  // 37 type-0 points
  for (int i = 0; i < 24; ++i) curve.addPointFull(1, 0, 50000000LL + i * 250000000LL, -0.1 * i, -10, 70);
  const int points = int(state.range(0));
  const int64_t fStart = 70000000, fStop = 6000000000LL;
  for (auto _ : state) {
    double sum = 0;
    for (int k = 0; k < points; ++k) {
      const int64_t f = fStart + (fStop - fStart) / points * k;
      sum += curve.getCorrection(0, 1, f, 20) + curve.getCorrection(1, 1, f, 20);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_RebuildScanCorrections)->Arg(1001)->Arg(10001);
