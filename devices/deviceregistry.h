#pragma once
// The registration table: one row per device model. The model list, the
// factory, the capability import and the window's adaptation read it; a new
// model is one row here plus its class.
#include <array>
#include <cstdint>
#include <memory>

#include "devices/devicecategory.h"
#include "devices/modellist.h"

class sdrdevice;
struct DeviceContext;

// The device slots a model may be built for: device 1 receives (and also
// transmits when it works alone), device 2 transmits, device 3 is a second
// receiver.
enum DeviceRoles : uint8_t {
  kAsDevice1 = 1,
  kAsDevice2 = 2,
  kAsDevice3 = 4,
};

struct DeviceRegistration {
  using Build = std::unique_ptr<sdrdevice> (*)(const DeviceContext&);

  int32_t model;
  const char* name;
  DeviceCategory category;
  DeviceClass deviceClass;
  // Null while the class is not built yet.
  Build build;
  uint8_t roles;  // DeviceRoles

  bool built() const { return build != nullptr; }
  bool mayBe(int device) const { return (roles & (1u << (device - 1))) != 0; }
};

// Index = model index.
const std::array<DeviceRegistration, modelCount>& deviceRegistry();
// The row of a model; null outside 0..48.
const DeviceRegistration* registration(int model);

// The generic build function of a class whose constructor takes the context.
template <class Driver>
std::unique_ptr<sdrdevice> buildDriver(const DeviceContext& context) {
  return std::make_unique<Driver>(context);
}
