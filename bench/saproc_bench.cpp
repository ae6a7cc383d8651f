// The two stages of the spectrum chain, each alone on the caller's thread:
// the transform (in the precision the processor uses) and the per-bin
// processing with publication. Items are complex samples. The whole chain,
// with its threads, is measured by sachain_speed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/saproc.h"

namespace {

// The Fourier block as the processor drives it; its output only read.
void BM_FourierStage(benchmark::State& state) {
  const int M = int(state.range(0));
  TSLFourier f;
  double seen = 0;
  if constexpr (SAProc::kSinglePrecisionTransform)
    f.setSingleOutput([&](const std::complex<float>* b, int) { seen += b[0].real(); });
  else
    f.setOutput([&](const std::complex<double>* b, int) { seen += b[0].real(); });
  f.SetOrder(int(std::log2(M)));
  f.SetWindowTypeProp(xwtCosSum);
  f.start(true);
  std::vector<std::complex<double>> x(static_cast<size_t>(M));
  for (int i = 0; i < M; ++i) x[size_t(i)] = {std::sin(i * 0.1), std::cos(i * 0.3)};
  for (auto _ : state) {
    f.process(x.data(), x.size());
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * M);
}

// The per-bin processing and publication of one frame (N = M/2 points).
void BM_SinkStage(benchmark::State& state) {
  const int M = int(state.range(0));
  const int N = M / 2;
  SAProc sa(nullptr, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  SAProcSettings s;
  s.maxHold = true;
  s.minHold = true;
  sa.postSettings(s);
  sa.start({.pointCount = N, .fftSize = unsigned(M), .FoldingBlocks = 1000, .rbw = 1000, .ZSIFBwZS = 10000});
  std::vector<std::complex<double>> x(static_cast<size_t>(M));
  for (int i = 0; i < M; ++i) x[size_t(i)] = {std::sin(i * 0.1) + 2, std::cos(i * 0.3)};
  for (auto _ : state) sa.processSpectrum(x.data(), M);
  sa.stop(true);
  state.SetItemsProcessed(int64_t(state.iterations()) * M);
}

// The same with the persistence display's map counting every trace: a noisy
// spectrum, so that the strokes between points run over several rows.
void BM_SinkStagePersistence(benchmark::State& state) {
  const int M = int(state.range(0));
  const int N = M / 2;
  SAProc sa(nullptr, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  sa.postSettings(SAProcSettings{});
  sa.setPersistenceRange(-20, -120, 255);
  sa.start({.pointCount = N, .persistenceRows = 64, .fftSize = unsigned(M), .FoldingBlocks = 1000, .rbw = 1000,
            .ZSIFBwZS = 10000});
  std::vector<std::complex<double>> x(static_cast<size_t>(M));
  uint32_t seed = 1;
  for (int i = 0; i < M; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[size_t(i)] = {1e-3 * (1 + double(seed >> 8) / double(1u << 24) * 30), 0};
  }
  std::vector<std::vector<int16_t>> rows(64, std::vector<int16_t>(size_t(N)));
  bool clear = false;
  int traces = 0;
  for (auto _ : state) {
    sa.processSpectrum(x.data(), M);
    // The display reads the map every few traces, as at a fast stream's pace.
    if (++traces % 8 == 0) sa.getPersistenceMap(rows, 64, 1000, clear);
  }
  sa.stop(true);
  state.SetItemsProcessed(int64_t(state.iterations()) * M);
}

}  // namespace

BENCHMARK(BM_FourierStage)->Arg(1024)->Arg(8192)->Arg(65536);
BENCHMARK(BM_SinkStage)->Arg(1024)->Arg(8192)->Arg(65536);
BENCHMARK(BM_SinkStagePersistence)->Arg(1024)->Arg(8192)->Arg(65536);
