#pragma once
// The window's side of threaded spectrum processing: what the engine asks of
// the window while it collects the processor's traces. Every parameter change
// of the SA pauses the processor, applies, checks and restarts it
// (ModeControl::SAProcStop, SAProcCheck, SAProcUpdCheck).
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/saprocargs.h"

// Controls of the window that the threaded processing enables.
enum class SAProcControl { SBBoostST, SBRTP, Count };

// The main scope as the SA's readers drive it, threaded or stepped.
class SAScopeView {
 public:
  virtual ~SAScopeView() = default;
  virtual void setScopeHold(bool /*on*/) {}
  virtual void yAutoZoomStep(int /*step*/) {}
  // The X-axis label (refreshed at most once a second by its owner).
  virtual void updateXAxisLabel() {}
};

// What the threaded processing asks of the window: its controls and the
// scope. What a collected trace drives beyond the scope goes out as
// ModeControl::events.sweepFinished. The bodies given here are what a window
// without that feature does.
class SAProcHost : public SAScopeView {
 public:
  virtual ~SAProcHost() = default;

  virtual void enableControl(SAProcControl /*c*/, bool /*on*/) {}

  // The main scope's SA channels.
  virtual void setScopeChannel(int /*channel*/, const std::vector<double>& /*values*/) {}
  virtual void clearScopeChannel(int /*channel*/) {}
};
