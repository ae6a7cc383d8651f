#pragma once
// What kind of instrument a device is, as sdrdevice::getDeviceCategory
// reports it, and how many devices the set-up has. The values are part of
// the device contract and of the settings (drivers return them, settings
// store them, texts are chosen by them).
#include <cstdint>

enum DeviceCategory : int32_t {
  kCategorySDR = 0,
  kCategorySweepAnalyser = 1,  // scalar sweep spectrum analyser
  kCategoryLogDetector = 2,
  kCategorySynthesizer = 3,
  kCategorySpectrometer = 4,  // spectral sensor or light source
};

// The device set-up (setting multdevices): one device that receives and
// transmits; an RX and a TX device; those two and a second RX device.
enum DeviceSetup : int32_t {
  kSingleDevice = 0,
  kDualDevices = 1,
  kTripleDevices = 2,
};
