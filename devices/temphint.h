#pragma once
// The hint of a device temperature LED: what the colours mean, then the
// device's temperatures (a spectrometer's three sensors, else the FPGA and
// transceiver). With several devices a section name says which device the
// LED belongs to.
#include <string>

namespace temphint {

// section: "" for a single device.
std::string text(bool spectrometer, const std::string& section, const double t[4]);

// The section of the first device's LED: none with one device.
inline std::string device1Section(bool spectrometer, int multdevices) {
  if (multdevices == 0) return "";
  return spectrometer ? "Device 1" : "Device RX";
}

}  // namespace temphint
