// The whole spectrum chain (worker -> Fourier stage -> sink stage -> published
// traces) fed by an unpaced source, beside bare FFTW plan execution on the
// same sizes. Items are complex samples.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "devices/virtualdevice.h"
#include "dsp/saproc.h"

namespace {

// Copies a precomputed noise block as fast as it is asked for.
class UnpacedSource : public Virtualdevice {
 public:
  UnpacedSource() : Virtualdevice(nullptr, Virtualdevice::kModelIndex, 0, nullptr) {
    SAProcThreadFFTDropData = false;  // measure what the chain sustains, not what it drops
    std::mt19937 rng(1);
    std::normal_distribution<double> g(0, 100);
    noise_.resize(1 << 16);
    for (auto& x : noise_) x = {g(rng), g(rng)};
  }
  int createRXbuf2Ch(int32_t) override { return 0; }
  void destroyRXbuf() override {}
  int startOverrunCount() override { return 0; }
  int stopOverrunCount() override { return 0; }
  int readRXComplex(std::complex<double>* out, int32_t count) override {
    for (int32_t done = 0; done < count;) {
      const int32_t n = std::min<int32_t>(count - done, int32_t(noise_.size()) - pos_);
      std::memcpy(out + done, noise_.data() + pos_, size_t(n) * sizeof(*out));
      done += n;
      pos_ = (pos_ + n) % int32_t(noise_.size());
    }
    samples.fetch_add(count, std::memory_order_relaxed);
    return 0;
  }
  std::atomic<int64_t> samples{0};

 private:
  std::vector<std::complex<double>> noise_;
  int32_t pos_ = 0;
};

void BM_WholeChain(benchmark::State& state) {
  const unsigned M = unsigned(state.range(0));
  const int N = int(M / 2);
  UnpacedSource dev;
  SAProc sa(&dev, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  SAProcSettings s;
  s.VFType = 0;
  s.rnVF = 1;
  s.maxHold = true;
  s.minHold = true;
  sa.postSettings(s);
  if (sa.start({.pointCount = N, .fftSize = unsigned(M), .FoldingBlocks = 1000, .rbw = 1000, .ZSIFBwZS = 10000}) != 0) {
    state.SkipWithError("start failed");
    return;
  }
  std::vector<ScanPoint> points(static_cast<size_t>(N));
  // Warm up until the queues are full and the plans made.
  while (dev.samples.load() < 4 * (1 << 20)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int64_t chunk = 1 << 22;
  int64_t total = 0;
  int64_t traces = 0;
  for (auto _ : state) {
    const int64_t from = dev.samples.load();
    while (dev.samples.load() < from + chunk) {
      traces += sa.getTrace(points.data(), N) == 1;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    total += dev.samples.load() - from;
  }
  sa.stop(true);
  state.SetItemsProcessed(total);
  state.counters["reads_of_traces"] = double(traces);
}

void BM_BareFFTW(benchmark::State& state) {
  const int M = int(state.range(0));
  auto* in = fftw_alloc_complex(size_t(M));
  auto* out = fftw_alloc_complex(size_t(M));
  fftw_plan p = fftw_plan_dft_1d(M, in, out, FFTW_FORWARD, FFTW_MEASURE);
  for (int i = 0; i < M; ++i) {
    in[i][0] = std::sin(i * 0.1);
    in[i][1] = std::cos(i * 0.3);
  }
  for (auto _ : state) {
    fftw_execute(p);
    benchmark::DoNotOptimize(out[0][0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * M);
  fftw_destroy_plan(p);
  fftw_free(in);
  fftw_free(out);
}

// One stage on the caller's thread (CPU time): the Fourier block with the
// copy of its output that the stage hands on.
void BM_FourierStage(benchmark::State& state) {
  const int M = int(state.range(0));
  TSLFourier f;
  std::vector<std::complex<double>> sink(static_cast<size_t>(M));
  f.setOutput([&](const std::complex<double>* b, int n) { std::memcpy(sink.data(), b, size_t(n) * sizeof(*b)); });
  f.SetOrder(int(std::log2(M)));
  f.SetWindowTypeProp(xwtCosSum);
  f.start(true);
  std::vector<std::complex<double>> x(static_cast<size_t>(M));
  for (int i = 0; i < M; ++i) x[size_t(i)] = {std::sin(i * 0.1), std::cos(i * 0.3)};
  for (auto _ : state) {
    f.process(x.data(), x.size());
    benchmark::DoNotOptimize(sink[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * M);
}

// The per-bin processing and publication of one frame (N = M/2 points).
void BM_SinkStage(benchmark::State& state) {
  const int M = int(state.range(0));
  const int N = M / 2;
  SAProc sa(nullptr, nullptr, 100, -1000, 2, 2, 1'000'000'000u, nullptr);
  SAProcSettings s;
  s.maxHold = true;
  s.minHold = true;
  sa.postSettings(s);
  sa.start({.pointCount = N, .fftSize = unsigned(M), .FoldingBlocks = 1000, .rbw = 1000, .ZSIFBwZS = 10000});
  std::vector<std::complex<double>> x(static_cast<size_t>(M));
  for (int i = 0; i < M; ++i) x[size_t(i)] = {std::sin(i * 0.1) + 2, std::cos(i * 0.3)};
  for (auto _ : state) sa.processSpectrum(x.data(), M);
  sa.stop(true);
  state.SetItemsProcessed(int64_t(state.iterations()) * M);
}

}  // namespace

BENCHMARK(BM_FourierStage)->Arg(1024)->Arg(8192)->Arg(65536);
BENCHMARK(BM_SinkStage)->Arg(1024)->Arg(8192)->Arg(65536);
BENCHMARK(BM_WholeChain)->Arg(1024)->Arg(8192)->Arg(65536)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFFTW)->Arg(1024)->Arg(8192)->Arg(65536);
