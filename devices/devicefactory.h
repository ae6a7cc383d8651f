#pragma once
// The device factory: turns the three configured model indices into device
// objects and checks the rules that must hold between them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/activedevices.h"
#include "devices/devicecontext.h"
#include "devices/devicelibraries.h"
#include "devices/deviceregistry.h"
#include "devices/sdrdevice.h"

class IioBackend;
class UsbBackend;
// The settings the factory reads (devices/factorysettings.h).
struct FactorySettings;

// Builds one object for a model's row; nullptr when its class (or the
// variant the context asks for) is not available in this build.
using DeviceBuilder = std::function<std::unique_ptr<sdrdevice>(const DeviceRegistration&, const DeviceContext&)>;

// The builder of this program: the build function of the model's row.
DeviceBuilder systemDeviceBuilder();
// Whether the system builder has the class of a model (a model whose class
// is missing is offered as not available).
bool modelClassBuilt(int model);
// Whether the settings dialog offers a model as available: its class is
// built and the vendor library it needs is usable (the HackRF model does not
// depend on a flag here; the factory checks its access layer).
bool modelOffered(int model, const LibraryFlags& flags);

struct FactoryContext {
  sdrdevice::LogSink logSink;
  // Where a TX streaming worker reports its end (power control's event).
  Event<TXWorkerEnded>* txWorkerEnded = nullptr;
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
  std::shared_ptr<UsbBackend> usbBackend;
};

// 0 when the objects exist and the rules hold, -1 otherwise. Objects built
// before a failure stay in their fields.
int createDevices(const FactorySettings& s, const LibraryFlags& flags, ActiveDevices& f, const DeviceBuilder& build,
                  const FactoryContext& ctx);
