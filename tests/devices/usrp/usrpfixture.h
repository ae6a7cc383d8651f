/*
 * Turns a small set of arguments into a device context, builds a device from it and gives tests
 * the means to check what the device did. make() replaces the device held in dev, connected() also
 * connects it and then forgets the traffic of doing so, and calls() and logged() look at what came
 * after. The fake library is one object shared by all tests, so its record is touched under its
 * mutex.
 */
#pragma once
// USRP devices on the fake access library, built as the factory builds
// them, their log kept, the fake reset and the configuration's stored
// values cleared around each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "settings/cfg.h"
#include "base/events.h"
#include "devices/logcapture.h"
#include "devices/usrp/fakeerdll.h"
#include "devices/usrp/usrpdevice.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/testdevices.h"

namespace mvtest {

// Part of the registry key and of the defaults file name. It is not model 27: values of a model
// lie in a section such as settings\device_26 under this key.
inline constexpr int kUsrpConfig = 27;

struct UsrpArgs {
  int model = 26;
  std::string desc = "type=b200,serial=31F2A7B";
  std::string argsOverride;
  // In hertz at the master clock: 1600 at 16 MHz is 100 ppm.
  int64_t xo = 0;
  int64_t rxConverter = 0, txConverter = 0;
  bool rxRole = true, txRole = true;
  bool realTime = false, harmonicMode = false;
};

class UsrpTest : public ::testing::Test {
 protected:
  UsrpTest() {
    fakeEr().reset();
    clearStore();
  }
  ~UsrpTest() override {
    // The device goes before the store is cleared, so that nothing it writes at its end outlives
    // the test.
    dev.reset();
    clearStore();
  }

  static std::string altDefaultsPath() {
    return folders::personal() + "/miravolt/settings/altdefcfg_" + std::to_string(kUsrpConfig) + ".ini";
  }
  static void clearStore() {
    registry::forgetAll();
    // With an error code, remove() does not throw when a file is absent.
    std::error_code ec;
    std::filesystem::remove(
        registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kUsrpConfig)), ec);
    std::filesystem::remove(altDefaultsPath(), ec);
  }
  static std::unique_ptr<cfg> store() {
    return std::make_unique<cfg>(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kUsrpConfig));
  }

  DeviceContext context(const UsrpArgs& a) {
    DeviceContext c = testContext(a.model, kUsrpConfig, logs.sink());
    c.descriptor = a.desc;
    c.connectionOverride = a.argsOverride;
    c.xoCorrection = a.xo;
    c.rxConverter = a.rxConverter;
    c.txConverter = a.txConverter;
    c.usedAsRX = a.rxRole;
    c.usedAsTX = a.txRole;
    c.realTime = a.realTime;
    c.harmonicMode = a.harmonicMode;
    c.txWorkerEnded = &workerEnded;
    return c;
  }
  // The reference holds until the next make() or connected(). Scripted failures and the log are
  // left as they are.
  usrpdevice& make(const UsrpArgs& a = {}) {
    // The device before releases the library's handles: not this test's calls.
    dev.reset();
    {
      std::lock_guard<std::mutex> g(fakeEr().m);
      fakeEr().calls.clear();
    }
    dev = std::make_unique<usrpdevice>(context(a));
    return *dev;
  }
  usrpdevice& connected(const UsrpArgs& a = {}) {
    make(a);
    // A failure is recorded, but the test goes on with an unconnected device.
    EXPECT_EQ(dev->connect(), 0);
    forget();
    return *dev;
  }
  // Forgets the calls and log lines so far.
  void forget() {
    {
      std::lock_guard<std::mutex> g(fakeEr().m);
      fakeEr().calls.clear();
      fakeEr().streamCmds.clear();
    }
    logs.clear();
  }
  bool logged(const std::string& text, int level) const {
    for (const LoggedLine& l : logs.lines())
      if (l.text == text && l.level == level) return true;
    return false;
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(fakeEr().m);
    return fakeEr().calls;
  }

  DeviceLogCapture logs;
  Event<TXWorkerEnded> workerEnded;
  // Declared last, so destroyed first: its context points to workerEnded and the log.
  std::unique_ptr<usrpdevice> dev;
};

}  // namespace mvtest
