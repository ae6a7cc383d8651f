#pragma once
// One record per SA display point, filled by the engine and the spectrum
// processor, read by the display, markers, exports and remote pushes.
// The field order is part of the contract: exports and the remote pushes
// walk the records as laid out here.
#include <cstdint>

struct ScanPoint {
  int64_t frequency = 0;           // Hz
  double level = 0;                // dB (dBm after corrections), video filtered
  double maxHold = 0;              // dB
  double minHold = 0;              // dB
  double held = 0;                 // dB, frozen when the hold is switched on
  double powerSum = 0;             // linear sum of the "Average" video filter
  double antennaFactor = 0;        // dB, 0 when no table
  double cableFactor = 0;          // dB, 0 when no table
  double fourPiOverLambda2 = 0;    // 1/m2
  double correction1 = 0;          // dB, reception on the fundamental
  double correction3 = 0;          // dB, reception on the 3rd harmonic
  double correction5 = 0;          // dB, reception on the 5th harmonic
  bool gainManual = false;         // the RX gain mode was "manual" at build time
  double timeNs = 0;               // offset of the point within one frame
  double foldingPowerSum = 0;      // linear, cumulative folding (threaded mode)
  double averageDb = 0;            // dB, waterfall maximum-hold plot (threaded mode)
  double peak = 0;                 // dB, same condition
};
