#pragma once
// The receiver's rate plan and first-mixer shift: pure arithmetic on the
// configuration, the demodulation type and the input rate.
#include <cstdint>

#include "gen/demodconfig.h"

// Demodulation types (the mode box's order).
enum DemodType : int {
  kDemodNone = 0,
  kDemodAM = 1,
  kDemodNFM = 2,
  kDemodFM = 3,
  kDemodFM50 = 4,
  kDemodFM75 = 5,
  kDemodLSB = 6,
  kDemodUSB = 7,
};

inline bool isFMType(int t) { return t >= kDemodNFM && t <= kDemodFM75; }
inline bool isSSBType(int t) { return t == kDemodLSB || t == kDemodUSB; }

struct DemodPlan {
  int fIF = 0;       // IF, Hz (0 for SSB)
  int W = 0;         // IF bandwidth as clamped, Hz
  int vfIF = 0;      // SSB: the virtual IF of this run (the configured one, or fs/4 when fs is low)
  int D = 1;         // decimation after the anti-alias filter
  double fs1 = 0;    // rate after decimation
  double demodStep = 0;  // FM discriminator step (input samples per output)
  double audioStep = 0;  // AM, SSB and the FM broadcast resampler
  int Rd = 0;        // rate of the discriminator or envelope output
};

// The plan of one run for type t at input rate fs with the wanted bandwidth.
DemodPlan planRates(const XimoradioConfig& c, int t, int64_t fs, int wantedBandwidth);

// The first mixer: the shift that puts the tuned frequency F at -fIF
// (F at or above the centre C) or +fIF (below), limited to the usable span
// and quantised to q toward zero (never 0), and the frequency that shift
// actually demodulates.
struct MixerPlan {
  int64_t shift = 0;
  int64_t Feff = 0;
};
MixerPlan planMixer(int64_t F, int64_t C, int fIF, int64_t fs, double spanFactor, int q);
