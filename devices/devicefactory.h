#pragma once
// The device factory: turns the three configured model indices into device
// objects and checks the rules that must hold between them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/mainsettings.h"
#include "devices/devicelibraries.h"
#include "devices/modellist.h"
#include "devices/pluto/iiobackend.h"

#include "devices/sdrdevice.h"

// The device objects and their aliases. The aliases never own.
struct DeviceFields {
  std::unique_ptr<sdrdevice> sdrDevice1, sdrDevice2, sdrDevice3;
  sdrdevice* rxDevice = nullptr;
  sdrdevice* txDevice = nullptr;
  sdrdevice* refRXDevice = nullptr;
  sdrdevice* sampleRateDevice = nullptr;
};

// Everything the factory reads: the main settings and the configuration
// number of the running session.
struct FactorySettings : MainSettings {
  int configNumber = 0;
};

// The LO blocks handed to the external-mixer classes.
struct LORXBlock {
  std::string deviceDesc, connectionOverride;
  int32_t hzCorr = 0;
  int64_t refFrequency = 0;
  int subModel = 0;
  int64_t ifFreq = 0;
  int hfactor = 1;
  double txAtt = 0;
  bool upconversion = false, fixedLO = false;
  int64_t fixedLOFrequency = 0, ifBandwidth = 0;
  bool ifNegative = false;
  int64_t fSamplingGEN = 0;
  int fCWMSPSDiv = 0;
};
struct LOTXBlock {
  std::string deviceDesc, connectionOverride;
  int32_t hzCorr = 0;
  int64_t refFrequency = 0;
  int subModel = 0;
  int64_t rfFreq = 0;
  int hfactor = 1;
  double txAtt = 0;
  bool upconversion = false, fixedLO = false;
  int64_t fixedLOFrequency = 0, ifBandwidth = 0;
  bool shared = false;
  int64_t fSamplingGEN = 0;
  int fCWMSPSDiv = 0;
};

// Which constructor the factory calls.
enum class BuildKind {
  pluto, plutoext, rtlsdr, nwt4000, hackrf, sdrplay, airspy, airspyhf,
  logdet, virtualDevice, adfpll, adfpllext, usrp, spectrom, gpib,
};
const char* buildKindName(BuildKind k);

// The values one constructor receives (each class takes the ones its
// argument list names, in its own order).
struct DeviceArgs {
  int role = 1;  // 1, 2 or 3
  DeviceOwner* owner = nullptr;
  int model = 0;
  std::string descriptor, connectionOverride;
  int64_t xo = 0;  // classes taking 32 bits get its low half
  int64_t refFrequency = 0;
  int64_t rxOffset = 0, txOffset = 0;
  std::string condRXCurve, rxCurve, txCurve;
  bool usedAsRX = false, usedAsTX = false, realTime = false, autoCalib = false, harmonicMode = false;
  int rxChannel = 1, txChannel = 1, transceiverType = 0;
  int txMultiplier = 1;
  bool gpibClear = false;
  sdrdevice* paired = nullptr;
  int directSampling = 0;
  std::string consoleUser, consolePw;
  std::string logFilePath;
  int configNumber = 0;
  bool fdisconnectedTXAttn = false, waIioWriteDouble = false;
  bool maxRxSamplingRate = false, noiseInject = false;
  bool extRXMixer = false, extTXMixer = false;
  LORXBlock loRX;
  LOTXBlock loTX;
  const void* hFactorTXMixerTab = nullptr;
  const void* hFactorRXMixerTab = nullptr;
  sdrdevice::LogSink logSink;
  // The USRP's TX streaming worker reports an unexpected stop here.
  std::function<void()> txThreadStopped;
  // Asks the user before a device changes a board's firmware settings;
  // empty when nobody can be asked.
  std::function<bool(const std::string&)> confirm;
  // The libiio the Pluto classes use (null: the system's).
  std::shared_ptr<IioBackend> iioBackend;
};

// Builds one object; nullptr when the class is not available in this build.
using DeviceBuilder = std::function<std::unique_ptr<sdrdevice>(BuildKind, const DeviceArgs&)>;

// The builder of this program (every class it contains).
DeviceBuilder systemDeviceBuilder();
// Whether the system builder has the class of a model (a model whose class
// is missing is offered as not available).
bool modelClassBuilt(int model);
// Whether the settings dialog offers a model as available: its class is
// built and the vendor library it needs is usable (the HackRF model does not
// depend on a flag here; the factory checks its access layer).
bool modelOffered(int model, const LibraryFlags& flags);

struct FactoryContext {
  DeviceOwner* owner = nullptr;
  sdrdevice::LogSink logSink;
  std::function<void()> txThreadStopped;
  const void* hFactorTXMixerTab = nullptr;
  const void* hFactorRXMixerTab = nullptr;
  // Deciphers a stored credential.
  std::function<std::string(const std::string&)> decipher;
  // Writes a rule message (a level-0 line).
  std::function<void(const std::string&)> logLine;
  // Asks the user a yes/no question in the window; set only for a power-on
  // the user started there (never from the command line or a remote command).
  std::function<bool(const std::string&)> confirm;
  std::shared_ptr<IioBackend> iioBackend;
};

// 0 when the objects exist and the rules hold, -1 otherwise. Objects built
// before a failure stay in their fields.
int createDevices(const FactorySettings& s, const LibraryFlags& flags, DeviceFields& f, const DeviceBuilder& build,
                  const FactoryContext& ctx);
