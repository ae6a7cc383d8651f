#pragma once
// Rules of the detached displays and of the display stack under the main
// scope that do not need a window: the external scope's trigger and the
// heights the waterfall may take beside the scope.

namespace detached {

// Decides per sample whether it goes onto the external scope: every block
// is shown from the first rising zero crossing of the chosen signal to its
// end. source: 0 free run (always), 1 I, 2 Q, 3 reference I, 4 reference Q.
class ExtScopeTrigger {
 public:
  bool operator()(int source, int sampleIndex, double i, double q, double iRef, double qRef);

 private:
  double previous_ = 0;
  int stage_ = 0;
  int slope_ = 0;
  bool triggered_ = false;
};

// Dragging the splitter above the waterfall: refused when the scope would
// keep less than its least height or the waterfall would fall below its own.
bool splitterAllows(int freeHeight, int newHeight, int scopeSafe, int wfSafe);
// The waterfall height kept beside the scope: shrunk so the scope keeps its
// least height, or reset when it fell below its own least height.
int keptWaterfallHeight(int freeHeight, int wfHeight, int scopeSafe, int wfSafe, int wfReset);

}  // namespace detached
