// The unthreaded SA path per chunk: both FFT chains (window, FFT, dB) and the
// per-point processing of their spectra into the scan points, and the
// per-point processing alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/sachains.h"

namespace {

// Holds one chunk's I/Q input and the path it takes: each chain hands its spectrum to the router,
// which is built on proc. The chain callbacks capture this and proc.saPoints points into pts, so a
// Chunk must not be copied or moved, nor pts resized.
struct Chunk {
  explicit Chunk(int n) : pts(static_cast<size_t>(n / 2)), router(proc),
        chainA([this](double* s, int m) { router.SLGenericReal7ProcessData(s, m); }),
        chainB([this](double* s, int m) { router.SLGenericReal8ProcessData(s, m); }), i(n), q(n) {
    for (auto& p : pts) p.level = -1000;
    proc.saPoints = pts.data();
    proc.saPointCount = n / 2;
    proc.sRxBufferSA = n;
    proc.VFType = 1;
    // Finds the smallest order whose power of two reaches n: 1024 gives 10.
    int order = 0;
    while ((1 << order) < n) ++order;
    for (auto* c : {&chainA, &chainB}) {
      c->fourier().SetOrder(order);
      c->fourier().SetWindowTypeProp(xwtHanning);
      c->start();
    }
    for (int k = 0; k < n; ++k) {
      // The tone turns an eighth of a cycle per sample, so for n = 1024 it completes 128 whole
      // cycles.
      i[static_cast<size_t>(k)] = std::cos(2 * std::numbers::pi * 0.125 * k) + 1e-3 * std::sin(k * 0.37);
      q[static_cast<size_t>(k)] = std::sin(2 * std::numbers::pi * 0.125 * k);
    }
  }
  std::vector<ScanPoint> pts;
  SAPointProcessor proc;
  SASpectrumRouter router;
  SAFFTChain chainA, chainB;
  std::vector<double> i, q;
};

void BM_ChunkThroughBothChains(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Chunk c(n);
  for (auto _ : state) {
    c.proc.saPointIndex = 0;
    feedSAChains(c.router, c.chainB, c.q.data(), c.i.data(), c.i.size(), n);
    feedSAChains(c.router, c.chainA, c.i.data(), c.q.data(), c.i.size(), n);
    benchmark::DoNotOptimize(c.pts.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChunkThroughBothChains)->Arg(1024)->Arg(16384);

void BM_ProcessSAPoint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<ScanPoint> pts(static_cast<size_t>(n));
  SAPointProcessor proc;
  proc.saPoints = pts.data();
  proc.saPointCount = n;
  proc.VFType = 1;
  proc.rnVF = 4;
  proc.vfCycleTarget = 4;
  proc.maxHoldOn = proc.minHoldOn = true;
  int pass = 0;
  for (auto _ : state) {
    // Runs 1, 2, 3, 4 and round again, so every fourth pass reaches vfCycleTarget.
    proc.vfCycleCount = pass % 4 + 1;
    proc.saPointIndex = 0;
    // Levels climb from -60 to -45 and repeat every 16 points.
    for (int k = 0; k < n; ++k) proc.processSAPoint(-60.0 + (k & 15));
    ++pass;
    benchmark::DoNotOptimize(pts.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ProcessSAPoint)->Arg(8192);

}  // namespace
