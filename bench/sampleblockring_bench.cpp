// The sample-block ring's two hot paths, on one thread: the writer storing
// 16-bit packets as a stream callback does, and the reader converting full
// blocks into I/Q doubles. Items are samples; an 8 MS/s stream needs
// 8 M items/s from each.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <vector>

#include "devices/usb/sampleblockring.h"

namespace {

constexpr int32_t kBlock = 8192;
constexpr int32_t kPacket = 1008;

SampleBlockRingParams params() {
  SampleBlockRingParams p;
  p.minBlockSamples = kBlock;
  p.readTimeoutMs = 0;
  return p;
}

// Write a block's worth of packets, then read the block back.
void BM_WriteThenRead(benchmark::State& state) {
  SampleBlockRing ring(params());
  ring.create(kBlock);
  std::vector<int16_t> I(kPacket), Q(kPacket);
  for (int32_t k = 0; k < kPacket; ++k) I[size_t(k)] = Q[size_t(k)] = int16_t(k * 31);
  std::vector<std::complex<double>> out(kBlock);
  int64_t samples = 0;
  for (auto _ : state) {
    for (int32_t n = 0; n < kBlock; n += kPacket) samples += ring.write(I.data(), Q.data(), kPacket);
    while (ring.readComplex(out.data(), kBlock) == 0) benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_WriteThenRead);

// The writer alone against a full ring: the cost of an overrun.
void BM_WriteIntoFullRing(benchmark::State& state) {
  SampleBlockRing ring(params());
  ring.create(kBlock);
  std::vector<int16_t> I(kPacket), Q(kPacket);
  while (ring.write(I.data(), Q.data(), kPacket) == kPacket) {
  }
  ring.startOverrunCount();
  for (auto _ : state) benchmark::DoNotOptimize(ring.write(I.data(), Q.data(), kPacket));
  state.SetItemsProcessed(state.iterations() * kPacket);
}
BENCHMARK(BM_WriteIntoFullRing);

}  // namespace
