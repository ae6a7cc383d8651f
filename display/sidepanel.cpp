/*
 * Moves the side panel towards open or closed by a limited number of pixels per tick, following
 * the pending request. The closed flag is not changed here; the caller learns the end from the
 * step's result.
 */
#include "display/sidepanel.h"

#include <algorithm>

namespace sidepanel {

int slideStepPixels(bool boostSA, bool fastCycleDisabled, bool useVrSAThread) {
  return boostSA && !fastCycleDisabled && useVrSAThread ? 1000 : 30;
}

bool Slide::canResize(int newSize) {
  if (newSize > panelOpenWidth) return false;
  // The first offer has no predecessor and leaves the direction alone; an equal size counts as
  // shrinking.
  if (lastOffered_ != -1) splitterShrinking = lastOffered_ >= newSize;
  lastOffered_ = newSize;
  return true;
}

SlideStep Slide::step(int width, int minSize, int stepPixels) {
  SlideStep s;
  s.width = width;
  // A request the panel already meets stays pending, without effect.
  if (panelSlideRequest == 1 && width > minSize) {
    // Clamping makes the last step land exactly on the limit, which the equality test below needs
    // to end the request.
    s.width = std::max(minSize, width - stepPixels);
    if (s.width == minSize) {
      panelSlideRequest = 0;
      s.finished = 1;
    }
  } else if (panelSlideRequest == 2 && width < panelOpenWidth) {
    s.hideCompact = true;
    s.width = std::min(panelOpenWidth, width + stepPixels);
    if (s.width == panelOpenWidth) {
      panelSlideRequest = 0;
      s.finished = 2;
    }
  }
  return s;
}

}  // namespace sidepanel
