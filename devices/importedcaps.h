#pragma once
// What the import of the connected devices' capabilities sets beside the
// settings, and the engine's recomputations that follow it.
#include <cstdint>
#include <string>

// The main window's values that the import sets and that are not settings.
struct ImportedCaps {
  int32_t txBlockLength = 0;
  int32_t sTXBuffer = 0;
  int32_t fCWImported = 0;
  int32_t rxBlockLength = 0;
  int64_t MinCamp = 0;
  double saRXGainRange[2] = {0, 0};
  double tsaRXGainRange[2] = {0, 0};
  int64_t txTSARange[2] = {0, 0};
  uint8_t capsImported = 0;
  // The active SA marker file (the spectrometer's own, or the SA one).
  std::string activeSAMarkerFile;
};

// The engine's recomputations that follow an import; the engine implements
// them (the bodies here are an engine that recomputes nothing).
class CapsRecompute {
 public:
  virtual ~CapsRecompute() = default;
  virtual void normalizeOffsetMultiplier() {}
  virtual void calcTSARangeForScanMethod() {}
  virtual void calcfStep() {}
  // The import has the TX device's TSA range and the RX gain range by now.
  virtual void calcHarmonicFreqLimits(const ImportedCaps& /*caps*/) {}
  // The offset kept in the TSA range; applyOffsetMode runs when it is not 0.
  virtual int64_t clampOffsetToTSARange(int64_t offset) { return offset; }
  virtual void applyOffsetMode() {}
};
