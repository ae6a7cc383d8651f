/*
 * Joins a colour legend, an optional section name and the temperatures into one hint text.
 */
#include "devices/temphint.h"

#include <cstdio>

namespace temphint {

// A spectrometer needs t[0] to t[2] filled in, other devices t[0] and t[1].
std::string text(bool spectrometer, const std::string& section, const double t[4]) {
  std::string s = spectrometer ? "Yellow=Warm up\nGreen=Steady state\n\n"
                               : "Yellow=Warm up\nGreen=Steady state\nOrange=Warning\nRed=Too high\n\n";
  if (!section.empty()) s += section + "\n\n";
  char b[128];
  if (spectrometer)
    std::snprintf(b, sizeof b, "AS72651 %.2f°C\nAS72652 %.2f°C\nAS72653 %.2f°C", t[0], t[1], t[2]);
  else
    std::snprintf(b, sizeof b, "FPGA %.2f°C\nTSCV %.2f°C", t[0], t[1]);
  return s + b;
}

}  // namespace temphint
