#pragma once
// One record per SA display point, filled by the engine and the spectrum
// processor, read by the display, markers, exports and remote pushes.
#include <cstdint>

struct ScanPoint {
  int64_t freq = 0;
  double level = 0;      // dB
  double maxLevel = 0;   // max-hold level
  double minLevel = 0;   // min-hold level
  double heldLevel = 0;
  double levelCorr1 = 0, levelCorr3 = 0, levelCorr5 = 0;  // corrections for LO harmonics 1, 3, 5
  uint8_t flag = 0;
  int64_t timeNs = 0;
  double chPowerSum = 0;  // linear
  double avgLevel = 0;    // dB
  double peakLevel = 0;   // dB
};
