#pragma once
// What kind of instrument a device is, as sdrdevice::getDeviceCategory
// reports it. The values are part of the device contract (drivers return
// them, settings and texts are chosen by them).
#include <cstdint>

enum DeviceCategory : int32_t {
  kCategorySDR = 0,
  kCategorySweepAnalyser = 1,  // scalar sweep spectrum analyser
  kCategoryLogDetector = 2,
  kCategorySynthesizer = 3,
  kCategorySpectrometer = 4,  // spectral sensor or light source
};
