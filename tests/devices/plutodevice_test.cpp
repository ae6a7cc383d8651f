#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/cfg.h"
#include "devices/logcapture.h"
#include "devices/pluto/plutodevice.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/fakeclock.h"
#include "support/fakeiio.h"
#include "support/testenv.h"

using mvtest::FakeIio;
using mvtest::LogCapture;
using mvtest::LoggedLine;

namespace {

constexpr int kConfig = 27;

// The configuration's stored device values and defaults file, empty while
// the test runs and removed after it.
class FreshConfiguration {
 public:
  FreshConfiguration()
      : hive_(registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig))),
        altDefaults_(folders::personal() + "/miravolt/settings/altdefcfg_" + std::to_string(kConfig) + ".ini") {
    clear();
  }
  ~FreshConfiguration() { clear(); }
  const std::string& altDefaults() const { return altDefaults_; }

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
  int model = 0;
  int ptscv = 0;
  std::string desc;
  std::string uriOverride = "usb:1.5.5";
  int64_t xo = 0;
  int64_t ref = 40'000'000;
  int64_t rxConv = 0, txConv = 0;
  std::string curvePath;
  bool rxRole = true, txRole = true, harmonic = false, waDouble = false, autoCalib = false;
  int rxCh = 1, txCh = 1;
  std::string user = "root", password = "s3cr3t-pw";
};

class Pluto : public ::testing::Test {
 protected:
  std::unique_ptr<plutodevice> make(const Args& a = {}) {
    return std::make_unique<plutodevice>(nullptr, a.desc, a.uriOverride, a.waDouble, a.xo, a.ref, a.user, a.password,
                                         "/tmp/miravolt.log", a.rxConv, a.txConv, a.curvePath, a.rxRole, a.txRole,
                                         true, a.autoCalib, a.harmonic, kConfig, a.model, false, a.rxCh, a.txCh,
                                         a.ptscv, cap.sink(), nullptr, iio);
  }
  bool logged(const std::string& text, int level) const {
    for (const auto& l : cap.lines())
      if (l.text == text && l.level == level) return true;
    return false;
  }
  bool loggedPart(const std::string& part) const {
    for (const auto& l : cap.lines())
      if (l.text.find(part) != std::string::npos || l.detail.find(part) != std::string::npos) return true;
    return false;
  }

  FreshConfiguration fresh;
  mvtest::FakeClock clock;
  LogCapture cap;
  std::shared_ptr<FakeIio> iio = std::make_shared<FakeIio>();
};

// ---------------------------------------------------------------- transceiver

TEST_F(Pluto, TransceiverDetection) {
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
    iio->makePluto(c.phyModel ? c.phyModel : "", c.twoChains);
    if (!c.phyModel) iio->removeContextAttr("ad9361-phy,model");
    if (!c.hwModel) iio->removeContextAttr("hw_model");
    if (!c.phyDevice) iio->devices.erase(iio->devices.begin());
    Args a;
    a.model = c.model;
    auto dev = make(a);
    int err = 0;
    IioContext* ctx = iio->createContextFromUri("usb:", err);
    EXPECT_EQ(dev->getTSCVType(ctx), c.expected);
    iio->destroyContext(ctx);
  }
}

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
    if (c.line) EXPECT_TRUE(logged(c.line, -1)) << c.line;
    EXPECT_FALSE(loggedPart("extendPluto"));
    EXPECT_EQ(dev->isConnected(), c.result == 0);
    EXPECT_EQ(iio->openContexts(), c.result == 0 ? 1 : 0);
    dev.reset();
    EXPECT_EQ(iio->openContexts(), 0);
  }
}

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
    std::vector<std::string> questions;
    if (c.asks >= 0)
      dev->confirmFirmwareChange = [&](const std::string& q) {
        questions.push_back(q);
        return c.asks == 1;
      };
    EXPECT_EQ(dev->connect(), c.result);
    for (const char* line : c.lines) EXPECT_TRUE(logged(line, -1)) << line;
    const bool asked = c.asks >= 0 && c.result == -1;
    ASSERT_EQ(questions.size(), asked ? 1u : 0u);
    if (asked) {
      EXPECT_NE(questions[0].find("reports AD9364"), std::string::npos) << questions[0];
      EXPECT_NE(questions[0].find("reboot"), std::string::npos) << questions[0];
    }
    EXPECT_EQ(loggedPart("extendPluto, please wait..."), c.asks == 1 && c.result == -1);
    EXPECT_FALSE(loggedPart("s3cr3t-pw"));
    EXPECT_FALSE(dev->isConnected());
    EXPECT_EQ(iio->openContexts(), 0);
  }
}

