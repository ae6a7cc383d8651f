#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <ctime>
#include <vector>

#include "devices/virtualdevice.h"

// The virtual device feeds the spectrum chain; unpaced it must outrun any
// rate the chain asks for, paced it must leave the core to the chain.
namespace {

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

}  // namespace

static void BM_VirtualNoiseUnpaced(benchmark::State& state) {
  Virtualdevice dev(unitContext(20, "ID 1"));
  dev.connect();
  const int32_t n = static_cast<int32_t>(state.range(0));
  dev.createRXbuf(n, 0);  // no rate set: unpaced
  std::vector<std::complex<double>> buf(static_cast<size_t>(n));
  for (auto _ : state) {
    dev.readRXComplex(buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VirtualNoiseUnpaced)->Arg(2048)->Arg(65536);

// Paced at 2,048,000 S/s; cpu_fraction is the reader thread's CPU time per wall-clock time.
static void BM_VirtualNoisePaced(benchmark::State& state) {
  Virtualdevice dev(unitContext(20, "ID 1"));
  dev.connect();
  const int32_t n = static_cast<int32_t>(state.range(0));
  dev.set_sampling_frequency(2'048'000, 0);
  dev.createRXbuf(n, 0);
  std::vector<std::complex<double>> buf(static_cast<size_t>(n));
  const double cpu0 = threadCpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  // Lateness of each delivery past the read period, in microseconds.
  double lateSum = 0.0, lateMax = 0.0;
  auto last = std::chrono::steady_clock::now();
  for (auto _ : state) {
    dev.readRXComplex(buf.data(), n);
    benchmark::DoNotOptimize(buf.data());
    const auto now = std::chrono::steady_clock::now();
    const double late = std::chrono::duration<double, std::micro>(now - last).count() - dev.readPeriodUs;
    lateSum += late;
    lateMax = std::max(lateMax, late);
    last = now;
  }
  state.counters["late_us_mean"] = lateSum / static_cast<double>(state.iterations());
  state.counters["late_us_max"] = lateMax;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  state.counters["cpu_fraction"] = (threadCpuSeconds() - cpu0) / wall;
  state.counters["samples_per_s"] = static_cast<double>(state.iterations()) * n / wall;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VirtualNoisePaced)->Arg(2048)->Arg(8192)->UseRealTime()->MinTime(1.0);
