#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <vector>

#include "devices/usrp/fakeerdll.h"
#include "devices/usrp/usrpdevice.h"
#include "platform/registry.h"

// The USRP's RX conversion: frames of 16-bit pairs from the access library's
// buffer (the tests' fake, which leaves the buffer as it is) to the spectrum
// processor's complex blocks and the SA step's I/Q arrays. The B2x0 deliver
// at most 60 MS/s; x_realtime is the margin on one core.
namespace {

constexpr double kMaxRate = 60e6;

std::unique_ptr<usrpdevice> openUnit() {
  registry::forgetAll();
  auto& fake = mvtest::fakeEr();
  fake.reset();
  fake.frameSize = 2040;
  fake.fillSamples = false;
  DeviceContext c;
  c.model = 26;
  c.configNumber = 42;
  c.usedAsRX = true;
  auto dev = std::make_unique<usrpdevice>(c);
  dev->connect();
  dev->createRXbuf(0, 0);
  for (size_t k = 0; k < fake.rxBuffer.size(); ++k) fake.rxBuffer[k] = int16_t((k * 37) % 4096 - 2048);
  dev->setRXIQOffset(0.5, -0.5);
  return dev;
}

void report(benchmark::State& state, int32_t n) {
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * n / kMaxRate, benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_UsrpReadComplex(benchmark::State& state) {
  auto dev = openUnit();
  dev->startOverrunCount();
  const auto n = int32_t(state.range(0));
  std::vector<std::complex<double>> out(static_cast<size_t>(n));
  for (auto _ : state) {
    dev->readRXComplex(out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, n);
}
BENCHMARK(BM_UsrpReadComplex)->Arg(4096)->Arg(65536);

static void BM_UsrpReadBlock(benchmark::State& state) {
  auto dev = openUnit();
  const auto n = int32_t(state.range(0));
  std::vector<double> I(static_cast<size_t>(n)), Q(static_cast<size_t>(n));
  for (auto _ : state) {
    dev->readRX(I.data(), Q.data(), n, false);
    benchmark::DoNotOptimize(I.data());
    benchmark::DoNotOptimize(Q.data());
  }
  report(state, n);
}
BENCHMARK(BM_UsrpReadBlock)->Arg(4096)->Arg(65536);