// ---------------------------------------------------------------- firmware

TEST_F(Pluto, FirmwareKindsAndFlags) {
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
    EXPECT_EQ(iio->wrote("cf-ad9361-dds-core-lpc/out/voltage0", "sampling_frequency", "4000000"), probed);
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
    EXPECT_EQ(iio->openedUris[0], c.expected);
    EXPECT_EQ(dev->URI, c.expected);
    const std::string connecting = std::string("Connecting to ADALM-PLUTO ") + c.expected;
    EXPECT_TRUE(logged(c.uriOverride.empty() ? connecting : connecting + " (Connection string override)", 0));
  }
}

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
  iio->device("ad9361-phy").channel("voltage0", false).attrs["filter_fir_en"] = "1";
  iio->fail("channelAttrWriteBool:filter_fir_en", -EIO);
  iio->openedUris.clear();
  EXPECT_NE(dev->connect(), 0);
  EXPECT_EQ(iio->openedUris.size(), 2u);
  EXPECT_EQ(iio->openContexts(), 0);
}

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
    EXPECT_EQ(iio->writesOf("xo_correction"), c.written ? 1 : 0);
    if (c.written) EXPECT_TRUE(iio->wrote("ad9361-phy", "xo_correction", c.written));
    if (c.line) EXPECT_TRUE(logged(c.line, 20)) << c.line;
  }
}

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
    cfg st(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(kConfig));
    st.writeString(sdrdevice::deviceSection(0), "PathNameCustomGainTable", custom);
  }
  iio->makePluto("ad9363a");
  auto dev = make();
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
  std::filesystem::remove(dev->PathNameStandardGainTable);
}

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
    plutodevice lister(nullptr, kConfig, c.model, cap.sink(), nullptr, iio);
    lister.deviceList = {"stale"};
    EXPECT_EQ(lister.listDevices(), static_cast<int>(c.listed.size())) << c.model;
    EXPECT_EQ(lister.deviceList, c.listed) << c.model;
  }
  iio->scanError = -EIO;
  plutodevice lister(nullptr, kConfig, 0, cap.sink(), nullptr, iio);
  EXPECT_EQ(lister.listDevices(), 0);
  EXPECT_TRUE(lister.deviceList.empty());
}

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

TEST_F(Pluto, ErrorReportFormat) {
  auto dev = make();
  cap.clear();
  dev->reportError("rx_chain rf_port_select A_BALANCED", -22);
  EXPECT_EQ(cap.lines(), (std::vector<LoggedLine>{
                             {"rx_chain rf_port_select A_BALANCED return error -22 (Invalid argument)", "", -1}}));
}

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
  a.model = 7;
  EXPECT_EQ(make(a)->getModelName(), "unknown");
  // A positive RX converter makes no sense with harmonic mixing.
  a.model = 0;
  a.harmonic = true;
  a.rxConv = 100'000'000;
  EXPECT_EQ(make(a)->getRXConverter(), 0);
}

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
    std::filesystem::remove(curve);
    if (c.inCurve) mvtest::writeFile(curve, std::string("[settings\\device_0]\nPathNameCustomGainTable=") + c.inCurve + "\n");
    Args a;
    a.curvePath = curve;
    auto dev = make(a);
    EXPECT_EQ(dev->PathNameCustomGainTable, (c.prefixed ? dev->settingsFolder : std::string()) + c.expectedTail);
  }
}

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
    EXPECT_EQ(i, c.txRole ? 12.0 : 0.0);
    EXPECT_EQ(q, c.txRole ? -3.0 : 0.0);
    EXPECT_EQ(phase, c.txRole ? 4.0 : 0.0);
    EXPECT_EQ(gain, c.txRole ? -7.0 : 0.0);
    EXPECT_EQ(again->fGEN, c.txRole ? 987'654'321 : 432'300'000);
    EXPECT_EQ(again->TXAttGEN, c.txRole ? -12.5 : -50.0);
  }
}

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

}  // namespace
