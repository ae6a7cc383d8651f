#pragma once
// A u-blox receiver on a pseudo-terminal: once a second (or at the period
// given) it sends one set of navigation messages (NAV-PVT, NAV-DOP,
// NAV-CLOCK) of its fix, the second counting up, from its own thread; what
// the program writes to it (the CFG-MSG frames) is kept.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "peers/ptypeer.h"
#include "peers/ubxframes.h"

namespace mvtest {

class GpsSim {
 public:
  // pvtPayload: 84 for the older receivers, 92 for the current ones.
  explicit GpsSim(const UbxFix& fix, int periodMs = 1000, size_t pvtPayload = 92);
  ~GpsSim();
  GpsSim(const GpsSim&) = delete;
  GpsSim& operator=(const GpsSim&) = delete;

  const std::string& slavePath() const { return pty_.slavePath(); }
  std::string received() const { return pty_.received(); }
  bool waitReceived(size_t n, int ms) const { return pty_.waitReceived(n, ms); }
  int setsSent() const { return sets_; }

 private:
  void run();
  PtyPeer pty_;
  UbxFix fix_;
  int periodMs_;
  size_t pvtPayload_;
  std::atomic<int> sets_{0};
  std::mutex m_;
  std::condition_variable cv_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace mvtest
