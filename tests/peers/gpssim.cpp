/*
 * Sends one set of navigation frames per period from a thread started by the constructor and
 * joined by the destructor.
 */
#include "peers/gpssim.h"

#include <chrono>

namespace mvtest {

GpsSim::GpsSim(const UbxFix& fix, int periodMs, size_t pvtPayload)
    : fix_(fix), periodMs_(periodMs), pvtPayload_(pvtPayload), thread_([this] { run(); }) {}

GpsSim::~GpsSim() {
  {
    std::lock_guard<std::mutex> lk(m_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void GpsSim::run() {
  UbxFix f = fix_;
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lk(m_);
  while (!quit_) {
    lk.unlock();
    pty_.send(navPvt(f, pvtPayload_) + navDop(f) + navClock(f));
    ++sets_;
    f.second = (f.second + 1) % 60;
    lk.lock();
    // Stepping from the previous deadline keeps sending time from adding up; quit_ ends the wait
    // early.
    next += std::chrono::milliseconds(periodMs_);
    cv_.wait_until(lk, next, [this] { return quit_; });
  }
}

}  // namespace mvtest
