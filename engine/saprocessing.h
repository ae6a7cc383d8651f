#pragma once
// Threaded spectrum processing as mode control drives it: whether the
// processor can take the SA, its configuration and start, the settings it
// takes while running, the collection of its traces, the video-filter type
// and the RX gain-mode texts. Mode control owns it (ModeControl::proc) and
// keeps the pause and check around every SA parameter change
// (ModeControl::SAProcStop, SAProcCheck); this reaches the processor, the
// layout and the devices through mode control.
#include <cstdint>
#include <string>
#include <vector>

class ModeControl;
class SAProcHost;

class SAProcessing {
 public:
  explicit SAProcessing(ModeControl& modes) : m_(modes) {}
  SAProcessing(const SAProcessing&) = delete;
  SAProcessing& operator=(const SAProcessing&) = delete;

  // Settings the processor takes while running; starts it when it can run.
  int SAProcUpdCheck(int op);
  bool canRunSAProcThreaded();
  // 0, or -3 when the processor refused to start.
  int startSAProc();
  // Stops a running processor; -2 when it timed out (logged with caller).
  int stopSAProcLogged(const char* caller);
  void SAProcPushParams();
  void SAProcPushPersistenceRange();
  // Collects one finished trace from the threaded processor (the SA step's
  // reader while it runs).
  int SAProcThreaded();
  void updateSAThreadControls();
  // The gain mode the setting RXGainModeSA selects from rxGainModes (the
  // first when it selects none).
  std::string getRXGainModeSAText();
  // The video-filter type selector chose type index (0..4).
  void CBVFTypeChange(int index);
  // The level constant of the running mode (dB).
  double getRXGainInUse();

  // The video-filter type before the last change, and the rnVF that a
  // smoothing or folding type replaced (mode control sets both from the
  // settings).
  int vfTypePrev = 0;
  int rnVFSaved = 1;
  // The RX device's gain modes as the selector lists them (set when the
  // devices' capabilities are adapted).
  std::vector<std::string> rxGainModes;

 private:
  SAProcHost& procHost();

  ModeControl& m_;
  uint64_t lastSATraceMs_ = 0;
  bool saTraceTimeSet_ = false;
};
