#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <vector>

#include "devices/pluto/plutodevice.h"
#include "platform/registry.h"
#include "support/fakeiio.h"

// The Pluto's RX conversion: 16-bit sample pairs from the board's buffer to
// the spectrum processor's complex blocks and the SA step's I/Q arrays. The
// board delivers at most 60 MS/s; x_realtime is the margin on one core.
namespace {

constexpr double kMaxRate = 60e6;

std::unique_ptr<plutodevice> openBoard(const std::shared_ptr<mvtest::FakeIio>& iio, int32_t samples) {
  registry::forgetAll();
  iio->makePluto("ad9361");
  DeviceContext c;
  c.configNumber = 42;
  c.connectionOverride = "usb:1.5.5";
  c.refFrequency = 40'000'000;
  c.consoleUser = "root";
  c.usedAsRX = c.realTime = true;
  c.iioBackend = iio;
  auto dev = std::make_unique<plutodevice>(c);
  dev->connect();
  dev->createRXbufSA(samples);
  // A refill leaves the words as they are: only the conversion is timed.
  iio->rxSource = [](std::vector<int16_t>&) {};
  std::vector<int16_t> words(size_t(samples) * 2);
  for (size_t k = 0; k < words.size(); ++k) words[k] = int16_t((k * 37) % 4096 - 2048);
  iio->rxBlocks.push_back(words);
  return dev;
}

}  // namespace

static void BM_PlutoReadComplex(benchmark::State& state) {
  auto iio = std::make_shared<mvtest::FakeIio>();
  const auto n = int32_t(state.range(0));
  auto dev = openBoard(iio, n);
  std::vector<std::complex<double>> out(static_cast<size_t>(n));
  dev->setRXIQOffset(0.5, -0.5);
  for (auto _ : state) {
    dev->readRXComplex(out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * n / kMaxRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlutoReadComplex)->Arg(16384)->Arg(65536);

static void BM_PlutoReadArrays(benchmark::State& state) {
  auto iio = std::make_shared<mvtest::FakeIio>();
  const auto n = int32_t(state.range(0));
  auto dev = openBoard(iio, n);
  std::vector<double> I(static_cast<size_t>(n)), Q(static_cast<size_t>(n));
  for (auto _ : state) {
    dev->readRX(I.data(), Q.data(), n, false);
    benchmark::DoNotOptimize(I.data());
    benchmark::DoNotOptimize(Q.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * n / kMaxRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlutoReadArrays)->Arg(16384)->Arg(65536);

// The same conversion as a bare scalar loop over a vector, built as the rest
// of the program is: a yardstick of what the machine gives at the moment, to
// read the figures above against on a busy host.
static void BM_BareConversionLoop(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  std::vector<int16_t> words(static_cast<size_t>(n) * 2);
  for (size_t k = 0; k < words.size(); ++k) words[k] = int16_t((k * 37) % 4096 - 2048);
  std::vector<std::complex<double>> out(static_cast<size_t>(n));
  const double iOff = 0.5, qOff = -0.5;
  for (auto _ : state) {
    const int16_t* s = words.data();
    for (int32_t k = 0; k < n; ++k) out[size_t(k)] = {s[2 * k] + iOff, s[2 * k + 1] + qOff};
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * n / kMaxRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareConversionLoop)->Arg(16384)->Arg(65536);
