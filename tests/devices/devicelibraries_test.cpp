/*
 * Tests how the vendor SDR libraries are started and released, how symbols are reached through the
 * dynamic loader, and how model numbers map to names and classes. The start-up tests script
 * results into FakeLibs, run initDeviceLibraries, and then compare the flags, the captured log and
 * the recorded calls. The service lookup reads a process tree that the test writes itself, while
 * the loader test opens the system's real math library.
 */
#include <gtest/gtest.h>

#include "devices/devicelibraries.h"
#include "devices/modellist.h"
#include "peers/logcapture.h"
#include "platform/dynlib.h"
#include "support/testenv.h"

namespace {

// By default the service runs and the status calls succeed, but USRP, Airspy and Airspy HF+ are
// absent. Queries such as airspyPresent and sdrplayApiVersion leave no entry in calls, so
// comparing that list says nothing about them.
struct FakeLibs : VendorLibraries {
  int qhrf = 0;
  bool service = true;
  int openErr = 0, versionErr = 0;
  float version = 3.15f;
  bool usrp = false, airspy = false, airspyhf = false, airspyhfCallable = true;
  int airspyInitResult = 0;
  std::vector<std::string> calls;

  int qhrfInit() override { calls.push_back("qhrfInit"); return qhrf; }
  int qhrfExit() override { calls.push_back("qhrfExit"); return 0; }
  bool serviceRunning(const std::string& n) override { calls.push_back("service " + n); return service; }
  int sdrplayOpen() override { calls.push_back("sdrplayOpen"); return openErr; }
  int sdrplayApiVersion(float& v) override { v = version; return versionErr; }
  std::string sdrplayErrorString(int e) override { return "err" + std::to_string(e); }
  int sdrplayClose() override { calls.push_back("sdrplayClose"); return 0; }
  bool usrpPresent() override { return usrp; }
  bool airspyPresent() override { return airspy; }
  int airspyInit() override { calls.push_back("airspyInit"); return airspyInitResult; }
  std::string airspyErrorName(int) override { return "AIRSPY_ERROR_LIBUSB"; }
  int airspyExit() override { calls.push_back("airspyExit"); return 0; }
  bool airspyhfPresent() override { return airspyhf; }
  bool airspyhfLibVersion(uint32_t& a, uint32_t& b, uint32_t& c) override {
    a = 1; b = 6; c = 8;
    return airspyhfCallable;
  }
};

}  // namespace

TEST(DeviceLibraries, SdrplayApiOpensOnlyWithTheExpectedVersion) {
  struct Case {
    const char* what;
    bool service;
    int openErr, versionErr;
    float version;
    uint8_t ready;
    const char* line;
    // Only a version mismatch is expected to close the API again; a failed open or a failed
    // version query must leave no sdrplayClose behind.
    bool closed;
  } cases[] = {
      {"service stopped", false, 0, 0, 3.15f, 0, "SDRplayAPIService(not running)", false},
      {"open fails", true, 2, 0, 3.15f, 0, "sdrplay_api_Open failed (err2)", false},
      {"version query fails", true, 0, 3, 3.15f, 0, "sdrplay_api_ApiVersion failed (err3)", false},
      {"older API", true, 0, 0, 3.14f, 0, "API version don't match (local=3.15 dll=3.14)", true},
      {"newer API", true, 0, 0, 3.16f, 0, "API version don't match (local=3.15 dll=3.16)", true},
      {"expected API", true, 0, 0, 3.15f, 1, nullptr, false},
  };
  for (const auto& c : cases) {
    mvtest::LogCapture log;
    FakeLibs libs;
    libs.service = c.service;
    libs.openErr = c.openErr;
    libs.versionErr = c.versionErr;
    libs.version = c.version;
    LibraryFlags flags;
    flags.sdrplayApiReady = 1;  // whatever it was, start-up decides again
    initDeviceLibraries(true, flags, libs, "SDRplayAPIService");
    EXPECT_EQ(flags.sdrplayApiReady, c.ready) << c.what;
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << c.what;
    }
    bool closed = std::find(libs.calls.begin(), libs.calls.end(), "sdrplayClose") != libs.calls.end();
    EXPECT_EQ(closed, c.closed) << c.what;
    // The service check is the second recorded call, after the qhrf start-up, and it must carry
    // the name given to initDeviceLibraries unchanged.
    EXPECT_EQ(libs.calls[1], "service SDRplayAPIService") << c.what;
  }
}

