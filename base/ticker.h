#pragma once
// The engine's periodic work runs on a Ticker: the window drives it with a Qt
// timer, a headless instrument or a test from its own loop on a fake clock.
// The ticker only calls the work; whether a mode runs is its owner's state,
// never "a timer is active".
#include <functional>
#include <utility>

class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void setIntervalMs(int ms) = 0;
};

// A ticker its owner's loop fires: fire() does the work while started.
class ManualTicker : public Ticker {
 public:
  explicit ManualTicker(std::function<void()> work = {}) : work_(std::move(work)) {}
  void start() override { on = true; }
  void stop() override { on = false; }
  void setIntervalMs(int ms) override { intervalMs = ms; }
  void fire() {
    if (on && work_) work_();
  }

  bool on = false;
  int intervalMs = 0;

 private:
  std::function<void()> work_;
};
