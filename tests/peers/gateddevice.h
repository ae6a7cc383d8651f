#pragma once
// A receiver whose reads the test lets through one at a time, for tests of
// code that reads devices on its own threads. Every sample of a block reads
// (n, tag + channel), n being the number of the read (1, 2, ...), so a test
// can tell which read a block came from.
#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "devices/virtualdevice.h"
#include "support/testdevices.h"

namespace mvtest {

class GatedDevice : public Virtualdevice {
 public:
  explicit GatedDevice(int32_t channels = 1, double tag = 0)
      : Virtualdevice(unitOne()), channels_(channels), tag_(tag) {}

  static DeviceContext unitOne() {
    DeviceContext c = testContext(kModelIndex);
    c.descriptor = "ID 1";
    return c;
  }

  int32_t getRXChannels() override { return channels_; }
  int readRXComplex(std::complex<double>* out, int32_t count) override { return read(out, nullptr, count); }
  int readRXComplex2Ch(std::complex<double>* out1, std::complex<double>* out2, int32_t count) override {
    return read(out1, out2, count);
  }

  // Lets n more reads through.
  void allow(int64_t n) {
    {
      std::lock_guard<std::mutex> lk(m_);
      permits_ += n;
    }
    cv_.notify_all();
  }
  // Lets every read through from now on.
  void open() {
    {
      std::lock_guard<std::mutex> lk(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Read number n (1-based) returns code instead of data.
  void failAt(int64_t n, int code) {
    std::lock_guard<std::mutex> lk(m_);
    failAt_ = n;
    failCode_ = code;
  }
  int64_t completed() const {
    std::lock_guard<std::mutex> lk(m_);
    return done_;
  }
  // Waits (2 s at most, real time) until n reads have completed.
  bool waitCompleted(int64_t n) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(2), [&] { return done_ >= n; });
  }
  // Waits (2 s at most) until a read is blocked at the gate.
  bool waitBlocked() {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(2), [&] { return waiting_ > 0; });
  }

 private:
  int read(std::complex<double>* out1, std::complex<double>* out2, int32_t count) {
    std::unique_lock<std::mutex> lk(m_);
    ++waiting_;
    cv_.notify_all();
    cv_.wait(lk, [&] { return open_ || permits_ > 0; });
    --waiting_;
    if (!open_) --permits_;
    const int64_t n = ++done_;
    const bool fail = n == failAt_;
    cv_.notify_all();
    if (fail) return failCode_;
    for (int32_t i = 0; i < count; ++i) {
      out1[i] = {static_cast<double>(n), tag_};
      if (out2) out2[i] = {static_cast<double>(n), tag_ + 1};
    }
    return 0;
  }

  const int32_t channels_;
  const double tag_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  int64_t permits_ = 0, done_ = 0, failAt_ = -1;
  int waiting_ = 0;
  int failCode_ = 0;
  bool open_ = false;
};

}  // namespace mvtest
