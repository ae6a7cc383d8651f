// The scope as an input surface: presses, drags, keys, the marker span and
// band, and the peak-finder buttons.
#include "display/scopeinput.h"

#include <gtest/gtest.h>

namespace {

using scopeinput::Knob;
using scopeinput::KeyAction;

// A 800 x 500 scope: the Y strip is 60 px wide over the plot, the X strip the
// bottom 40 px from the left edge.
scopeinput::Geometry geometry() {
  scopeinput::Geometry g;
  // The four numbers are left, top, width and height, so the plot covers x from 60 to 799 and y
  // from 0 to 459. The tests below use its last pixel, 799,459, and the first positions outside
  // it.
  g.yAxisView = {0, 0, 60, 460};
  g.xAxisView = {0, 460, 800, 40};
  return g;
}

TEST(ScopePress, LeftPressChoosesTheZoomAxisAndTheWheelMode) {
  struct Case {
    int x, y;
    int zoomAxis;  // -1 kept
    int wheel;
  };
  // A press on the Y strip selects zoom axis 1, one on the X strip axis 0, and both set wheel mode
  // 0. A press in the plot returns no axis, so the earlier choice is kept, and sets wheel mode 1.
  for (const Case c : {Case{30, 200, 1, 0}, Case{300, 480, 0, 0}, Case{300, 200, -1, 1}, Case{799, 459, -1, 1}}) {
    const auto p = scopeinput::leftPress(geometry(), c.x, c.y);
    EXPECT_EQ(p.zoomAxis.value_or(-1), c.zoomAxis) << c.x << "," << c.y;
    EXPECT_EQ(p.wheelMode, c.wheel) << c.x << "," << c.y;
  }
}

TEST(ScopePress, DragArmsOnlyMoreThanTenPixelsInsideThePlot) {
  // The plot runs from 60 to 800.
  struct Case {
    int x;
    bool arms;
  };
  // The distance must exceed 10 on both sides: 70 - 60 and 800 - 790 are exactly 10 and do not
  // arm, while 71 and 789 are 11 away and do.
  for (const Case c : {Case{70, false}, Case{71, true}, Case{400, true}, Case{789, true}, Case{790, false},
                       Case{20, false}})
    EXPECT_EQ(scopeinput::armsDrag(geometry(), c.x), c.arms) << c.x;
}

TEST(ScopeDrag, MovesOnTheStripsOrOutsideDoNotCount) {
  const auto g = geometry();
  EXPECT_TRUE(scopeinput::moveCounts(g, 800, 500, 300, 200));
  EXPECT_FALSE(scopeinput::moveCounts(g, 800, 500, 30, 200));   // Y strip
  EXPECT_FALSE(scopeinput::moveCounts(g, 800, 500, 300, 470));  // X strip
  EXPECT_FALSE(scopeinput::moveCounts(g, 800, 500, -1, 200));
  // Rows run from 0 to 499 in a scope 500 high, so y = 500 is already outside.
  EXPECT_FALSE(scopeinput::moveCounts(g, 800, 500, 300, 500));
}

// Starting point for the drag tests: a drag in progress whose last position was 400,200, with both
// knobs usable but no button or key held. A test adds the button it needs, then changes one
// condition at a time.
scopeinput::DragState armedSA() {
  scopeinput::DragState s;
  s.armed = true;
  s.saRunning = true;
  s.frequencyKnobEnabled = s.spanKnobEnabled = true;
  s.lastX = 400;
  s.lastY = 200;
  return s;
}

struct Step {
  Knob knob;
  // The axis is compared only for zoom steps; the -1 given with the other knobs is a filler.
  int dir, axis;
};

void expectSteps(const scopeinput::DragResult& r, std::initializer_list<Step> want, const char* what) {
  // The size check must come first, because the loop indexes r.steps by the expected count. A
  // failed ASSERT leaves only this helper, so the calling test goes on to its next check.
  ASSERT_EQ(r.steps.size(), want.size()) << what;
  size_t i = 0;
  for (const Step& w : want) {
    EXPECT_EQ(r.steps[i].knob, w.knob) << what;
    EXPECT_EQ(r.steps[i].dir, w.dir) << what;
    if (w.knob == Knob::Zoom) {
      EXPECT_EQ(r.steps[i].zoomAxis, w.axis) << what;
    }
    ++i;
  }
}

TEST(ScopeDrag, LeftDragTunesAgainstTheHandRightDragSpans) {
  auto s = armedSA();
  s.leftHeld = true;
  // The mouse goes 5 to the right and the frequency steps down. The calls here all measure from
  // 400,200: drag does not move the stored position, otherwise the later move to x = 400 would
  // count as sideways.
  expectSteps(scopeinput::drag(s, 405, 200), {{Knob::Frequency, -1, -1}}, "left button right");
  expectSteps(scopeinput::drag(s, 395, 200), {{Knob::Frequency, 1, -1}}, "left button left");
  expectSteps(scopeinput::drag(s, 400, 230), {}, "left button down only");
  s.reversed = true;
  expectSteps(scopeinput::drag(s, 405, 200), {{Knob::Frequency, 1, -1}}, "reversed");
  s = armedSA();
  s.rightOrMiddleHeld = true;
  expectSteps(scopeinput::drag(s, 405, 200), {{Knob::Span, -1, -1}}, "right button right");
  s.spanKnobEnabled = false;
  expectSteps(scopeinput::drag(s, 405, 200), {}, "span knob disabled");
  // The gesture counts as used even though the disabled knob gave no step, so the two results must
  // be read separately.
  EXPECT_TRUE(scopeinput::drag(s, 405, 200).gestureUsed);
}

TEST(ScopeDrag, NothingTunesUnarmedFirstMoveStoppedOrInZeroSpan) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*adjust)(scopeinput::DragState&);
  };
  const Case cases[] = {
      {"not armed", [](scopeinput::DragState& s) { s.armed = false; }},
      {"first move", [](scopeinput::DragState& s) { s.lastX = -1; }},
      {"SA stopped", [](scopeinput::DragState& s) { s.saRunning = false; }},
      {"zero span", [](scopeinput::DragState& s) { s.zeroSpan = true; }},
      {"with Ctrl", [](scopeinput::DragState& s) { s.ctrl = true; }},
  };
  for (const Case& c : cases) {
    auto s = armedSA();
    // Both buttons are held so that either knob could step; an empty result then shows that the
    // one changed condition blocks both. For the first move, lastX = -1 means there is no earlier
    // position, and without that test 420 would look like a jump of 421.
    s.leftHeld = s.rightOrMiddleHeld = true;
    c.adjust(s);
    expectSteps(scopeinput::drag(s, 420, 200), {}, c.what);
  }
}

