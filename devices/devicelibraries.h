#pragma once
// The vendor libraries some device classes need, and which of them are
// usable. The flags are set once at start-up; a missing or failing library
// only clears its flag, which hides the models that need it.
#include <cstdint>
#include <string>

struct LibraryFlags {
  uint8_t qhrfReady = 0;           // HackRF access layer initialised
  uint8_t sdrplayApiReady = 0;     // SDRplay API open with the expected version
  uint8_t usrpLibraryPresent = 0;  // USRP access library found
  uint8_t airspyReady = 0;         // Airspy library initialised
  uint8_t airspyHFReady = 0;       // Airspy HF library answered
};

// The calls start-up makes into the libraries. The system binding loads
// them by soname; tests hand in a fake.
class VendorLibraries {
 public:
  virtual ~VendorLibraries() = default;
  virtual int qhrfInit() = 0;
  virtual int qhrfExit() = 0;
  virtual bool serviceRunning(const std::string& name) = 0;
  virtual int sdrplayOpen() = 0;
  virtual int sdrplayApiVersion(float& version) = 0;
  virtual std::string sdrplayErrorString(int err) = 0;
  virtual int sdrplayClose() = 0;
  virtual bool usrpPresent() = 0;
  virtual bool airspyPresent() = 0;
  virtual int airspyInit() = 0;
  virtual std::string airspyErrorName(int result) = 0;
  virtual int airspyExit() = 0;
  virtual bool airspyhfPresent() = 0;
  // false when the library cannot be called.
  virtual bool airspyhfLibVersion(uint32_t& major, uint32_t& minor, uint32_t& revision) = 0;
};

// The libraries of this system.
VendorLibraries& systemVendorLibraries();

// on: probe and open the libraries, setting the flags; off: release what
// was opened.
void initDeviceLibraries(bool on, LibraryFlags& flags, VendorLibraries& libs, const std::string& sdrplayServiceName);

// Whether a process of that name runs (the name compared without case and
// underscores against each process's program name, as daemons are named
// differently across systems).
bool isServiceRunning(const std::string& name, const std::string& procRoot = "/proc");

