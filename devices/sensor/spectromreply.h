#pragma once
// The parts of the AS7265X sensor's command set that need no port: where
// each value of a data reply goes, how a reply is turned into a spectrum,
// the integration-time value, and the pace of the readings.
#include <array>
#include <cstdint>
#include <string>

namespace spectrom {

constexpr int kChannels = 18;
using Spectrum = std::array<double, kChannels>;

// Calibration modes.
enum CalibMode : int { kCalibOff = 0, kCalibDevice = 1, kCalibCustom = 2 };

// Error codes of a reading that arrived but could not be used.
constexpr int kWrongFieldCount = 101;
constexpr int kBadField = 102;

// Wavelength of each slot in femtometres, longest first (slot 0 is 940 nm).
const std::array<int64_t, kChannels>& slotWavelengths();
// The slot of each reply position: the sensor sends its channels in the
// order of its three dies, not by wavelength.
const std::array<int16_t, kChannels>& channelSlots();

// Turns the reply text of "ATDATA" (modes off and custom: integer counts)
// or "ATCDATA" (mode device: decimal values) into slots. customFactors are
// the per-slot factors of mode custom. 0 and `out` filled, or
// kWrongFieldCount / kBadField with `out` untouched: a spectrum is never
// mixed from two readings.
int parseSpectrumReply(const std::string& reply, int mode, const Spectrum& customFactors, Spectrum& out);

// Three temperatures "a,b,c"; false (out untouched) unless all three read.
bool parseTemperatures(const std::string& reply, std::array<double, 3>& out);

// The "ATINTTIME" value of an integration time: whole 2.8 ms steps, 1..255.
// A small allowance keeps a time made of whole steps (3 x 2.8 is slightly
// below 8.4 in floating point) from losing a step.
int integrationSteps(double ms);

// Milliseconds per spectrum reading, as the status round reports it: the
// average over the period once more than 10 readings were counted in it,
// else the last single interval.
class ReadingPace {
 public:
  // A new connection: nothing counted, no period known.
  void reset(uint64_t nowMs);
  // A data command answered.
  void count(uint64_t nowMs);
  // The once-a-second status round; returns the new period.
  double refresh(uint64_t nowMs);
  double periodMs() const { return periodMs_; }

 private:
  double periodMs_ = -1.0;
  int count_ = 0;
  uint64_t periodStart_ = 0;
  double lastInterval_ = 0.0;
  uint64_t lastReading_ = 0;
};

}  // namespace spectrom
