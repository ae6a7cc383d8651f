// One point of a scalar sweep on an NWT unit over a pseudo-terminal to the
// simulated unit: a frequency request (version handshake, frequency
// command) and a measure exchange, against one reading of a firmware sweep,
// which costs only the reading itself.
#include <benchmark/benchmark.h>

#include "devices/devicecontext.h"
#include "devices/nwt/nwt4000device.h"
#include "peers/nwtsim.h"
#include "platform/serialport.h"

namespace {

constexpr int kCom = 42;

// Model 4 skips the version exchange after a frequency command; model 3
// makes it, with a drain of up to flushAllSleepCycle ms.
bool connectUnit(NWT4000device& dev, benchmark::State& state) {
  dev.link().settings.nCPUCycleCSpeed = 1;
  if (dev.connect() != 0) {
    state.SkipWithError("no terminal");
    return false;
  }
  dev.link().fCPUSlow = false;
  return true;
}

}  // namespace

static void BM_ScalarPoint(benchmark::State& state) {
  mvtest::NWTSim sim;
  portTable().set(kCom, sim.slavePath());
  NWT4000device dev(unitContext(static_cast<int32_t>(state.range(0)), "COM42 version:110"));
  if (!connectUnit(dev, state)) return;
  sim.state().refGain = dev.nwt.REFGAIN0;
  sim.state().read2dB = dev.nwt.READ2DB;
  int64_t f = 100'000'000;
  dev.setfLOTX(f);
  dev.donoffCW(true);
  double l1 = 0, l2 = 0;
  for (auto _ : state) {
    f += 100'000;
    if (dev.setfLOTX(f) != 0 || dev.readInputs(l1, l2) != 0) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(l1);
  }
  dev.disconnessione();
  portTable().remove(kCom);
}
BENCHMARK(BM_ScalarPoint)->Arg(4)->Arg(3)->ArgName("model")->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_FirmwareSweepPoint(benchmark::State& state) {
  mvtest::NWTSim sim;
  portTable().set(kCom, sim.slavePath());
  NWT4000device dev(unitContext(4, "COM42 version:110"));
  if (!connectUnit(dev, state)) return;
  constexpr int kPoints = 500;
  int left = 0;
  double l1 = 0, l2 = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      if (dev.startRXSweep(100'000'000, 10'000, kPoints) != 0) state.SkipWithError("no sweep");
      left = kPoints;
      state.ResumeTiming();
    }
    if (dev.readInputsSweep(&l1, &l2) < 0) state.SkipWithError("no reading");
    --left;
    benchmark::DoNotOptimize(l1);
  }
  dev.disconnessione();
  portTable().remove(kCom);
}
BENCHMARK(BM_FirmwareSweepPoint)->Unit(benchmark::kMicrosecond)->UseRealTime();
