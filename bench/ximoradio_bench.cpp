// The receiver's signal path alone on the caller's thread at a 2 MS/s input
// (preselector, mixer, anti-alias and decimation, IF filter, demodulator,
// DC removal, AF low-pass and the type's tail), per demodulation type.
// "x_realtime" is input samples per second of CPU over the input rate: how
// many such streams one core demodulates. The third argument runs the
// filters' baseline loops (1) instead of the processor's best build (0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "gen/demodchain.h"
#include "gen/modmeter.h"
#include "platform/dspblocks/firkernels.h"

namespace {

constexpr int64_t kRate = 2'000'000;
constexpr size_t kBatch = 16384;  // what the receiver's input thread takes at 2 MS/s

void demodulate(benchmark::State& state, bool metering) {
  const int type = int(state.range(0));
  dspblocks::firkernels::select(state.range(2) ? &dspblocks::firkernels::baseline() : nullptr);
  const XimoradioConfig c;
  DemodChain chain(c, nullptr);
  ModMeter meter;
  chain.setMeter(&meter);
  chain.setMetering(metering);
  DemodChain::Run r;
  r.type = type;
  r.fs = kRate;
  r.centre = 100'000'000;
  // The second argument is the FM discriminator kind, or the SSB method.
  const bool ssb = type == 6 || type == 7;
  r.fmKind = ssb ? 1 : int(state.range(1));
  r.ssbMethod = ssb ? int(state.range(1)) : 0;
  chain.start(r);
  // A carrier 30 kHz above the centre, FM by a 1 kHz tone.
  std::vector<std::complex<double>> signal(kBatch * 16), x(kBatch);
  for (size_t i = 0; i < signal.size(); ++i) {
    const double t = double(i) / kRate;
    signal[i] = std::polar(1000.0, 2 * M_PI * 30000 * t + 3.0 * std::sin(2 * M_PI * 1000 * t));
  }
  std::vector<double> audio;
  size_t at = 0;
  for (auto _ : state) {
    std::copy(signal.begin() + long(at), signal.begin() + long(at + kBatch), x.begin());
    at = (at + kBatch) % signal.size();
    audio.clear();
    chain.process(x.data(), x.size(), audio);
    benchmark::DoNotOptimize(audio.data());
  }
  const double samples = double(state.iterations()) * kBatch;
  state.SetItemsProcessed(int64_t(samples));
  state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
  dspblocks::firkernels::select(nullptr);
}

void BM_DemodulateAt2MSs(benchmark::State& state) { demodulate(state, false); }
// The same with the modulation meters fed per demodulated sample.
void BM_DemodulateMeteredAt2MSs(benchmark::State& state) { demodulate(state, true); }

// The meters alone: one FM value to the deviation and AC trackers.
void BM_FMMeterSample(benchmark::State& state) {
  ModMeter meter;
  double v = 0.1;
  for (auto _ : state) {
    meter.fmSample(v, 0.5, 30000);
    meter.acSample(v * 30000);
    v = -v * 0.999;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

// Arguments: demodulation type (1 AM, 2 N-FM, 5 FM 75 us, 7 USB), FM
// discriminator kind (USB: the SSB method, 0 plain Hilbert FIR, 1 windowed
// Hilbert transformer), baseline loops.
BENCHMARK(BM_DemodulateAt2MSs)
    ->ArgsProduct({{1}, {1}, {0, 1}})
    ->ArgsProduct({{2}, {0, 1, 2}, {0, 1}})
    ->ArgsProduct({{5}, {1}, {0, 1}})
    ->ArgsProduct({{7}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemodulateMeteredAt2MSs)->ArgsProduct({{1, 2, 5}, {1}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FMMeterSample);
