/*
 * Decides when an external scope starts on a rising zero crossing, and how a given height is
 * shared between scope and waterfall.
 */
#include "display/detached.h"

namespace detached {

bool ExtScopeTrigger::operator()(int source, int sampleIndex, double i, double q, double iRef, double qRef) {
  double v = 0;
  switch (source) {
    case 1: v = i; break;
    case 2: v = q; break;
    case 3: v = iRef; break;
    case 4: v = qRef; break;
    default: return true;
  }
  // Index 0 starts a new search, so each block must begin with it. Sample 1 only renews previous_;
  // slopes count from sample 2, so -1, -0.5, 0.3 triggers at the third sample.
  if (sampleIndex == 0) {
    triggered_ = false;
    previous_ = v;
    stage_ = 0;
    slope_ = 0;
    return false;
  }
  if (triggered_) return true;
  if (stage_ == 0) {
    stage_ = 1;
  } else if (stage_ == 1) {
    slope_ = v > previous_ ? 1 : (v < previous_ ? -1 : 0);
  } else {
    slope_ = 0;
  }
  if (slope_ == 1 && previous_ < 0 && v > 0) {
    triggered_ = true;
  } else {
    slope_ = 0;
    previous_ = v;
  }
  return triggered_;
}

bool splitterAllows(int freeHeight, int newHeight, int scopeSafe, int wfSafe) {
  return !(freeHeight - newHeight < scopeSafe || newHeight < wfSafe);
}

int keptWaterfallHeight(int freeHeight, int wfHeight, int scopeSafe, int wfSafe, int wfReset) {
  // The scope's minimum goes first: of 500 free with scopeSafe 100, a waterfall of 450 is cut to
  // 400.
  if (freeHeight - wfHeight < scopeSafe) return freeHeight - scopeSafe;
  if (wfHeight < wfSafe) return wfReset;
  return wfHeight;
}

}  // namespace detached
