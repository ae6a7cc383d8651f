// Whole SA sweeps through the threaded processor: the virtual device read
// without pacing by the processor's worker, the traces collected by mode
// control as TimerSA does. Counts the frames the processor has finished
// (each a sweep of the span), not the traces mode control happened to pick
// up, and reports them as sweeps per second, MHz of span per second and
// samples per second. Arguments: per-chunk rate limit in MHz, FFT size.
//
// The processor takes only single-chunk sweeps, so the span is the widest
// one chunk covers (half the rate limit on the virtual device); a 60 MHz
// span of several chunks falls back to the unthreaded step (sastep_bench).
//
// A third argument attaches the receiver (FM, null audio output) to the
// processor's stream: 0 none, 1 every frame handed to its input thread on
// its own, 2 frames gathered into batches of about 10 ms first (what the
// receiver does). The worker pays the hand-over; the receiver's own work
// runs on its threads and drops what it cannot follow.
#include <benchmark/benchmark.h>

#include <thread>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/saprocadapter.h"
#include "gen/ximoradio.h"
#include "platform/audio/audioout.h"
#include "sabench.h"

namespace {

// The window and an SA drive without a step: the traces are collected by
// mode control alone, as TimerSA does while the processor runs.
class Window : public SAProcHost, public SAAcquisition {
 public:
  bool drive = false;
  // SAAcquisition
  bool saDriveEnabled() override { return drive; }
  void enableSADrive(bool on) override { drive = on; }
  void setTimerSAFast() override {}
  bool waitSAThreadIdle() override { return true; }
  void startChains() override {}
  void stopChains() override {}
  void setFFTOrder(int) override {}
  void resetVFState() override {}
  void resetRunStatistics() override {}
  void noteThreadedTrace(bool, int) override {}
  bool scopeUpdateDue() override { return true; }
  void clearChannelsAtSweepStart() override {}
};

void BM_ThreadedSweeps(benchmark::State& state) {
  MainSettings s;
  benchSASettings(s, state, true);
  UnpacedVirtual dev;
  ActiveDevices devices;
  devices.rxDevice = devices.txDevice = &dev;
  sdrdevice* rx = &dev;
  const int64_t receiver = state.range(2);
  std::unique_ptr<ximoradio> radio;
  if (receiver != 0) {
    s.gen().DMDType = 3;
    radio = std::make_unique<ximoradio>(ximoradioConfig(s), std::make_unique<NullAudioOutput>());
    if (receiver == 1) radio->setInputBatch(size_t(state.range(1)));
  }
  std::unique_ptr<SAProc> proc = std::make_unique<SAProc>(rx, nullptr, s.io().extraFlushChar, s.io().outOfScaledB,
                                                          s.frame().offsetTuningCorrectionFactor, s.sa().ZeroSpanBinDiv,
                                                          1'000'000'000u, radio.get());
  const SAProc* counter = proc.get();
  SAProcAdapter port(proc);
  Window win;
  int knobAccel = 1;
  bool fastCycleDisabled = false;
  ModeControl modes(s, devices, knobAccel, fastCycleDisabled);
  modes.saProc = &port;
  modes.saProcHost = &win;
  modes.acquisition = &win;
  int traces = 0;
  Subscription counting = modes.events.sweepFinished.subscribe([&](const SweepResult&) { ++traces; });
  dev.fSA = 1'000'000'000;
  dev.SpanSA = s.sa().fCampLimitSA / 2;
  if (modes.sa_start() != 0 || !port.isRunning()) {
    state.SkipWithError("the processor did not take the SA");
    return;
  }
  const double spanMHz = static_cast<double>(dev.SpanSA) / 1e6;
  const int64_t fftSize = state.range(1);
  // Each iteration: the processor finishes a fixed number of frames while
  // mode control collects what it publishes, as the SA timer does.
  constexpr uint64_t kFramesPerIteration = 64;
  const int tracesBefore = traces;
  const uint64_t framesBefore = counter->framesProcessed();
  for (auto _ : state) {
    const uint64_t target = counter->framesProcessed() + kFramesPerIteration;
    while (counter->framesProcessed() < target) {
      modes.proc.SAProcThreaded();
      std::this_thread::yield();
    }
  }
  const double frames = static_cast<double>(counter->framesProcessed() - framesBefore);
  state.counters["points"] = modes.saPointCount;
  state.counters["sweeps/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["MHz/s"] = benchmark::Counter(frames * spanMHz, benchmark::Counter::kIsRate);
  state.counters["MS/s"] = benchmark::Counter(frames * static_cast<double>(fftSize) / 1e6, benchmark::Counter::kIsRate);
  state.counters["traces_read"] = traces - tracesBefore;
  if (radio) state.counters["rx_batches"] = double(radio->batchesProcessed());
  modes.sa_stop();
}
BENCHMARK(BM_ThreadedSweeps)
    ->Args({20, 1024, 0})
    ->Args({20, 16384, 0})
    ->Args({60, 1024, 0})
    ->Args({2, 1024, 0})
    ->Args({2, 1024, 1})
    ->Args({2, 1024, 2})
    ->Args({2, 4096, 0})
    ->Args({2, 4096, 1})
    ->Args({2, 4096, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
