/*
 * Zooms the scope's axes, undoes the X zoom, and saves and restores the zoom window, with factors
 * and limits taken from scopezoom. Given a span, the X functions compute the factor from it and
 * can take the second X axis along; without one they apply the caller's factor to X alone. A zoom
 * function that returns false has left the scope unchanged.
 */
#include "gui/display/scopezoom_ui.h"

namespace scopezoomops {

namespace {
double visibleRange(const Scope& s, ScopeAxisId id) { return s.currentMax(id) - s.currentMin(id); }

void zoomX(Scope& s, double factor, bool secondaryVisible) {
  s.ZoomBy(ScopeAxisId::X, factor);
  if (secondaryVisible) s.ZoomBy(ScopeAxisId::X2, factor);
}
}  // namespace

bool zoomInX(Scope& s, std::optional<double> span, double zoomInFactor, bool secondaryVisible) {
  if (visibleRange(s, ScopeAxisId::X) < 1) return false;  // less than a point left
  if (!span) {
    s.ZoomBy(ScopeAxisId::X, zoomInFactor);
    return true;
  }
  const auto f = scopezoom::zoomInXFactor(*span);
  if (!f) return false;
  zoomX(s, *f, secondaryVisible);
  return true;
}

bool zoomOutX(Scope& s, std::optional<double> span, double zoomOutFactor, bool secondaryVisible) {
  if (!span) {
    s.ZoomBy(ScopeAxisId::X, zoomOutFactor);
    return true;
  }
  zoomX(s, scopezoom::zoomOutXFactor(*span), secondaryVisible);
  return true;
}

void unzoomXAxis(Scope& s, bool secondaryVisible) {
  const ScopeAxis& x = s.axis(ScopeAxisId::X);
  // Repeats a large zoom-out until the visible range equals the data range and the scope reports
  // no zoom. The comparison of doubles is exact, so the limit of 100 rounds ends the loop if
  // equality is never reached.
  for (int i = 0; i < 100; ++i) {
    if (visibleRange(s, ScopeAxisId::X) == x.dataMax - x.dataMin && !s.isZoomed(ScopeAxisId::X)) break;
    zoomX(s, 1000, secondaryVisible);
  }
}

bool zoomInY(Scope& s, double zoomInFactor) {
  if (!scopezoom::canZoomInY(visibleRange(s, ScopeAxisId::Y))) return false;
  s.ZoomBy(ScopeAxisId::Y, zoomInFactor);
  return true;
}

bool zoomOutY(Scope& s, double zoomOutFactor, int limit) {
  if (!scopezoom::canZoomOutY(visibleRange(s, ScopeAxisId::Y), limit)) return false;
  s.ZoomBy(ScopeAxisId::Y, zoomOutFactor);
  return true;
}

SavedZoom saveScopeZoom(const Scope& s) {
  SavedZoom z;
  z.XZoomingMin = s.zoomMin(ScopeAxisId::X);
  z.XZoomingMax = s.zoomMax(ScopeAxisId::X);
  z.YZoomingMin = s.zoomMin(ScopeAxisId::Y);
  z.YZoomingMax = s.zoomMax(ScopeAxisId::Y);
  z.XMinTickValue = s.axis(ScopeAxisId::X).tickMin;
  z.XMaxTickValue = s.axis(ScopeAxisId::X).tickMax;
  return z;
}

void restoreScopeZoom(Scope& s, const SavedZoom& z) {
  s.ZoomTo(ScopeAxisId::Y, z.YZoomingMin, z.YZoomingMax);
  const ScopeAxis& x = s.axis(ScopeAxisId::X);
  // Y is restored in either case, but X only if restoreXZoom accepts the saved window for the
  // current tick range; otherwise X is fully unzoomed.
  if (scopezoom::restoreXZoom(z.XZoomingMin, z.XZoomingMax, z.XMinTickValue, z.XMaxTickValue, x.tickMin,
                              x.tickMax)) {
    s.ZoomTo(ScopeAxisId::X, z.XZoomingMin, z.XZoomingMax);
    s.ZoomBy(ScopeAxisId::X, 1.0);
  } else {
    unzoomXAxis(s, false);
  }
}

bool isScopeXZoomed(const Scope& s) {
  const ScopeAxis& x = s.axis(ScopeAxisId::X);
  return scopezoom::isScopeXZoomed(s.zoomMin(ScopeAxisId::X), s.zoomMax(ScopeAxisId::X), x.tickMin, x.tickMax);
}

std::optional<std::pair<double, double>> zoomLockRange(const Scope& s) {
  if (!isScopeXZoomed(s)) return std::nullopt;
  return std::make_pair(s.zoomMin(ScopeAxisId::X), s.zoomMax(ScopeAxisId::X));
}

// An empty range means that X was not zoomed when it was taken, and leaves the present zoom alone.
void restoreZoomLockRange(Scope& s, const std::optional<std::pair<double, double>>& r) {
  if (r) s.ZoomTo(ScopeAxisId::X, r->first, r->second);
}

}  // namespace scopezoomops
