#include <benchmark/benchmark.h>

#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/rtlsdr/rtlsdrdevice.h"
#include "platform/registry.h"
#include "support/fakertl2832.h"

// The RTL-SDR's RX conversion: 8-bit pairs from one bulk read to the
// spectrum processor's complex blocks and the SA step's I/Q arrays, on the
// normal and the direct-sampling path (whose mid-scale pairs draw noise). The
// dongle delivers at most 2.4 MS/s; x_realtime is the margin on one core.
namespace {

constexpr double kMaxRate = 2.4e6;

struct Dongle {
  std::shared_ptr<mvtest::FakeUsbBus> bus = std::make_shared<mvtest::FakeUsbBus>();
  std::shared_ptr<mvtest::FakeRtl2832> fake;
  std::unique_ptr<rtlsdrdevice> dev;
  std::vector<uint8_t> pattern;

  Dongle(int32_t samples, int directSampling) {
    registry::forgetAll();
    mvtest::FakeRtl2832::Board board;
    fake = std::make_shared<mvtest::FakeRtl2832>(board);
    bus->devices.push_back(fake);
    // Every fourth pair sits at mid-scale; the bulk read only copies.
    pattern.resize(size_t(samples) * 2);
    for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = k % 8 < 2 ? 127 : uint8_t((k * 37) % 256);
    fake->samples = [this](uint8_t* data, int length) { std::memcpy(data, pattern.data(), size_t(length)); };
    DeviceContext c;
    c.model = 1;
    c.configNumber = 42;
    c.directSampling = directSampling;
    c.usedAsRX = true;
    c.usbBackend = bus;
    dev = std::make_unique<rtlsdrdevice>(c);
    dev->connect();
    dev->createRXbuf(samples, 1);
  }
};

void report(benchmark::State& state, int32_t n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * n / kMaxRate, benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_RtlReadComplex(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  Dongle d(n, int(state.range(1)));
  std::vector<std::complex<double>> out(static_cast<size_t>(n));
  for (auto _ : state) {
    d.dev->readRXComplex(out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, n);
}
BENCHMARK(BM_RtlReadComplex)->Args({16384, 0})->Args({262144, 0})->Args({262144, 1});

static void BM_RtlReadArrays(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  Dongle d(n, int(state.range(1)));
  std::vector<double> I(static_cast<size_t>(n)), Q(static_cast<size_t>(n));
  for (auto _ : state) {
    d.dev->readRX(I.data(), Q.data(), n, false);
    benchmark::DoNotOptimize(I.data());
    benchmark::DoNotOptimize(Q.data());
  }
  report(state, n);
}
BENCHMARK(BM_RtlReadArrays)->Args({16384, 0})->Args({262144, 0})->Args({262144, 1});
