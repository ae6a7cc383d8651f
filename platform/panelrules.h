#pragma once
// The rules every front-panel knob and numeric field shares: how a knob
// event becomes a step, how a knob is moved by one position from the wheel,
// how fast turning accelerates, the wheel divider, the frequency step of the
// step-size labels and the font size a numeric field gets for its value.
// Free of the window system; the widgets and the window apply them.
#include <cstdint>

namespace panelrules {

// Direction of one knob event: +1 or -1 when the position moved by less
// than half the range (Max / 2) since `last`, 0 for a larger move (the knob
// passed its end). With plusOneAtOne a large move onto position 1 counts
// as +1 (the level, gain and points knobs). `last` takes the position.
int knobTurn(int position, int& last, int max, bool plusOneAtOne = false);

// The position after one wheel or keyboard step: a step up past max - 12
// jumps to min, a step down below min + 12 jumps to max. dir < 1 is down.
int knobStepPosition(int position, int min, int max, int dir);

// Every sixth counted event raises the shared acceleration by one, up to 100.
class KnobAccelCounter {
 public:
  void count(int& knobAccel);

 private:
  int events_ = 0;
};

// Once a second: the acceleration falls by 10, or back to 1 from 10 or less.
inline int relaxKnobAccel(int knobAccel) { return knobAccel <= 10 ? 1 : knobAccel - 10; }

// Handlers that act on every n-th event only (one counter for both directions).
class EveryNth {
 public:
  explicit EveryNth(int n) : n_(n) {}
  bool tick() { return ++count_ % n_ == 0; }

 private:
  int n_;
  int count_ = 0;
};

// The wheel divider: while fewer than `dem` events were counted since the
// last acting one, an event only counts; then one acts and the count restarts.
class WheelDivider {
 public:
  bool act(int dem);

 private:
  int count_ = 0;
};

// Step sizes of the frequency knobs, changed by the step-size labels: the SA
// steps run between 1 kHz and 1 GHz by powers of ten; the generator's go on
// from 1 kHz down to 1 Hz. Other values stay as they are.
int64_t refineFSAKnobStep(int64_t step);
int64_t coarsenFSAKnobStep(int64_t step);
int64_t refineGENKnobStep(int64_t step);
int64_t coarsenGENKnobStep(int64_t step);

// Font size in points that makes a numeric field's value fit: by the number
// of characters beyond the first digit (decimals with the separator, the
// sign, the further integer digits, plus `extra`).
int numEditFontPoints(double value, int decimals, int extra);

}  // namespace panelrules
