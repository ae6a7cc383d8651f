#pragma once
// A fake clock for tests whose worker threads must get to run while the
// code under test sleeps on it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/fakeclock.h"

namespace mvtest {

// Fake time for a window whose sleeps also pause for real, so that a worker
// thread (the spectrum processor's) gets to run while the window waits for it.
// A quarter of each sleep is real, up to 5 ms: a wait for the worker keeps a
// fair share of its real limit (stopping the processor allows 4 s, so 1 s
// here); 100 us a sleep gave it 20 ms and failed the stop there.
// Where a test waits for the worker to end (a stop, a power-off), it holds
// patientWaits(): every sleep then pauses 50 ms for real, so the stop's 201
// sleeps give the worker about 10 s, which a loaded 2-core machine under
// the sanitizers needs; the wait still ends as soon as the worker has.
class WorkerFriendlyClock : public FakeClock {
 public:
  void sleepNs(int64_t ns) override {
    FakeClock::sleepNs(ns);
    const int64_t real = patient_.load() ? kPatientNs : std::clamp<int64_t>(ns / 4, 100'000, 5'000'000);
    std::this_thread::sleep_for(std::chrono::nanoseconds(real));
  }

  class Patience {
   public:
    explicit Patience(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~Patience() { flag_ = false; }
    Patience(const Patience&) = delete;
    Patience& operator=(const Patience&) = delete;

   private:
    std::atomic<bool>& flag_;
  };
  [[nodiscard]] Patience patientWaits() { return Patience(patient_); }

 private:
  static constexpr int64_t kPatientNs = 50'000'000;
  std::atomic<bool> patient_{false};
};

}  // namespace mvtest
