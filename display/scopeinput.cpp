/*
 * Turns mouse and key input on the scope into small result values for the caller to apply, and
 * keeps no state between calls. A left press is tested against the two axis strips, and moveCounts
 * drops positions that drag should not see. drag compares a move with the last position in
 * DragState, so the caller must store that position and the armed flag between moves.
 */
#include "display/scopeinput.h"

#include <cctype>
#include <cstdlib>

namespace scopeinput {

namespace {
// Ends where the X strip begins, so the corner shared by both strips belongs to the X axis.
bool onYStrip(const Geometry& g, int x, int y) {
  return x >= g.yAxisView.left && x < g.yAxisView.right() && y < g.xAxisView.top;
}
bool onXStrip(const Geometry& g, int x, int y) {
  return y >= g.xAxisView.top && y < g.xAxisView.bottom() && x >= g.xAxisView.left;
}
}  // namespace

PressSelection leftPress(const Geometry& g, int x, int y) {
  PressSelection p;
  if (onYStrip(g, x, y)) {
    p.zoomAxis = 1;
    p.wheelMode = 0;
  } else if (x < g.xAxisView.left) {
    // zoomAxis stays nullopt here, so the zoom knob keeps the axis it had.
    p.wheelMode = 1;
  } else if (onXStrip(g, x, y)) {
    p.zoomAxis = 0;
    p.wheelMode = 0;
  } else {
    p.wheelMode = 1;
  }
  return p;
}

bool armsDrag(const Geometry& g, int x) {
  // With left 0, a Y strip 40 wide and an X strip 600 wide, x from 51 to 589 arms the drag.
  return x > g.xAxisView.left + g.yAxisView.width + 10 && x < g.xAxisView.left + g.xAxisView.width - 10;
}

bool moveCounts(const Geometry& g, int scopeWidth, int scopeHeight, int x, int y) {
  if (x < 0 || y < 0 || x >= scopeWidth || y >= scopeHeight) return false;
  return !onYStrip(g, x, y) && !onXStrip(g, x, y);
}

DragResult drag(const DragState& s, int x, int y) {
  DragResult r;
  const int rev = s.reversed ? 1 : -1;
  // Just the direction of the move counts: one call gives at most one step per knob and axis,
  // however far the mouse went.
  const int h = x > s.lastX ? 1 : x < s.lastX ? -1 : 0;
  const int v = y > s.lastY ? 1 : y < s.lastY ? -1 : 0;
  // A last position of -1 means there is no earlier point to compare with. gestureUsed is set even
  // when no step results, for example on a purely vertical move.
  if (s.armed && s.lastX != -1 && s.saRunning && !s.zeroSpan) {
    r.gestureUsed = true;
    if (!s.ctrl && h != 0) {
      if (s.leftHeld && s.frequencyKnobEnabled) r.steps.push_back({Knob::Frequency, h * rev});
      if (s.rightOrMiddleHeld && s.spanKnobEnabled) r.steps.push_back({Knob::Span, h * rev});
    }
  }
  if (s.keyHeld && s.armed && s.lastX != -1) {
    r.gestureUsed = true;
    // The sign is opposite to the frequency and span steps: a move to the right without reversal
    // gives zoom +1 but frequency -1.
    if (s.ctrl && h != 0) r.steps.push_back({Knob::Zoom, -h * rev, 0});
  }
  if (s.keyHeld && s.armed && s.lastY != -1) {
    r.gestureUsed = true;
    if (s.ctrl && v != 0) r.steps.push_back({Knob::Zoom, -v * rev, 1});
  }
  return r;
}

KeyAction keyPress(char key, const KeyState& s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values
  // other than EOF.
  const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  const bool sharedDeviceBusy = s.rxIsTx && (s.tsaRunning || s.genOn || s.sweeperRunning);
  switch (k) {
    case ' ': return s.screenShotEnable && (s.saRunning || s.tsaRunning) ? KeyAction::Screenshot : KeyAction::None;
    case 'D': return sharedDeviceBusy ? KeyAction::None : KeyAction::TuneDown100kHz;
    case 'U': return sharedDeviceBusy ? KeyAction::None : KeyAction::TuneUp100kHz;
    case 'J':
      if (s.saRunning) return s.zeroSpan ? KeyAction::TimeMarkerLeft : KeyAction::SAMarkerDown;
      return s.tsaRunning ? KeyAction::TSAMarkerDown : KeyAction::None;
    case 'K':
      if (s.saRunning) return s.zeroSpan ? KeyAction::TimeMarkerRight : KeyAction::SAMarkerUp;
      return s.tsaRunning ? KeyAction::TSAMarkerUp : KeyAction::None;
    case 'L': return s.saRunning ? KeyAction::ToggleLevelLine : KeyAction::None;
    case 'S': return s.saRunning ? KeyAction::ToggleBandSelection : KeyAction::None;
    case 'W': return !s.saRunning && !s.tsaRunning ? KeyAction::ToggleWhiteScheme : KeyAction::None;
    default: return KeyAction::None;
  }
}

int64_t spanFromMarker(int64_t span, int64_t spanMin) {
  if (span < spanMin) return spanMin;
  if (span % 1000000 == 0) return span;
  // Adds a full 1 MHz and does not round: 2500000 becomes 3500000.
  return span + 1000000;
}

bool inMarkerBand(double cursor3, double cursor4, double mouseX) {
  // Cursors at 100 and 200 accept mouse values from 80 to 220, both ends included.
  return cursor3 <= mouseX + 20 && cursor4 >= mouseX - 20;
}

PeakFinders peakFinders(const std::vector<std::string>& markerTypes) {
  PeakFinders p;
  for (const std::string& t : markerTypes) {
    if (t.empty()) continue;
    // atoi gives 0 for text that is not a number, so such a record sets neither button.
    const int v = std::atoi(t.c_str());
    if (v == 1) p.all = true;
    if (v == 2) p.highest = true;
    if (p.all && p.highest) break;
  }
  return p;
}

}  // namespace scopeinput
