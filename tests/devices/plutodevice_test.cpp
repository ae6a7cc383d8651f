/*
 * Exercises the Pluto driver against an in-memory board, from opening and identification to
 * tuning, samples, tones, registers and calibration. A test first shapes the board with makePluto
 * and planted attributes or failures, then builds a driver through make and connects it. Accepted
 * writes land in the fake's journal, which is compared with expected lists together with return
 * codes, log lines and driver fields. Opening a board writes many attributes itself, so the
 * journal is cleared after connect wherever later writes are counted. Closing a device stores
 * settings, hence the fixture clears the stored configuration before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <thread>
#include <tuple>
#include <filesystem>

#include "settings/cfg.h"
#include "devices/logcapture.h"
#include "devices/pluto/plutodevice.h"
#include "platform/folders.h"
#include "peers/fakeserialport.h"
#include "peers/fakesysfs.h"
#include "platform/registry.h"
#include "support/fakeclock.h"
#include "support/fakeiio.h"
#include "support/testenv.h"
#include "support/testdevices.h"

using mvtest::FakeIio;
using mvtest::DeviceLogCapture;
using mvtest::LoggedLine;

namespace {

// The number is part of both the stored settings' name (miravolt_27) and the alternative defaults
// file (altdefcfg_27.ini). FreshConfiguration deletes both, so it must not be a configuration
// whose contents matter.
constexpr int kConfig = 27;

// The configuration's stored device values and defaults file, empty while
// the test runs and removed after it.
class FreshConfiguration {
 public:
  // Clearing at construction as well as at destruction removes what an aborted earlier run may
  // have left, which would otherwise change the defaults the tests expect.
  FreshConfiguration()
      : hive_(registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig))),
        altDefaults_(folders::personal() + "/miravolt/settings/altdefcfg_" + std::to_string(kConfig) + ".ini") {
    clear();
  }
  ~FreshConfiguration() { clear(); }
  const std::string& altDefaults() const { return altDefaults_; }

  // The error_code forms of remove keep a missing file from raising an exception, which is the
  // normal situation at the start of a test. Tests with several cases also call this between them,
  // so one case's saved values cannot reach the next.
  void clear() {
    registry::forgetAll();
    std::error_code ec;
    std::filesystem::remove(hive_, ec);
    std::filesystem::remove(altDefaults_, ec);
  }

 private:
  std::string hive_, altDefaults_;
};

// What the factory would hand the full constructor.
struct Args {
  // The defaults describe an ordinary Pluto: model 0, transceiver type 0 for autodetect, channel 1
  // in both directions and both roles. The set URI override lets connect go straight to that
  // address, so only tests that clear it depend on a scan. The password is a text that occurs
  // nowhere else, which lets a test search the log for it.
  int model = 0;
  int ptscv = 0;
  std::string desc;
  std::string uriOverride = "usb:1.5.5";
  int64_t xo = 0;
  // The driver writes the sum of ref and xo to the board as xo_correction, so with these defaults
  // 40000000 is written at open.
  int64_t ref = 40'000'000;
  int64_t rxConv = 0, txConv = 0;
  std::string curvePath;
  bool rxRole = true, txRole = true, harmonic = false, waDouble = false, autoCalib = false;
  int rxCh = 1, txCh = 1;
  std::string user = "root", password = "s3cr3t-pw";
};

class Pluto : public ::testing::Test {
 protected:
  // Each device made in a test shares the fixture's fake board and log capture. Two devices can
  // therefore work on one board, and whatever one changes there the other sees. realTime is on for
  // all of them, which matters for the number of kernel buffers; a test that needs it off changes
  // the field afterwards.
  std::unique_ptr<plutodevice> make(const Args& a = {}) {
    DeviceContext c = mvtest::testContext(a.model, kConfig, cap.sink());
    c.descriptor = a.desc;
    c.connectionOverride = a.uriOverride;
    c.waIioWriteDouble = a.waDouble;
    c.xoCorrection = a.xo;
    c.refFrequency = a.ref;
    c.consoleUser = a.user;
    c.consolePw = a.password;
    c.logFilePath = "/tmp/miravolt.log";
    c.rxConverter = a.rxConv;
    c.txConverter = a.txConv;
    c.rxCurve = a.curvePath;
    c.usedAsRX = a.rxRole;
    c.usedAsTX = a.txRole;
    c.realTime = true;
    c.autoCalib = a.autoCalib;
    c.harmonicMode = a.harmonic;
    c.rxChannel = a.rxCh;
    c.txChannel = a.txCh;
    c.transceiverType = a.ptscv;
    c.iioBackend = iio;
    return std::make_unique<plutodevice>(c);
  }
  // Both the whole text and the level must match. The level is part of what is tested: -1 is used
  // for errors, and values such as 0, 1, 10 and 20 for lesser messages.
  bool logged(const std::string& text, int level) const {
    for (const auto& l : cap.lines())
      if (l.text == text && l.level == level) return true;
    return false;
  }
  // Searches the detail as well as the text and ignores the level. That makes it the right helper
  // for proving that something, such as the password, was not logged at all.
  bool loggedPart(const std::string& part) const {
    for (const auto& l : cap.lines())
      if (l.text.find(part) != std::string::npos || l.detail.find(part) != std::string::npos) return true;
    return false;
  }

  // Declared first, so the stored settings are cleared before anything can read them and cleared
  // again after the other members are gone. Devices made in a test have closed by then, and with
  // that have saved their keys.
  FreshConfiguration fresh;
  mvtest::FakeClock clock;
  DeviceLogCapture cap;
  std::shared_ptr<FakeIio> iio = std::make_shared<FakeIio>();
};

// ---------------------------------------------------------------- transceiver

TEST_F(Pluto, TransceiverDetection) {
  // The detected type is 4 for an AD9361 with both second chains, 3 for one without them, 2 for an
  // AD9364, 1 for an AD9363 and 5 for any other chip; -1 means that it cannot be told. Upper case
  // and a trailing letter, as in ad9363a, do not matter. Model 25 may lack the model attribute:
  // there the number of chains alone decides between 4 and 3.
  struct Case {
    const char* name;
    int model;
    const char* phyModel;  // nullptr: attribute missing
    bool twoChains;
    bool hwModel;
    bool phyDevice;
    int expected;
  };
  const Case cases[] = {
      {"AD9361 with both second chains", 0, "ad9361", true, true, true, 4},
      {"AD9361 without them", 0, "AD9361", false, true, true, 3},
      {"AD9364", 19, "ad9364", false, true, true, 2},
      {"AD9363", 0, "ad9363a", false, true, true, 1},
      {"something else", 18, "ad9371", false, true, true, 5},
      {"no model attribute", 0, nullptr, true, true, true, -1},
      {"no hw_model", 0, "ad9363a", false, false, true, -1},
      {"no transceiver device", 0, "ad9363a", false, true, false, -1},
      {"LibreSDR without model, two chains", 25, nullptr, true, true, true, 4},
      {"LibreSDR without model, one chain", 25, nullptr, false, true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The board is rebuilt for each case and then reduced, so a removal does not carry over. The
    // first device in the list is the transceiver; erasing it leaves a context that answers but
    // has no chip to ask.
    iio->makePluto(c.phyModel ? c.phyModel : "", c.twoChains);
    if (!c.phyModel) iio->removeContextAttr("ad9361-phy,model");
    if (!c.hwModel) iio->removeContextAttr("hw_model");
    if (!c.phyDevice) iio->devices.erase(iio->devices.begin());
    Args a;
    a.model = c.model;
    auto dev = make(a);
    int err = 0;
    // The context is opened through the backend, without connect, so the driver does not own it
    // and the test has to destroy it.
    IioContext* ctx = iio->createContextFromUri("usb:", err);
    EXPECT_EQ(dev->getTSCVType(ctx), c.expected);
    iio->destroyContext(ctx);
  }
}

// A chosen type of 0 accepts whatever the board has. When the model cannot be read, a chosen type
// stands in for it, so 2 gives type 2 and a working device, while autodetect has nothing to fall
// back on and ends with type 5 and an error. Model 30 reports a mismatch without offering to
// change the board.
TEST_F(Pluto, ChosenTransceiverAgainstTheBoard) {
  struct Case {
    const char* name;
    int model;
    int ptscv;
    const char* board;  // nullptr: the model attribute is missing
    int result;
    int tscv;
    bool detectFailed;
    const char* line;
  };
  const Case cases[] = {
      {"autodetect never mismatches", 0, 0, "ad9361", 0, 3, false, nullptr},
      {"unreadable model takes the chosen type", 0, 2, nullptr, 0, 2, true, nullptr},
      {"unreadable model on autodetect is unknown", 0, 0, nullptr, -1, 5, true, "Transceiver unknown"},
      {"unknown transceiver", 18, 0, "ad9999", -1, 5, false, "Transceiver unknown"},
      {"AntSDR mismatch never tries the console", 30, 1, "ad9361", -1, 3, false, "Transceiver mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cap.clear();
    iio->makePluto(c.board ? c.board : "");
    if (!c.board) iio->removeContextAttr("ad9361-phy,model");
    Args a;
    a.model = c.model;
    a.ptscv = c.ptscv;
    auto dev = make(a);
    EXPECT_EQ(dev->connect(), c.result);
    EXPECT_EQ(dev->TSCVType, c.tscv);
    EXPECT_EQ(dev->tscvDetectFailed, c.detectFailed);
    if (c.line) {
      EXPECT_TRUE(logged(c.line, -1)) << c.line;
    }
    EXPECT_FALSE(loggedPart("extendPluto"));
    EXPECT_EQ(dev->isConnected(), c.result == 0);
    // A refused board must not leave its context open; an accepted one keeps exactly one until the
    // device is destroyed.
    EXPECT_EQ(iio->openContexts(), c.result == 0 ? 1 : 0);
    dev.reset();
    EXPECT_EQ(iio->openContexts(), 0);
  }
}

// Release firmware of this age normally allows the DDS tone, as the firmware table further down
// shows for 0.31. Here the firmware kind is still 0, so the missing model attribute alone switches
// the tone off.
TEST_F(Pluto, UnreadableModelTurnsTheDDSToneOff) {
  iio->makePluto("", false, "v0.32");
  iio->removeContextAttr("ad9361-phy,model");
  Args a;
  a.ptscv = 2;
  auto dev = make(a);
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(dev->fw_type, 0);
  EXPECT_FALSE(dev->fUseDDSCW);
  EXPECT_FALSE(dev->hasFixedValueDDS());
}

// A board whose transceiver differs from the one chosen: only a user who
// pressed Power may agree to the change, the credentials never show, and a
// board that cannot take the change is refused with its own texts.
TEST_F(Pluto, TransceiverMismatch) {
  // The board is an AD9364 in all cases, which differs from each chosen type. A refused or failed
  // change returns -1, and a hardware revision that cannot take the chosen type returns -2. In
  // that last case the revision is checked first, so no question is put although the user would
  // have agreed.
  struct Case {
    const char* name;
    int ptscv;
    const char* hwModel;
    int asks;  // -1 nobody can be asked, 0 the user says no, 1 yes
    int result;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"nobody to ask", 1, "Analog Devices PlutoSDR Rev.C", -1, -1,
       {"Transceiver mismatch: the board's boot environment is changed only after a confirmation from the Power "
        "button",
        "Extend Pluto failed"}},
      {"declined", 1, "Analog Devices PlutoSDR Rev.B", 0, -1,
       {"Transceiver mismatch: the change of the board's boot environment was declined", "Extend Pluto failed"}},
      {"agreed, console missing", 4, "Analog Devices PlutoSDR Rev.D", 1, -1,
       {"extendPluto, open COM port error, aborted!", "Extend Pluto failed"}},
      {"two-channel type on an old revision", 3, "Analog Devices PlutoSDR Rev.B", 1, -2,
       {"Extend Pluto failed: Hardware Revision C/D required",
        "Please select Autodetect or the right transceiver type from Settings->Devices->Transceiver"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cap.clear();
    iio->makePluto("ad9364", false, "v0.31", c.hwModel);
    Args a;
    a.ptscv = c.ptscv;
    auto dev = make(a);
    // A device tree without any console makes the agreed change stop at opening the port, before
    // anything could be written to a board.
    mvtest::FakeSysfs noConsoles(false);
    dev->listSerial = listserialCOM(noConsoles.root.string());
    std::vector<std::string> questions;
    // With asks at -1 the callback stays unset, which is how the driver recognises that nobody can
    // be asked. It then has to refuse instead of taking silence for consent.
    if (c.asks >= 0)
      dev->confirmFirmwareChange = [&](const std::string& q) {
        questions.push_back(q);
        return c.asks == 1;
      };
    EXPECT_EQ(dev->connect(), c.result);
    for (const char* line : c.lines) EXPECT_TRUE(logged(line, -1)) << line;
    // One question is expected when somebody can be asked and the result is -1; the revision case
    // with -2 expects none. The question must name the chip found and mention the reboot.
    const bool asked = c.asks >= 0 && c.result == -1;
    ASSERT_EQ(questions.size(), asked ? 1u : 0u);
    if (asked) {
      EXPECT_NE(questions[0].find("reports AD9364"), std::string::npos) << questions[0];
      EXPECT_NE(questions[0].find("reboot"), std::string::npos) << questions[0];
    }
    // The progress line may appear only after a yes, so it shows that neither a refusal nor an
    // absent user starts the change.
    EXPECT_EQ(loggedPart("extendPluto, please wait..."), c.asks == 1 && c.result == -1);
    EXPECT_FALSE(loggedPart("s3cr3t-pw"));
    EXPECT_FALSE(dev->isConnected());
    EXPECT_EQ(iio->openContexts(), 0);
  }
}

// With the board's consoles attached, an agreed change opens them (A, then
// B) at the console rate; the ports stay open for the console dialogue.
TEST_F(Pluto, AgreedChangeOpensTheConsoles) {
  mvtest::FakeSysfs sys(false);
  for (int i = 0; i < 3; ++i) {
    const std::string bus = "1-" + std::to_string(i + 1);
    auto usb = sys.usbDevice(bus, "0456", "b673", "PlutoSDR (ADALM-PLUTO)");
    sys.tty("ttyACM" + std::to_string(i), sys.usbInterface(usb, bus + ":1.3", "", "cdc_acm"));
  }
  iio->makePluto("ad9364");
  Args a;
  a.ptscv = 1;
  auto dev = make(a);
  dev->listSerial = listserialCOM(sys.root.string());
  auto* portA = new mvtest::FakeSerialPort;
  auto* portB = new mvtest::FakeSerialPort;
  // The device takes ownership of both ports here. The raw pointers stay usable for the checks as
  // long as dev lives.
  dev->consolePortA.reset(portA);
  dev->consolePortB.reset(portB);
  dev->consoleTickMs = 1;  // silent consoles: the logins give up quickly
  dev->confirmFirmwareChange = [](const std::string&) { return true; };
  EXPECT_EQ(dev->connect(), -1);
  EXPECT_TRUE(portA->isOpen());
  EXPECT_TRUE(portB->isOpen());
  EXPECT_EQ(portA->state()->lastBaud, 9600);
  EXPECT_EQ(portB->state()->lastPath, "/dev/ttyACM1");
  EXPECT_TRUE(logged("Extend Pluto failed", -1));
  EXPECT_FALSE(logged("extendPluto, open COM port error, aborted!", -1));
  EXPECT_FALSE(loggedPart("s3cr3t-pw"));
  EXPECT_EQ(iio->openContexts(), 0);

  dev->CloseComSerPluto();
  EXPECT_FALSE(portA->isOpen());
  EXPECT_FALSE(portB->isOpen());
}

// ---------------------------------------------------------------- firmware

TEST_F(Pluto, FirmwareKindsAndFlags) {
  // The firmware text decides a kind from 0 to 6 and with it a set of flags. The DMA rate is
  // settable in release 0.31 but not in 0.30, and a decimal comma reads like a point. Text without
  // a usable number gives version -1.0 and the cautious kind 6. The e310 prefix also changes the
  // model, from 0 to 23, and leaves the TX port alone.
  struct Case {
    const char* name;
    int model;
    const char* fw;  // nullptr: no fw_version attribute
    bool ddsRefusesRate;
    int type;
    double version;
    bool dmaRate, ddsTone, minRateSafe, bypassXO, portA;
    int modelAfter;
  };
  const Case cases[] = {
      {"release 0.31", 0, "v0.31", false, 0, 0.31, true, true, false, false, true, 0},
      {"release 0.30", 18, "v0.30", false, 0, 0.30, false, true, false, false, true, 18},
      {"decimal comma", 0, "v0,34", false, 0, 0.34, true, true, false, false, true, 0},
      {"own build", 19, "v0.35-dirty", false, 1, 0.35, true, true, false, false, true, 19},
      {"tezuka", 0, "v0.1-tezuka", false, 2, -1.0, true, false, true, false, true, 0},
      {"LibreSDR 0.38 taking the TX rate", 25, "v0.38-dirty", false, 3, 0.38, true, true, false, false, true, 25},
      {"LibreSDR 0.38 refusing it", 25, "v0.38-dirty", true, 4, 0.38, false, true, false, true, true, 25},
      {"LibreSDR 0.37", 25, "v0.37-dirty", false, 5, 0.37, true, true, false, false, true, 25},
      {"LibreSDR other", 25, "v0.39", false, 6, 0.39, false, false, true, true, false, 25},
      {"no number", 0, "release", false, 6, -1.0, false, false, true, true, false, 0},
      {"no version text", 0, nullptr, false, 6, -1.0, false, false, true, true, false, 0},
      {"E310 firmware", 0, "e310-v0.33", false, 0, 0.33, true, true, false, false, false, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iio->makePluto("ad9361", true, c.fw ? c.fw : "");
    if (!c.fw) iio->removeContextAttr("fw_version");
    iio->clearFailures();
    // LibreSDR 0.38 cannot be judged by its text alone: the driver tries to write a rate to the
    // DDS core. Success gives kind 3; refusal gives kind 4, which does not set the DMA rate and
    // skips the oscillator correction. The failure has no count, so it lasts until clearFailures
    // at the next case.
    if (c.ddsRefusesRate) iio->fail("channelAttrWriteLongLong:sampling_frequency", -EINVAL);
    iio->journal.clear();
    Args a;
    a.model = c.model;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_EQ(dev->fw_type, c.type);
    EXPECT_NEAR(dev->fw_version, c.version, 1e-9);
    EXPECT_EQ(dev->fSetDMASamplingRate, c.dmaRate);
    EXPECT_EQ(dev->fUseDDSCW, c.ddsTone);
    EXPECT_EQ(dev->fForceMINCAMPSAFE, c.minRateSafe);
    EXPECT_EQ(dev->fBypassSetxocorrection, c.bypassXO);
    EXPECT_EQ(dev->fSetDefaultPortA, c.portA);
    EXPECT_EQ(dev->getModelIndex(), c.modelAfter);
    // The probe of the LibreSDR firmware is the only rate written at open.
    const bool probed = c.model == 25 && c.fw && std::string(c.fw) == "v0.38-dirty" && !c.ddsRefusesRate;
    // The fake journals a write only when it succeeds, so the refused probe leaves no entry and
    // the expected value is false for that case too.
    EXPECT_EQ(iio->wrote("cf-ad9361-dds-core-lpc/out/voltage0", "sampling_frequency", "4000000"), probed);
    // The oscillator correction must be missing exactly where the bypass flag is set; a flag that
    // is set but not obeyed would fail here.
    EXPECT_EQ(iio->writesOf("xo_correction") == 0, c.bypassXO);
    EXPECT_EQ(iio->wrote("ad9361-phy/out/voltage0", "rf_port_select", "A"), c.portA);
  }
}

// ---------------------------------------------------------------- URI

TEST_F(Pluto, ConnectionURIChoice) {
  const std::string desc = "192.168.2.1 (Analog Devices PlutoSDR Rev.C (Z7010-AD9363A)), serial=1044";
  struct Case {
    const char* name;
    std::string uriOverride;
    std::string desc;
    std::vector<IioContextInfo> scan;
    int scanError;
    const char* expected;
  };
  const Case cases[] = {
      {"override wins over a matching scan", "ip:10.0.0.7", desc, {{desc, "usb:1.5.5"}}, 0, "ip:10.0.0.7"},
      {"USB board found by description", "", desc, {{"other", "usb:1.2.5"}, {desc, "usb:1.5.5"}}, 0, "usb:1.5.5"},
      {"mDNS name replaced by the address", "", desc, {{desc, "ip:pluto.local"}}, 0, "ip:192.168.2.1"},
      {"mDNS name kept without an address", "", "pluto (PlutoSDR)", {{"pluto (PlutoSDR)", "ip:pluto.local"}}, 0,
       "ip:pluto.local"},
      {"part above 255", "", "192.168.2.256 x", {{"192.168.2.256 x", "ip:pluto.local"}}, 0, "ip:pluto.local"},
      {"three parts", "", "192.168.2 x", {{"192.168.2 x", "ip:pluto.local"}}, 0, "ip:pluto.local"},
      {"empty part", "", "192..2.1 x", {{"192..2.1 x", "ip:pluto.local"}}, 0, "ip:pluto.local"},
      {"address alone is no description pair", "", "10.1.1.1", {{"10.1.1.1", "ip:pluto.local"}}, 0,
       "ip:pluto.local"},
      {"no match: the model default", "", desc, {{"other", "usb:1.2.5"}}, 0, "ip:192.168.2.1"},
      {"scan fails: the model default", "", desc, {}, -5, "ip:192.168.2.1"},
  };
  iio->makePluto();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cap.clear();
    iio->openedUris.clear();
    iio->scanResult = c.scan;
    iio->scanError = c.scanError;
    Args a;
    a.uriOverride = c.uriOverride;
    a.desc = c.desc;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    ASSERT_FALSE(iio->openedUris.empty());
    // The first URI handed to the library is checked as well as the stored one, so that the driver
    // cannot report one address and open another.
    EXPECT_EQ(iio->openedUris[0], c.expected);
    EXPECT_EQ(dev->URI, c.expected);
    const std::string connecting = std::string("Connecting to ADALM-PLUTO ") + c.expected;
    EXPECT_TRUE(logged(c.uriOverride.empty() ? connecting : connecting + " (Connection string override)", 0));
  }
}

// The default address is settled in the constructor, so no board or connect is needed. Models 30
// and 23 share one address; model 25 keeps that of the Pluto.
TEST_F(Pluto, AntSDRDefaultAddressDiffers) {
  Args a;
  a.model = 30;
  a.uriOverride.clear();
  EXPECT_EQ(make(a)->URIDEFctx, plutodevice::kAntSDRDefaultURI);
  a.model = 23;
  EXPECT_EQ(make(a)->URIDEFctx, plutodevice::kAntSDRDefaultURI);
  a.model = 25;
  EXPECT_EQ(make(a)->URIDEFctx, plutodevice::kPlutoDefaultURI);
}

// The first failure has a count of 1, so the second attempt succeeds and two URIs are recorded,
// since a failed attempt is recorded too. The later failure has no count and defeats both
// attempts, which ends in the abort message and no open context.
TEST_F(Pluto, ContextCreationRetriesOnce) {
  iio->makePluto();
  iio->fail("createContextFromUri", -ETIMEDOUT, 1);
  auto dev = make();
  EXPECT_EQ(dev->connect(), 0);
  EXPECT_TRUE(logged("Connection to ADALM-PLUTO usb:1.5.5 failed, retrying...", 0));
  EXPECT_EQ(iio->openedUris.size(), 2u);

  cap.clear();
  iio->fail("createContextFromUri", -ETIMEDOUT);
  EXPECT_EQ(dev->connect(), -1);
  EXPECT_TRUE(logged("Connection to ADALM-PLUTO usb:1.5.5 aborted", -1));
  EXPECT_TRUE(logged("No SDR devices present?", -1));
  EXPECT_TRUE(logged("Try to select another device with settings utility", -1));
  EXPECT_FALSE(dev->isConnected());
  EXPECT_EQ(iio->openContexts(), 0);
}

// ---------------------------------------------------------------- open sequence

TEST_F(Pluto, FirOnMakesOneReopen) {
  iio->makePluto("ad9361", true);
  iio->device("ad9361-phy").channel("voltage1", true).attrs["filter_fir_en"] = "1";
  auto dev = make();
  EXPECT_EQ(dev->connect(), 0);
  EXPECT_TRUE(logged("initSDRDevice claims a reconnection...", 0));
  EXPECT_EQ(iio->openedUris.size(), 2u);
  EXPECT_EQ(iio->openContexts(), 1);
  for (const char* path : {"ad9361-phy/in/voltage0", "ad9361-phy/out/voltage0", "ad9361-phy/in/voltage1",
                           "ad9361-phy/out/voltage1"})
    EXPECT_FALSE(iio->wrote(path, "filter_fir_en", "1")) << path;
  EXPECT_TRUE(iio->wrote("ad9361-phy/out/voltage1", "filter_fir_en", "0"));
  EXPECT_EQ(iio->device("ad9361-phy").channel("voltage1", true).attrs["filter_fir_en"], "0");

  // A filter that will not go off: no endless reopening, nothing left open.
  dev->disconnessione();
  // Now the write that should turn the filter off is refused, so the second open finds it on
  // again. The count of two URIs proves that the driver gives up there instead of reopening for
  // ever.
  iio->device("ad9361-phy").channel("voltage0", false).attrs["filter_fir_en"] = "1";
  iio->fail("channelAttrWriteBool:filter_fir_en", -EIO);
  iio->openedUris.clear();
  EXPECT_NE(dev->connect(), 0);
  EXPECT_EQ(iio->openedUris.size(), 2u);
  EXPECT_EQ(iio->openContexts(), 0);
}

// The whole opening sequence is compared, so an extra, missing or moved write fails the test. With
// two chains the port, tracking and correction writes are repeated for voltage1 and for the DMA
// channels voltage2 and voltage3. Towards the end the TX LO goes to 47 MHz, the lowest TX
// frequency, and the gain to -89, the lowest output, so the board is left as quiet as possible.
// The oscillator correction comes last.
TEST_F(Pluto, InitialisationWritesTheBoardState) {
  iio->makePluto("ad9361", true);
  Args a;
  a.autoCalib = true;
  auto dev = make(a);
  ASSERT_EQ(dev->connect(), 0);
  const std::vector<FakeIio::Write> expected = {
      {"channelAttrWriteBool", "ad9361-phy/out/altvoltage1", "external", "0"},
      {"channelAttrWriteBool", "ad9361-phy/out/altvoltage1", "fastlock_store", "0"},
      {"channelAttrWriteBool", "ad9361-phy/out/altvoltage1", "powerdown", "0"},
      {"channelAttrWrite", "ad9361-phy/out/voltage0", "rf_port_select", "A"},
      {"channelAttrWriteBool", "ad9361-phy/in/voltage0", "bb_dc_offset_tracking_en", "1"},
      {"channelAttrWriteBool", "ad9361-phy/in/voltage0", "quadrature_tracking_en", "0"},
      {"channelAttrWriteBool", "ad9361-phy/in/voltage0", "rf_dc_offset_tracking_en", "1"},
      {"channelAttrWrite", "ad9361-phy/in/voltage0", "rf_port_select", "A_BALANCED"},
      {"channelAttrWrite", "ad9361-phy/out/voltage1", "rf_port_select", "A"},
      {"channelAttrWriteBool", "ad9361-phy/in/voltage1", "bb_dc_offset_tracking_en", "1"},
      {"channelAttrWriteBool", "ad9361-phy/in/voltage1", "quadrature_tracking_en", "0"},
      {"channelAttrWriteBool", "ad9361-phy/in/voltage1", "rf_dc_offset_tracking_en", "1"},
      {"channelAttrWrite", "ad9361-phy/in/voltage1", "rf_port_select", "A_BALANCED"},
      {"channelAttrWriteBool", "ad9361-phy/out/altvoltage0", "external", "0"},
      {"channelAttrWriteBool", "ad9361-phy/out/altvoltage0", "fastlock_store", "0"},
      {"channelAttrWriteBool", "ad9361-phy/out/altvoltage0", "powerdown", "0"},
      {"deviceAttrWrite", "ad9361-phy", "calib_mode", "auto"},
      {"deviceAttrWrite", "ad9361-phy", "ensm_mode", "fdd"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage0", "calibphase", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage1", "calibphase", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage0", "calibscale", "1"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage1", "calibscale", "1"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage0", "calibbias", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage1", "calibbias", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage2", "calibphase", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage3", "calibphase", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage2", "calibscale", "1"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage3", "calibscale", "1"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage2", "calibbias", "0"},
      {"channelAttrWriteDouble", "cf-ad9361-lpc/in/voltage3", "calibbias", "0"},
      {"channelAttrWriteBool", "cf-ad9361-dds-core-lpc/out/altvoltage0", "raw", "0"},
      {"channelAttrWriteBool", "cf-ad9361-dds-core-lpc/out/altvoltage2", "raw", "0"},
      {"channelAttrWriteLongLong", "ad9361-phy/out/altvoltage1", "frequency", "47000000"},
      {"channelAttrWriteDouble", "ad9361-phy/out/voltage0", "hardwaregain", "-89"},
      {"deviceAttrWriteLongLong", "ad9361-phy", "xo_correction", "40000000"},
  };
  EXPECT_EQ(iio->journal, expected);
}

// With the option set, a double goes out as text with six decimals through the text call. The
// count of zero proves that no write of the opening sequence still uses the double call.
TEST_F(Pluto, DoubleWritesAsTextWhenAsked) {
  iio->makePluto("ad9361");
  Args a;
  a.waDouble = true;
  auto dev = make(a);
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_TRUE(iio->wrote("cf-ad9361-lpc/in/voltage0", "calibscale", "1.000000"));
  EXPECT_TRUE(iio->wrote("ad9361-phy/out/voltage0", "hardwaregain", "-89.000000"));
  EXPECT_EQ(std::count_if(iio->journal.begin(), iio->journal.end(),
                          [](const FakeIio::Write& w) { return w.call == "channelAttrWriteDouble"; }),
            0);
}

// A step in the middle of the opening sequence is refused. The message must carry the step, the
// code and the system's text for it, and the context opened before must be released although the
// device never became connected.
TEST_F(Pluto, InitialisationFailureIsReportedAndReleased) {
  iio->makePluto("ad9361");
  iio->fail("deviceAttrWrite:ensm_mode", -EBUSY);
  auto dev = make();
  EXPECT_EQ(dev->connect(), -1);
  EXPECT_TRUE(logged("ensm_mode fdd return error -16 (Device or resource busy)", -1));
  EXPECT_EQ(iio->openContexts(), 0);
}

TEST_F(Pluto, MissingChannelIsNamed) {
  struct Case {
    const char* name;
    int rxCh;
    const char* detail;
  };
  const Case cases[] = {
      {"RX Q channel missing", 1, "phy=1,dds_core_lpc=1,lpc=1,tx0_i=1,tx0_q=1,rx0_i=1,rx0_q=0"},
      {"no such RX channel number", 3, "phy=1,dds_core_lpc=1,lpc=1,tx0_i=1,tx0_q=1,rx0_i=0,rx0_q=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cap.clear();
    iio->makePluto("ad9363a");
    if (c.rxCh == 1) std::erase_if(iio->device("cf-ad9361-lpc").channels, [](auto& ch) { return ch->id == "voltage1"; });
    Args a;
    a.rxCh = c.rxCh;
    auto dev = make(a);
    EXPECT_EQ(dev->connect(), -1);
    EXPECT_TRUE(cap.has({"Incorrect channels assignment or device channel not present", c.detail, -1}));
    EXPECT_EQ(iio->openContexts(), 0);
  }
}

// The value written is the sum of reference and correction, limited to the range the board
// reports. 39000000 - 1 = 38999999 lies below it and becomes 39992000; 40000000 + 9000 = 40009000
// becomes 40008000. An upper limit of "40008000,5" also ends as 40008000. A range without brackets
// or with two fields fails the open before anything is written.
TEST_F(Pluto, XOCorrectionClampedToTheAvailableRange) {
  struct Case {
    const char* name;
    int64_t ref, xo;
    const char* available;
    int result;
    const char* written;  // nullptr: nothing written
    const char* line;
  };
  const Case cases[] = {
      {"inside", 40'000'000, 2500, "[39992000 1 40008000]", 0, "40002500", nullptr},
      {"below", 39'000'000, -1, "[39992000 1 40008000]", 0, "39992000",
       "The ref_frequency+xo_correction of 38999999 is below the device frequency range available, changed to "
       "39992000.000000"},
      {"above", 40'000'000, 9000, "[39992000 1 40008000]", 0, "40008000",
       "The ref_frequency+xo_correction of 40009000 is above the device frequency range available, changed to "
       "40008000.000000"},
      {"decimal comma in the range", 40'000'000, 9000, "[39992000,0 1 40008000,5]", 0, "40008000", nullptr},
      {"unreadable range", 40'000'000, 0, "39992000 1 40008000", -1, nullptr, nullptr},
      {"two fields", 40'000'000, 0, "[39992000 40008000]", -1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cap.clear();
    iio->makePluto("ad9363a");
    iio->device("ad9361-phy").attrs["xo_correction_available"] = c.available;
    iio->journal.clear();
    Args a;
    a.ref = c.ref;
    a.xo = c.xo;
    auto dev = make(a);
    EXPECT_EQ(dev->connect(), c.result);
    // The board's own attribute is no proof, since it has a value from the start; the journal
    // shows whether the driver wrote, and how often.
    EXPECT_EQ(iio->writesOf("xo_correction"), c.written ? 1 : 0);
    if (c.written) {
      EXPECT_TRUE(iio->wrote("ad9361-phy", "xo_correction", c.written));
    }
    if (c.line) {
      EXPECT_TRUE(logged(c.line, 20)) << c.line;
    }
  }
}

// The minimum rate is the board's lowest plus one: 2083333 gives 2083334. With a maximum rate R
// the analyser reaches R/4 below the lowest LO and the tracking analyser R/3: for the AD9363, 325
// MHz - 5 MHz = 320 MHz and 325 MHz - 6666666 Hz = 318333334 Hz. Harmonic mode triples the 3.8 GHz
// top to 11.4 GHz.
TEST_F(Pluto, AD9363LimitsAndTheSAMinimum) {
  struct Case {
    const char* name;
    const char* board;
    bool harmonic;
    const char* rates;  // the RX chain's available rates, nullptr: none
    int64_t maxRate, minRate, fminRX, fmaxRX, fmaxSA, fmaxSAHarmonic, fminSA, fminRXTSA;
  };
  const Case cases[] = {
      {"AD9363 with rates", "ad9363a", false, "[2083333 1 61440000]", 20'000'000, 2'083'334, 325'000'000,
       3'800'000'000, 3'800'000'000, 3'800'000'000, 320'000'000, 318'333'334},
      {"AD9363 harmonic", "ad9363a", true, "[2083333 1 61440000]", 20'000'000, 2'083'334, 325'000'000,
       3'800'000'000, 11'400'000'000, 11'400'000'000, 320'000'000, 318'333'334},
      {"AD9363 without rates", "ad9363a", false, nullptr, 20'000'000, 3'125'001, 325'000'000, 3'800'000'000,
       3'800'000'000, 3'800'000'000, 325'000'000, 325'000'000},
      {"AD9361 with rates", "ad9361", false, "[2083333 1 61440000]", 61'440'000, 2'083'334, 70'000'000,
       6'000'000'000, 6'000'000'000, 6'000'000'000, 54'640'000, 49'520'000},
      {"AD9361 without rates", "ad9361", false, nullptr, 60'000'000, 3'125'001, 70'000'000, 6'000'000'000,
       6'000'000'000, 6'000'000'000, 55'000'000, 50'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iio->makePluto(c.board);
    // The attribute is changed after makePluto, which rebuilds the board, and before connect,
    // which reads it. Without it the driver keeps its base minimum of 3125001, and an AD9363 then
    // gets no extension below 325 MHz.
    auto& attrs = iio->device("ad9361-phy").channel("voltage0", false).attrs;
    if (c.rates)
      attrs["sampling_frequency_available"] = c.rates;
    else
      attrs.erase("sampling_frequency_available");
    Args a;
    a.harmonic = c.harmonic;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_EQ(dev->maxSamplingRate, c.maxRate);
    EXPECT_EQ(dev->minSamplingRate, c.minRate);
    EXPECT_EQ(dev->fminRX, c.fminRX);
    EXPECT_EQ(dev->fmaxRX, c.fmaxRX);
    EXPECT_EQ(dev->fmaxSA, c.fmaxSA);
    EXPECT_EQ(dev->fmaxSAHarmonic, c.fmaxSAHarmonic);
    EXPECT_EQ(dev->fminSA, c.fminSA);
    EXPECT_EQ(dev->fminRXTSA, c.fminRXTSA);
    // Interpolation by eight lowers the usable minimum, with integer division: 2083334 / 8 =
    // 260416. Half of that plus one gives 130209 as the half-rate value. The cast drops a
    // fraction, so 390625 gives 195313, not 195313.5.
    EXPECT_EQ(dev->minSamplingRateInterp, c.minRate / 8);
    EXPECT_EQ(dev->halfRateValue, static_cast<int64_t>(static_cast<double>(c.minRate / 8) / 2.0 + 1.0));
    if (c.rates) {
      EXPECT_EQ(dev->HfSamplingTSA, c.maxRate / 2);
      EXPECT_EQ(dev->fSamplingTSALSB, c.maxRate);
      EXPECT_EQ(dev->fOffsetLOTSALSB, c.maxRate / 3 + dev->fCW);
      EXPECT_EQ(dev->HfOffsetLO, c.maxRate / 2 / 4);
    }
  }
}

// ---------------------------------------------------------------- gain tables

TEST_F(Pluto, GainTables) {
  const auto dir = mvtest::freshDir("gain");
  const std::string custom = (dir / "my_table.csv").string();
  mvtest::writeFile(custom, "<list>custom</list>");
  {
    // The path is stored before the device is made, because the constructor reads the settings.
    // The block ends the life of this settings object before that.
    cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig));
    st.writeString(sdrdevice::deviceSection(0), "PathNameCustomGainTable", custom);
  }
  iio->makePluto("ad9363a");
  auto dev = make();
  // The standard table's path comes from the device, so its file can be created only after make
  // and must exist before the disconnect that loads it.
  std::filesystem::create_directories(dev->settingsFolder);
  mvtest::writeFile(dev->PathNameStandardGainTable, "<list>standard</list>");
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy", "gain_table_config", "<list>custom</list>"));
  EXPECT_TRUE(logged("Loading custom gain table " + custom, 1));
  dev->disconnessione();
  EXPECT_TRUE(iio->wrote("ad9361-phy", "gain_table_config", "<list>standard</list>"));
  EXPECT_TRUE(logged("Loading standard gain table " + dev->PathNameStandardGainTable, 1));

  // A refused upload fails the open.
  iio->fail("deviceAttrWriteRaw", -EIO);
  cap.clear();
  EXPECT_EQ(dev->connect(), -1);
  EXPECT_TRUE(logged("loadCustomGainTable return error -5", -1));
  EXPECT_EQ(iio->openContexts(), 0);
  // The standard table lies in the driver's settings folder and not in the test's own one, so it
  // has to be removed by hand; other tests would find it there.
  std::filesystem::remove(dev->PathNameStandardGainTable);
}

// Closing must not load the standard table when opening loaded no custom one, so no upload at all
// is expected over the whole life of the connection.
TEST_F(Pluto, NoCustomGainTableLeavesTheBoardsTable) {
  iio->makePluto("ad9363a");
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  dev->disconnessione();
  EXPECT_EQ(iio->writesOf("gain_table_config"), 0);
}

// ---------------------------------------------------------------- listing and identity

TEST_F(Pluto, ListingKeepsTheModelsBoards) {
  iio->scanResult = {{"Pluto USB", "usb:1.5.5"},
                     {"Pluto net", "ip:pluto.local"},
                     {"Ant net", "ip:ant.local"},
                     {"Other", "ip:192.168.9.9"}};
  struct Case {
    int model;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {0, {"Pluto USB", "Pluto net"}},
      {19, {"Pluto USB", "Pluto net"}},
      {23, {"Pluto USB", "Pluto net", "Ant net", "Other"}},
      {25, {"Pluto USB", "Pluto net", "Ant net", "Other"}},
      {30, {"Ant net"}},
  };
  for (const Case& c : cases) {
    plutodevice lister(plutodevice::listingContext(kConfig, c.model, cap.sink(), iio));
    // The planted entry shows that a listing replaces the earlier one and does not add to it.
    lister.deviceList = {"stale"};
    EXPECT_EQ(lister.listDevices(), static_cast<int>(c.listed.size())) << c.model;
    EXPECT_EQ(lister.deviceList, c.listed) << c.model;
  }
  // A scan that fails lists nothing and is logged below the error level
  // that would put the log in the scope's place.
  iio->scanError = -EIO;
  cap.clear();
  plutodevice lister(plutodevice::listingContext(kConfig, 0, cap.sink(), iio));
  EXPECT_EQ(lister.listDevices(), 0);
  EXPECT_TRUE(lister.deviceList.empty());
  EXPECT_TRUE(loggedPart("iio_scan_context_get_info_list return error"));
  for (const auto& l : cap.lines()) EXPECT_GE(l.level, 0) << l.text;
}

// Before a board is open the description is empty, and asking for the serial number fails without
// touching the caller's string. Afterwards the description joins model, serial and URI with
// blanks; a missing model leaves its place empty, so the text then starts with a blank.
TEST_F(Pluto, IdentificationTexts) {
  iio->makePluto("ad9363a");
  auto dev = make();
  std::string sn = "unchanged";
  EXPECT_EQ(dev->getCDeviceDesc(), "");
  EXPECT_FALSE(dev->getSNDevice(sn));
  EXPECT_EQ(sn, "unchanged");
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(dev->getCDeviceDesc(), "Analog Devices PlutoSDR Rev.C 104473dc59930013130028008ca5a8f4c usb:1.5.5");
  EXPECT_TRUE(dev->getSerial(sn));
  EXPECT_EQ(sn, "104473dc59930013130028008ca5a8f4c");
  iio->removeContextAttr("hw_model");
  EXPECT_EQ(dev->getCDeviceDesc(), " 104473dc59930013130028008ca5a8f4c usb:1.5.5");
  EXPECT_TRUE(cap.has({"hw_model:Analog Devices PlutoSDR Rev.C", "", 0}));
}

// One line per report: the name of the step, the code with its sign and the system's text for that
// code, at level -1. Many tests here look for parts of this form.
TEST_F(Pluto, ErrorReportFormat) {
  auto dev = make();
  cap.clear();
  dev->reportError("rx_chain rf_port_select A_BALANCED", -22);
  EXPECT_EQ(cap.lines(), (std::vector<LoggedLine>{
                             {"rx_chain rf_port_select A_BALANCED return error -22 (Invalid argument)", "", -1}}));
}

// Connecting an open device must close the old context first, or the count would be 2. Both ways
// of closing, the destructor and disconnessione, end at zero, and a second disconnessione followed
// by destruction must not bring the count below that.
TEST_F(Pluto, ContextLifetime) {
  iio->makePluto("ad9363a");
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(iio->openContexts(), 1) << "a second connect replaces the first context";
  EXPECT_EQ(dev->checkTSCVMode(1), 0);
  EXPECT_EQ(dev->checkTSCVMode(3), -1);
  dev.reset();
  EXPECT_EQ(iio->openContexts(), 0) << "the destructor closes an open context";

  dev = make();
  ASSERT_EQ(dev->connect(), 0);
  dev->disconnessione();
  EXPECT_EQ(iio->openContexts(), 0);
  EXPECT_EQ(dev->checkTSCVMode(1), -1);
  dev->disconnessione();
  dev.reset();
  EXPECT_EQ(iio->openContexts(), 0);
}

// ---------------------------------------------------------------- settings and defaults

TEST_F(Pluto, DefaultsOfAFreshConfiguration) {
  auto dev = make();
  EXPECT_EQ(dev->fSA, 432'000'000);
  EXPECT_EQ(dev->fGEN, 432'300'000);
  EXPECT_EQ(dev->fCampZeroSpan, 3'500'000);
  EXPECT_EQ(dev->SAhfactor, 3);
  EXPECT_EQ(dev->URIDEFctx, plutodevice::kPlutoDefaultURI);
  EXPECT_EQ(dev->tx1_i_Ch, "altvoltage0");
  EXPECT_EQ(dev->tx2_q_F2_Ch, "altvoltage7");
  EXPECT_EQ(dev->rx2_chain_Ch, "voltage1");
  EXPECT_EQ(dev->calibMode, "manual");
  EXPECT_EQ(dev->nlettureTSA, 8);
  EXPECT_EQ(dev->fSamplingTSA_DDSync, 3'125'001);
  EXPECT_EQ(dev->PathNameStandardGainTable, dev->settingsFolder + "ad9361_SGT");
  // The SA minimum rule on the 70 MHz LO floor.
  EXPECT_EQ(dev->fminRX, 70'000'000);
  EXPECT_EQ(dev->fminSA, 55'000'000);
  EXPECT_EQ(dev->fminRXTSA, 50'000'000);
  EXPECT_EQ(dev->fminTSA, 71'000'000);
  EXPECT_EQ(dev->fminTX, 47'000'000);
  EXPECT_EQ(dev->fminGEN, 50'000'000);
  EXPECT_EQ(dev->SpanSAFullBand, 6'000'000'000 - 55'000'000);
  EXPECT_EQ(dev->fSAFullBand, 55'000'000 + (6'000'000'000 - 55'000'000) / 2);
  EXPECT_EQ(dev->minSamplingRate, 3'125'001);
  EXPECT_EQ(dev->maxSamplingRate, 60'000'000);
  EXPECT_EQ(dev->halfRateValue, 1'562'501);
  EXPECT_EQ(dev->RXGainMax, 73.0);
  EXPECT_EQ(dev->TXAttMin, -89.0);
  EXPECT_EQ(dev->XOCorrMin, -8000);
  EXPECT_EQ(dev->gainModes, "manual\rslow_attack\rfast_attack\rhybrid");
  EXPECT_EQ(dev->connStringLabel, "Connection string (URI) override");
  // Reference levels per transform size, one for normal and one for automatic gain. The sizes go
  // through refGainIndex, so a size mapped to another one's slot would show up as a wrong pair.
  const std::pair<int, std::pair<double, double>> refGains[] = {
      {100, {-126.0, -50.0}},    {128, {-126.0, -50.0}},   {256, {-126.0, -50.0}},   {512, {-119.3, -44.0}},
      {1024, {-126.0, -50.0}},   {2048, {-132.0, -60.0}},  {4096, {-137.8, -66.0}},  {8192, {-143.5, -72.0}},
      {16384, {-150.0, -78.0}},  {32768, {-155.75, -80.0}}, {65536, {-162.0, -86.0}},
  };
  for (const auto& [size, pair] : refGains) {
    EXPECT_EQ(dev->refGainSA[sdrdevice::refGainIndex(size)], pair.first) << size;
    EXPECT_EQ(dev->refGainAutoSA[sdrdevice::refGainIndex(size)], pair.second) << size;
  }
}

// The highest analyser frequency depends on model and mode. A converter offset is subtracted from
// the limit: for model 19 with -100 MHz, 6.0 GHz becomes 6.1 GHz. In harmonic mode models 0, 23
// and 25 reach three times 6 GHz, while 18, 19 and 30 stop earlier. Model 25 has a lower rate
// limit of its own, although the general maximum stays at 60 MHz until a board is open.
TEST_F(Pluto, PerModelDifferences) {
  struct Case {
    int model;
    bool harmonic;
    int64_t rxConv;
    const char* name;
    int64_t ownMax, fmaxSA;
    double nprAttn, fpgaOffset;
  };
  const Case cases[] = {
      {0, false, 0, "ADALM-PLUTO", 60'000'000, 6'000'000'000, -84.0, -20.0},
      {0, true, 0, "ADALM-PLUTO", 60'000'000, 18'000'000'000, -84.0, -20.0},
      {18, true, 0, "PLUTO CN", 60'000'000, 11'500'000'000, -84.0, -20.0},
      {19, true, -100'000'000, "PLUTO +", 60'000'000, 12'600'000'000, -84.0, -20.0},
      {19, false, -100'000'000, "PLUTO +", 60'000'000, 6'100'000'000, -84.0, -20.0},
      {23, true, 0, "ANTSDR E310 AD9363 (EXP)", 60'000'000, 18'000'000'000, -84.0, -20.0},
      {25, true, 0, "LibreSDR", 30'720'000, 18'000'000'000, -84.0, -10.0},
      {30, true, 0, "AntSDR e200 (iio)", 60'000'000, 15'000'000'000, -74.0, -20.0},
      {30, false, 0, "AntSDR e200 (iio)", 60'000'000, 6'000'000'000, -74.0, -20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.harmonic ? " harmonic" : ""));
    Args a;
    a.model = c.model;
    a.harmonic = c.harmonic;
    a.rxConv = c.rxConv;
    auto dev = make(a);
    EXPECT_EQ(dev->getModelName(), c.name);
    EXPECT_EQ(dev->ownMaxSamplingRate, c.ownMax);
    EXPECT_EQ(dev->maxSamplingRate, 60'000'000);
    EXPECT_EQ(dev->fmaxSA, c.fmaxSA);
    EXPECT_EQ(dev->fmaxSAHarmonic, c.harmonic ? c.fmaxSA : dev->fmaxRX);
    EXPECT_EQ(dev->NFNPRAttn, c.nprAttn);
    EXPECT_EQ(dev->FPGATempOffset, c.fpgaOffset);
  }
  Args a;
  // A model number without a name of its own must still give a usable device, named "unknown".
  a.model = 7;
  EXPECT_EQ(make(a)->getModelName(), "unknown");
  // A positive RX converter makes no sense with harmonic mixing.
  a.model = 0;
  a.harmonic = true;
  a.rxConv = 100'000'000;
  EXPECT_EQ(make(a)->getRXConverter(), 0);
}

// Both sources hold both keys with different values. The option SAhfactor comes from the file, so
// 5 replaces the stored 7, while the measured I_Offset stays at the stored 1.5 and the file's 9 is
// ignored.
TEST_F(Pluto, AlternativeDefaultsFileOverridesOnlyTheOptions) {
  {
    cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig));
    st.writeFloat(sdrdevice::deviceSection(0), "I_Offset", 1.5);
    st.writeInteger(sdrdevice::deviceSection(0), "SAhfactor", 7);
  }
  std::filesystem::create_directories(std::filesystem::path(fresh.altDefaults()).parent_path());
  mvtest::writeFile(fresh.altDefaults(), "[settings\\device_0]\nSAhfactor=5\nI_Offset=9\n");
  auto dev = make();
  EXPECT_EQ(dev->SAhfactor, 5);
  EXPECT_EQ(dev->I_Offset, 1.5);
}

// A bare file name is looked up in the settings folder, whereas a path with a folder is taken as
// it stands. An empty name gives the settings folder alone. A path in the curve file replaces the
// stored one.
TEST_F(Pluto, CustomGainTablePath) {
  const auto dir = mvtest::freshDir("curve");
  const std::string curve = (dir / "curve.ini").string();
  struct Case {
    const char* name;
    const char* stored;  // in the registry, nullptr: nothing
    const char* inCurve;  // in the curve file, nullptr: no curve file
    std::string expectedTail;
    bool prefixed;
  };
  const Case cases[] = {
      {"bare name", "table.csv", nullptr, "table.csv", true},
      {"with a folder", "/opt/tables/t.csv", nullptr, "/opt/tables/t.csv", false},
      {"empty", nullptr, nullptr, "", true},
      {"from the curve file", "table.csv", "/curves/own.csv", "/curves/own.csv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh.clear();
    cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig));
    st.writeString(sdrdevice::deviceSection(0), "PathNameCustomGainTable", c.stored ? c.stored : "");
    // The curve file has the same path in all cases, so an old one must go before a case that
    // expects none.
    std::filesystem::remove(curve);
    if (c.inCurve) mvtest::writeFile(curve, std::string("[settings\\device_0]\nPathNameCustomGainTable=") + c.inCurve + "\n");
    Args a;
    a.curvePath = curve;
    auto dev = make(a);
    EXPECT_EQ(dev->PathNameCustomGainTable, (c.prefixed ? dev->settingsFolder : std::string()) + c.expectedTail);
  }
}

// Closing stores just the keys of the roles the device had. A device used for RX alone leaves the
// TX keys untouched, so the reader finds the TX defaults, and the other way round.
TEST_F(Pluto, KeysSavedAtCloseAndReadBack) {
  struct Case {
    const char* name;
    bool rxRole, txRole;
  };
  const Case cases[] = {{"both roles", true, true}, {"RX only", true, false}, {"TX only", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh.clear();
    iio->makePluto("ad9364");
    Args a;
    a.model = 19;
    a.rxRole = c.rxRole;
    a.txRole = c.txRole;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    dev->fSA = 1'234'567'890;
    dev->SpanSA = 2'000'000;
    dev->setRXIQOffset(0.25, -0.5);
    dev->RXGainSA = 33.5;
    dev->fCampZeroSpan = 5'000'000;
    dev->setTXIQOffset(12.9, -3.2);
    dev->setTXCalib(4.0, -7.6);
    dev->fGEN = 987'654'321;
    dev->TXAttGEN = -12.5;
    // The keys are written here, so all changes above must come first. The second device has both
    // roles and thus reads everything that was stored.
    dev->disconnessione();
    dev.reset();

    Args b;
    b.model = 19;
    auto again = make(b);
    double i = 0, q = 0, phase = 0, gain = 0;
    again->getRXIQOffset(i, q);
    EXPECT_EQ(again->fSA, c.rxRole ? 1'234'567'890 : 432'000'000);
    EXPECT_EQ(again->SpanSA, c.rxRole ? 2'000'000 : 1'000'000);
    EXPECT_EQ(i, c.rxRole ? 0.25 : 0.0);
    EXPECT_EQ(q, c.rxRole ? -0.5 : 0.0);
    EXPECT_EQ(again->RXGainSA, c.rxRole ? 33.5 : 0.0);
    EXPECT_EQ(again->fCampZeroSpan, c.rxRole ? 5'000'000 : 3'500'000);
    again->getTXIQOffset(i, q);
    again->getTXCalib(phase, gain);
    // TX corrections lose their fraction on the way through the settings and are cut towards zero:
    // 12.9 comes back as 12, -3.2 as -3 and -7.6 as -7. RX offsets keep theirs, as 0.25 and -0.5
    // show.
    EXPECT_EQ(i, c.txRole ? 12.0 : 0.0);
    EXPECT_EQ(q, c.txRole ? -3.0 : 0.0);
    EXPECT_EQ(phase, c.txRole ? 4.0 : 0.0);
    EXPECT_EQ(gain, c.txRole ? -7.0 : 0.0);
    EXPECT_EQ(again->fGEN, c.txRole ? 987'654'321 : 432'300'000);
    EXPECT_EQ(again->TXAttGEN, c.txRole ? -12.5 : -50.0);
  }
}

// A number that cannot be used at all falls back to the default: 1e300 does not fit a frequency
// and becomes 432 MHz, and nan becomes 0. An integer outside its range is moved to the nearest
// limit instead: -4 to 1, baud rate 0 to 300, and a pause of -1 to 0.
TEST_F(Pluto, HostileStoredValuesStayUsable) {
  {
    cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig));
    const std::string s = sdrdevice::deviceSection(0);
    st.writeString(s, "fSA", "1e300");
    st.writeString(s, "I_Offset", "nan");
    st.writeInteger(s, "SAhfactor", -4);
    st.writeInteger(s, "ComBaudRatePluto", 0);
    st.writeInteger(s, "SleepAfterExtend", -1);
  }
  auto dev = make();
  EXPECT_EQ(dev->fSA, 432'000'000);
  EXPECT_EQ(dev->I_Offset, 0.0);
  EXPECT_EQ(dev->SAhfactor, 1);
  EXPECT_EQ(dev->ComBaudRatePluto, 300);
  EXPECT_EQ(dev->SleepAfterExtend, 0);
}

// ---------------------------------------------------------------- capabilities

TEST_F(Pluto, CapabilityAnswers) {
  Args a;
  a.rxConv = -5;
  auto dev = make(a);
  EXPECT_EQ(dev->getDeviceCategory(), 0);
  EXPECT_TRUE(dev->hasFullBand() && dev->isSharedSamplingRate() && dev->hasSecondChannel() && dev->hasCredential() &&
              dev->hasHarmonicMode() && dev->hasEXTRXMixerOption() && dev->hasEXTTXMixerOption() &&
              dev->hasBufferOptimize() && dev->hasRXGainMode() && dev->hasXOCorrTX());
  EXPECT_FALSE(dev->isVFOShared() || dev->isHalfDuplex() || dev->hasE4000() || dev->hasExtModStream() ||
               dev->hasRXIQOffsetHi() || dev->usrpFlag());
  EXPECT_FALSE(dev->hasNoRXConverter());
  EXPECT_TRUE(dev->hasNoTXConverter());
  EXPECT_TRUE(dev->allowsTrigger());
  EXPECT_EQ(dev->getReadRetries(), 3);
  EXPECT_EQ(dev->getLevelFactor(), -1.0);
  EXPECT_EQ(dev->getAsyncFreq(), -1);
  dev->setFreqRef(40'000'123);
  dev->setXOCorr(-77);
  EXPECT_EQ(dev->getRefClock(), 40'000'123);
  EXPECT_EQ(dev->xoCorrection, -77);
  double d = 0;
  EXPECT_EQ(dev->readInputs(d, d), -1);
  EXPECT_EQ(dev->setCalibMode("auto"), -1);
}

// ---------------------------------------------------------------- receive path

// A board opened and ready, the journal emptied.
class PlutoRX : public Pluto {
 protected:
  // If the connect fails, the fatal assertion in SetUp keeps the test body from running. The fake
  // has one chain here; tests that need two build their board from the plain fixture.
  void SetUp() override {
    iio->makePluto("ad9361");
    dev = make();
    ASSERT_EQ(dev->connect(), 0);
    iio->journal.clear();
  }
  // Collects the RX LO values in the order of writing. The full target is compared because the DDS
  // core also has a channel called altvoltage0, whose frequency is that of a tone.
  std::vector<std::string> loWrites() const {
    std::vector<std::string> out;
    for (const auto& w : iio->journal)
      if (w.target == "ad9361-phy/out/altvoltage0" && w.attr == "frequency") out.push_back(w.value);
    return out;
  }
  // As a member of the derived class it is destroyed before the fixture's board, log and stored
  // settings, which it still uses while closing.
  std::unique_ptr<plutodevice> dev;
};

TEST_F(PlutoRX, ReadOrientationByHarmonicAndSwap) {
  struct Case {
    int harmonic;
    bool swapIQ;
    int result;
    bool exchanged;
  };
  const Case cases[] = {
      {1, false, 0, false}, {1, true, 0, true},  {3, false, 0, true}, {3, true, 0, false},
      {5, false, 0, false}, {5, true, 0, true},  {2, false, -1, false}, {0, true, -1, false},
  };
  ASSERT_EQ(dev->createRXbufSA(4), 0);
  dev->setRXIQOffset(0.5, -0.25);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "harmonic " << c.harmonic << " swap " << c.swapIQ);
    dev->harmonic = c.harmonic;
    dev->swapIQ = c.swapIQ;
    // One block is queued for each of the two reads, because a read refills the buffer. The buffer
    // holds four pairs and three are asked for, so the fourth is left out.
    iio->rxBlocks = {{100, -7, 2047, -2048, 1, 2, 3, 4}, {100, -7, 2047, -2048, 1, 2, 3, 4}};
    double I[3] = {-1, -1, -1}, Q[3] = {-1, -1, -1};
    std::complex<double> z[3];
    ASSERT_EQ(dev->readRX(I, Q, 3, false), c.result);
    ASSERT_EQ(dev->readRXComplex(z, 3), c.result);
    if (c.result != 0) continue;
    const double first[3] = {100, 2047, 1}, second[3] = {-7, -2048, 2};
    for (int k = 0; k < 3; ++k) {
      const double i = c.exchanged ? second[k] + 0.5 : first[k] + 0.5;
      const double q = c.exchanged ? first[k] - 0.25 : second[k] - 0.25;
      EXPECT_EQ(I[k], i);
      EXPECT_EQ(Q[k], q);
      EXPECT_EQ(z[k], std::complex<double>(i, q));
    }
  }
}

// The buffer holds two pairs and four are requested. The read still succeeds and fills the two;
// the caller has to know the buffer size, because the return value does not tell that fewer
// arrived.
TEST_F(PlutoRX, ReadsStopAtTheBufferOrTheCount) {
  ASSERT_EQ(dev->createRXbufSA(2), 0);
  iio->rxBlocks = {{1, 2, 3, 4}};
  double I[4] = {-9, -9, -9, -9}, Q[4] = {-9, -9, -9, -9};
  ASSERT_EQ(dev->readRX(I, Q, 4, false), 0);
  EXPECT_EQ(I[1], 3);
  EXPECT_EQ(I[2], -9);  // past the buffer: untouched
}

// The reads answer -2 both for a missing buffer and for a failed refill, with and without the drop
// flag, while bufferStabilize passes the library's own code on.
TEST_F(PlutoRX, RefillFailureAndMissingBuffer) {
  double I[2], Q[2];
  std::complex<double> z[2];
  EXPECT_EQ(dev->readRX(I, Q, 2, false), -2);  // no buffer yet
  ASSERT_EQ(dev->createRXbufSA(2), 0);
  iio->fail("bufferRefill", -5);
  EXPECT_EQ(dev->readRX(I, Q, 2, false), -2);
  EXPECT_EQ(dev->readRX(I, Q, 2, true), -2);
  EXPECT_EQ(dev->readRXComplex(z, 2), -2);
  EXPECT_EQ(dev->bufferStabilize(), -5);
}

// Without real time one kernel buffer is used whatever the option says. With three buffers four
// blocks may be out of date, so the driver refills four times; with one buffer, once.
TEST_F(PlutoRX, DropFlagFlushesStabiliseCountBlocks) {
  struct Case {
    bool realTime;
    int kernelOption;
    int kernelBuffers;
    int stabilise;
  };
  const Case cases[] = {{false, 3, 1, 1}, {true, 3, 3, 4}, {true, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "realTime " << c.realTime << " option " << c.kernelOption);
    dev->destroyRXbuf();
    // Forgetting the count set last makes createRXbufSA hand the new one to the library again. The
    // old buffer is destroyed first, so that each case starts without one.
    dev->kernelBuffersSet = -1;
    dev->realTime = c.realTime;
    dev->RXKernelBuffers = c.kernelOption;
    ASSERT_EQ(dev->createRXbufSA(2), 0);
    EXPECT_EQ(iio->findDeviceByName("cf-ad9361-lpc")->kernelBuffers, c.kernelBuffers);
    EXPECT_EQ(dev->stabilizeBuffers, c.stabilise);
    // The last of the flushed blocks is the one read.
    iio->rxBlocks.clear();
    for (int b = 0; b < c.stabilise; ++b) iio->rxBlocks.push_back({static_cast<int16_t>(10 + b), 0, 0, 0});
    double I[1], Q[1];
    ASSERT_EQ(dev->readRX(I, Q, 1, true), 0);
    // With four refills the blocks start with 10, 11, 12 and 13, and the read must return 13. The
    // queue must then be empty, which shows that exactly that many blocks were taken.
    EXPECT_EQ(I[0], 10 + c.stabilise - 1);
    EXPECT_TRUE(iio->rxBlocks.empty());
  }
}

// A rate below the board's minimum is reached by running the chain at eight times the rate and
// decimating: 1 MHz asks the chain for 8 MHz and the DMA channels for 1 MHz. The driver reports
// the asked rate, not that of the chain.
TEST_F(PlutoRX, RateBelowTheMinimumRunsTheChainEightTimesFaster) {
  // The DMA rate is written only when the firmware allows it; setting the flag here frees the test
  // from the fake's firmware version.
  dev->fSetDMASamplingRate = true;
  ASSERT_EQ(dev->set_sampling_frequency(1'000'000, 0), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy", "calib_mode", dev->calibModeRXSFChange));
  EXPECT_TRUE(iio->wrote("ad9361-phy/in/voltage0", "sampling_frequency", "8000000"));
  EXPECT_TRUE(iio->wrote("cf-ad9361-lpc/in/voltage0", "sampling_frequency", "1000000"));
  EXPECT_TRUE(iio->wrote("cf-ad9361-lpc/in/voltage1", "sampling_frequency", "1000000"));
  EXPECT_TRUE(iio->wrote("cf-ad9361-dds-core-lpc/out/voltage0", "sampling_frequency", "1000000"));
  EXPECT_TRUE(dev->rxDecimation);
  EXPECT_TRUE(dev->txInterpolation);  // one rate for both directions
  int64_t rate = 0;
  ASSERT_EQ(dev->get_sampling_frequency(rate, false), 0);
  EXPECT_EQ(rate, 1'000'000);

  // Samples come doubled while the chain decimates, before the offsets.
  ASSERT_EQ(dev->createRXbufSA(2), 0);
  dev->setRXIQOffset(1.0, 0.0);
  iio->rxBlocks = {{100, -7, 0, 0}, {100, -7, 0, 0}};
  double I[1], Q[1];
  std::complex<double> z[1];
  // The doubling comes before the offset: 100 * 2 + 1 = 201 and -7 * 2 + 0 = -14. Adding the
  // offset first would give 202.
  ASSERT_EQ(dev->readRX(I, Q, 1, false), 0);
  ASSERT_EQ(dev->readRXComplex(z, 1), 0);
  EXPECT_EQ(I[0], 201);
  EXPECT_EQ(Q[0], -14);
  EXPECT_EQ(z[0], std::complex<double>(201, -14));

  // At the minimum and above: the rate itself, no decimation.
  iio->journal.clear();
  // Exactly the minimum still counts as directly reachable. Kind 2 uses the normal calibration
  // mode, whereas kind 0 above used the one reserved for RX rate changes. Both decimation flags
  // must be reset, or samples would go on being doubled.
  ASSERT_EQ(dev->set_sampling_frequency(3'125'001, 2), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy", "calib_mode", dev->calibMode));
  EXPECT_TRUE(iio->wrote("ad9361-phy/in/voltage0", "sampling_frequency", "3125001"));
  EXPECT_FALSE(dev->rxDecimation);
  EXPECT_FALSE(dev->txInterpolation);

  // TX kind: the TX chain and only the TX DMA channels.
  iio->journal.clear();
  // 500 kHz times eight gives 4 MHz on the TX chain. The RX DMA channels get no write, yet both
  // flags are set, because the two directions share one rate.
  ASSERT_EQ(dev->set_sampling_frequency(500'000, 1), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy/out/voltage0", "sampling_frequency", "4000000"));
  EXPECT_FALSE(iio->wrote("cf-ad9361-lpc/in/voltage0", "sampling_frequency", "500000"));
  EXPECT_TRUE(iio->wrote("cf-ad9361-dds-core-lpc/out/voltage1", "sampling_frequency", "500000"));
  EXPECT_TRUE(dev->txInterpolation && dev->rxDecimation);

  // Calibration-mode-only kind and unknown kinds write no rate.
  iio->journal.clear();
  EXPECT_EQ(dev->set_sampling_frequency(1'000'000, 3), 0);
  EXPECT_EQ(dev->set_sampling_frequency(1'000'000, 7), 0);
  EXPECT_EQ(iio->writesOf("sampling_frequency"), 0);

  // A failing write is reported and returned.
  iio->fail("channelAttrWriteLongLong:sampling_frequency", -5);
  EXPECT_EQ(dev->set_sampling_frequency(10'000'000, 0), -5);
  EXPECT_TRUE(loggedPart("set_sampling_frequency return error -5"));
}

// A range that cannot be read leaves the driver's own minimum in force, here 2 MHz. 1.9 MHz lies
// below it and runs the chain at 15.2 MHz; 2 MHz is written as it is.
TEST_F(PlutoRX, UnreadableRateRangeFallsBackToTheBaseMinimum) {
  iio->findDeviceByName("ad9361-phy")->channel("voltage0", false).attrs["sampling_frequency_available"] = "[1 2]";
  dev->minSamplingRate = 2'000'000;
  ASSERT_EQ(dev->set_sampling_frequency(1'900'000, 0), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy/in/voltage0", "sampling_frequency", "15200000"));
  ASSERT_EQ(dev->set_sampling_frequency(2'000'000, 0), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy/in/voltage0", "sampling_frequency", "2000000"));
}

// The flag of set_rf_bandwidth selects the direction: false writes to the RX chain, true to the TX
// chain. Errors of the two gain setters come back unchanged and are logged with the name of the
// setter.
TEST_F(PlutoRX, BandwidthGainAndGainMode) {
  EXPECT_EQ(dev->set_rf_bandwidth(5'000'000, false), 0);
  EXPECT_EQ(dev->set_rf_bandwidth(7'000'000, true), 0);
  EXPECT_EQ(dev->setRXGain(42.5), 0);
  EXPECT_EQ(dev->setRXGainMode("slow_attack"), 0);
  const std::vector<FakeIio::Write> expected = {
      {"channelAttrWriteLongLong", "ad9361-phy/in/voltage0", "rf_bandwidth", "5000000"},
      {"channelAttrWriteLongLong", "ad9361-phy/out/voltage0", "rf_bandwidth", "7000000"},
      {"channelAttrWriteDouble", "ad9361-phy/in/voltage0", "hardwaregain", "42.5"},
      {"channelAttrWrite", "ad9361-phy/in/voltage0", "gain_control_mode", "slow_attack"},
  };
  EXPECT_EQ(iio->journal, expected);
  iio->fail("channelAttrWriteDouble:hardwaregain", -22);
  iio->fail("channelAttrWrite:gain_control_mode", -22);
  EXPECT_EQ(dev->setRXGain(10), -22);
  EXPECT_EQ(dev->setRXGainMode("manual"), -22);
  EXPECT_TRUE(loggedPart("setRXGain return error -22"));
  EXPECT_TRUE(loggedPart("setRXGainMode return error -22"));
}

// The converter offset is added to the asked frequency to get the LO: 100000000 + 10. A plain
// tuning also puts the harmonic back to 1, because the LO then receives directly.
TEST_F(PlutoRX, TuningRangeConverterAndHarmonics) {
  dev->fminRX = 70'000'000;
  dev->fmaxRX = 6'000'000'000;
  dev->fmaxSAHarmonic = 18'000'000'000;
  dev->RXConverter = 10;
  dev->harmonic = 3;
  ASSERT_EQ(dev->setfLORX(100'000'000), 0);
  EXPECT_EQ(dev->harmonic, 1);
  EXPECT_EQ(dev->curLORX, 100'000'010);
  EXPECT_EQ(dev->getfLORX(), 100'000'010);  // as the chip reports it

  iio->journal.clear();
  // The range applies to the frequency asked for, before the converter is added: 69999999 is
  // refused although the LO would be 70000009. A refused request writes nothing.
  EXPECT_EQ(dev->setfLORX(6'000'000'001), -1);
  EXPECT_EQ(dev->setfLORX(69'999'999), -1);
  EXPECT_TRUE(logged("ADALM-PLUTO setfLORX out of range", -1));
  EXPECT_TRUE(iio->journal.empty());

  struct Case {
    int64_t f;
    bool harmonicMode;
    int factor;
    int harmonic;
    int64_t lo;
  };
  // Above the highest RX frequency the LO is divided by the harmonic factor, after the converter
  // is added and with the fraction dropped: 7000000011 / 3 = 2333333337 and 7000000011 / 5 =
  // 1400000002. Exactly 6 GHz is still received directly, and so is everything in range while
  // harmonic mode is off.
  const Case cases[] = {
      {6'000'000'000, true, 3, 1, 6'000'000'010},
      {7'000'000'001, true, 3, 3, 2'333'333'337},
      {7'000'000'001, true, 5, 5, 1'400'000'002},
      {4'000'000'000, false, 3, 1, 4'000'000'010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    dev->harmonicMode = c.harmonicMode;
    dev->SAhfactor = c.factor;
    ASSERT_EQ(dev->setfLORXSA(c.f), 0);
    EXPECT_EQ(dev->harmonic, c.harmonic);
    EXPECT_EQ(loWrites().back(), std::to_string(c.lo));
  }
  EXPECT_EQ(dev->setfLORXSA(18'000'000'001), -1);
  EXPECT_TRUE(logged("ADALM-PLUTO setfLORXSA out of range", -1));

  iio->fail("channelAttrWriteLongLong:frequency", -19);
  EXPECT_EQ(dev->setfLORX(200'000'000), -19);
  EXPECT_TRUE(loggedPart("setfLORX return error -19"));
}

// A hop of 300 MHz up or down pauses for 20 ms, while one of 200 MHz or less does not. The fake
// clock stands still except when the driver waits on it, so the difference is exactly the pause.
TEST_F(PlutoRX, LargeHopsPauseForTheSynthesizer) {
  struct Case {
    int64_t to;
    int64_t pauseMs;
  };
  // From 1 GHz each time.
  const Case cases[] = {{1'300'000'000, 20}, {1'100'000'000, 0}, {700'000'000, 20}, {1'200'000'000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_EQ(dev->setfLORX(1'000'000'000), 0);
    // The time is taken after the return to 1 GHz, because that tuning may itself be a large hop
    // and pause.
    const int64_t before = clock.monotonicNs();
    ASSERT_EQ(dev->setfLORXSA(c.to), 0);
    EXPECT_EQ(clock.monotonicNs() - before, c.pauseMs * 1'000'000);
  }
  // The first tuning after an open never waits.
  dev->prevLORX = -1;
  const int64_t before = clock.monotonicNs();
  ASSERT_EQ(dev->setfLORX(3'000'000'000), 0);
  EXPECT_EQ(clock.monotonicNs(), before);
}

// The band is divided by ten and sampled from its lower end: 100, 110 and so on to 190 MHz, so the
// upper end itself is not tuned. The last write puts back the LO that was set before, since the
// caller may still be receiving there.
TEST_F(PlutoRX, GainRangeScansTenPointsAndRestoresTheLO) {
  auto& chain = iio->findDeviceByName("ad9361-phy")->channel("voltage0", false);
  chain.attrs["hardwaregain_available"] = "[-3 1 71]";
  dev->fminRX = 70'000'000;
  dev->fmaxRX = 6'000'000'000;
  ASSERT_EQ(dev->setfLORX(433'000'000), 0);
  iio->journal.clear();
  double mn = 0, mx = 0;
  ASSERT_TRUE(dev->getRXGainRangeFromFreqRange(100'000'000, 200'000'000, mn, mx));
  const std::vector<std::string> expected = {"100000000", "110000000", "120000000", "130000000",
                                             "140000000", "150000000", "160000000", "170000000",
                                             "180000000", "190000000", "433000000"};
  EXPECT_EQ(loWrites(), expected);
  EXPECT_EQ(mn, -3);
  EXPECT_EQ(mx, 71);
  EXPECT_EQ(dev->minRXGain, -3);
  EXPECT_EQ(dev->maxRXGain, 71);

  // A narrow band is sampled once; an unparsable answer leaves the open range.
  chain.attrs["hardwaregain_available"] = "garbage";
  // A band of 5 Hz divided by ten gives a step of zero, so a single point is taken. An answer that
  // cannot be read does not fail the call; it leaves the limits at -1000 and 1000.
  iio->journal.clear();
  ASSERT_TRUE(dev->getRXGainRangeFromFreqRange(100'000'000, 100'000'005, mn, mx));
  EXPECT_EQ(loWrites(), (std::vector<std::string>{"100000000", "433000000"}));
  EXPECT_EQ(mn, -1000.0);
  EXPECT_EQ(mx, 1000.0);

  // A tuning failure inside the band ends the scan.
  iio->journal.clear();
  iio->fail("channelAttrWriteLongLong:frequency", -5);
  // The refused tuning is not journaled, and neither is the restoring write, because the planted
  // failure has no count. The list is therefore empty.
  EXPECT_FALSE(dev->getRXGainRangeFromFreqRange(100'000'000, 200'000'000, mn, mx));
  EXPECT_TRUE(loWrites().empty());
}

// The requested band ends at 20 GHz but is cut to the harmonic limit of 18 GHz, so the step is 12
// GHz / 10 = 1.2 GHz. The first point, 6 GHz, is tuned directly and the second, 7.2 GHz, as its
// third part, 2.4 GHz. While the chain decimates, the lower gain limit is raised from -3 to 30.
TEST_F(PlutoRX, SAGainRangeKeepsTheHarmonicAndRaisesTheDecimatingMinimum) {
  iio->findDeviceByName("ad9361-phy")->channel("voltage0", false).attrs["hardwaregain_available"] = "[-3 1 71]";
  dev->fminRX = 70'000'000;
  dev->fmaxRX = 6'000'000'000;
  dev->fmaxSAHarmonic = 18'000'000'000;
  dev->harmonicMode = true;
  dev->SAhfactor = 3;
  ASSERT_EQ(dev->setfLORXSA(9'000'000'000), 0);
  ASSERT_EQ(dev->harmonic, 3);
  dev->rxDecimation = true;
  iio->journal.clear();
  double mn = 0, mx = 0;
  ASSERT_TRUE(dev->getSARXGainRangeFromFreqRange(6'000'000'000, 20'000'000'000, mn, mx));
  // The scan passes through harmonics 1 and 3, so the harmonic has to be put back along with the
  // LO. Otherwise later reads would use the wrong I/Q orientation.
  EXPECT_EQ(dev->harmonic, 3);
  EXPECT_EQ(mn, 30.0);
  EXPECT_EQ(mx, 71.0);
  const auto lo = loWrites();
  ASSERT_EQ(lo.size(), 11u);
  EXPECT_EQ(lo.front(), "6000000000");
  EXPECT_EQ(lo[1], std::to_string(7'200'000'000 / 3));
  EXPECT_EQ(lo.back(), "3000000000");  // the saved LO, clamped into the RX range
  dev->rxDecimation = false;
  ASSERT_TRUE(dev->getSARXGainRangeFromFreqRange(100'000'000, 200'000'000, mn, mx));
  EXPECT_EQ(mn, -3.0);
}

// A refused kernel buffer count is returned as it is, whereas a failed allocation is returned as
// -1 and its code appears in the log alone. Each failure is planted once, so the third call works
// and proves that the failed ones left no half-made buffer behind.
TEST_F(PlutoRX, BufferLifecycle) {
  iio->fail("setKernelBuffersCount", -12, 1);
  dev->realTime = true;
  EXPECT_EQ(dev->createRXbufSA(16), -12);
  EXPECT_TRUE(loggedPart("iio_device_set_kernel_buffers_count return error -12"));
  iio->fail("createBuffer", -12, 1);
  EXPECT_EQ(dev->createRXbufSA(16), -1);
  EXPECT_TRUE(loggedPart("RX buffer allocation error return error -12"));
  EXPECT_FALSE(dev->RXbufReady());
  ASSERT_EQ(dev->createRXbufSA(16), 0);
  EXPECT_TRUE(dev->RXbufReady());
  EXPECT_EQ(iio->openBuffers(), 1);
  dev->destroyRXbuf();
  EXPECT_FALSE(dev->RXbufReady());
  EXPECT_EQ(iio->openBuffers(), 0);
}

// The writer flips both offsets together between 5 and -5. The samples are zero, so each output
// equals the offset used for it. A pair read half old and half new would give I = 5 with Q = -5,
// and a change in the middle of a block would make I[k] differ from I[0].
TEST_F(PlutoRX, OffsetsChangedWhileAWorkerReads) {
  ASSERT_EQ(dev->createRXbufSA(64), 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) dev->setRXIQOffset(i % 2 ? 5.0 : -5.0, i % 2 ? 5.0 : -5.0);
  });
  // Both offsets of one read come from the same pair.
  for (int r = 0; r < 200; ++r) {
    // 128 values make 64 I/Q pairs, which is the size of the buffer.
    iio->rxBlocks = {std::vector<int16_t>(128, 0)};
    double I[64], Q[64];
    ASSERT_EQ(dev->readRX(I, Q, 64, false), 0);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(I[k], I[0]);
    ASSERT_EQ(Q[0], I[0]);
  }
  stop = true;
  writer.join();
}

// ---------------------------------------------------------------- transmit push

TEST_F(PlutoRX, SendIQClampsToTheDACRange) {
  ASSERT_EQ(dev->createTXbuf(6, false), 0);
  const std::complex<double> samples[] = {{2047.9, -2048.0}, {5000.0, -5000.0}, {-2048.7, 2048.0},
                                          {0.9, -0.9},       {1.0, -1.0},       {100, 200}};
  ASSERT_EQ(dev->sendIQ(TXBuffer(samples)), 0);
  ASSERT_EQ(iio->pushes.size(), 1u);
  const std::vector<int16_t> expected = {32752, -32768, 32752, -32768, -32768, 32752, 0, 0, 16, -16, 1600, 3200};
  EXPECT_EQ(iio->pushes[0].samples, expected);

  // More samples than the buffer holds: the rest is ignored.
  const std::complex<double> many[8] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
  ASSERT_EQ(dev->sendIQ(TXBuffer(many)), 0);
  EXPECT_EQ(iio->pushes[1].samples, std::vector<int16_t>(12, 16));

  // A failed push returns -1 whatever the library's code was and is logged at level 10. After
  // destroyTXbuf a send must return the same -1 instead of using the released buffer.
  iio->fail("bufferPush", -32);
  EXPECT_EQ(dev->sendIQ(TXBuffer(many)), -1);
  EXPECT_TRUE(logged("ADALM-PLUTO Error pushing txbuf", 10));
  EXPECT_EQ(dev->destroyTXbuf(), 0);
  EXPECT_FALSE(dev->TXBufReady());
  EXPECT_EQ(dev->sendIQ(TXBuffer(many)), -1);
}


// ---------------------------------------------------------------- tones, LO, level

// The journal as "target attr=value" lines, emptied afterwards.
std::vector<std::string> takeWrites(FakeIio& iio) {
  std::vector<std::string> out;
  for (const auto& w : iio.journal) out.push_back(w.target + " " + w.attr + "=" + w.value);
  iio.journal.clear();
  return out;
}

TEST_F(PlutoRX, ToneProgrammingAndSwitch) {
  ASSERT_EQ(dev->setCW(250'000, 90000.7, 0.0, 0.5, 0.25), 0);
  const std::vector<std::string> tone = {
      "cf-ad9361-dds-core-lpc/out/altvoltage0 scale=0.5",
      "cf-ad9361-dds-core-lpc/out/altvoltage2 scale=0.25",
      "cf-ad9361-dds-core-lpc/out/altvoltage0 frequency=250000",
      "cf-ad9361-dds-core-lpc/out/altvoltage2 frequency=250000",
      "cf-ad9361-dds-core-lpc/out/altvoltage0 phase=90000",
      "cf-ad9361-dds-core-lpc/out/altvoltage2 phase=0",
  };
  EXPECT_EQ(takeWrites(*iio), tone);
  // A negative tone frequency reaches the core sign-extended.
  ASSERT_EQ(dev->setCW(-1000, 0, 0, 1, 1), 0);
  EXPECT_TRUE(iio->wrote("cf-ad9361-dds-core-lpc/out/altvoltage2", "frequency", "-1000"));
  iio->journal.clear();

  // The failure hits the first frequency write. The scales are already on the board and stay
  // there, as nothing is rolled back; the phases are not reached.
  iio->fail("channelAttrWriteLongLong:frequency", -5, 1);
  EXPECT_EQ(dev->setCW(1, 0, 0, 1, 1), -5);
  EXPECT_TRUE(loggedPart("tx0_i frequency return error -5"));
  EXPECT_EQ(takeWrites(*iio).size(), 2u);  // the two scales, nothing after the failure

  ASSERT_EQ(dev->donoffCW(true), 0);
  EXPECT_EQ(takeWrites(*iio), (std::vector<std::string>{"cf-ad9361-dds-core-lpc/out/altvoltage0 raw=1",
                                                         "cf-ad9361-dds-core-lpc/out/altvoltage2 raw=1"}));
  iio->fail("channelAttrWriteBool:raw", -19, 1);
  EXPECT_EQ(dev->donoffCW(false), -19);
}

TEST_F(Pluto, AllTonesOffSequence) {
  struct Case {
    const char* name;
    bool twoChains;
    int txCh;
    std::vector<std::string> gains;  // the idle chains set to the lowest output
  };
  const Case cases[] = {
      {"one chain", false, 1, {}},
      {"two chains, TX on 1", true, 1, {"ad9361-phy/out/voltage1 hardwaregain=-89"}},
      {"two chains, TX on 2", true, 2, {"ad9361-phy/out/voltage0 hardwaregain=-89"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iio->makePluto("ad9361", c.twoChains);
    Args a;
    a.txCh = c.txCh;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    iio->journal.clear();
    cap.clear();
    ASSERT_EQ(dev->offCWDDS(), 0);
    std::vector<std::string> expected;
    for (int chain = 0; chain < (c.twoChains ? 2 : 1); ++chain) {
      const int b = 4 * chain;
      const std::string dds = "cf-ad9361-dds-core-lpc/out/altvoltage";
      for (int tone : {b, b + 2}) expected.push_back(dds + std::to_string(tone) + " raw=0");
      for (int tone : {b, b + 2}) expected.push_back(dds + std::to_string(tone) + " scale=0");
      for (int tone : {b + 1, b + 3}) expected.push_back(dds + std::to_string(tone) + " raw=0");
      for (int tone : {b + 1, b + 3}) expected.push_back(dds + std::to_string(tone) + " scale=0");
      // The idle chain's gain is written right after its own tones. With TX on 2 that is between
      // the two chains; with TX on 1 it is at the very end, as the line after the loop adds it.
      if (c.txCh == 2 && chain == 0) expected.push_back(c.gains[0]);
    }
    if (c.twoChains && c.txCh == 1) expected.push_back(c.gains[0]);
    EXPECT_EQ(takeWrites(*iio), expected);
    // A missing second chain is logged at level 10 but is no failure: the call still returns 0.
    EXPECT_EQ(logged("ADALM-PLUTO >>>>> Second channel not present <<<<<<", 10), !c.twoChains);
  }
  // The first failure ends the sequence; the later tones stay as they were.
  iio->makePluto("ad9361", true);
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  iio->journal.clear();
  // The two raw writes succeed and the first scale is refused, so exactly two entries remain. Once
  // the board is closed the call returns -1.
  iio->fail("channelAttrWriteDouble:scale", -22, 1);
  EXPECT_EQ(dev->offCWDDS(), -22);
  EXPECT_TRUE(loggedPart("tx1_i scale a 0 return error -22"));
  EXPECT_EQ(takeWrites(*iio).size(), 2u);
  dev->disconnessione();
  EXPECT_EQ(dev->offCWDDS(), -1);
}

// For transmission the converter is subtracted: 2.5 GHz - 100 MHz = 2.4 GHz, while the RX side
// adds its converter. getfLOTX reports the LO itself, not the frequency on the air. On a failed
// read its result is the negative code, so a caller must test the sign.
TEST_F(PlutoRX, TXLOAndConverter) {
  dev->TXConverter = 100'000'000;
  ASSERT_EQ(dev->setfLOTX(2'500'000'000), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy/out/altvoltage1", "frequency", "2400000000"));
  EXPECT_EQ(dev->getfLOTX(), 2'400'000'000);
  EXPECT_EQ(dev->getTXDeviceFreq(2'500'000'000), 2'400'000'000);
  iio->fail("channelAttrWriteLongLong:frequency", -110, 1);
  EXPECT_EQ(dev->setfLOTX(1'000'000'000), -110);
  EXPECT_TRUE(loggedPart("setfLOTX return error -110"));
  iio->fail("channelAttrReadLongLong:frequency", -110, 1);
  EXPECT_EQ(dev->getfLOTX(), -110);
  EXPECT_TRUE(loggedPart("getfLOTX return error -110"));
  // The open sequence's first TX LO write, refused by the board.
  auto other = make();
  iio->fail("channelAttrWriteBool:external", -38, 1);
  EXPECT_EQ(other->connect(), -1);
  EXPECT_TRUE(logged("TX LO external 0 return error -38 (Function not implemented)", -1));
  EXPECT_FALSE(other->isConnected());
}

// While the chain interpolates, 6 dB are added to make up for the lower level: -10 becomes -4. The
// sum is limited to 0, since -3 + 6 = 3 would be more than full output. Without interpolation the
// value goes out unchanged.
TEST_F(PlutoRX, TXAttenuationWhileInterpolating) {
  struct Case {
    bool interpolating;
    double asked;
    const char* written;
  };
  const Case cases[] = {{true, -10.0, "-4"}, {true, -3.0, "0"}, {false, -10.0, "-10"}, {false, -3.0, "-3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    dev->txInterpolation = c.interpolating;
    iio->journal.clear();
    ASSERT_EQ(dev->setTXAtt(c.asked), 0);
    EXPECT_EQ(takeWrites(*iio), std::vector<std::string>{std::string("ad9361-phy/out/voltage0 hardwaregain=") + c.written});
  }
  iio->fail("channelAttrWriteDouble:hardwaregain", -16, 1);
  EXPECT_EQ(dev->setTXAtt(-20), -16);
  EXPECT_TRUE(loggedPart("setTXAtt return error -16"));
}

// ---------------------------------------------------------------- temperatures

TEST_F(PlutoRX, TemperatureFormulaAndFilter) {
  auto& xadc = iio->device("xadc").channel("temp0", false);
  auto& phy = iio->device("ad9361-phy").channel("temp0", false);
  // FPGA = (raw + offset) * scale / 1000 + FPGATempOffset (-20); AD936x = input / 1000.
  auto board = [&](double fpga, double tscv) {
    xadc.attrs["raw"] = std::to_string((fpga + 20.0) * 1000.0 / 100.0 + 2219.0);
    xadc.attrs["scale"] = "100";
    phy.attrs["input"] = std::to_string(tscv * 1000.0);
  };
  struct Step {
    double fpga, tscv;
    bool accepted;
  };
  // A spike is refused and the old baseline kept; a real change is refused
  // twice and taken the third time; readings that disagree with one refused
  // earlier start the count again.
  const Step steps[] = {{40, 35, true},   {40.5, 35.5, true}, {60, 35, false}, {41, 36, true},
                        {52, 36, false},  {52.5, 36, false},  {53, 36.5, true}, {54, 37, true},
                        {54, 20, false},  {53, 36, true},     {70, 36, false},  {80, 36, false},
                        {95, 36, false},  {84, 36, false},    {85, 36, false},  {86, 36, true}};
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "reading " << ++n);
    board(s.fpga, s.tscv);
    double f = -1, t = -1, u = 0;
    ASSERT_EQ(dev->getTemp(f, t, u, u), s.accepted);
    if (!s.accepted) continue;
    EXPECT_NEAR(f, s.fpga, 1e-9);
    EXPECT_NEAR(t, s.tscv, 1e-9);
  }
  // A reconnect starts without a baseline.
  dev->disconnessione();
  double f = 0, t = 0, u = 0;
  EXPECT_FALSE(dev->getTemp(f, t, u, u));
  ASSERT_EQ(dev->connect(), 0);
  board(20, 20);
  EXPECT_TRUE(dev->getTemp(f, t, u, u));

  // A single unreadable attribute fails the whole reading and is logged by name. A temperature
  // device without channels fails in the same way.
  iio->fail("channelAttrReadDouble:offset", -5, 1);
  EXPECT_FALSE(dev->getTemp(f, t, u, u));
  EXPECT_TRUE(loggedPart("getTemp0 offset return error -5"));
  iio->device("xadc").channels.clear();
  EXPECT_FALSE(dev->getTemp(f, t, u, u));
}

// ---------------------------------------------------------------- registers

TEST_F(PlutoRX, RegisterBitsAndBandwidthCommands) {
  auto& regs = iio->device("ad9361-phy").registers;
  regs[0x9F] = 0xF1;
  ASSERT_EQ(dev->modregb(0x9F, "d2", 1), 0);
  EXPECT_EQ(regs[0x9F], 0xF5u);
  ASSERT_EQ(dev->modregb(0x9F, "d2", 0), 0);
  EXPECT_EQ(regs[0x9F], 0xF1u);
  ASSERT_EQ(dev->modregb(0x9F, "d7", 5), 0);
  EXPECT_EQ(regs[0x9F], 0xF1u);  // already set
  for (const char* bad : {"d8", "x2", "d", "d22", ""}) EXPECT_EQ(dev->modregb(0x9F, bad, 1), -1) << bad;
  // The first argument after the register is the mask of bits to keep, the second the bits to add:
  // 0xF1 & 0x0F = 0x01, and 0x01 | 0x20 = 0x21. When the read fails nothing may be written,
  // because the other bits are then unknown.
  ASSERT_EQ(dev->modreg(0x9F, 0x0F, 0x20), 0);
  EXPECT_EQ(regs[0x9F], 0x21u);
  iio->fail("regRead", -5, 1);
  EXPECT_EQ(dev->modreg(0x9F, 0, 0), -5);
  EXPECT_EQ(regs[0x9F], 0x21u);

  iio->journal.clear();
  // These two names are commands instead of bits: the register number is ignored and the value is
  // a bandwidth in hertz for the RX or the TX chain.
  ASSERT_EQ(dev->modregb(0, "setrfbw_in", 5'000'000), 0);
  ASSERT_EQ(dev->modregb(0, "setrfbw_out", 7'000'000), 0);
  EXPECT_EQ(takeWrites(*iio), (std::vector<std::string>{"ad9361-phy/in/voltage0 rf_bandwidth=5000000",
                                                         "ad9361-phy/out/voltage0 rf_bandwidth=7000000"}));
  uint32_t v = 0;
  ASSERT_EQ(dev->device_reg_write(0x37, 0xAB), 0);
  ASSERT_EQ(dev->device_reg_read(0x37, v), 0);
  EXPECT_EQ(v, 0xABu);
}

// The nudge is added to the value the board had at first: 100 + 3 = 103 = 0x67, and then 100 + 5 =
// 105, not 108. The write sits between 0x55 and 0x54 in register 0x230, and 0x231 is written back
// with its own value. A nudge of 0 restores the original.
TEST_F(Pluto, LONudgeRemembersEachBoardsOwnRegisters) {
  iio->makePluto("ad9361");
  auto a = make();
  ASSERT_EQ(a->connect(), 0);
  auto& regs = iio->device("ad9361-phy").registers;
  regs[563] = 100;
  regs[561] = 7;
  iio->journal.clear();
  a->stuneLO(3);
  EXPECT_EQ(takeWrites(*iio), (std::vector<std::string>{"ad9361-phy =0x230=0x55", "ad9361-phy =0x233=0x67",
                                                         "ad9361-phy =0x231=0x7", "ad9361-phy =0x230=0x54"}));
  a->stuneLO(5);  // from the board's value, not from the last nudge
  EXPECT_EQ(regs[563], 105u);
  a->stuneLO(0);
  EXPECT_EQ(regs[563], 100u);
  // 254 + 4 would not fit into eight bits, so the nudge is subtracted and gives 250. The second
  // device remembers 254 as its original, while the first still remembers 100; a memory shared by
  // all devices would fail the next check.
  regs[563] = 254;  // near the top the nudge goes down
  auto b = make();
  ASSERT_EQ(b->connect(), 0);
  b->stuneLO(4);
  EXPECT_EQ(regs[563], 250u);
  a->stuneLO(0);  // each board keeps its own
  EXPECT_EQ(regs[563], 100u);
  auto c = make();
  ASSERT_EQ(c->connect(), 0);
  iio->journal.clear();
  c->stuneLO(0);  // nothing nudged yet: nothing to undo
  EXPECT_TRUE(iio->journal.empty());
}

// ---------------------------------------------------------------- calibration

TEST_F(Pluto, CalibrationModes) {
  struct Case {
    bool autoCalib;
    const char* afterManual;
  };
  for (const Case& c : {Case{true, "auto"}, Case{false, "manual_tx_quad"}}) {
    SCOPED_TRACE(c.autoCalib);
    iio->makePluto("ad9361");
    Args a;
    a.autoCalib = c.autoCalib;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    // The attribute is set to auto by hand, so that the second case shows a real change and the
    // first shows that nothing was touched.
    iio->device("ad9361-phy").attrs["calib_mode"] = "auto";
    dev->setTXQuadCalibManual();
    EXPECT_EQ(iio->device("ad9361-phy").attrs["calib_mode"], c.afterManual);
    ASSERT_EQ(dev->restoreCalibMode(), 0);
    EXPECT_EQ(iio->device("ad9361-phy").attrs["calib_mode"], c.autoCalib ? "auto" : "manual");
    // A rate change of the RX alone uses its own mode; the others the chosen one.
    iio->journal.clear();
    ASSERT_EQ(dev->set_sampling_frequency(10'000'000, 0), 0);
    ASSERT_EQ(dev->set_sampling_frequency(10'000'000, 2), 0);
    std::vector<std::string> w = takeWrites(*iio);
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], "ad9361-phy calib_mode=manual_tx_quad");
    EXPECT_EQ(w[1], "ad9361-phy/in/voltage0 sampling_frequency=10000000");
    // The comparison takes the whole line, so "manual" does not match the "manual_tx_quad" of the
    // RX change. Exactly one match means that just the change of kind 2 used the chosen mode.
    EXPECT_EQ(std::count(w.begin(), w.end(), std::string("ad9361-phy calib_mode=") + (c.autoCalib ? "auto" : "manual")),
              1);
  }
}

// Values are cut towards zero and written as 32-bit two's complement: -3.7 becomes -3 = 0xfffffffd
// and -7.5 becomes -7 = 0xfffffff9. Register 0x9f enables the corrections with bits per channel,
// and the bits add up: for channel 1 first 0x4 for the offsets, then 0x5 with phase and gain; for
// channel 2, 0x8 and 0xa.
TEST_F(Pluto, TXQuadratureRegistersPerChannel) {
  struct Case {
    int txCh;
    std::vector<std::string> offsets, phaseGain;
  };
  const Case cases[] = {
      {1,
       {"ad9361-phy =0x9f=0x4", "ad9361-phy =0x92=0xfffffffd", "ad9361-phy =0x93=0x5"},
       {"ad9361-phy =0x9f=0x5", "ad9361-phy =0x8e=0xc", "ad9361-phy =0x8f=0xfffffff9"}},
      {2,
       {"ad9361-phy =0x9f=0x8", "ad9361-phy =0x94=0xfffffffd", "ad9361-phy =0x95=0x5"},
       {"ad9361-phy =0x9f=0xa", "ad9361-phy =0x90=0xc", "ad9361-phy =0x91=0xfffffff9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txCh);
    iio->makePluto("ad9361", true);
    Args a;
    a.txCh = c.txCh;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    iio->journal.clear();
    // In an automatic mode the values are kept but not written.
    EXPECT_EQ(dev->setTXIQOffset(-3.7, 5.2), -1);
    EXPECT_TRUE(iio->journal.empty());
    iio->device("ad9361-phy").attrs["calib_mode"] = "manual_tx_quad";
    ASSERT_EQ(dev->setTXIQOffset(-3.7, 5.2), 0);
    EXPECT_EQ(takeWrites(*iio), c.offsets);
    ASSERT_EQ(dev->setTXCalib(12.9, -7.5), 0);
    EXPECT_EQ(takeWrites(*iio), c.phaseGain);
    double i = 0, q = 0;
    dev->getTXIQOffset(i, q);
    // The getter returns the value as it was set, with its fraction; only the register holds the
    // shortened one.
    EXPECT_EQ(i, -3.7);
  }
  iio->makePluto("ad9361", true);
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  iio->device("ad9361-phy").attrs["calib_mode"] = "manual_tx_quad";
  // The first register write is the enabling one, so the error names that step and its code is
  // returned. Without a TX chain the phase and gain setter has no channel to choose registers for
  // and returns -1.
  iio->fail("regWrite", -5, 1);
  EXPECT_EQ(dev->setTXIQOffset(1, 1), -5);
  EXPECT_TRUE(loggedPart("enable IQ offset return error -5"));
  dev->txChain = nullptr;
  EXPECT_EQ(dev->setPhaseGainTX(), -1);
}

// The scales are written before the phases, and a phase loses its fraction: 1500.9 becomes 1500.
// The second channel's correction goes to voltage2 and voltage3 and works here without
// enable2ndChannel, unlike the setters in the next test.
TEST_F(Pluto, RXCorrectionOfEitherChannel) {
  iio->makePluto("ad9361", true);
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  iio->journal.clear();
  ASSERT_EQ(dev->setRXCalib(1500.9, -200.0, 0.75, 1.25), 0);
  ASSERT_EQ(dev->setRXCalibCh2nd(10, 20, 0.5, 0.5), 0);
  const std::vector<std::string> expected = {
      "cf-ad9361-lpc/in/voltage0 calibscale=0.75", "cf-ad9361-lpc/in/voltage1 calibscale=1.25",
      "cf-ad9361-lpc/in/voltage0 calibphase=1500", "cf-ad9361-lpc/in/voltage1 calibphase=-200",
      "cf-ad9361-lpc/in/voltage2 calibscale=0.5",  "cf-ad9361-lpc/in/voltage3 calibscale=0.5",
      "cf-ad9361-lpc/in/voltage2 calibphase=10",   "cf-ad9361-lpc/in/voltage3 calibphase=20"};
  EXPECT_EQ(takeWrites(*iio), expected);
  iio->fail("channelAttrWriteLongLong:calibphase", -5, 1);
  EXPECT_EQ(dev->setRXCalib(1, 1, 1, 1), -5);
  EXPECT_TRUE(loggedPart("rx0_i calibphase return error -5"));
}

// ---------------------------------------------------------------- second channel

TEST_F(Pluto, SecondChannelOnlyOnceEnabled) {
  iio->makePluto("ad9361", false);
  auto one = make();
  EXPECT_EQ(one->enable2ndChannel(true), -1);  // no board open
  ASSERT_EQ(one->connect(), 0);
  EXPECT_EQ(one->getRXChannels(), 1);
  EXPECT_EQ(one->getTXChannels(), 1);
  EXPECT_EQ(one->enable2ndChannel(true), -2);
  EXPECT_FALSE(one->secondChannelEnabled);

  iio->makePluto("ad9361", true);
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  EXPECT_EQ(dev->getRXChannels(), 2);
  const std::complex<double> s[] = {{1, 1}};
  // The calls in a braced list are evaluated from left to right, so the journal order below
  // follows the order here. The same list serves before and after enabling.
  auto setters = [&] {
    return std::vector<int>{dev->set_rf_bandwidthCh2nd(1'000'000, true), dev->setRXGainCh2nd(10),
                            dev->setRXGainModeCh2nd("manual"), dev->setCWCh2nd(1000, 0, 0, 1, 1),
                            dev->donoffCWCh2nd(true), dev->setTXAttCh2nd(-10)};
  };
  iio->journal.clear();
  EXPECT_EQ(setters(), std::vector<int>(6, -1));
  EXPECT_EQ(dev->sendIQCh2nd(TXBuffer(s), TXBuffer(s)), -1);
  EXPECT_TRUE(iio->journal.empty());

  ASSERT_EQ(dev->enable2ndChannel(true), 0);
  // Both fields are set by hand so that the attenuation checks do not need a rate change: -10 + 6
  // = -4, and later -3 + 6 = 3, limited to 0.
  dev->txInterpolation = true;
  dev->TXAttnInterpolationCompensation = 6.0;
  EXPECT_EQ(setters(), std::vector<int>(6, 0));
  const std::vector<std::string> w = takeWrites(*iio);
  const std::vector<std::string> expected = {
      "ad9361-phy/out/voltage1 rf_bandwidth=1000000",
      "ad9361-phy/in/voltage1 hardwaregain=10",
      "ad9361-phy/in/voltage1 gain_control_mode=manual",
      "cf-ad9361-dds-core-lpc/out/altvoltage4 scale=1",
      "cf-ad9361-dds-core-lpc/out/altvoltage6 scale=1",
      "cf-ad9361-dds-core-lpc/out/altvoltage4 frequency=1000",
      "cf-ad9361-dds-core-lpc/out/altvoltage6 frequency=1000",
      "cf-ad9361-dds-core-lpc/out/altvoltage4 phase=0",
      "cf-ad9361-dds-core-lpc/out/altvoltage6 phase=0",
      "cf-ad9361-dds-core-lpc/out/altvoltage4 raw=1",
      "cf-ad9361-dds-core-lpc/out/altvoltage6 raw=1",
      "ad9361-phy/out/voltage1 hardwaregain=-4"};
  EXPECT_EQ(w, expected);
  EXPECT_EQ(dev->setTXAttCh2nd(-3), 0);
  EXPECT_TRUE(iio->wrote("ad9361-phy/out/voltage1", "hardwaregain", "0"));
  iio->fail("channelAttrWriteDouble:hardwaregain", -5, 1);
  EXPECT_EQ(dev->setRXGainCh2nd(3), -5);
  EXPECT_TRUE(loggedPart("setRXGain 2nd CH return error -5"));
}

TEST_F(Pluto, SecondChannelPushFillsBothPaths) {
  iio->makePluto("ad9361", true);
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  // The channel is enabled before the buffer is created, because the buffer's layout depends on
  // it: four steps then take 16 values instead of 8.
  ASSERT_EQ(dev->enable2ndChannel(true), 0);
  ASSERT_EQ(dev->createTXbuf(4, false), 0);
  const std::complex<double> a[] = {{2047.9, -1}, {5000, -5000}, {3, 4}};
  const std::complex<double> b[] = {{1, 2}, {-2048, 2047}};  // shorter: the rest is left as it was
  ASSERT_EQ(dev->sendIQCh2nd(TXBuffer(a), TXBuffer(b)), 0);
  ASSERT_EQ(iio->pushes.size(), 1u);
  const std::vector<int16_t> expected = {32752, -16, 16,    32,   32752, -32768, -32768, 32752,
                                         48,    64,  0,     0,    0,     0,      0,      0};
  EXPECT_EQ(iio->pushes[0].samples, expected);
  EXPECT_TRUE(logged("ADALM-PLUTO sendIQ stream 2nd CH", 10));
  iio->fail("bufferPush", -32, 1);
  EXPECT_EQ(dev->sendIQCh2nd(TXBuffer(a), TXBuffer(b)), -1);
  EXPECT_TRUE(logged("ADALM-PLUTO Error pushing txbuf 2nd CH", 10));
}

// Both channels interleave in one buffer: each read takes its own pair of
// every step, in the orientation of the main channel, with the same offsets.
TEST_F(Pluto, SecondChannelReadsFromTheSharedBuffer) {
  iio->makePluto("ad9361", true);
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  const int n = 21;  // past one vector block, with a tail
  double I[n], Q[n], I2[n], Q2[n];
  std::complex<double> z[n], z2[n];
  // This buffer is made with one channel, so the two-channel read must refuse it with -4. It is
  // destroyed and created again after enabling, as an existing buffer keeps its old layout.
  ASSERT_EQ(dev->createRXbuf(n, 1), 0);
  iio->rxBlocks = {std::vector<int16_t>(2 * n, 7)};
  EXPECT_EQ(dev->readRX2Ch(I, Q, I2, Q2, n, false), -4);  // not enabled
  dev->destroyRXbuf();

  ASSERT_EQ(dev->enable2ndChannel(true), 0);
  ASSERT_EQ(dev->createRXbuf(n, 1), 0);
  dev->setRXIQOffset(0.5, -0.5);
  std::vector<int16_t> block;
  // Value j of step k is 100 * k + j, so each result shows which step and which position it came
  // from. The largest, 2003, is within the 12-bit range.
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < 4; ++j) block.push_back(int16_t(100 * k + j));
  for (int harmonic : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << "harmonic " << harmonic);
    dev->harmonic = harmonic;
    const bool ex = harmonic == 3;
    iio->rxBlocks = {block, block};
    ASSERT_EQ(dev->readRX2Ch(I, Q, I2, Q2, n, false), 0);
    ASSERT_EQ(dev->readRXComplex2Ch(z, z2, n), 0);
    for (int k = 0; k < n; ++k) {
      const double w = 100 * k;
      const double i1 = (ex ? w + 1 : w) + 0.5, q1 = (ex ? w : w + 1) - 0.5;
      const double i2 = (ex ? w + 3 : w + 2) + 0.5, q2 = (ex ? w + 2 : w + 3) - 0.5;
      ASSERT_EQ(I[k], i1) << k;
      ASSERT_EQ(Q[k], q1) << k;
      ASSERT_EQ(I2[k], i2) << k;
      ASSERT_EQ(Q2[k], q2) << k;
      ASSERT_EQ(z[k], std::complex<double>(i1, q1)) << k;
      ASSERT_EQ(z2[k], std::complex<double>(i2, q2)) << k;
    }
  }
}

// The second port is the channel not used as the main one, or -1 on a board with one chain. The
// output-stage registers of channel 2 lie 0x80 above those of channel 1: 0x418 becomes 0x498 and
// 0x458 becomes 0x4D8.
TEST_F(Pluto, PortsOutputStageAndDDSRange) {
  struct Case {
    const char* name;
    int rxCh, txCh;
    bool twoChains;
    int rx, tx, rx2, tx2;
    std::vector<uint32_t> regs;  // the output-stage pair of the main TX
  };
  const Case cases[] = {
      {"channel 1", 1, 1, true, 1, 1, 2, 2, {0x418, 0x458}},
      {"RX on 2, TX on 2", 2, 2, true, 2, 2, 1, 1, {0x498, 0x4D8}},
      {"one chain", 1, 1, false, 1, 1, -1, -1, {0x418, 0x458}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iio->makePluto("ad9361", c.twoChains);
    Args a;
    a.rxCh = c.rxCh;
    a.txCh = c.txCh;
    auto dev = make(a);
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_EQ(dev->getRXPort(), c.rx);
    EXPECT_EQ(dev->getTXPort(), c.tx);
    EXPECT_EQ(dev->getRXPort2(), c.rx2);
    EXPECT_EQ(dev->getTXPort2(), c.tx2);
    auto& regs = iio->device("ad9361-phy").registers;
    // On with the tone on 0, on with it off 2, anything else 3.
    for (auto [on, tone, value] : {std::tuple{1, true, 0u}, {1, false, 2u}, {0, true, 3u}}) {
      // The value for "on" depends on whether the tone was switched on last, so the tone is set
      // first. Its switch writes attributes, and the register map is emptied afterwards.
      ASSERT_EQ(dev->donoffCW(tone), 0);
      regs.clear();
      ASSERT_EQ(dev->setTXOutput(on), 0);
      // The size is checked before the values, because looking up a missing register would insert
      // it. Two entries mean that the other channel's pair was left alone.
      EXPECT_EQ(regs.size(), 2u);
      for (uint32_t r : c.regs) EXPECT_EQ(regs[r], value);
    }
    int64_t mn = 0, mx = 0;
    ASSERT_TRUE(dev->getDDSfSamplingRange(mn, mx));
    // With one chain the minimum is the DDS core's lowest rate plus one; with two chains the
    // driver's own minimum applies.
    EXPECT_EQ(mn, c.twoChains ? dev->ownMinSamplingRate : 2'083'334);
    EXPECT_EQ(mx, 61'440'000);
    dev->txChain = nullptr;
    EXPECT_EQ(dev->setTXOutput(1), -1);
    dev->disconnessione();
  }
  iio->makePluto("ad9363a");
  auto dev = make();
  ASSERT_EQ(dev->connect(), 0);
  int64_t mn = 0, mx = 0;
  ASSERT_TRUE(dev->getDDSfSamplingRange(mn, mx));
  // The core offers 61.44 MHz, but an AD9363 must not be driven beyond the driver's own limit, so
  // the smaller of the two is reported.
  EXPECT_EQ(mx, dev->ownMaxSamplingRate);
  // The DDS core lists exactly two rates, the highest first, without brackets, unlike the range of
  // the RX chain. A missing field, a third one, brackets or text make the call fail instead of
  // giving a partial range.
  for (const char* bad : {"61440000", "61440000 2083333 1", "[61440000 2083333]", "a b"}) {
    iio->device("cf-ad9361-dds-core-lpc").channel("voltage0", true).attrs["sampling_frequency_available"] = bad;
    EXPECT_FALSE(dev->getDDSfSamplingRange(mn, mx)) << bad;
  }
  iio->device("cf-ad9361-dds-core-lpc").channel("voltage0", true).attrs["sampling_frequency_available"] =
      "61440000,5 2083333,25";
  EXPECT_TRUE(dev->getDDSfSamplingRange(mn, mx));
  iio->fail("regWrite", -5, 1);
  EXPECT_EQ(dev->setTXOutput(0), -5);
}

}  // namespace
