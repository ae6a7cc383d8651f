#pragma once
// The scan method of the tracking modes (FTXRXOffset): which start/stop pair
// is in force, how the entered offset splits into an RX and a TX offset, the
// RX multiplier, the harmonic factor, the tone offset in force, the clamps
// that keep an offset or multiplier inside the devices' range, the step
// between scan points and the sweeper's TX level for its current point.
//
// The values live in the settings and in the TX engine's scan; this object
// only derives and clamps them. Window thread only.
#include <cstdint>
#include <optional>

#include "devices/activedevices.h"
#include "devices/importedcaps.h"

struct MainSettings;

class sdrdevice;
class TXControl;

// The commands of the Scan menu.
enum class ScanCommand { Fundamental, RXOffset, TXOffset, Multiplier, Harmonic3rd, Harmonic5th };

// The second X axis of a scan with an offset or multiplier in force: the TX
// frequencies of the first and last point, in display units.
struct OffsetAxis {
  bool shown = false;
  int pointMax = 0;
  double first = 0, last = 0;
  bool operator==(const OffsetAxis&) const = default;
};

// It also carries the recomputations that follow an import of the devices'
// capabilities (power control calls them).
class ScanMethod : public CapsRecompute {
 public:
  ScanMethod(MainSettings& s, TXControl& tx, const ActiveDevices& devices);

  // Splits fOffset into fRXOffset / fTXOffset by the method.
  void applyOffsetMode() override;
  // hFactor 1 for the fundamental methods, 3 or 5 for the harmonic ones.
  void normalizeOffsetMultiplier() override;
  // startFreqTSA / stopFreqTSA of the scan from the pair of the method.
  void calcTSARangeForScanMethod() override;
  void selectTXToneOffset();
  int64_t clampOffsetToTSARange(int64_t offset) override;
  // n, or 1 when n times the stop exceeds the TX range.
  int validateMultOffset(int n);
  // The step between scan points (TSAScan::fStep).
  void calcfStep() override;
  // The TX engine's harmonic frequency limits from the imported TSA range
  // and RX gain range.
  void calcHarmonicFreqLimits(const ImportedCaps& caps) override;
  // The sweeper's TX level for the current point (tsaFreq).
  int applyGENTXLevel();
  OffsetAxis offsetAxis() const;

  // A TX device without converter can use its harmonics.
  bool harmonicsAllowed() const;
  // The method after a click on the offset label.
  int nextOffsetMode() const;
  // The method a command leads to from `mode`; none when it does not apply.
  static std::optional<int> commandTarget(ScanCommand c, int mode);
  static bool isHarmonic(int mode) { return mode == 3 || mode == 4; }

 private:
  MainSettings& s_;
  TXControl& tx_;
  DeviceRole rxDevice;
  DeviceRole txDevice;
};
