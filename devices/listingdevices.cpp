/*
 * Builds the device objects used for listing and answers, by model number, what can be listed and
 * which family a model belongs to. The model's class drives the choices, while building also needs
 * its registration row. A caller makes a context with listingContextOf and passes it to
 * buildListingDevice, which gives null for a model with no row or a class that is not built.
 * listingAvailable applies the same two tests before it looks at the runtime flags.
 */
#include "devices/listingdevices.h"

#include "devices/deviceregistry.h"
#include "devices/pluto/plutodevice.h"

DeviceContext listingContextOf(int32_t model, int32_t configNumber, sdrdevice::LogSink sink) {
  // listingContext takes the config number first and the model second, the reverse of this
  // function's own order.
  if (deviceClassOf(model) == DeviceClass::pluto) return plutodevice::listingContext(configNumber, model, std::move(sink));
  DeviceContext c;
  c.model = model;
  c.configNumber = configNumber;
  c.logSink = std::move(sink);
  return c;
}

std::unique_ptr<sdrdevice> buildListingDevice(const DeviceContext& context) {
  const DeviceRegistration* row = registration(context.model);
  if (row == nullptr || !row->built()) return nullptr;
  // The plain class: the mixer flags of a listing context are always off,
  // so the row builds no composite.
  DeviceContext c = context;
  c.extRXMixer = c.extTXMixer = false;
  return row->build(c);
}

bool listingAvailable(int32_t model, const LibraryFlags& flags) {
  const DeviceRegistration* row = registration(model);
  if (row == nullptr || !row->built()) return false;
  switch (row->deviceClass) {
    case DeviceClass::hackrf: return flags.qhrfReady != 0;
    case DeviceClass::sdrplay: return flags.sdrplayApiReady != 0;
    case DeviceClass::usrp: return flags.usrpLibraryPresent != 0;
    case DeviceClass::airspy: return flags.airspyReady != 0;
    case DeviceClass::airspyhf: return flags.airspyHFReady != 0;
    // The remaining classes depend on no start-up flag, so being built is enough.
    default: return true;
  }
}

bool loListingAvailable(int32_t model) {
  switch (deviceClassOf(model)) {
    case DeviceClass::pluto:
    case DeviceClass::nwt4000:
    case DeviceClass::adfpll: return true;
    // The GPIB power meters cannot drive a mixer.
    case DeviceClass::gpib: return model == 38 || model == 39 || model == 40 || model == 46;
    default: return false;
  }
}

int deviceFamilyOfModel(int32_t model) {
  switch (deviceClassOf(model)) {
    case DeviceClass::pluto: return 0;
    case DeviceClass::usrp: return 1;
    case DeviceClass::airspy: return 2;
    case DeviceClass::airspyhf: return 3;
    case DeviceClass::rtlsdr: return 4;
    case DeviceClass::nwt4000: return 5;
    case DeviceClass::hackrf: return 6;
    case DeviceClass::sdrplay: return 7;
    case DeviceClass::logdet: return 8;
    case DeviceClass::adfpll: return 9;
    case DeviceClass::virtualDevice: return 10;
    case DeviceClass::spectrom: return 11;
    case DeviceClass::gpib: return 12;
    case DeviceClass::none: return -1;
  }
  // Reached only by a value that matches no enumerator, since every case above returns.
  return -1;
}

std::string connectedDesc(sdrdevice* d) { return d != nullptr && d->isConnected() ? d->getCDeviceDesc() : std::string(); }

int32_t connectedModel(sdrdevice* d) { return d != nullptr && d->isConnected() ? d->getModelIndex() : -1; }
