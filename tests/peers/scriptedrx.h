#pragma once
// An RX device for the spectrum processor's tests: reads follow a script of
// blocks (each filled with its index, or a tone), then the device idles,
// fails or blocks until released. A hook runs before each read.
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/virtualdevice.h"
#include "support/testdevices.h"

namespace mvtest {

class ScriptedRX : public Virtualdevice {
 public:
  enum class After { Idle, Fail, Block };

  ScriptedRX() : Virtualdevice(testContext(Virtualdevice::kModelIndex)) { SAProcThreadFFTDropData = false; }

  // Script: blocks 0..scriptBlocks-1 are filled with their index (real part).
  int scriptBlocks = 0;
  After after = After::Idle;
  int failCode = -7;
  int createResult = 0;
  int64_t rate = 0;  // reported sample rate; 0 refuses like the virtual device
  // A tone instead of indices: amplitude and frequency in Hz at `rate`.
  double toneAmp = 0, toneHz = 0;
  std::function<void(int index)> beforeRead;

  std::atomic<int> reads{0};
  std::atomic<int> createdSize{0};
  std::atomic<bool> overrunStarted{false}, overrunStopped{false};
  std::atomic<bool> inBlockedRead{false};

  void release() {
    std::lock_guard<std::mutex> lk(m_);
    released_ = true;
    cv_.notify_all();
  }

  int createRXbuf2Ch(int32_t samples) override {
    createdSize = samples;
    return createResult;
  }
  void destroyRXbuf() override {}
  int startOverrunCount() override {
    overrunStarted = true;
    return 0;
  }
  int stopOverrunCount() override {
    overrunStopped = true;
    return 0;
  }
  int get_sampling_frequency(int64_t& r, bool) override {
    if (rate <= 0) return -1;
    r = rate;
    return 0;
  }
  int readRXComplex(std::complex<double>* out, int32_t count) override {
    const int index = reads++;
    if (beforeRead) beforeRead(index);
    if (toneAmp > 0) {
      for (int32_t i = 0; i < count; ++i, ++n_)
        out[i] = std::polar(toneAmp, 2 * 3.14159265358979323846 * toneHz * double(n_) / double(rate));
      return 0;
    }
    if (index < scriptBlocks) {
      for (int32_t i = 0; i < count; ++i) out[i] = {double(index), double(i)};
      return 0;
    }
    switch (after) {
      case After::Fail:
        return failCode;
      case After::Block: {
        inBlockedRead = true;
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [this] { return released_; });
        inBlockedRead = false;
        return failCode;
      }
      case After::Idle:
      default:
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        for (int32_t i = 0; i < count; ++i) out[i] = {-1.0, 0.0};
        return 0;
    }
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
  int64_t n_ = 0;
};

}  // namespace mvtest
