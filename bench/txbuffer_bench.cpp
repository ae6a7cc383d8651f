// Building the generator's TX buffers: the 1,000,000-sample NPR noise block
// (goal: under 100 ms on one core) and a modulated tone buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "gen/txsynth.h"

using namespace txsynth;

static void BM_NPRNoiseBlock(benchmark::State& state) {
  NPRNoise noise;
  noise.rate = 1'000'000;
  noise.fullScale = 4096;
  noise.minus = noise.centre = noise.plus = true;
  noise.minusOffset = noise.plusOffset = 250'000;
  std::vector<IQ> x(kNPRSamples);
  for (auto _ : state) {
    noise.build(x);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * kNPRSamples);
}
BENCHMARK(BM_NPRNoiseBlock)->Unit(benchmark::kMillisecond);

static void BM_FMToneBuffer(benchmark::State& state) {
  const int64_t fs = 8'000'000;
  std::vector<IQ> x(static_cast<size_t>(calcModTXBufferSize(1000, fs, 8, {})));
  for (auto _ : state) {
    createTone(x, {1'000'000, 2000, 1000, kFMNarrow, fs, 2000, 0}, false, {});
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_FMToneBuffer)->Unit(benchmark::kMillisecond);
