#pragma once
// HackRF One units on the access layer over a fake USB bus with simulated
// boards: the device built as the factory builds it, its log kept, the
// configuration's stored values and the settings folder cleared around each
// test, and small gain tables in the settings folder. Every test ends with
// the bus free of misuse and nothing left open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "settings/cfg.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/logcapture.h"
#include "devices/usb/hackrfaccess.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/fakehackrf.h"
#include "support/testdevices.h"
#include "support/testenv.h"

namespace mvtest {

inline constexpr int kHackrfConfig = 28;

// Two frequency ranges; rows by ascending dB.
inline const char* kRXTable = R"(<gaintablelist device="hackrf">
  <gaintable start="0" end="1000000000">
    <GT dB="0" AMP="0" LNA="0" VGA="0"/>
    <GT dB="20" AMP="0" LNA="8" VGA="12"/>
    <GT dB="68" AMP="1" LNA="40" VGA="14"/>
  </gaintable>
  <gaintable start="1000000001" end="6000000000">
    <GT dB="2" AMP="0" LNA="0" VGA="2"/>
    <GT dB="20" AMP="0" LNA="16" VGA="4"/>
    <GT dB="22" AMP="1" LNA="8" VGA="0"/>
  </gaintable>
</gaintablelist>)";
inline const char* kTXTable = R"(<gaintablelist device="hackrf">
  <gaintable start="0" end="6000000000">
    <GT dB="0" AMP="0" VGA="0"/>
    <GT dB="11" AMP="0" VGA="11"/>
    <GT dB="61" AMP="1" VGA="47"/>
  </gaintable>
  <gaintable start="0" end="6000000000">
    <GT dB="12" AMP="1" VGA="1"/>
  </gaintable>
</gaintablelist>)";

// What the factory hands the constructor: a unit that receives and
// transmits, unless a step says otherwise.
struct HackrfArgs {
  bool rx = true, tx = true;
  bool realTime = false;
  std::string desc, override_;
  int64_t xo = 0, rxConverter = 0, txConverter = 0;
  std::string rxCurve, txCurve;

  HackrfArgs& roles(bool r, bool t) {
    rx = r;
    tx = t;
    return *this;
  }
  HackrfArgs& inRealTime() {
    realTime = true;
    return *this;
  }
  HackrfArgs& described(std::string d, std::string o = "") {
    desc = std::move(d);
    override_ = std::move(o);
    return *this;
  }
  HackrfArgs& corrected(int64_t x, int64_t rxConv = 0, int64_t txConv = 0) {
    xo = x;
    rxConverter = rxConv;
    txConverter = txConv;
    return *this;
  }
  HackrfArgs& curves(std::string r) {
    rxCurve = std::move(r);
    return *this;
  }
};
inline HackrfArgs hackrf() { return {}; }
// The settings dialog's unit, that only lists.
inline HackrfArgs listing() { return hackrf().roles(false, false); }

class HackrfTest : public ::testing::Test {
 protected:
  HackrfTest() {
    clearStore();
    std::filesystem::create_directories(settingsFolder());
    writeFile(settingsFolder() + "hackrf_RX_SGT.xml", kRXTable);
    writeFile(settingsFolder() + "hackrf_TX_SGT.xml", kTXTable);
  }
  void SetUp() override {
    ASSERT_EQ(qhrfUseBackend(bus), 0);
    ASSERT_EQ(_qhrfInit(), 0);
  }
  void TearDown() override {
    dev.reset();
    EXPECT_EQ(_qhrfExit(), 0);
    EXPECT_EQ(bus->faults(), std::vector<std::string>{});
    EXPECT_EQ(bus->inFlight(), 0);
    EXPECT_EQ(bus->liveHandles, 0);
    EXPECT_EQ(bus->listedRefs, 0);
    qhrfUseBackend(nullptr);
    clearStore();
  }

  static std::string settingsFolder() { return folders::personal() + "/miravolt/settings/"; }
  static std::string section() { return sdrdevice::deviceSection(6); }
  static void clearStore() {
    registry::forgetAll();
    std::error_code ec;
    std::filesystem::remove(
        registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kHackrfConfig)), ec);
    std::filesystem::remove_all(settingsFolder(), ec);
  }
  // The store the devices of this configuration use.
  static std::unique_ptr<cfg> store() {
    return std::make_unique<cfg>(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kHackrfConfig));
  }

  std::shared_ptr<FakeHackrf> plug(FakeHackrf::Board b = {}) {
    auto d = std::make_shared<FakeHackrf>(std::move(b));
    bus->devices.push_back(d);
    return d;
  }
  static FakeHackrf::Board boardWithSerial(const std::string& serial, uint8_t id = 2) {
    FakeHackrf::Board b;
    b.serial = serial;
    b.boardId = id;
    return b;
  }

  DeviceContext context(const HackrfArgs& a) {
    DeviceContext c = testContext(6, kHackrfConfig, logs.sink());
    c.usedAsRX = a.rx;
    c.usedAsTX = a.tx;
    c.realTime = a.realTime;
    c.descriptor = a.desc;
    c.connectionOverride = a.override_;
    c.xoCorrection = a.xo;
    c.rxConverter = a.rxConverter;
    c.txConverter = a.txConverter;
    c.rxCurve = a.rxCurve;
    c.txCurve = a.txCurve;
    return c;
  }
  HACKRFdevice& make(const HackrfArgs& a = {}) {
    dev.reset();
    dev = std::make_unique<HACKRFdevice>(context(a));
    return *dev;
  }
  // A board on the bus (the first one when there is none) and a unit
  // connected to it, expecting success; the board's requests so far forgotten.
  HACKRFdevice& connected(const HackrfArgs& a = {}) {
    if (!board) board = plug();
    make(a);
    EXPECT_EQ(dev->connect(), 0);
    board->clearRequests();
    logs.clear();
    return *dev;
  }

  bool logged(const std::string& text) const {
    for (const LoggedLine& l : logs.lines())
      if (l.text == text) return true;
    return false;
  }

  // Waits for a condition the event thread brings about; false after a long time.
  static bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done())
      if (std::chrono::steady_clock::now() > until) return false;
      else std::this_thread::yield();
    return true;
  }

  std::shared_ptr<FakeUsbBus> bus = std::make_shared<FakeUsbBus>();
  std::shared_ptr<FakeHackrf> board;
  DeviceLogCapture logs;
  std::unique_ptr<HACKRFdevice> dev;
};

}  // namespace mvtest
