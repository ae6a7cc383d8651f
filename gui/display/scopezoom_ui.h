#pragma once
#include <optional>
#include <utility>

#include "display/scopezoom.h"
#include "gui/widgets/scope.h"

// Zoom steps of the main scope, executed on the scope.
namespace scopezoomops {

// One X step in or out. span is the visible span in Hz (nullopt when no
// mode gives one: then the plain factor applies). Returns whether the
// zoom changed.
bool zoomInX(Scope& s, std::optional<double> span, double zoomInFactor, bool secondaryVisible);
bool zoomOutX(Scope& s, std::optional<double> span, double zoomOutFactor, bool secondaryVisible);
// X fully out (and the secondary X axis when visible).
void unzoomXAxis(Scope& s, bool secondaryVisible);
// One Y step; zoom out only up to the level limit.
bool zoomInY(Scope& s, double zoomInFactor);
bool zoomOutY(Scope& s, double zoomOutFactor, int limit);

// The remembered zoom (X in tick units, Y in levels, -1 = none).
struct SavedZoom {
  double XZoomingMin = -1, XZoomingMax = -1, YZoomingMin = -1, YZoomingMax = -1;
  double XMinTickValue = -1, XMaxTickValue = -1;
};
SavedZoom saveScopeZoom(const Scope& s);
// Y comes back always; X only on an unchanged frequency axis, else X is
// unzoomed.
void restoreScopeZoom(Scope& s, const SavedZoom& z);
bool isScopeXZoomed(const Scope& s);

// What the zoom lock keeps while a new frequency axis is laid: the visible X
// window (tick units) when X is zoomed, none otherwise. Y is not part of it:
// a new frequency axis leaves the level axis as it is.
std::optional<std::pair<double, double>> zoomLockRange(const Scope& s);
void restoreZoomLockRange(Scope& s, const std::optional<std::pair<double, double>>& r);

}  // namespace scopezoomops
