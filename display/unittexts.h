#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/devicecategory.h"

// Unit texts for a power-of-ten scale factor. The same scale is a frequency
// for radios, a wavelength for spectrometers (whose axis carries femtometres)
// and a time on the zero-span axis (whose values are nanoseconds).
//
// deviceCategory is sdrdevice::getDeviceCategory of the RX device (a
// DeviceCategory) or kNoDevice when there is none.
namespace unittexts {

constexpr int kNoDevice = -1;

// Unit for factor 1, 1e3, 1e6, 1e9, 1e12; any other factor gives "".
std::string formatUnitText(int deviceCategory, bool zeroSpanActive, int64_t factor);
// The same without the time units of zero span.
std::string freqUnitText(int deviceCategory, int64_t factor);

// Items of the marker unit selector for the RX device.
std::vector<std::string> markersUnitItems(int deviceCategory, bool zeroSpanActive);

struct MarkerUnit {
  int64_t divisor;
  std::string text;
};
// Divisor and text for the selector index 0, 1 or 2; nullopt for any other
// index (the caller leaves its fields as they are).
std::optional<MarkerUnit> markerUnitFor(int markersUnit, int deviceCategory, bool zeroSpanActive);

}  // namespace unittexts
