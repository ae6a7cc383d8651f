#pragma once
// What the scope's clicks, keys and zoom ask of the markers, in one place.
// The marker core answers them (makeScopeMarkerRequests); PendingScopeMarkers
// stands in while no marker core is attached: it keeps the current SA marker
// and records nothing else.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DemodControl;
class Markers;

struct SAMarkerRef {
  int markerID = -1, channel = -1;  // -1 while no marker is current
  int64_t span = 0, reqFrequency = 0;
};

class ScopeMarkers {
 public:
  virtual ~ScopeMarkers() = default;
  virtual SAMarkerRef currentSAMarker() = 0;
  // type 0: a user marker.
  virtual void addSAMarker(int channel, int64_t frequency, int type) = 0;
  virtual void addTimeMarker(int channel, double timeNs, int begin, int end) = 0;
  virtual void addTSAMarker(int channel, int64_t frequency) = 0;
  // The demodulator's marker to the clicked frequency.
  virtual void tuneMarkerToClick(int64_t frequency) = 0;
  // A band marker of the given type on the channel covers the frequency.
  virtual bool findSABandMarkerAt(int channel, int64_t frequency, int type) = 0;
  // dir 1 down / left, 2 up / right.
  virtual void stepSAMarker(int dir) = 0;
  virtual void stepTSAMarker(int dir) = 0;
  virtual void stepTimeMarker(int dir) = 0;
  // The "markerType" field of each record of the SA or TSA marker table.
  virtual std::vector<std::string> saMarkerTypes() = 0;
  virtual std::vector<std::string> tsaMarkerTypes() = 0;
};

class PendingScopeMarkers : public ScopeMarkers {
 public:
  SAMarkerRef current;
  SAMarkerRef currentSAMarker() override { return current; }
  void addSAMarker(int, int64_t, int) override {}
  void addTimeMarker(int, double, int, int) override {}
  void addTSAMarker(int, int64_t) override {}
  void tuneMarkerToClick(int64_t) override {}
  bool findSABandMarkerAt(int, int64_t, int) override { return false; }
  void stepSAMarker(int) override {}
  void stepTSAMarker(int) override {}
  void stepTimeMarker(int) override {}
  std::vector<std::string> saMarkerTypes() override { return {}; }
  std::vector<std::string> tsaMarkerTypes() override { return {}; }
};

// The requests answered by the marker core; demod: where a click tunes the
// demod marker (none: nowhere).
std::unique_ptr<ScopeMarkers> makeScopeMarkerRequests(Markers& core, DemodControl* demod = nullptr);
