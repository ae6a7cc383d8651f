#pragma once
// The SA step's reads on the external scope window: in its I/Q mode each
// read shows from the trigger on; in its spectrum mode the step's chains
// append their whole spectra, which they hand out only while that mode
// shows. The console chooses the trigger's signal.
#include "display/detached.h"

class SAStep;

class ExtScopeFeed {
 public:
  explicit ExtScopeFeed(SAStep* step) : step_(step) {}

  // One RX read of the unthreaded SA step.
  void feedIQ(const double* i, const double* q, int n);
  // 0 free run, 1 I, 2 Q, 3 and 4 the reference's I and Q.
  int triggerSource = 0;

 private:
  SAStep* step_;
  detached::ExtScopeTrigger trigger_;
};
