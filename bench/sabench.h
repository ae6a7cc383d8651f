#pragma once
// What the SA sweep benchmarks share: the settings at their program
// defaults with the layout of the benchmark's arguments, and the virtual
// device read without pacing.
#include <benchmark/benchmark.h>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "settings/settingskeys.h"
#include "devices/virtualdevice.h"
#include "engine/modecontrol.h"

// Arguments: per-chunk rate limit in MHz, FFT size; the span is uncoupled.
inline void benchSASettings(MainSettings& s, const benchmark::State& state, bool threaded) {
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) mvkey::setField(k, s, k.defaultValue(s, {}));
  s.sa().rSAProcThread = threaded;
  s.sa().SpanCoupled = false;
  s.sa().fCampLimitSA = state.range(0) * 1'000'000;
  s.sa().FFTSizeSA = static_cast<int>(state.range(1));
  s.sa().SAResourceMonitor = false;
}

// The virtual device with its reads unpaced: the device is told no rate.
// The threaded processor drops no frame, so it measures what it sustains.
class UnpacedVirtual : public Virtualdevice {
 public:
  UnpacedVirtual() : Virtualdevice(unitContext(Virtualdevice::kModelIndex)) {
    connected = true;
    SAProcThreadFFTDropData = false;
  }
  int set_sampling_frequency(int64_t, int32_t) override { return 0; }
};

