#pragma once
// The SA step with a mode control, a device that receives a tone, and a
// window that records what the step does to drivers, buttons and scope.
#include <array>
#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "settings/settingskeys.h"
#include "engine/sastep.h"
#include "engine/sasubsteps.h"
#include "modefixture.h"
#include "support/testdevices.h"
#include "support/fakeclock.h"
#include "support/settingsdefaults.h"

namespace mvtest {

// An SDR receiver whose reads hold a complex tone of amplitude toneAmp at
// toneHz, seen from the LO it was last tuned to.
// readCostMs moves the fake clock on every read (a slow device).
class ToneDevice : public FakeDevice {
 public:
  explicit ToneDevice(int model = Virtualdevice::kModelIndex) : FakeDevice(model) {
    connected = true;
    fminRX = 1'000'000;
    fmaxRX = 6'000'000'000;
    fmaxSAHarmonic = fmaxRX;
    minSamplingRate = 200'000;
    maxSamplingRate = 60'000'000;
    minSpan = 100'000;
    maxSpan = 60'000'000;
    rateToSpanRatio = 2.0;
  }
  double toneAmp = 0;
  int64_t toneHz = 0;
  int64_t lo = 0, rate = 0;
  int reads = 0, tunes = 0;
  int64_t readCostMs = 0;
  FakeClock* clock = nullptr;
  bool bufReady = true;

  bool RXbufReady() override { return bufReady; }
  int createRXbuf2Ch(int32_t) override { return 0; }
  void destroyRXbuf() override {}
  int startRX() override { return 0; }
  int stopRX() override { return 0; }
  int set_sampling_frequency(int64_t r, int32_t) override {
    rate = r;
    return 0;
  }
  int setfLORXSADirect(int64_t f, bool) override {
    ++tunes;
    lo = f;
    return 0;
  }
  int readRX(double* I, double* Q, int32_t count, bool) override {
    ++reads;
    if (clock) clock->advanceMs(readCostMs);
    fill(I, Q, count);
    return 0;
  }
  // A tone beyond half the sample rate from the LO is filtered out, as the
  // receiver's anti-alias filter does.
  void fill(double* I, double* Q, int32_t count) const {
    const int64_t offset = toneHz - lo;
    const double a = rate > 0 && 2 * std::llabs(offset) < rate ? toneAmp : 0.0;
    const double w = rate > 0 ? 2 * std::numbers::pi * static_cast<double>(offset) / static_cast<double>(rate) : 0;
    for (int32_t n = 0; n < count; ++n) {
      I[n] = a * std::cos(w * n);
      Q[n] = a * std::sin(w * n);
    }
  }
};

struct StepWindow : SAStepWindow {
  int32_t cellula = 0;
  // Mode control's state, where the rig presses the SA's buttons.
  ModeState* state = nullptr;
  // Answers of the stepwise marker evaluation, then 1.
  std::deque<int> markerAnswers;
  bool hold = false;
  int releases = 0, clears = 0, alerts = 0;
  bool alertRed = false;
  std::array<std::vector<double>, 3> channels;

  struct View : SATraceView {
    explicit View(StepWindow& w) : w_(w) {}
    void appendPoint(int c, double v) override { w_.channels[size_t(c)].push_back(v); }
    void setChannelData(int c, const std::vector<double>& v) override { w_.channels[size_t(c)] = v; }
    bool cursor4Visible() override { return false; }
    void showCursor4(bool) override {}
    void setCursor4X(int64_t) override {}
    StepWindow& w_;
  } view{*this};

  void press(SAOption o, bool d = true) { state->sa.set(o, d); }
  void setTriggerButtonAlert(bool red) override {
    ++alerts;
    alertRed = red;
  }
  SATraceView* traceView() override { return &view; }
  bool liveChannelHasData() override { return !channels[0].empty(); }
  void clearSAChannels() override {
    ++clears;
    for (auto& c : channels) c.clear();
  }
  void setScopeHold(bool h) override {
    if (hold && !h) ++releases;
    hold = h;
  }
  // The stepwise marker evaluation: takes the sub-step until it answers 1.
  bool markerStepTaken() {
    if (markerAnswers.empty()) return false;
    const int a = markerAnswers.front();
    markerAnswers.pop_front();
    return a != 1;
  }
};

// The housekeeping's rate meters as the step sees them.
// The stepwise marker evaluation as the window's answers script it.
struct StepMarkers : SASubStepWork {
  StepWindow& win;
  explicit StepMarkers(StepWindow& w) : win(w) {}
  bool takeSubStep() override { return win.markerStepTaken(); }
};

struct StepRates : SweepRates {
  int counted = 0, shown = 0;
  double cycleMs = -1;
  void sweepCounted(double) override { ++counted; }
  void sweepShown(double) override { ++shown; }
  double cycleTimeMs() const override { return cycleMs; }
};

struct StepRig : ModeFlags {
  explicit StepRig(sdrdevice* device = nullptr) : devices(device ? device : &tone, device ? device : &tone) {
    allDefaults(s);
    s.sa().rSAProcThread = false;
    // Mode control drives the step itself, as the window wires them.
    modes.acquisition = &step;
    modes.corrections = &host;
    host.state = win.state = &modes.state;
    step.timerTicker = &saTimer;
    step.workerTicker = &saWorker;
    step.cellulaState = &win.cellula;
    step.rates = &rates;
    step.subStepWork = &stepMarkers;
    tone.clock = &clock;
  }
  // Starts the SA on the device at centre f with the span given.
  int start(int64_t f, int64_t span) {
    rx->fSA = f;
    rx->SpanSA = span;
    return modes.sa_start();
  }
  // Steps until n more sweeps are done (at most limit steps).
  void sweeps(int n, int limit = 1000) {
    const int target = step.guards.sweepCount + n;
    for (int i = 0; i < limit && step.guards.sweepCount < target; ++i) {
      clock.advanceMs(1);
      step.saTimerStep(false);
    }
  }
  int peakPoint() const {
    int best = 0;
    for (int k = 1; k < modes.saPointCount; ++k)
      if (modes.saPoints[size_t(k)].level > modes.saPoints[size_t(best)].level) best = k;
    return best;
  }

  FakeClock clock;
  Journal j;
  MainSettings s;
  ToneDevice tone;
  TestDevices devices;
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  RecordingHost host{j};
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  StepWindow win;
  // TimerSA and the worker VrSAThread (the tests step the SA themselves).
  ManualTicker saTimer, saWorker;
  StepMarkers stepMarkers{win};
  StepRates rates;
  SAStep step{s, modes, win, devices};
};

}  // namespace mvtest
