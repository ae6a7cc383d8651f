#pragma once
// Helpers the companion-board classes share for their keys and listings.
#include <cstdint>
#include <string>

#include "devices/serial/seriallink.h"

class cfg;

namespace boardsettings {

// A frequency stored as a double, truncated toward zero; the default when
// the stored value is not a finite number in the 64-bit range.
int64_t readHz(cfg& store, const std::string& section, const std::string& key, int64_t def);
void writeHz(cfg& store, const std::string& section, const std::string& key, int64_t value);

// The XO offset of a unit that counts its frequency from a reference
// oscillator: f / xoFrequency * correction, truncated; 0 without a reference.
int64_t xoOffset(int64_t f, int64_t xoFrequency, int32_t correction);

// The COM numbers of the system's serial ports, for a listing.
SerialLink::ComLister systemComLister();

}  // namespace boardsettings
