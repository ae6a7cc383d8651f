// Antenna and cable factor tables: loaded at each power-on and looked up
// once per scan point whenever the scan points are rebuilt. Tables of tens
// of thousands of rows come from measured antenna data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dsp/factortables.h"

namespace {

std::string tableFile(int rows) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("mwm2bench_" + std::to_string(rows) + ".xml")).string();
  std::ofstream f(path, std::ios::trunc);
  f << "<mwm2fdBT type=\"antenna\" model=\"bench\">\n";
  for (int i = 0; i < rows; ++i)
    f << "<mwm2fdBTE f=\"" << 1000000 + int64_t(i) * 1000 << "\" dB=\"" << (i % 40) << ".5\"/>\n";
  f << "</mwm2fdBT>\n";
  return path;
}

}  // namespace

// Load, index the frequencies and read every row, as a power-on does.
static void BM_LoadFactorTable(benchmark::State& state) {
  const int rows = int(state.range(0));
  const std::string path = tableFile(rows);
  for (auto _ : state) {
    auto t = loadMwm2Table(path);
    const FactorFreqs freqs(*t);
    double sum = 0;
    for (int i = 0; i < t->getCount(); ++i) sum += t->getItem(i)->getDB();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadFactorTable)->Arg(2000)->Arg(32000)->Unit(benchmark::kMillisecond);

// One lookup per scan point of a 4096-point scan, each from the first row
// (the worst start: a fresh build).
static void BM_LookupFactor(benchmark::State& state) {
  const int rows = int(state.range(0));
  const std::string path = tableFile(rows);
  auto t = loadMwm2Table(path);
  const FactorFreqs freqs(*t);
  constexpr int kPoints = 4096;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k = 0; k < kPoints; ++k) sum += nearestFactorIndex(freqs, 1000000 + int64_t(k) * rows / 4, 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  std::remove(path.c_str());
}
BENCHMARK(BM_LookupFactor)->Arg(2000)->Arg(32000);
