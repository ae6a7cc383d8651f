#pragma once
// What the marker evaluation calls in its neighbours of the same subsystem,
// as narrow interfaces, so that the marker core includes neither of them.
#include <cstdint>
#include <string>

// Reads a stored marker table into the tables; the marker files implement it.
class MarkerTableReader {
 public:
  virtual ~MarkerTableReader() = default;
  // false, with the reason, when the file could not be read.
  virtual bool loadSAMarkers(const std::string& path, std::string& error) = 0;
  virtual bool loadTSAMarkers(const std::string& path, std::string& error) = 0;
};

// Evaluates a row with Span > 0 (band marker) of the Spectrum trace; the band
// markers implement it.
class BandMarkerEvaluation {
 public:
  virtual ~BandMarkerEvaluation() = default;
  virtual void evalSABandMarker(int channel, int markerID) = 0;
};

// How the marker readouts write frequencies and label the markers; the
// markers implement it for the band markers' labels.
class MarkerTexts {
 public:
  virtual ~MarkerTexts() = default;
  // A frequency in the readouts' unit, and that unit's text.
  virtual std::string frequencyText(int64_t hz) const = 0;
  virtual std::string unitText() const = 0;
  // 0: every marker its full label; 1: only the current marker, the others their ID.
  virtual int labelMode() const = 0;
};
