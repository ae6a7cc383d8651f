#pragma once
// The window's side of threaded spectrum processing: what the engine hands
// the processor when it starts it, and what it asks of the window while it
// collects the processor's traces. Every parameter change of the SA pauses
// the processor, applies, checks and restarts it (ModeControl::SAProcStop,
// SAProcCheck, SAProcUpdCheck).
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/saprocargs.h"
#include "dsp/scanpoint.h"


// Controls of the window that the threaded processing reads or enables.
enum class SAProcControl {
  SBELOF, SBRemoveLOImg, SBHold, SBZSTClear,
  SBTriggerVideoSA, SBTriggerLineSA, SBTriggerEXTSA,
  SBBoostST, SBRTP,
  Count
};

// What the threaded processing asks of the window. The bodies given here
// are what a window without that feature does.
class SAProcHost {
 public:
  virtual ~SAProcHost() = default;

  virtual bool controlDown(SAProcControl /*c*/) { return false; }
  virtual void enableControl(SAProcControl /*c*/, bool /*on*/) {}
  virtual void updateVFLabels() {}
  virtual void updateVFReadout() {}
  virtual void updateSATriggerButtons() {}

  // The SA RX gain-mode selector (CBRXGainModeSA).
  virtual std::vector<std::string> rxGainModeItems() { return {}; }
  virtual void setRXGainModeItems(const std::vector<std::string>& /*items*/) {}

  // The collected trace and what a finished sweep drives.
  // The sweep state the per-point processing keeps.
  virtual void setSweepState(bool /*triggered*/, int /*vfCycleCount*/) {}
  // The display counters of a shown sweep.
  virtual void countSADisplay() {}
  // True when the scope may be refreshed now (then the interval restarts).
  virtual bool scopeUpdateDue() { return true; }
  // Clears the trace channels as a sweep start does.
  virtual void clearSweepChannels() {}
  virtual void setScopeChannel(int /*channel*/, const std::vector<double>& /*values*/) {}
  virtual void clearScopeChannel(int /*channel*/) {}
  virtual void setScopeHold(bool /*on*/) {}
  virtual void yAutoZoomStep(int /*step*/) {}
  virtual void evaluateMarkers(bool /*restart*/) {}
  virtual void rebuildPendingMarkerGroups() {}
  virtual void updateMarkerMonitor() {}
  virtual void runSweepEndExports() {}
  // Remote pushes while requested; false on failure, which ends the pushing.
  virtual bool remoteMarkerPushRequested() { return false; }
  virtual bool pushMarkersRemote() { return true; }
  virtual void endRemoteMarkerPush() {}
  virtual bool remoteTracePushRequested() { return false; }
  virtual bool pushTraceRemote() { return true; }
  virtual void endRemoteTracePush() {}
  virtual void feedWaterfall() {}
  // Cumulative folding: adds the points' power sums when a run is kept;
  // shows the folding array in its window when that is open.
  virtual void addFoldingSums(const ScanPoint* /*points*/, int /*count*/) {}
  virtual void showFoldingTrace() {}
  // The persistence display's matrix; null while none is allocated.
  virtual std::vector<std::vector<int16_t>>* persistenceMatrix() { return nullptr; }
  virtual void drawPersistence() {}
  virtual void refreshXAxisLabel() {}
  virtual void refreshPersistenceTitle() {}
};
