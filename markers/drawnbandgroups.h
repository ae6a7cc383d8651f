/*
 * Turns requests addressed by channel and marker ID into edits of the drawn-marker model. A
 * request writes only when the marker is found and the value differs, and only then bumps the
 * model's version, so repeating one causes no redraw.
 */
#pragma once
// The band markers' drawn groups in the marker core's drawn-marker model.
#include "markers/bandmarkers.h"
#include "markers/drawnmarkers.h"

class DrawnBandGroups : public BandMarkerGroups {
 public:
  explicit DrawnBandGroups(DrawnMarkers& model) : model_(model) {}
  void showGroup(int channel, int markerID, bool visible) override {
    if (MarkerGroupLook* g = look(channel, markerID); g && g->visible != visible) {
      g->visible = visible;
      model_.touch();
    }
  }
  void setGroupLabel(int channel, int markerID, const std::string& text) override {
    if (MarkerGroupLook* g = look(channel, markerID); g && g->label != text) {
      g->label = text;
      model_.touch();
    }
  }
  void placeMarker(int channel, int markerID, int pointIndex) override {
    if (ChannelMarker* m = model_.find(channel, markerID); m && m->position != pointIndex) {
      m->position = pointIndex;
      model_.touch();
    }
  }

 private:
  // The look belongs to the marker's group, so markers sharing a group change together. An unknown
  // marker or a cleared group gives null.
  MarkerGroupLook* look(int channel, int markerID) {
    ChannelMarker* m = model_.find(channel, markerID);
    return m ? model_.group(m->group) : nullptr;
  }
  DrawnMarkers& model_;
};
