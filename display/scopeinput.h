#pragma once
// The main scope as an input surface: what a mouse press selects, which
// knob a drag steps, what a key does, the span taken from a marker and the
// state of the peak-finder buttons. Free of the window system: positions
// come in scope pixels with the axis strips' rectangles.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scopeinput {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};

// The scope's strips: the Y axis view (left of the plot) and the X axis view
// (under the plot, from the scope's left edge).
struct Geometry {
  Rect xAxisView, yAxisView;
};

enum class Button { Left, Right, Middle };

// Left press: the axis the zoom knob acts on (nullopt keeps it) and what
// the wheel steps (0 zoom knob, 1 markers).
struct PressSelection {
  std::optional<int> zoomAxis;
  int wheelMode = 0;
};
PressSelection leftPress(const Geometry& g, int x, int y);

// A press arms the drag only away from the plot's left and right edges
// (more than 10 pixels inside).
bool armsDrag(const Geometry& g, int x);

// Whether a move at (x, y) counts: positions outside the scope or on an
// axis strip are ignored.
bool moveCounts(const Geometry& g, int scopeWidth, int scopeHeight, int x, int y);

enum class Knob { Frequency, Span, Zoom };
struct KnobStep {
  Knob knob;
  int dir;
  int zoomAxis = -1;  // for the zoom knob: 0 X, 1 Y
};

struct DragState {
  bool armed = false;
  bool keyHeld = false;
  bool ctrl = false;
  bool leftHeld = false, rightOrMiddleHeld = false;
  bool saRunning = false, zeroSpan = false;
  bool frequencyKnobEnabled = false, spanKnobEnabled = false;
  bool reversed = false;
  int lastX = -1, lastY = -1;
};
struct DragResult {
  std::vector<KnobStep> steps;
  bool gestureUsed = false;
};
// The knob steps of one counted move to (x, y).
DragResult drag(const DragState& s, int x, int y);

enum class KeyAction {
  None,
  Screenshot,
  TuneDown100kHz,
  TuneUp100kHz,
  TimeMarkerLeft,
  TimeMarkerRight,
  SAMarkerDown,
  SAMarkerUp,
  TSAMarkerDown,
  TSAMarkerUp,
  ToggleLevelLine,
  ToggleBandSelection,
  ToggleWhiteScheme,
};
struct KeyState {
  bool screenShotEnable = false;
  bool saRunning = false, tsaRunning = false, genOn = false, sweeperRunning = false;
  bool zeroSpan = false;
  bool rxIsTx = false;  // one device object serves as RX and TX
};
KeyAction keyPress(char key, const KeyState& s);

// The SA span taken from a marker's span: at least spanMin; a whole number of
// MHz stays, any other span grows by 1 MHz.
int64_t spanFromMarker(int64_t span, int64_t spanMin);

// The band of the current SA marker (band cursors 3 and 4, X units) widened
// by 20 on each side holds the mouse's X value.
bool inMarkerBand(double cursor3, double cursor4, double mouseX);

// Down states of the two peak-finder buttons from the marker table's
// "markerType" fields, walked from the first record (empty: not set).
struct PeakFinders {
  bool all = false, highest = false;
};
PeakFinders peakFinders(const std::vector<std::string>& markerTypes);

}  // namespace scopeinput
