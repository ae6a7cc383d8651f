#pragma once
// The fixed list of device models, read from the registration table
// (deviceregistry.h). The index is the model index the settings keep for
// each device.
#include <string>

constexpr int modelCount = 49;

// Names, index = model index; "" outside 0..48.
const char* modelName(int model);
// All names, one per line (the text the model list is filled from).
std::string modelListText();

// The class that drives a model.
enum class DeviceClass {
  none,
  pluto,
  rtlsdr,
  nwt4000,
  hackrf,
  sdrplay,
  logdet,
  virtualDevice,
  adfpll,
  usrp,
  spectrom,
  airspy,
  gpib,
  airspyhf,
};

DeviceClass deviceClassOf(int model);
