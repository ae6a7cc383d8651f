// The Airspy's half-rate stage on the library's thread: one stream packet
// through the 31-tap filter, alone and writing into the sample ring (the
// reader freeing the blocks between packets, outside the timing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "devices/airspy/halfratefilter.h"
#include "devices/usb/sampleblockring.h"

namespace {

// Builds n interleaved I/Q pairs of a complex tone that advances 0.01 radian per sample, so the
// filter works on smooth, repeatable input.
std::vector<float> packet(int n) {
  std::vector<float> iq(2 * static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    iq[2 * static_cast<size_t>(k)] = static_cast<float>(std::cos(0.01 * k));
    iq[2 * static_cast<size_t>(k) + 1] = static_cast<float>(std::sin(0.01 * k));
  }
  return iq;
}

void BM_HalfRateFilter(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto iq = packet(n);
  // Room for n / 2 output pairs and one spare pair.
  std::vector<float> out(static_cast<size_t>(n) + 2);
  HalfRateFilter f;
  f.configure(true);
  for (auto _ : state) {
    size_t at = 0;
    f.process(iq.data(), n, [&](float i, float q) {
      out[at] = i;
      out[at + 1] = q;
      at += 2;
      return true;
    });
    // Keeps the compiler from discarding the filter's writes as unused.
    benchmark::DoNotOptimize(out.data());
  }
  // Counts input pairs, as the ring benchmark does, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HalfRateFilter)->Arg(16384)->Arg(65536);

void BM_HalfRateIntoRing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto iq = packet(n);
  SampleBlockRing ring({16, 2048, 1000});
  ring.create(n / 2);
  HalfRateFilter f;
  f.configure(true);
  std::vector<double> I(static_cast<size_t>(n / 2)), Q(static_cast<size_t>(n / 2));
  for (auto _ : state) {
    {
      // The inner block ends the packet's lifetime before timing pauses, so its destructor is
      // timed and has run before the read.
      SampleBlockRing::Packet p = ring.begin();
      // Asked once per packet; when it is false, the callback returns false without calling put().
      const bool accepting = p.accepting();
      f.process(iq.data(), n, [&](float i, float q) { return accepting && p.put(i, q); });
    }
    state.PauseTiming();
    ring.read(I.data(), Q.data(), n / 2);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HalfRateIntoRing)->Arg(16384)->Arg(65536);

}  // namespace
