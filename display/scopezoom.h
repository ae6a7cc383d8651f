#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/scopetexts.h"

// Zoom rules of the main scope: decade steps on the X span, factor steps on
// Y, the automatic Y range after a start, the remembered zoom and the marker
// zoom. The scope widget only executes ZoomBy / ZoomTo; these decide.
namespace scopezoom {

// ZoomBy factors of one Y step (and one X step without a span) for the
// settings value XYZoomSteps: 1 halves and doubles, anything else 0.9 / 1.1.
std::pair<double, double> zoomFactors(int XYZoomSteps);

// Visible X span in Hz: SA from the visible data range, TSA or a shown scan
// file from the visible tick range; nullopt otherwise.
struct SpanInputs {
  bool saRunning = false;
  bool tsaRunningOrScanShown = false;
  double curMin = 0, curMax = 0, xDataMax = 1;
  int64_t SpanSA = 0;
  double visibleLeft = 0, visibleRight = 0;  // tick units
  int64_t xAxisScale = 1000000;
};
std::optional<double> visibleXSpan(const SpanInputs& in);

// ZoomBy factor of one X zoom-in step on span s (Hz): s shrinks by the
// largest power of ten (10^4 .. 10^9) that still leaves at least that much,
// else by 1000 while more than 2000 Hz remain; nullopt = no step.
std::optional<double> zoomInXFactor(double span);
// ZoomBy factor of one X zoom-out step: s grows by the largest power of ten
// up to 10^9 not above s, at least 1000.
double zoomOutXFactor(double span);

// Y steps: zoom in while the visible range exceeds 0.001; zoom out while the
// limit (twice the upper level limit) is not below the visible range.
bool canZoomInY(double visibleYRange);
int zoomOutYLimit(bool spectrometer, double genericMaxValuedBm, double genericMaxValueSPM);
bool canZoomOutY(double visibleYRange, int limit);

// Fixed Y range applied after a start: -110..0 for radios with manual gain
// (levels in dBm), 0..100 for radios without and spectrometers; nullopt for
// other kinds or without a device.
std::optional<std::pair<double, double>> autoYRange(int deviceCategory, bool saGainManual);

// What the automatic Y zoom does on a finished sweep.
enum class AutoZoomAction { None, ApplyY, AlignWaterfall };
// The counter of the automatic Y zoom: armed at a start, it applies the Y
// zoom on the first two sweeps and aligns the waterfall on the eighth.
class AutoZoomYCounter {
 public:
  void arm() { counter_ = 1; }
  AutoZoomAction onSweep();
  int value() const { return counter_; }

 private:
  int counter_ = 0;
};
// On ApplyY: restore the saved zoom unless the old style is chosen or no Y
// zoom was saved.
bool autoZoomUsesSavedZoom(bool XYZoomOldStyle, double YZoomingMin, double YZoomingMax);

// Y window of a tracking scan at its start: the saved one, or -110 .. 0 dB
// when none was saved (-1 marks an unsaved end; zooming to it would squeeze
// the axis onto a single level).
std::pair<double, double> tsaStartYRange(double YZoomingMinTSA, double YZoomingMaxTSA);

// True when the X zoom window differs from the axis's end ticks.
bool isScopeXZoomed(double zoomMin, double zoomMax, double leftTick, double rightTick);

// The saved X zoom is put back only on an unchanged frequency axis.
bool restoreXZoom(double XZoomingMin, double XZoomingMax, double XMinTickValue, double XMaxTickValue,
                  double leftTick, double rightTick);

// The two zoom readouts (LXYZoom, LZoomDiv).
struct ZoomLabels {
  std::string axisLabel;
  std::string divLabel;
};
struct ZoomLabelInputs {
  bool saRunning = false;
  bool tsaRunning = false;
  int zoomAxis = 1;  // 1 Y, 0 X
  // X readout
  double gridMin = 0, gridMax = 0;
  std::optional<double> xStepValue;  // step proportion x xAxisScale; nullopt = scope error
  scopetexts::UnitContext units;
  // Y readout
  std::optional<double> yStep;             // nullopt = scope error
  std::optional<std::string> yUnit;        // nullopt = no unit source
};
ZoomLabels zoomLabels(const ZoomLabelInputs& in, const numformat::Separators& seps = numformat::screenSeparators());

// The Reset button: the old style unzooms the axis of the zoom knob,
// releases the zoom lock and the hold; the new style, only while a mode
// runs, unzooms X and lets the Y window follow the mean level for 3 s.
struct ResetAction {
  bool releaseZoomLock = false, unzoomY = false, unzoomX = false, resetHold = false;
  bool recentreY = false;
  int recentreMs = 0;
};
ResetAction resetZoomClick(bool XYZoomOldStyle, int zoomAxis, bool saOrTsaRunning);
// The Y window at its height, centred on the mean level.
std::pair<double, double> recentredYWindow(double zoomMin, double zoomMax, double meanLevel);

// The X title rebuilt at most once a second after sweeps.
class ThrottledLabel {
 public:
  // True when the rebuild is due at nowSeconds; re-arms the deadline.
  bool due(int64_t nowSeconds) {
    if (nowSeconds < deadline_) return false;
    deadline_ = nowSeconds + 1;
    return true;
  }

 private:
  int64_t deadline_ = 0;
};

// X range (Hz) of the zoom on an SA marker: the scan points strictly within
// f +- span/2, widened by half their spread; nullopt when it does not fit.
std::optional<std::pair<int64_t, int64_t>> markerZoomRange(const std::vector<int64_t>& pointHz, int64_t f,
                                                           int64_t span);

// Undo decision of the marker zoom.
enum class MarkerZoomUndo { Keep, RestoreAndClear, ClearOnly };
struct MarkerZoomState {
  bool saRunningWithPoints = false;
  int currentId = -1, currentChannel = -1;
  int zoomId = -1, zoomChannel = -1;
};
MarkerZoomUndo markerZoomUndo(const MarkerZoomState& s, bool sameOnly);

}  // namespace scopezoom
