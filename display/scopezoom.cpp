/*
 * Decides how far the scope zooms and when a zoom is applied, restored or undone. Apart from the
 * sweep counter, which must be armed before it does anything, these are pure functions of their
 * arguments. An X step first needs the span from visibleXSpan, which the step functions turn into
 * a factor: below 1 narrows the view, above 1 widens it. An empty optional means there is nothing
 * to do.
 */
#include "display/scopezoom.h"

#include <cmath>
#include <tuple>

#include "display/unittexts.h"

namespace scopezoom {

std::pair<double, double> zoomFactors(int XYZoomSteps) {
  if (XYZoomSteps == 1) return {0.5, 2.0};
  return {0.9, 1.1};
}

std::optional<double> visibleXSpan(const SpanInputs& in) {
  if (in.saRunning) {
    // The data range is scaled to Hz by SpanSA / xDataMax, so a zero maximum has to be refused.
    // Data 100 to 300 of 1000 on a 10 MHz span gives 2 MHz.
    if (in.xDataMax == 0) return std::nullopt;
    return (in.curMax - in.curMin) * static_cast<double>(in.SpanSA) / in.xDataMax;
  }
  if (in.tsaRunningOrScanShown) return (in.visibleRight - in.visibleLeft) * static_cast<double>(in.xAxisScale);
  return std::nullopt;
}

namespace {
// Must stay in descending order, because both step functions take the first entry that fits.
const double kDecades[] = {1e9, 1e8, 1e7, 1e6, 1e5, 1e4};
}

std::optional<double> zoomInXFactor(double s) {
  if (s <= 0) return std::nullopt;
  double d = 0;
  for (double c : kDecades) {
    // Holds from about twice the decade upwards. At 20 MHz the step is 10 MHz and the factor 0.5;
    // at 15 MHz only 1 MHz fits, giving 14/15.
    if (std::ceil(s - c) >= c) {
      d = c;
      break;
    }
  }
  if (d == 0) {
    if (s - 1000 > 1000)
      d = 1000;
    else
      return std::nullopt;
  }
  return (s - d) / s;
}

// Not an exact inverse of zooming in: 15 MHz shrinks to 14 MHz, but 14 MHz grows by 10 MHz to 24
// MHz. An empty span gives the neutral factor 1.
double zoomOutXFactor(double s) {
  if (s <= 0) return 1.0;
  double d = 1000;
  for (double c : kDecades) {
    if (std::ceil(s) >= c) {
      d = c;
      break;
    }
  }
  return (s + d) / s;
}

bool canZoomInY(double visibleYRange) { return visibleYRange > 0.001; }

int zoomOutYLimit(bool spectrometer, double genericMaxValuedBm, double genericMaxValueSPM) {
  if (spectrometer) return static_cast<int>(std::trunc(2 * (genericMaxValueSPM + 1)));
  return static_cast<int>(std::trunc(2 * genericMaxValuedBm));
}

bool canZoomOutY(double visibleYRange, int limit) { return limit >= visibleYRange; }

std::optional<std::pair<double, double>> autoYRange(int deviceCategory, bool saGainManual) {
  // Relies on the numeric order of the category constants: a kind numbered between these two
  // counts as a radio.
  if (deviceCategory >= kCategorySDR && deviceCategory <= kCategorySynthesizer) {
    if (saGainManual) return std::make_pair(-110.0, 0.0);
    return std::make_pair(0.0, 100.0);
  }
  if (deviceCategory == kCategorySpectrometer) return std::make_pair(0.0, 100.0);
  return std::nullopt;
}

// Arming sets 1. The first sweep leaves 2, the second passes through 3 to 4, and the eighth
// reaches 10 and parks at 11. At 0 and 11 sweeps have no effect.
AutoZoomAction AutoZoomYCounter::onSweep() {
  AutoZoomAction action = AutoZoomAction::None;
  if (counter_ == 1 || counter_ == 2) {
    ++counter_;
    action = AutoZoomAction::ApplyY;
  }
  // The second sweep already starts the count towards the waterfall
  // alignment, which falls on the eighth sweep after arming.
  if (counter_ >= 3 && counter_ < 10) {
    ++counter_;
    if (counter_ == 10) {
      counter_ = 11;  // done until the next arming
      return AutoZoomAction::AlignWaterfall;
    }
  }
  return action;
}

bool autoZoomUsesSavedZoom(bool XYZoomOldStyle, double YZoomingMin, double YZoomingMax) {
  // Both ends must be -1 to count as unsaved, whereas tsaStartYRange falls back when either one
  // is.
  return !(XYZoomOldStyle || (YZoomingMin == -1 && YZoomingMax == -1));
}

std::pair<double, double> tsaStartYRange(double YZoomingMinTSA, double YZoomingMaxTSA) {
  if (YZoomingMinTSA == -1 || YZoomingMaxTSA == -1) return {-110.0, 0.0};
  return {YZoomingMinTSA, YZoomingMaxTSA};
}

bool isScopeXZoomed(double zoomMin, double zoomMax, double leftTick, double rightTick) {
  if (zoomMin < leftTick) return false;
  // The tolerance keeps rounding in the axis arithmetic from counting as a zoom.
  return std::fabs(zoomMin - leftTick) >= 1e-6 || std::fabs(zoomMax - rightTick) >= 1e-6;
}

bool restoreXZoom(double XZoomingMin, double XZoomingMax, double XMinTickValue, double XMaxTickValue,
                  double leftTick, double rightTick) {
  if (XZoomingMin == -1 || XZoomingMax == -1) return false;
  return leftTick == XMinTickValue && rightTick == XMaxTickValue;
}

ZoomLabels zoomLabels(const ZoomLabelInputs& in, const numformat::Separators& seps) {
  if (!in.saRunning && !in.tsaRunning) return {in.zoomAxis == 1 ? "YZoom" : "XZoom", ""};
  std::string value, unit;
  if (in.zoomAxis == 0) {
    // The division test applies to the SA alone; if it fails, dashes replace the step width.
    if (in.saRunning && !scopetexts::divisionTestPasses(in.gridMin, in.gridMax)) {
      value = "-";
      unit = "-";
    } else {
      if (!in.xStepValue) return {"", ""};
      std::tie(value, unit) = scopetexts::xDivisionParts(*in.xStepValue, in.units, seps);
    }
  } else {
    if (!in.yStep || !in.yUnit) return {"", ""};
    value = numformat::printf("%.4g", *in.yStep);
    unit = *in.yUnit;
  }
  return {unit + "/div", value + "\n" + unit};
}

ResetAction resetZoomClick(bool XYZoomOldStyle, int zoomAxis, bool saOrTsaRunning) {
  ResetAction a;
  if (XYZoomOldStyle) {
    a.releaseZoomLock = true;
    a.unzoomY = zoomAxis == 1;
    a.unzoomX = zoomAxis != 1;
    a.resetHold = true;
    return a;
  }
  if (saOrTsaRunning) {
    a.unzoomX = true;
    a.recentreY = true;
    a.recentreMs = 3000;
  }
  return a;
}

// Keeps the height and moves the centre: -110 to 0 with a mean of -60 becomes -115 to -5.
std::pair<double, double> recentredYWindow(double zoomMin, double zoomMax, double meanLevel) {
  const double half = (zoomMax - zoomMin) / 2;
  return {meanLevel - half, meanLevel + half};
}

// The points must be in ascending order, since the first and last serve as the scan limits. With
// points every 100 kHz, f at 100 MHz and a 400 kHz span, 99.9 to 100.1 MHz lie inside, and half
// their spread widens that to 99.8 to 100.2 MHz.
std::optional<std::pair<int64_t, int64_t>> markerZoomRange(const std::vector<int64_t>& hz, int64_t f, int64_t span) {
  if (hz.empty() || span <= 0 || f <= 0) return std::nullopt;
  if (f < hz.front() || f > hz.back()) return std::nullopt;
  const int64_t lo = f - span / 2, hi = f + span / 2;
  long h = -1, a = -1;
  for (size_t i = 0; i < hz.size(); ++i) {
    if (hz[i] > lo && hz[i] < hi) {
      if (h < 0) h = static_cast<long>(i);
      a = static_cast<long>(i);
    }
  }
  if (h < 0) return std::nullopt;
  const int64_t half = (hz[static_cast<size_t>(a)] - hz[static_cast<size_t>(h)]) / 2;
  const int64_t low = hz[static_cast<size_t>(h)] - half;
  const int64_t high = hz[static_cast<size_t>(a)] + half;
  // A range reaching past the scan is refused, not clipped.
  if (low < hz.front() || high > hz.back()) return std::nullopt;
  // A single point inside the span has no spread, so low equals high and is refused here.
  if (!(static_cast<double>(low) * 1e-6 < static_cast<double>(high) * 1e-6)) return std::nullopt;
  return std::make_pair(low, high);
}

MarkerZoomUndo markerZoomUndo(const MarkerZoomState& s, bool sameOnly) {
  if (s.saRunningWithPoints && s.currentId != -1 && s.currentChannel != -1) {
    if (s.zoomId == -1 || s.zoomChannel == -1) return MarkerZoomUndo::Keep;
    // With sameOnly the zoom is undone on the marker it was made for; without it, on a different
    // marker.
    const bool same = s.currentId == s.zoomId && s.currentChannel == s.zoomChannel;
    if (sameOnly && !same) return MarkerZoomUndo::Keep;
    if (!sameOnly && same) return MarkerZoomUndo::Keep;
    return MarkerZoomUndo::RestoreAndClear;
  }
  return MarkerZoomUndo::ClearOnly;
}

}  // namespace scopezoom
