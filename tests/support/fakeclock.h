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

}  // namespace mvtest
