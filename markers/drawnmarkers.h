#pragma once
// The markers drawn on one scope, as the core keeps them: per channel an
// ordered list of markers (id unique within the list, a point index), and
// marker groups carrying the look (shape, colours, size, label font, label
// text and anchor, visibility). Every drawn row gets a group of its own, so
// removing a row's marker is clearing its group. The window draws this model
// on its scope widget.
#include <cstdint>
#include <string>
#include <vector>

// Group shapes (the scope's list) and label anchors.
enum class MarkerShape : int {
  Point = 0, Circle = 1, Square = 2, Diamond = 3, Plus = 4, Cross = 5, Star = 6, TriangleUp = 7,
  TriangleDown = 8, TriangleLeft = 9, TriangleRight = 10, HorizontalLine = 11, VerticalLine = 12
};
enum class MarkerAnchor : int { LeftTop = 0, RightTop = 3, TopCenter = 6, Default = -1 };
// Which hint the group's mouse-enter shows.
enum class MarkerHint : int { None, SA, Time, TSA, VNA };

struct MarkerGroupLook {
  MarkerShape shape = MarkerShape::TriangleDown;
  uint32_t colour = 0x00FFFF;  // 0x00BBGGRR
  int size = 3;
  int labelFontSize = 8;
  uint32_t labelColour = 0xFFFFFF;
  int labelOffset = 6;
  MarkerAnchor anchor = MarkerAnchor::Default;
  bool visible = true;
  std::string label;
  MarkerHint hint = MarkerHint::None;
};

struct ChannelMarker {
  int id = 0;
  int group = -1;
  int position = 0;  // point index
};

class DrawnMarkers {
 public:
  explicit DrawnMarkers(int channels) : lists_(static_cast<size_t>(channels)) {}

  int channelCount() const { return static_cast<int>(lists_.size()); }
  // A new group; its index stays valid until cleared.
  int addGroup();
  MarkerGroupLook* group(int g);
  const MarkerGroupLook* group(int g) const;
  // Deletes the group's markers from every channel and frees the group.
  void clearGroup(int g);
  // Adds a marker of group g at a point of a channel; its id, -1 for a bad channel or group.
  int addMarker(int channel, int g, int position);
  const std::vector<ChannelMarker>& markers(int channel) const;
  ChannelMarker* find(int channel, int id);
  const ChannelMarker* find(int channel, int id) const;
  // The marker and group of a list index (a click), nullptr when out of range.
  const ChannelMarker* at(int channel, int index) const;
  int liveGroupCount() const;
  // Bumped by every change: the window redraws when it moved.
  uint64_t version() const { return version_; }
  void touch() { ++version_; }
  const std::vector<MarkerGroupLook>& groups() const { return groups_; }
  bool groupAlive(int g) const { return g >= 0 && g < static_cast<int>(alive_.size()) && alive_[size_t(g)]; }

 private:
  std::vector<std::vector<ChannelMarker>> lists_;
  std::vector<int> nextId_ = std::vector<int>(lists_.size(), 0);
  std::vector<MarkerGroupLook> groups_;
  std::vector<bool> alive_;
  uint64_t version_ = 0;
};
