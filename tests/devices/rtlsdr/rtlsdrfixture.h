#pragma once
// RTL-SDR dongles on a fake USB bus, the device built as the factory builds
// it, its log kept, and the configuration's stored values cleared around
// each test.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "settings/cfg.h"
#include "devices/logcapture.h"
#include "devices/rtlsdr/rtlsdrdevice.h"
#include "devices/usb/rtlaccess.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/fakertl2832.h"
#include "support/testdevices.h"

namespace mvtest {

inline constexpr int kRtlConfig = 26;

// What the factory hands the constructor.
struct RtlArgs {
  int model = 1;
  int directSampling = 0;
  std::string desc;
  std::string idOverride;
  int64_t ppm = 0;
  int64_t rxConverter = 0;

  RtlArgs& described(std::string d) {
    desc = std::move(d);
    return *this;
  }
  RtlArgs& overridden(std::string o) {
    idOverride = std::move(o);
    return *this;
  }
  RtlArgs& withPpm(int64_t p) {
    ppm = p;
    return *this;
  }
  RtlArgs& withConverter(int64_t c) {
    rxConverter = c;
    return *this;
  }
};
inline RtlArgs rtl(int model, int directSampling = 0) {
  RtlArgs a;
  a.model = model;
  a.directSampling = directSampling;
  return a;
}

inline FakeRtl2832::Board rtlBoard(FakeTuner tuner, const char* serial = "00000001") {
  FakeRtl2832::Board b;
  b.tuner = tuner;
  b.serial = serial;
  return b;
}

inline FakeRtl2832::Board blogV4Board() {
  FakeRtl2832::Board b;
  b.tuner = FakeTuner::R828D;
  b.manufacturer = kBlogV4Manufacturer;
  b.product = kBlogV4Product;
  return b;
}

// A one-shot gate: the thread that arrives waits until the test opens it.
class Gate {
 public:
  void arriveAndWait() {
    std::unique_lock<std::mutex> lock(m_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void waitForArrival() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return arrived_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // The first tuner write the dongle sees waits here.
  void holdFirstTunerWrite(FakeRtl2832& d) {
    d.failWrite = [this, first = true](const FakeRtlOp& op) mutable {
      if (op.kind == FakeRtlOp::I2cWrite && first) {
        first = false;
        arriveAndWait();
      }
      return false;
    };
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool arrived_ = false, open_ = false;
};

// The RF tone a dongle's antenna sees: it reaches the samples at its
// distance from the frequency the tuner and the demodulator's IF bring to
// zero, as I first and Q second, 127 being zero.
struct AntennaTone {
  double hz = 0;
  double amplitude = 100;  // in sample units
  double rate = 2'400'000;
  uint64_t n = 0;

  // The IF the demodulator's registers shift down by (22-bit signed).
  static double demodIfHz(const FakeRtl2832& d) {
    int32_t v = ((d.demod(1, 0x19) & 0x3f) << 16) | (d.demod(1, 0x1a) << 8) | d.demod(1, 0x1b);
    if (v & 0x200000) v -= 0x400000;
    return -static_cast<double>(v) * 28'800'000.0 / 4194304.0;
  }
  void fill(const FakeRtl2832& d, uint8_t* data, int length) {
    const double centre = d.r82xxLoHz() - demodIfHz(d);
    const double w = 2 * std::numbers::pi * (hz - centre) / rate;
    for (int k = 0; k + 1 < length; k += 2, ++n) {
      data[k] = static_cast<uint8_t>(std::lround(127.0 + amplitude * std::cos(w * static_cast<double>(n))));
      data[k + 1] = static_cast<uint8_t>(std::lround(127.0 + amplitude * std::sin(w * static_cast<double>(n))));
    }
  }
};

class RtlSdrTest : public ::testing::Test {
 protected:
  RtlSdrTest() { clearStore(); }
  ~RtlSdrTest() override {
    dev.reset();
    clearStore();
  }

  static std::string altDefaultsPath() {
    return folders::personal() + "/miravolt/settings/altdefcfg_" + std::to_string(kRtlConfig) + ".ini";
  }
  static void clearStore() {
    registry::forgetAll();
    std::error_code ec;
    std::filesystem::remove(registry::hiveFile(HKEY_CURRENT_USER,
                                               "\\Software\\kordex\\miravolt_" + std::to_string(kRtlConfig)),
                            ec);
    std::filesystem::remove(altDefaultsPath(), ec);
  }
  // The store the devices of this configuration use.
  static std::unique_ptr<cfg> store() {
    return std::make_unique<cfg>(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kRtlConfig));
  }

  std::shared_ptr<FakeRtl2832> plug(FakeRtl2832::Board board) {
    auto d = std::make_shared<FakeRtl2832>(std::move(board));
    bus->devices.push_back(d);
    // A device may still hold a dongle a test took off the bus.
    plugged.push_back(d);
    return d;
  }
  DeviceContext context(const RtlArgs& a) {
    DeviceContext c = testContext(a.model, kRtlConfig, logs.sink());
    c.descriptor = a.desc;
    c.connectionOverride = a.idOverride;
    c.xoCorrection = a.ppm;
    c.rxConverter = a.rxConverter;
    c.directSampling = a.directSampling;
    c.usedAsRX = c.usedAsTX = true;
    c.usbBackend = bus;
    return c;
  }
  rtlsdrdevice& make(const RtlArgs& a = {}) {
    dev.reset();
    dev = std::make_unique<rtlsdrdevice>(context(a));
    return *dev;
  }
  // Makes a dongle the only one on the bus and connects a device of the
  // model to it (expecting success).
  rtlsdrdevice& connected(FakeRtl2832::Board board, const RtlArgs& a = {}) {
    dev.reset();
    bus->devices.clear();
    dongle = plug(std::move(board));
    make(a);
    EXPECT_EQ(dev->connect(), 0);
    dongle->clearOps();
    return *dev;
  }
  rtlsdrdevice& connected(FakeTuner tuner, const RtlArgs& a = {}) { return connected(rtlBoard(tuner), a); }

  bool logged(const std::string& text) const {
    for (const LoggedLine& l : logs.lines())
      if (l.text == text) return true;
    return false;
  }
  bool loggedStart(const std::string& start) const {
    for (const LoggedLine& l : logs.lines())
      if (l.text.rfind(start, 0) == 0) return true;
    return false;
  }

  std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
  std::vector<std::shared_ptr<FakeRtl2832>> plugged;
  std::shared_ptr<FakeRtl2832> dongle;
  DeviceLogCapture logs;
  std::unique_ptr<rtlsdrdevice> dev;
};

}  // namespace mvtest
