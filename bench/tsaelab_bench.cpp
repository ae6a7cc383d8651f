// The tracking analyser's cost per point on the simulated tracking pair at
// the default settings (1024-sample reads, one read a point): a whole
// point (read, transform, level search, average, record, next tuning),
// the simulated receiver's read alone, and the spectrum transform of one
// block alone. The sweep's own rate is bound by TimerTSA: one point per
// 15 ms tick below the boost threshold of 1000 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "settings/mainsettings_tsa.h"
#include "engine/modecontrol.h"
#include "engine/tsaelab.h"
#include "engine/modefixture.h"
#include "support/trackingpair.h"

using namespace mvtest;

namespace {

struct BenchPair : LoopbackRig<TrackingRX> {

  explicit BenchPair(bool filter = false) {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    s.tsa().fNStep = 512;
    s.tsa().fWindow = 100000;
    s.tsa().fWindowTSALSB = 500000;
    s.tsa().fRXCalib = false;
    s.tsa().TSAEFEnable = filter;
    s.tsa().TSARXHFDiscriminatorLevel = 1.0;
    rxDev.nlettureTSAEF = 1;
    modes.tx.scan.startFreqTSA = 100'000'000;
    modes.tx.scan.stopFreqTSA = 200'000'000;
    if (modes.tsa.tsa_init() != 0) std::abort();
    modes.driveTSA(true);
  }
};

void BM_TSAPoint(benchmark::State& state) {
  BenchPair p(state.range(0) != 0);
  for (auto _ : state) {
    const int r = p.modes.tsaElab.TSAElab();
    if (r == 1) {
      // The sweep end's rewind, without the display.
      p.modes.tx.scan.tsaStepIndex = 0;
      p.modes.tx.scan.tsaFreq = p.modes.tx.scan.startFreqTSA;
      p.modes.tsaElab.tsaPointFill = 0;
      p.modes.tx.scan.text = {};
    } else if (r < 0) {
      state.SkipWithError("TSAElab failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TSAPoint)->Arg(0)->Arg(1)->ArgName("filter")->Unit(benchmark::kMicrosecond);

void BM_SimulatedRead(benchmark::State& state) {
  BenchPair p;
  std::vector<double> i(1024), q(1024);
  for (auto _ : state) {
    p.rxDev.readRX(i.data(), q.data(), 1024, true);
    benchmark::DoNotOptimize(i.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulatedRead)->Unit(benchmark::kMicrosecond);

void BM_SpectrumTransform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double sink = 0;
  TSAFFTChain chain([&](const double* s, int m) { sink += s[m / 8]; });
  int order = 0;
  while ((1 << order) < n) ++order;
  chain.fourier().SetOrder(order);
  chain.fourier().SetWindowTypeProp(xwtCosSum);
  chain.start();
  std::vector<double> i(static_cast<size_t>(n)), q(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    i[static_cast<size_t>(k)] = std::cos(0.785 * k);
    q[static_cast<size_t>(k)] = std::sin(0.785 * k);
  }
  for (auto _ : state) {
    chain.process(i.data(), q.data(), i.size());
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpectrumTransform)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
