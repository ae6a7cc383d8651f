/*
 * Builds and tears down the surroundings of every Airspy test: the constructor empties the stored
 * settings, resets both fake libraries and writes a known gain table. A test then makes a device
 * with makeSpy or makeHF, or takes one already connected, drives it, and compares the calls
 * recorded by the fake and the lines held in logs. The connected helpers clear both records last,
 * so a test sees just what it caused itself. Each fake's state lives as long as the process and is
 * shared by the tests, which is why it is reset before and after each one.
 */
#pragma once
// The Airspy drivers on the fake vendor libraries, loaded by soname as the
// program loads the real ones; the devices are built as the factory builds
// them, their logs kept, the configuration's stored values and the settings
// folder cleared around each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/cfg.h"
#include "devices/airspy/airspydevice.h"
#include "devices/airspy/airspyhfdevice.h"
#include "devices/logcapture.h"
#include "fakelibs/fakeairspy.h"
#include "fakelibs/fakeairspyhf.h"
#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/testdevices.h"
#include "support/testenv.h"

namespace mvtest {

// One number goes into the registry key, the name of the alternative defaults file and the device
// context, so that they all refer to the same configuration.
inline constexpr int kAirspyConfig = 27;

// A gain table of two ranges; rows dB 0..20, the stage values derived from
// dB so that a test can tell which row was used.
inline std::string airspyGainTableXml() {
  std::string x = "<gaintablelist device=\"airspy\">\n";
  struct Range {
    long long start, end;
    int offset;
  };
  // The two ranges meet without overlap, and the offset moves the second table's rows to 1..21 dB.
  for (const Range& r : {Range{24'000'000, 900'000'000, 0}, Range{900'000'001, 1'700'000'000, 1}}) {
    x += "<gaintable start=\"" + std::to_string(r.start) + "\" end=\"" + std::to_string(r.end) + "\">\n";
    // Row 21 gives LNA 10, mixer 0 and VGA 121. LNA values repeat for two neighbouring rows, but
    // the VGA value names a row alone.
    for (int db = r.offset; db <= 20 + r.offset; ++db)
      x += "<GT dB=\"" + std::to_string(db) + "\" LNA=\"" + std::to_string(db / 2) + "\" Mixer=\"" +
           std::to_string(db % 7) + "\" VGA=\"" + std::to_string(100 + db) + "\"/>\n";
    x += "</gaintable>\n";
  }
  return x + "</gaintablelist>\n";
}

class AirspyTest : public ::testing::Test {
 protected:
  // Clearing the store deletes the whole settings folder, so it must come before the folder is
  // made and the table written.
  AirspyTest() {
    clearStore();
    fake().reset();
    fakeHF().reset();
    std::filesystem::create_directories(settingsFolder());
    writeFile(settingsFolder() / "AirspyR860_RX_SGT.xml", airspyGainTableXml());
  }
  // The devices go first, while the fakes still hold the state of their open handles.
  ~AirspyTest() override {
    spy.reset();
    hf.reset();
    fake().reset();
    fakeHF().reset();
    clearStore();
  }

  static FakeAirspy& fake() {
    // The static object keeps the library loaded, and with it the state that the cached pointer
    // refers to.
    static dynlib lib;
    static FakeAirspy* f = [] {
      EXPECT_TRUE(lib.open({"libairspy.so.0"}));
      auto get = lib.function<FakeAirspy* (*)()>("fake_airspy_state");
      // A real libairspy has no such function, so a null result shows which library was found.
      EXPECT_NE(get, nullptr) << "the installed libairspy was loaded instead of the fake";
      return get ? get() : nullptr;
    }();
    return *f;
  }
  static FakeAirspyHF& fakeHF() {
    static dynlib lib;
    static FakeAirspyHF* f = [] {
      EXPECT_TRUE(lib.open({"libairspyhf.so.1"}));
      auto get = lib.function<FakeAirspyHF* (*)()>("fake_airspyhf_state");
      EXPECT_NE(get, nullptr) << "the installed libairspyhf was loaded instead of the fake";
      return get ? get() : nullptr;
    }();
    return *f;
  }

  static std::filesystem::path settingsFolder() {
    return std::filesystem::path(folders::personal()) / "miravolt" / "settings";
  }
  static std::filesystem::path altDefaultsPath() {
    return settingsFolder() / ("altdefcfg_" + std::to_string(kAirspyConfig) + ".ini");
  }
  static void clearStore() {
    registry::forgetAll();
    // With an error code given, remove and remove_all do not throw; a file that is not there is no
    // failure.
    std::error_code ec;
    std::filesystem::remove(
        registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kAirspyConfig)), ec);
    std::filesystem::remove_all(settingsFolder(), ec);
  }
  static std::unique_ptr<cfg> store() {
    return std::make_unique<cfg>(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kAirspyConfig));
  }

  DeviceContext context(int model, const std::string& desc = "", const std::string& override = "") {
    DeviceContext c = testContext(model, kAirspyConfig, logs.sink());
    c.descriptor = desc;
    c.connectionOverride = override;
    c.usedAsRX = c.usedAsTX = true;
    return c;
  }
  airspydevice& makeSpy(const DeviceContext& c) {
    // The old device is destroyed before the new one is constructed. Assignment alone would build
    // the new one first, and two would briefly exist together.
    spy.reset();
    spy = std::make_unique<airspydevice>(c);
    return *spy;
  }
  airspydevice& makeSpy(int model = 33) { return makeSpy(context(model)); }
  // A unit of the model opened through the default unit, the calls so far forgotten.
  airspydevice& connectedSpy(int model = 33) {
    // The list must suit the model, since the driver refuses rates that belong to the other one.
    fake().rates = model == 32 ? std::vector<uint32_t>{6'000'000, 3'000'000} : std::vector<uint32_t>{10'000'000, 2'500'000};
    makeSpy(model);
    EXPECT_EQ(spy->connect(), 0);
    fake().clearCalls();
    logs.clear();
    return *spy;
  }

  airspyhfdevice& makeHF(const DeviceContext& c) {
    hf.reset();
    hf = std::make_unique<airspyhfdevice>(c);
    return *hf;
  }
  airspyhfdevice& makeHF() { return makeHF(context(44)); }
  airspyhfdevice& connectedHF() {
    makeHF();
    EXPECT_EQ(hf->connect(), 0);
    fakeHF().clearCalls();
    logs.clear();
    return *hf;
  }

  // Compares the text alone, where logs.has takes two more values.
  bool logged(const std::string& text) const {
    for (const LoggedLine& l : logs.lines())
      if (l.text == text) return true;
    return false;
  }

  // Declared before the devices, which are given its sink, so it is destroyed after them.
  DeviceLogCapture logs;
  std::unique_ptr<airspydevice> spy;
  std::unique_ptr<airspyhfdevice> hf;
};

}  // namespace mvtest
