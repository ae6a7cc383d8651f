#pragma once
// A clock that only moves when a test moves it. Installed for the life of
// the object; sleeps advance it, so waits finish at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>

#include "base/tempo.h"

namespace mvtest {

class FakeClock : public ClockSource {
 public:
  explicit FakeClock(int64_t startNs = 1'000'000'000, int64_t calendar = 1'700'000'000, int64_t utcOffset = 0)
      : ns_(startNs), cal0_(calendar), ns0_(startNs), offset_(utcOffset) {
    setClockSource(this);
  }
  ~FakeClock() override { setClockSource(nullptr); }

  int64_t monotonicNs() override { return ns_.load(); }
  int64_t calendarSeconds() override { return cal0_ + (ns_.load() - ns0_) / 1'000'000'000; }
  int64_t utcOffsetSeconds(int64_t) override { return offset_; }
  void sleepNs(int64_t ns) override {
    if (ns > 0) ns_ += ns;
  }

  void relax() override { ns_ += 1000; }

  void advanceMs(int64_t ms) { ns_ += ms * 1'000'000; }
  void advanceNs(int64_t ns) { ns_ += ns; }
  // Sets the calendar so that "now" is the given calendar second.
  void setCalendar(int64_t cal) {
    cal0_ = cal;
    ns0_ = ns_.load();
  }

 private:
  std::atomic<int64_t> ns_;
  int64_t cal0_, ns0_, offset_;
};

// Fake time for a window whose sleeps also pause for real, so that a worker
// thread (the spectrum processor's) gets to run while the window waits for it.
// A quarter of each sleep is real, up to 5 ms: a wait for the worker keeps a
// fair share of its real limit (stopping the processor allows 4 s, so 1 s
// here), which a loaded machine under the sanitizers needs; 100 us a sleep
// gave it 20 ms and failed the stop there.
class WorkerFriendlyClock : public FakeClock {
 public:
  void sleepNs(int64_t ns) override {
    FakeClock::sleepNs(ns);
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::clamp<int64_t>(ns / 4, 100'000, 5'000'000)));
  }
};

}  // namespace mvtest