TEST(ScopeDrag, CtrlDragZoomsRightAndDownInAlsoInZeroSpan) {
  for (const bool zeroSpan : {false, true}) {
    auto s = armedSA();
    // Zoom needs both keyHeld and ctrl. With them set, the held left button no longer tunes the
    // frequency, and zero span, which blocks tuning, does not block zooming.
    s.keyHeld = s.ctrl = true;
    s.leftHeld = true;
    s.zeroSpan = zeroSpan;
    expectSteps(scopeinput::drag(s, 410, 200), {{Knob::Zoom, 1, 0}}, "right");
    expectSteps(scopeinput::drag(s, 390, 200), {{Knob::Zoom, -1, 0}}, "left");
    expectSteps(scopeinput::drag(s, 400, 210), {{Knob::Zoom, 1, 1}}, "down");
    // A diagonal move gives two steps, the X axis first and then the Y axis. Their order is part
    // of the check.
    expectSteps(scopeinput::drag(s, 410, 190), {{Knob::Zoom, 1, 0}, {Knob::Zoom, -1, 1}}, "right and up");
    s.reversed = true;
    expectSteps(scopeinput::drag(s, 410, 200), {{Knob::Zoom, -1, 0}}, "reversed right");
    s.keyHeld = false;  // Ctrl seen on the move but no key went down on the scope
    expectSteps(scopeinput::drag(s, 410, 200), {}, "no key held");
  }
}

