/*
 * Adapts the scope's marker requests to the marker core. Most calls go straight to Markers with
 * the arguments reordered, the current marker and the type lists are read from its tables, and a
 * click that tunes goes to the demodulator instead.
 */
#include "display/scopemarkers.h"

#include <algorithm>

#include "gen/demodcontrol.h"
#include "markers/markers.h"
#include "markers/markertables.h"
#include "markers/recordtable.h"

namespace {

class MarkerRequests : public ScopeMarkers {
 public:
  MarkerRequests(Markers& m, DemodControl* demod) : m_(m), demod_(demod) {}
  SAMarkerRef currentSAMarker() override {
    SAMarkerRef r;
    const int id = m_.getCurSAMarkerID(), ch = m_.getCurSAMarkerChannel();
    // Either id missing returns the default reference, so a caller does not see a marker without
    // its channel.
    if (id == -1 || ch == -1) return r;
    r.markerID = id;
    r.channel = ch;
    // A negative span from the table is reported as 0.
    r.span = std::max<int64_t>(0, m_.tables.getSAMarkerSpan(ch, id));
    r.reqFrequency = m_.tables.getSAMarkerReqFrequency(ch, id);
    return r;
  }
  // Markers takes the type before the frequency; both are integers, so swapping them would still
  // compile.
  void addSAMarker(int channel, int64_t frequency, int type) override { m_.addSAMarker(channel, type, frequency); }
  void addTimeMarker(int channel, double timeNs, int begin, int end) override {
    m_.addTimeMarker(channel, begin, end, timeNs);
  }
  void addTSAMarker(int channel, int64_t frequency) override { m_.addTSAMarker(channel, 0, frequency); }
  void tuneMarkerToClick(int64_t frequency) override {
    if (demod_) demod_->tuneMarkerToClick(frequency);
  }
  bool findSABandMarkerAt(int channel, int64_t frequency, int type) override {
    return m_.findSABandMarkerAt(channel, type, frequency);
  }
  void stepSAMarker(int dir) override { m_.stepSAMarker(dir); }
  void stepTSAMarker(int dir) override { m_.stepTSAMarker(dir, 0, 0); }
  void stepTimeMarker(int dir) override { m_.stepTimeMarker(dir); }
  std::vector<std::string> saMarkerTypes() override { return types(*m_.tables.markerTableSAClone, safld::markerType); }
  std::vector<std::string> tsaMarkerTypes() override {
    return types(*m_.tables.markerTableTSAClone, tsafld::markerType);
  }

 private:
  // Walks the table with moveTo and leaves its position on the last record. An empty field becomes
  // "", which keeps the list index equal to the record index.
  static std::vector<std::string> types(RecordTable& t, int field) {
    std::vector<std::string> out;
    for (int i = 0; i < t.recordCount(); ++i) {
      t.moveTo(i);
      out.push_back(fieldAsText(t.value(field)).value_or(""));
    }
    return out;
  }
  // Neither the core nor the demodulator is owned; both must outlive this object.
  Markers& m_;
  DemodControl* demod_;
};

}  // namespace

std::unique_ptr<ScopeMarkers> makeScopeMarkerRequests(Markers& core, DemodControl* demod) {
  return std::make_unique<MarkerRequests>(core, demod);
}
