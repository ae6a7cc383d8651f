/*
 * Moves frequencies between 64-bit integers and the settings store's doubles, scales a
 * reference-oscillator correction, and wraps the system's port listing as a callback.
 */
#include "devices/serial/boardsettings.h"

#include <cmath>

#include "settings/cfg.h"
#include "devices/listserialcom.h"

namespace boardsettings {

int64_t readHz(cfg& store, const std::string& section, const std::string& key, int64_t def) {
  const double v = store.readFloat(section, key, static_cast<double>(def));
  // The limit lies just under 2^63, so the cast below stays defined for either sign.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return def;
  return static_cast<int64_t>(v);
}

void writeHz(cfg& store, const std::string& section, const std::string& key, int64_t value) {
  store.writeFloat(section, key, static_cast<double>(value));
}

int64_t xoOffset(int64_t f, int64_t xoFrequency, int32_t correction) {
  if (xoFrequency == 0) return 0;
  // Dividing in floating point first avoids a 64-bit overflow of f * correction: 100 MHz over 10
  // MHz with correction 25 gives 250.
  return static_cast<int64_t>(static_cast<double>(f) / static_cast<double>(xoFrequency) * correction);
}

SerialLink::ComLister systemComLister() {
  return [](std::vector<std::string>& numbers) { return listserialCOM().listCOMPorts(numbers); };
}

}  // namespace boardsettings
