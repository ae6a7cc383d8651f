#include <benchmark/benchmark.h>

#include <vector>

#include "base/kdcrc32.h"

// Every remote frame is checked and every push is stamped with this CRC.
static void BM_Crc32(benchmark::State& state) {
  std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(kdcrc32::crc32Compute(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(4096)->Arg(131072);
