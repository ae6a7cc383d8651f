#include "platform/windowfit.h"

#include <algorithm>
#include <cstdint>

namespace windowfit {

Rect fitInside(Rect w, const Rect& a, int minWidth, int minHeight) {
  if (a.width <= 0 || a.height <= 0) return w;
  // 64-bit sums: a stored position may be anywhere in the int range.
  const auto fit = [](int pos, int size, int from, int room) {
    const int64_t last = std::max<int64_t>(from, static_cast<int64_t>(from) + room - size);
    return static_cast<int>(std::clamp<int64_t>(pos, from, last));
  };
  w.width = std::max(std::clamp(w.width, 1, a.width), minWidth);
  w.height = std::max(std::clamp(w.height, 1, a.height), minHeight);
  w.left = fit(w.left, w.width, a.left, a.width);
  w.top = fit(w.top, w.height, a.top, a.height);
  return w;
}

}  // namespace windowfit
