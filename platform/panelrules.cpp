/*
 * Arithmetic that turns knob positions, wheel events and field values into steps, accelerations
 * and font sizes. Only the two counter classes keep state; the caller owns last and the
 * acceleration.
 */
#include "platform/panelrules.h"

#include <cmath>
#include <cstdlib>

namespace panelrules {

int knobTurn(int position, int& last, int max, bool plusOneAtOne) {
  // With max 100, going from 98 to 1 is a move of -97, not below 50: it gives 0, or 1 with
  // plusOneAtOne.
  const int half = max / 2;
  const int diff = position - last;
  last = position;
  if (std::abs(diff) < half) return diff > 0 ? 1 : (diff < 0 ? -1 : 0);
  return (plusOneAtOne && position == 1) ? 1 : 0;
}

int knobStepPosition(int position, int min, int max, int dir) {
  if (dir < 1) {
    const int p = position - 1;
    // With a range of 0 to 100, a step down from 12 gives 11 and jumps to 100.
    return p < min + 12 ? max : p;
  }
  const int p = position + 1;
  return p > max - 12 ? min : p;
}

void KnobAccelCounter::count(int& knobAccel) {
  if (++events_ % 6 == 0 && knobAccel < 100) ++knobAccel;
}

bool WheelDivider::act(int dem) {
  // With dem 2, two events only count and the third acts.
  if (count_ < dem) {
    ++count_;
    return false;
  }
  count_ = 0;
  return true;
}

namespace {
constexpr int64_t kGHz = 1'000'000'000;
// 1000, 10000, ... 1 GHz.
bool saStep(int64_t step) {
  for (int64_t p = 1000; p <= kGHz; p *= 10)
    if (step == p) return true;
  return false;
}
}  // namespace

int64_t refineFSAKnobStep(int64_t step) {
  if (saStep(step) && step > 1000) return step / 10;
  return step;
}

int64_t coarsenFSAKnobStep(int64_t step) {
  if (saStep(step) && step < kGHz) return step * 10;
  return step;
}

int64_t refineGENKnobStep(int64_t step) {
  // Jumps from 1000 straight to 1, with no step between.
  if (step == 1000) return 1;
  return refineFSAKnobStep(step);
}

int64_t coarsenGENKnobStep(int64_t step) {
  if (step == 1) return 1000;
  return coarsenFSAKnobStep(step);
}

int numEditFontPoints(double value, int decimals, int extra) {
  int n = extra;
  if (decimals != 0) n += decimals + 1;
  if (value < 0) ++n;
  const double a = std::fabs(value);
  // Each bound passed is one more integer digit: -123.45 with two decimals counts 3 + 1 + 2 = 6,
  // so 15 points.
  for (double bound = 9; bound <= 9999999999.0; bound = bound * 10 + 9)
    if (a > bound) ++n;
  if (n <= 5) return 18;
  switch (n) {
    case 6: return 15;
    case 7: return 13;
    case 8: return 11;
    case 9: return 10;
    case 10: return 9;
    default: return 7;
  }
}

}  // namespace panelrules
