/*
 * Keeps the markers and their groups in index-addressed vectors, with a flag per group slot
 * telling whether it is in use. Markers refer to their group by index, so clearing a group also
 * takes its markers out of every channel. Adding and clearing bump the version; edits through the
 * returned pointers need touch().
 */
#include "markers/drawnmarkers.h"

#include <algorithm>

int DrawnMarkers::addGroup() {
  // A freed slot is reused so that groups do not pile up over a long run.
  for (size_t g = 0; g < alive_.size(); ++g) {
    if (!alive_[g]) {
      alive_[g] = true;
      // The slot still holds the cleared group's look, so it goes back to the defaults.
      groups_[g] = MarkerGroupLook{};
      ++version_;
      return static_cast<int>(g);
    }
  }
  groups_.emplace_back();
  alive_.push_back(true);
  ++version_;
  return static_cast<int>(groups_.size()) - 1;
}

MarkerGroupLook* DrawnMarkers::group(int g) { return groupAlive(g) ? &groups_[size_t(g)] : nullptr; }
const MarkerGroupLook* DrawnMarkers::group(int g) const { return groupAlive(g) ? &groups_[size_t(g)] : nullptr; }

void DrawnMarkers::clearGroup(int g) {
  if (!groupAlive(g)) return;
  // The markers must go before the slot is freed, or the slot's next group would inherit them.
  for (auto& list : lists_) {
    list.erase(std::remove_if(list.begin(), list.end(), [g](const ChannelMarker& m) { return m.group == g; }),
               list.end());
  }
  alive_[size_t(g)] = false;
  ++version_;
}

int DrawnMarkers::addMarker(int channel, int g, int position) {
  if (channel < 0 || channel >= channelCount() || !groupAlive(g)) return -1;
  // IDs count up per channel and are not handed out again, so a stale ID finds nothing instead of
  // a newer marker.
  const int id = nextId_[size_t(channel)]++;
  lists_[size_t(channel)].push_back(ChannelMarker{id, g, position});
  ++version_;
  return id;
}

const std::vector<ChannelMarker>& DrawnMarkers::markers(int channel) const {
  // Static, so that the returned reference outlives the call.
  static const std::vector<ChannelMarker> none;
  if (channel < 0 || channel >= channelCount()) return none;
  return lists_[size_t(channel)];
}

ChannelMarker* DrawnMarkers::find(int channel, int id) {
  if (channel < 0 || channel >= channelCount()) return nullptr;
  for (ChannelMarker& m : lists_[size_t(channel)])
    if (m.id == id) return &m;
  return nullptr;
}

const ChannelMarker* DrawnMarkers::find(int channel, int id) const {
  return const_cast<DrawnMarkers*>(this)->find(channel, id);
}

const ChannelMarker* DrawnMarkers::at(int channel, int index) const {
  const auto& list = markers(channel);
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return &list[size_t(index)];
}

int DrawnMarkers::liveGroupCount() const { return static_cast<int>(std::count(alive_.begin(), alive_.end(), true)); }
