#pragma once
// What a loaded scan file brings to the main scope while no tracking mode
// runs: its title, the tick values of the X axis over the file's points and,
// for scans with a frequency offset or multiplier, the second axis with the
// TX frequencies. Free of the window system.
#include <cstdint>
#include <string>

#include "display/scanfile.h"

namespace loadedscan {

// The scope title; gains only for the first file (the scope still has its
// nine channels) of version 1 or later. Empty for an unknown unit factor.
std::string title(const scanfile::ScanHeader& h, bool firstFile);

// Tick values at the first and last point.
struct Ticks {
  double bottom = 0, top = 0;
};
// The main axis: the RX frequencies (offset added for the RX-offset methods).
Ticks xAxisTicks(const scanfile::ScanHeader& h);

// The second axis (TX frequencies): shown for a TX or RX offset or a
// multiplier other than 1; the main axis's caption then reads "RX MHz".
struct OffsetAxis {
  bool shown = false;
  Ticks ticks;
};
OffsetAxis offsetAxis(const scanfile::ScanHeader& h);

}  // namespace loadedscan
