#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "display/dpx.h"
#include "display/waterfallline.h"

// The persistence matrix: one 16384-point sweep added with its strokes (256
// level rows), one decay pass, and the matrix drawn onto 1024 cells per row.

namespace {

std::vector<double> sweep(size_t n) {
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(-70.0, 6.0);
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i) y[i] = noise(rng);
  return y;
}

void BM_DPXAccumulate(benchmark::State& st) {
  const int rows = static_cast<int>(st.range(0));
  const std::vector<double> lv = sweep(16384);
  dpx::Matrix m;
  m.alloc(rows, 16384);
  for (auto _ : st) m.accumulate(lv.data(), 16384, 0, -90, 255);
  st.SetItemsProcessed(st.iterations() * 16384);
}
BENCHMARK(BM_DPXAccumulate)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_DPXDecay(benchmark::State& st) {
  dpx::Matrix m;
  m.alloc(256, 16384);
  const std::vector<double> lv = sweep(16384);
  for (auto _ : st) {
    m.accumulate(lv.data(), 16384, 0, -90, 255);
    m.decay();
  }
}
BENCHMARK(BM_DPXDecay)->Unit(benchmark::kMicrosecond);

// Every level row resampled onto the display's cells (the picture's lines).
void BM_DPXRowsOntoCells(benchmark::State& st) {
  dpx::Matrix m;
  m.alloc(256, 16384);
  const std::vector<double> lv = sweep(16384);
  m.accumulate(lv.data(), 16384, 0, -90, 255);
  std::vector<double> row(16384), cells(1025);
  for (auto _ : st) {
    for (const auto& r : m.rows()) {
      for (size_t i = 0; i < r.size(); ++i) row[i] = r[i];
      wfline::resample(row.data(), 16384, cells.data(), 1024);
    }
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_DPXRowsOntoCells)->Unit(benchmark::kMicrosecond);

}  // namespace
