#pragma once
// The offset mode (scan method) of the tracking analyser and the sweeper
// (setting FTXRXOffset): where the frequency offset applies, or which
// multiplier or harmonic method is in use.
#include <cstdint>

enum OffsetMode : int32_t {
  kOffsetOnRX = 0,
  kOffsetOnTX = 1,
  kOffsetMultiplier = 2,
  kOffsetHarmonicRX = 3,  // harmonic method, offset on RX
  kOffsetHarmonicTX = 4,  // harmonic method, offset on TX
};

// The harmonic scan methods (offset on RX or on TX).
inline bool isHarmonicOffset(int m) { return m == kOffsetHarmonicRX || m == kOffsetHarmonicTX; }
