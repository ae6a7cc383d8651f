// The HackRF receiver's decimating half-band filter at the board's top
// rate: 20 MS/s of 8-bit I/Q in, transfers of 131072 samples (the default
// 262144-byte USB transfers), every second filtered sample stored as float
// I/Q the way the ring writer stores it. "x_realtime" is how many boards
// at 20 MS/s one core keeps up with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "devices/hackrf/halfbanddecimator.h"

namespace {

void BM_HalfBandDecimate(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  std::vector<int8_t> iq(2 * static_cast<size_t>(samples));
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> byte(-128, 127);
  for (int8_t& v : iq) v = static_cast<int8_t>(byte(rng));
  std::vector<float> ring(static_cast<size_t>(samples) + 2);
  HalfBandDecimator d;
  d.setRatio(1, 1);
  for (auto _ : state) {
    float* cursor = ring.data();
    d.process(iq.data(), samples, [&cursor](float i, float q) {
      cursor[0] = i;
      cursor[1] = q;
      cursor += 2;
      return true;
    });
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  const double processed = static_cast<double>(state.iterations()) * samples;
  state.SetItemsProcessed(static_cast<int64_t>(processed));
  state.counters["x_realtime"] = benchmark::Counter(processed / 20e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HalfBandDecimate)->Arg(8192)->Arg(131072);

}  // namespace
