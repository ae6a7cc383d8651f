// Whole SA sweeps through the unthreaded step: the virtual device read
// without pacing, retuned chunk by chunk over a 60 MHz span, both FFT
// chains and the per-point processing. Reports sweeps per second and MHz of
// span per second. Arguments: per-chunk rate limit in MHz, FFT size.
//
// The threaded processor runs only single-chunk sweeps, so a 60 MHz span
// of several chunks always takes this path.
#include <benchmark/benchmark.h>

#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "sabench.h"

namespace {

class Drives : public SAStepWindow {};

void BM_SweepOver60MHz(benchmark::State& state) {
  MainSettings s;
  benchSASettings(s, state, false);
  UnpacedVirtual dev;
  ActiveDevices devices;
  devices.rxDevice = devices.txDevice = &dev;
  Drives drives;
  int knobAccel = 1;
  bool fastCycleDisabled = false;
  ModeControl modes(s, devices, knobAccel, fastCycleDisabled);
  SAStep step(s, modes, drives, devices);
  modes.acquisition = &step;
  dev.fSA = 1'000'000'000;
  dev.SpanSA = 60'000'000;
  if (modes.sa_start() != 0) {
    state.SkipWithError("sa_start failed");
    return;
  }
  int64_t sweeps = 0;
  for (auto _ : state) {
    const int target = step.guards.sweepCount + 1;
    while (step.guards.sweepCount < target) step.saTimerStep(false);
    ++sweeps;
  }
  state.counters["chunks"] = modes.layout().nspan;
  state.counters["points"] = modes.saPointCount;
  state.counters["sweeps/s"] = benchmark::Counter(static_cast<double>(sweeps), benchmark::Counter::kIsRate);
  state.counters["MHz/s"] = benchmark::Counter(static_cast<double>(sweeps) * 60.0, benchmark::Counter::kIsRate);
  modes.sa_stop();
}
BENCHMARK(BM_SweepOver60MHz)->Args({20, 1024})->Args({20, 16384})->Args({60, 1024})->Unit(benchmark::kMillisecond);

}  // namespace
