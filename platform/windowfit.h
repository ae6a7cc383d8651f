#pragma once
// Where a window goes so that it lies wholly inside a screen's usable area.
// Free of the window system: the window layer and the settings restore
// apply it.
namespace windowfit {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The rectangle w made no larger than the area (nor smaller than the least
// size minWidth x minHeight) and moved by the least distance into it. A
// window that cannot shrink enough keeps its left or top edge on the area's.
Rect fitInside(Rect w, const Rect& area, int minWidth = 1, int minHeight = 1);

}  // namespace windowfit
