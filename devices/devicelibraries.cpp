/*
 * Probes the vendor libraries at start-up and records in LibraryFlags which ones can be used.
 * initDeviceLibraries drives the sequence through the VendorLibraries interface, and the system
 * binding forwards to libraries loaded at run time, so the program starts even where they are not
 * installed. SDRplay is opened only if its background service is found in the process list. The
 * flags also steer shutdown, where only a library marked ready is released.
 */
#include "devices/devicelibraries.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/levellog.h"
#include "devices/usb/hackrfaccess.h"
#include "platform/dynlib.h"

namespace {

void logAt(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// Lowercases a name and drops '_' and '-', so "SDRplay_apiService" and "sdrplay-apiservice" both
// become "sdrplayapiservice". The cast to unsigned char is needed because tolower is undefined for
// negative char values.
std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The system binding: each library is loaded by soname on first use.
class SystemVendorLibraries : public VendorLibraries {
 public:
  int qhrfInit() override { return _qhrfInit(); }
  int qhrfExit() override { return _qhrfExit(); }
  bool serviceRunning(const std::string& name) override { return isServiceRunning(name); }

  int sdrplayOpen() override {
    // An open handle is reused, so repeated calls do not load the library again. The versioned
    // soname is tried before the unversioned one, which is often present only with development
    // packages.
    if (!sdrplay_.isOpen() && !sdrplay_.open({"libsdrplay_api.so.3", "libsdrplay_api.so"})) return -1;
    // Entry points are looked up by name at each call. If one is not found the method returns -1,
    // which callers handle like any other nonzero error.
    auto f = sdrplay_.function<int (*)()>("sdrplay_api_Open");
    return f ? f() : -1;
  }
  int sdrplayApiVersion(float& version) override {
    auto f = sdrplay_.function<int (*)(float*)>("sdrplay_api_ApiVersion");
    return f ? f(&version) : -1;
  }
  std::string sdrplayErrorString(int err) override {
    auto f = sdrplay_.function<const char* (*)(int)>("sdrplay_api_GetErrorString");
    const char* s = f ? f(err) : nullptr;
    return s ? s : "SDRplay API library not loaded";
  }
  int sdrplayClose() override {
    auto f = sdrplay_.function<int (*)()>("sdrplay_api_Close");
    return f ? f() : -1;
  }

  // Only tests whether one of these names is available; unlike the other libraries, no handle is
  // kept in this class.
  bool usrpPresent() override {
    return dynlib::available({"libuhd.so.4.9.0", "libuhd.so.4.8.0", "libuhd.so.4.7.0", "libuhd.so.4.6.0",
                              "libuhd.so.4.5.0", "libuhd.so.4.4.0", "libuhd.so.4.3.0", "libuhd.so.4.2.0",
                              "libuhd.so.4.1.0", "libuhd.so.4.0.0", "libuhd.so"});
  }

  bool airspyPresent() override { return airspy_.isOpen() || airspy_.open({"libairspy.so.0", "libairspy.so"}); }
  int airspyInit() override {
    auto f = airspy_.function<int (*)()>("airspy_init");
    return f ? f() : -1;
  }
  std::string airspyErrorName(int result) override {
    auto f = airspy_.function<const char* (*)(int)>("airspy_error_name");
    const char* s = f ? f(result) : nullptr;
    return s ? s : "";
  }
  int airspyExit() override {
    auto f = airspy_.function<int (*)()>("airspy_exit");
    return f ? f() : -1;
  }

  bool airspyhfPresent() override {
    return airspyhf_.isOpen() || airspyhf_.open({"libairspyhf.so.1", "libairspyhf.so.0", "libairspyhf.so"});
  }
  bool airspyhfLibVersion(uint32_t& major, uint32_t& minor, uint32_t& revision) override {
    // Has to match the layout of the structure the library writes through the pointer: three
    // 32-bit unsigned values in this order.
    struct Version {
      uint32_t major_version, minor_version, revision;
    } v{};
    auto f = airspyhf_.function<void (*)(Version*)>("airspyhf_lib_version");
    if (!f) return false;
    f(&v);
    major = v.major_version;
    minor = v.minor_version;
    revision = v.revision;
    return true;
  }

 private:
  // The handles belong to the single object in systemVendorLibraries, so they last until the
  // program ends.
  dynlib sdrplay_, airspy_, airspyhf_;
};

}  // namespace

VendorLibraries& systemVendorLibraries() {
  static SystemVendorLibraries libs;
  return libs;
}

bool isServiceRunning(const std::string& name, const std::string& procRoot) {
  std::string want = squeeze(name);
  if (want.empty()) return false;
  std::error_code ec;
  // With the error code overload, a procRoot that cannot be opened gives an empty range instead of
  // an exception, and the answer is false.
  for (const auto& e : std::filesystem::directory_iterator(procRoot, ec)) {
    const std::string pid = e.path().filename().string();
    // Process directories in /proc are named by their number; entries such as "self" or "meminfo"
    // are skipped.
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    std::ifstream in(e.path() / "cmdline", std::ios::binary);
    std::string argv0;
    // Arguments in cmdline are separated by NUL bytes, so reading up to the first one yields the
    // program path. Kernel threads have an empty cmdline, and a process may end before its file is
    // opened; both are skipped.
    if (!std::getline(in, argv0, '\0') || argv0.empty()) continue;
    if (squeeze(std::filesystem::path(argv0).filename().string()) == want) return true;
  }
  return false;
}

void initDeviceLibraries(bool on, LibraryFlags& flags, VendorLibraries& libs, const std::string& sdrplayServiceName) {
  if (!on) {
    // The USRP and Airspy HF flags have no counterpart here because start-up only probes those two
    // and initialises nothing.
    if (flags.qhrfReady) libs.qhrfExit();
    if (flags.sdrplayApiReady) libs.sdrplayClose();
    if (flags.airspyReady) libs.airspyExit();
    return;
  }

  flags.qhrfReady = libs.qhrfInit() == 0 ? 1 : 0;

  // Cleared first, so every failing path below leaves it at 0 and only the matching version sets
  // it.
  flags.sdrplayApiReady = 0;
  if (libs.serviceRunning(sdrplayServiceName)) {
    int err = libs.sdrplayOpen();
    if (err != 0) {
      logAt("sdrplay_api_Open failed ", libs.sdrplayErrorString(err), 1);
    } else {
      float ver = 0;
      // The version is compared exactly as a float, so the library must report the very value
      // 3.15f; a newer one is refused as well.
      err = libs.sdrplayApiVersion(ver);
      if (err != 0) {
        logAt("sdrplay_api_ApiVersion failed ", libs.sdrplayErrorString(err), 1);
      } else if (ver != 3.15f) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "API version don't match (local=%.2f dll=%.2f)", 3.15, static_cast<double>(ver));
        logAt(buf, "", 1);
        // The open had succeeded, so it is undone here. The flag stays 0, and the shutdown branch
        // would therefore not close it.
        libs.sdrplayClose();
      } else {
        flags.sdrplayApiReady = 1;
      }
    }
  } else {
    logAt(sdrplayServiceName, "not running", 1);
  }

  flags.usrpLibraryPresent = libs.usrpPresent() ? 1 : 0;

  if (libs.airspyPresent()) {
    int r = libs.airspyInit();
    if (r == 0) {
      flags.airspyReady = 1;
    } else {
      flags.airspyReady = 0;
      char buf[160];
      std::snprintf(buf, sizeof buf, "Airspy init failed, result=%d, %s", r, libs.airspyErrorName(r).c_str());
      logAt(buf, "", 1);
    }
  }

  // Getting a version back is the whole readiness test for this library; no init call is made.
  if (libs.airspyhfPresent()) {
    uint32_t ma = 0, mi = 0, rev = 0;
    if (libs.airspyhfLibVersion(ma, mi, rev)) {
      flags.airspyHFReady = 1;
      char buf[80];
      std::snprintf(buf, sizeof buf, "AirspyHF version %u.%u.%u", ma, mi, rev);
      logAt(buf, "", 20);
    } else {
      flags.airspyHFReady = 0;
      mainLevelLog().logLine("AirspyHF airspyhf_lib_version failed");
    }
  }
}