TEST(DeviceLibraries, EachMissingOrFailingLibraryClearsOnlyItsFlag) {
  mvtest::LogCapture log;
  FakeLibs libs;
  libs.qhrf = -1;
  libs.usrp = true;
  libs.airspy = true;
  // Present but failing is a different path from absent: the flag ends at 0 either way, but only
  // the failure is logged, with its result and error name.
  libs.airspyInitResult = -1000;
  libs.airspyhf = true;
  libs.airspyhfCallable = false;
  LibraryFlags flags;
  initDeviceLibraries(true, flags, libs, "svc");
  EXPECT_EQ(flags.qhrfReady, 0);
  EXPECT_EQ(flags.sdrplayApiReady, 1);
  EXPECT_EQ(flags.usrpLibraryPresent, 1);
  EXPECT_EQ(flags.airspyReady, 0);
  EXPECT_EQ(flags.airspyHFReady, 0);
  EXPECT_TRUE(log.has("Airspy init failed, result=-1000, AIRSPY_ERROR_LIBUSB"));
  EXPECT_TRUE(log.has("AirspyHF airspyhf_lib_version failed"));

  // Absent libraries are not called and not reported.
  mvtest::LogCapture quiet;
  FakeLibs none;
  LibraryFlags f2;
  initDeviceLibraries(true, f2, none, "svc");
  EXPECT_EQ(f2.qhrfReady, 1);
  EXPECT_EQ(f2.airspyReady, 0);
  EXPECT_EQ(f2.airspyHFReady, 0);
  EXPECT_EQ(std::count(none.calls.begin(), none.calls.end(), "airspyInit"), 0);
  EXPECT_FALSE(quiet.hasSubstring("Airspy"));

  // The same flags go through start-up a second time, so a flag left at 0 has to rise to 1 once
  // its library is there.
  none.airspy = none.airspyhf = true;
  initDeviceLibraries(true, f2, none, "svc");
  EXPECT_EQ(f2.airspyReady, 1);
  EXPECT_EQ(f2.airspyHFReady, 1);
  EXPECT_TRUE(quiet.has("AirspyHF version 1.6.8"));
}

TEST(DeviceLibraries, ReleaseOnlyWhatWasReady) {
  FakeLibs libs;
  LibraryFlags flags;
  // sdrplayApiReady is left alone, so no sdrplayClose may appear. The exact list also fixes the
  // order, and Airspy HF+ adds no entry although its flag is 1.
  flags.qhrfReady = 1;
  flags.airspyReady = 1;
  flags.airspyHFReady = 1;
  initDeviceLibraries(false, flags, libs, "svc");
  EXPECT_EQ(libs.calls, (std::vector<std::string>{"qhrfExit", "airspyExit"}));
}

TEST(DeviceLibraries, ServiceFoundByProgramName) {
  auto proc = mvtest::freshDir("proc");
  auto addProcess = [&](const std::string& pid, const std::string& cmdline) {
    std::filesystem::create_directories(proc / pid);
    mvtest::writeFile(proc / pid / "cmdline", cmdline);
  };
  // The explicit length keeps the zero bytes that end each argument: 31 characters of path, a
  // zero, 6 of --flag and a zero make 39. Without it the string would end at the first zero.
  addProcess("12", std::string("/opt/sdrplay/sdrplay_apiService\0--flag\0", 39));
  addProcess("13", "");
  addProcess("self", std::string("SDRplayAPIService\0", 18));  // not a process folder
  EXPECT_TRUE(isServiceRunning("SDRplayAPIService", proc.string()));
  EXPECT_FALSE(isServiceRunning("otherService", proc.string()));
  // An empty name must find nothing, even though process 13 has an empty command line.
  EXPECT_FALSE(isServiceRunning("", proc.string()));
}

TEST(DynLib, OnlySonamesThroughTheLoader) {
  auto dir = mvtest::freshDir("dl");
  mvtest::writeFile(dir / "libfake.so", "not a library");
  dynlib l;
  EXPECT_FALSE(l.open({(dir / "libfake.so").c_str()}));
  EXPECT_FALSE(l.open({"./libm.so.6", "libdoes-not-exist.so.9"}));
  // Names are tried in turn: the missing first one is passed over, and loadedName tells which one
  // opened.
  ASSERT_TRUE(l.open({"libdoes-not-exist.so.9", "libm.so.6"}));
  EXPECT_EQ(l.loadedName(), "libm.so.6");
  auto cosf = l.function<double (*)(double)>("cos");
  ASSERT_NE(cosf, nullptr);
  EXPECT_DOUBLE_EQ(cosf(0.0), 1.0);
  EXPECT_EQ(l.symbol("no_such_symbol_here"), nullptr);
}

TEST(ModelList, FortyNineNamesAndTheirClasses) {
  EXPECT_STREQ(modelName(0), "ADALM PLUTO");
  EXPECT_STREQ(modelName(20), "Virtual Device");
  EXPECT_STREQ(modelName(48), "RSP1B (EXP)");
  // Valid numbers run from 0 to 48; one past either end gives an empty string, not a null pointer.
  EXPECT_STREQ(modelName(49), "");
  EXPECT_STREQ(modelName(-1), "");
  std::string text = modelListText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 49);
  // Class values index this array directly, so each value a model maps to must lie between 0 and
  // 13.
  int counts[14] = {0};
  for (int m = 0; m < modelCount; ++m) {
    EXPECT_NE(deviceClassOf(m), DeviceClass::none) << m;
    counts[static_cast<int>(deviceClassOf(m))]++;
  }
  EXPECT_EQ(deviceClassOf(49), DeviceClass::none);
  // Group sizes of the model table.
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::pluto)], 6);
  // Together with pluto the sizes checked add up to 6+7+6+6+6+5+4 = 40; the other 9 models fall in
  // classes without a check here.
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::rtlsdr)], 7);
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::nwt4000)], 6);
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::usrp)], 6);
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::gpib)], 6);
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::adfpll)], 5);
  EXPECT_EQ(counts[static_cast<int>(DeviceClass::sdrplay)], 4);
}
