#pragma once
// The engine's periodic work runs on a Ticker: the window drives it with a Qt
// timer, a headless instrument or a test from its own loop on a fake clock.
// The ticker only calls the work; whether a mode runs is its owner's state,
// never "a timer is active".
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void setIntervalMs(int ms) = 0;
};

// A ticker of a loop its owner runs (a headless instrument, a test): the
// loop does the work while the ticker is started.
class ManualTicker : public Ticker {
 public:
  void start() override { on = true; }
  void stop() override { on = false; }
  void setIntervalMs(int ms) override { intervalMs = ms; }

  bool on = false;
  int intervalMs = 0;
};
