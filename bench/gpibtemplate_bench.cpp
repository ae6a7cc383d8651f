// The costs a GPIB template adds: the expression search of every reading
// (compiled anew each time, under the limits), the placeholder expansion of
// every tuning step, and the check of an expression at import, for a usable
// one and for one that backtracks without bound.
#include <benchmark/benchmark.h>

#include "devices/gpib/gpibregex.h"
#include "devices/gpib/gpibtemplate.h"

static void BM_DecodeReading(benchmark::State& state) {
  for (auto _ : state) {
    std::string matched;
    benchmark::DoNotOptimize(gpibregex::search("(?<=PWR )-?[0-9.]+", "PWR -12.5 DBM", &matched));
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_DecodeReading);

static void BM_ExpandFrequency(benchmark::State& state) {
  int64_t f = 1'234'567'890;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gpibtemplate::expandFrequencyPlaceholders("FREQ %FREQMHZDEC% MHZ", f));
    f += 1000;
  }
}
BENCHMARK(BM_ExpandFrequency);

static void BM_ImportCheckUsableExpression(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gpibregex::staysWithinLimits("(?<=PWR )-?[0-9.]+"));
}
BENCHMARK(BM_ImportCheckUsableExpression)->Unit(benchmark::kMillisecond);

static void BM_ImportCheckHostileExpression(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(gpibregex::staysWithinLimits("^(\\w+\\s?)*$"));
}
BENCHMARK(BM_ImportCheckHostileExpression)->Unit(benchmark::kMillisecond);