TEST(ScopeKeys, EachKeyByItsCondition) {
  struct Case {
    char key;
    scopeinput::KeyState s;
    KeyAction action;
  };
  scopeinput::KeyState sa;
  sa.saRunning = true;
  // The states are copied from sa and then changed, so a pair of rows such as the two for the
  // space key differs in a single flag.
  scopeinput::KeyState saShot = sa;
  saShot.screenShotEnable = true;
  scopeinput::KeyState zs = sa;
  zs.zeroSpan = true;
  scopeinput::KeyState tsa;
  tsa.tsaRunning = true;
  scopeinput::KeyState idle;
  scopeinput::KeyState sharedGen;
  sharedGen.rxIsTx = sharedGen.genOn = true;
  scopeinput::KeyState sharedSA = sa;
  sharedSA.rxIsTx = true;
  // Letters work in either case, and the same key changes meaning with the state: J and K move the
  // SA marker, the time marker in zero span, or the TSA marker, and J does nothing when idle. Zero
  // span wins although saRunning is set as well. Tuning is refused when rxIsTx and genOn are both
  // set, while W works only when neither SA nor TSA is running.
  const Case cases[] = {
      {' ', saShot, KeyAction::Screenshot},   {' ', sa, KeyAction::None},
      {' ', idle, KeyAction::None},           {'d', sa, KeyAction::TuneDown100kHz},
      {'U', idle, KeyAction::TuneUp100kHz},   {'D', sharedGen, KeyAction::None},
      {'u', sharedSA, KeyAction::TuneUp100kHz}, {'j', sa, KeyAction::SAMarkerDown},
      {'K', sa, KeyAction::SAMarkerUp},       {'J', zs, KeyAction::TimeMarkerLeft},
      {'k', zs, KeyAction::TimeMarkerRight},  {'j', tsa, KeyAction::TSAMarkerDown},
      {'K', tsa, KeyAction::TSAMarkerUp},     {'J', idle, KeyAction::None},
      {'l', sa, KeyAction::ToggleLevelLine},  {'L', tsa, KeyAction::None},
      {'s', sa, KeyAction::ToggleBandSelection}, {'S', idle, KeyAction::None},
      {'w', idle, KeyAction::ToggleWhiteScheme}, {'W', sa, KeyAction::None},
      {'W', tsa, KeyAction::None},            {'x', sa, KeyAction::None},
  };
  for (const Case& c : cases) EXPECT_EQ(scopeinput::keyPress(c.key, c.s), c.action) << c.key;
}

TEST(ScopeMarkerBand, MouseWithinTwentyOfTheBand) {
  struct Case {
    double mouse;
    bool in;
  };
  // The band from 100 to 110 is widened by 20 on each side, which makes 80 to 130, with both ends
  // included.
  for (const Case c : {Case{100, true}, Case{80, true}, Case{79.9, false}, Case{130, true}, Case{130.1, false}})
    EXPECT_EQ(scopeinput::inMarkerBand(100, 110, c.mouse), c.in) << c.mouse;
}

TEST(ScopePeakFinders, ButtonsFollowTheMarkerTypes) {
  struct Case {
    std::vector<std::string> types;
    bool all, highest;
  };
  // A type "1" anywhere in the list enables the first button and a "2" the second, independently
  // of each other. An empty string and "0" enable neither.
  for (const Case& c : {Case{{}, false, false}, Case{{"", "0"}, false, false}, Case{{"0", "1"}, true, false},
                        Case{{"2"}, false, true}, Case{{"2", "", "1", "0"}, true, true}}) {
    const auto p = scopeinput::peakFinders(c.types);
    EXPECT_EQ(p.all, c.all) << c.types.size();
    EXPECT_EQ(p.highest, c.highest) << c.types.size();
  }
}

}  // namespace
