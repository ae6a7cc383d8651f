#pragma once
// The range of an additional Y axis of a tracking scan that is not locked to
// the main axis: it covers the values of its trace (completed and live
// sweeps) with a small margin, rounded out to whole steps of the span's
// decade, and afterwards only grows when a sweep leaves it; a new start
// fits it again. Free of the window system.
#include <optional>
#include <span>

namespace extraaxis {

struct Range {
  double min = 0, max = 1;
  bool operator==(const Range&) const = default;
};

// The axis's new range, or none when it stays: no finite value, or a fitted
// axis that already holds every value.
std::optional<Range> unlockedRange(std::span<const double> values, const Range& current, bool fitted);

}  // namespace extraaxis
