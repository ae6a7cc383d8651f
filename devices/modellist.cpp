/*
 * Looks up model names and driver classes in the registration table, giving an empty name or
 * DeviceClass::none for a model without an entry.
 */
#include "devices/modellist.h"

#include "devices/deviceregistry.h"

const char* modelName(int model) {
  const DeviceRegistration* r = registration(model);
  return r ? r->name : "";
}

std::string modelListText() {
  std::string s;
  for (const DeviceRegistration& r : deviceRegistry()) {
    s += r.name;
    s += '\n';
  }
  return s;
}

DeviceClass deviceClassOf(int model) {
  const DeviceRegistration* r = registration(model);
  return r ? r->deviceClass : DeviceClass::none;
}
