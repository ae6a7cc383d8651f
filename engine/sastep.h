#pragma once
// The SA acquisition step and its sweep readers. TimerSA and the worker
// drive saTimerStep, which runs one or more sub-steps; each sub-step hands
// the RX device to the reader of its kind: standardSATimer for SDR receivers
// (chunk by chunk through the two FFT chains, resumable while the device
// works in the background), readInputs for sweep analysers (one detector
// value per call) and standardSASPMTimer for spectrometers (a whole sweep
// from one channel read). While the threaded processor runs, the step only
// collects its traces (ModeControl::SAProcThreaded).
//
// Free of the window system: the drivers, the scope and the buttons are
// reached through SAStepWindow, whose default bodies are what a window
// without that feature does.
#include <cstdint>
#include <vector>

#include "app/mainsettings.h"
#include "base/tempo.h"
#include "engine/sachains.h"
#include "engine/sapoint.h"
#include "engine/sareading.h"
#include "engine/sastepguards.h"

class ModeControl;
class sdrdevice;
class SerialPort;

// The speed buttons the step reads.
enum class SAButton {
  SBHold, SBTriggerLineSA, SBTriggerEXTSA, SBTriggerVideoSA, SBSARectWindowing, SBMaxHold, SBMinHold, SBELOF,
  SBRemoveLOImg, SBBoostST, Count
};

class SAStepWindow {
 public:
  virtual ~SAStepWindow() = default;

  // Drivers: TimerSA and the worker VrSAThread.
  virtual bool timerSAEnabled() = 0;
  virtual void setTimerSAEnabled(bool on) = 0;
  virtual void setTimerSAIntervalMs(int ms) = 0;
  virtual bool vrSAThreadEnabled() = 0;
  virtual void setVrSAThreadEnabled(bool on) = 0;
  // State of the connection state machine; the step runs only while it is 0.
  virtual int cellulaState() { return 0; }

  virtual bool buttonDown(SAButton) { return false; }
  virtual void setButtonDown(SAButton, bool) {}
  // The pressed trigger button's font: red after a burst of box bytes.
  virtual void setTriggerButtonAlert(bool) {}
  // The filter-settings tab.
  virtual void showFilterSettingsTab(bool) {}

  // Main scope: the SA channels 0 live, 1 max hold, 2 min hold.
  virtual SATraceView* traceView() { return nullptr; }
  virtual bool liveChannelHasData() { return false; }
  virtual void clearSAChannels() {}
  virtual void setScopeHold(bool) {}

  // Work of later subsystems at the end of a sweep. Markers: the stepwise
  // evaluation answers 1 when done (or synchronous, or no markers).
  virtual int evalSAMarkersStep(int) { return 1; }
  virtual void evalSAMarkers(bool /*restart*/) {}
  virtual void rebuildPendingMarkerGroups() {}
  virtual void updateMarkerMonitor() {}
  virtual void runSweepEndExports() {}
  // Remote pushes; false on failure (the pushing then ends).
  virtual bool pushMarkersRemote() { return true; }
  virtual bool pushTraceRemote() { return true; }
  virtual bool markerPushRequested() { return false; }
  virtual bool tracePushRequested() { return false; }
  virtual void endMarkerPush() {}
  virtual void endTracePush() {}
  virtual bool dpxReady() { return false; }
  virtual void feedDPX() {}
  virtual void redrawDPX() {}  // at most every 20 ms, with its decay
  virtual void feedWaterfall() {}
  virtual void showFoldingTrace() {}
  virtual void updatePersistenceTitle() {}
  virtual void yAutoZoomStep(int) {}
  // The X-axis label (refreshed at most once a second by its owner).
  virtual void updateXAxisLabel() {}
  virtual void refreshSADisplays() {}
  // The once-a-second rate meters: a finished sweep and a shown one, with
  // the milliseconds since the previous one.
  virtual void sweepCounted(double /*intervalMs*/) {}
  virtual void sweepShown(double /*intervalMs*/) {}
  // The measured SA cycle time in ms; -1 while none is known.
  virtual double cycleTimeMs() { return -1; }
  virtual void updateVFReadout() {}
  virtual void updateFFTSizeReadout() {}
  // The external scope window in I/Q mode takes the read's pairs.
  virtual void feedExtScopeIQ(const double*, const double*, int) {}
};

class SAStep : private SAStepHost {
 public:
  // fastCycleFlag: the window's "fast cycle switched off by a time-out".
  SAStep(MainSettings& settings, ModeControl& modes, SAStepWindow& window, sdrdevice*& rxDevice);
  SAStep(const SAStep&) = delete;
  SAStep& operator=(const SAStep&) = delete;

  // ---- Drivers and the step ----
  void TimerSATimer();
  void VrSAThreadExecute();
  void saTimerStep(bool multi);
  void enableSADrive(bool on);
  bool saDriveEnabled();
  void setTimerSAInterval(int ms);
  void setTimerSAFast() override;
  void setFastCycle(bool on);
  void SBBoostSTClick();
  void setRemoveSALOImage(bool on);
  bool waitSAThreadIdle();
  void SAresourcemonitorfeature1Click();
  void onSAProcThreadStart();
  // stopping: the processor is being stopped on request.
  void onSAProcThreadTerminate(bool stopping);
  void countSweep();
  bool fastCycleInForce() const;

  // ---- Run state shared with the threaded trace collection ----
  // SA start: counters, intervals and deadlines of the run statistics, the
  // learned sleeps and the pending step.
  void resetRunStatistics();
  // The video-filter cycle, the chunk and point cursors (new layout or filter).
  void resetVFState();
  // Sweep start: clears the three SA channels when the display needs it.
  void clearChannelsAtSweepStart();
  // A displayed sweep: saDisplayCount, saDisplayInterval, lastDisplayTime.
  void noteSweepDisplayed();
  // True when scopeUpdateDeadline has passed; then re-arms it.
  bool scopeUpdateDue();
  bool waitingForTrigger();

  // ---- Readers ----
  int standardSATimer();
  int readInputs();
  int standardSASPMTimer();
  bool testTriggerInput(bool external, int condition);
  void setSAStepError(int code) { poll.setSAStepError(code); }
  void clearSAStepErrors() { poll.clearSAStepErrors(); }
  bool isTXSpectrometer(sdrdevice* tx);

  // ---- The FFT chains (window type and order of the SA transform) ----
  void setFFTOrder(int order);
  void applyWindowType();
  void setWindowRectangular(bool on);
  void startChains();
  void stopChains();

  // Brings the per-point processing and the chain handlers up to the
  // window's present settings and sweep layout.
  void preparePointProcessing();

  static bool usesAsyncRetune(int model);
  static bool usesAsyncRead(int model);

  // ---- Parts ----
  SAStepGuards guards;
  SAAsyncPoll poll;
  SAPointProcessor proc;
  SASpectrumRouter router{proc};
  SAFFTChain chainA, chainB;
  TriggerLevelMemory lineTrigger, extTrigger;
  // The controller box's port and its byte delay (Part of the box's timing check).
  SerialPort* boxPort = nullptr;
  int boxByteDelayUs = 0;

  // ---- Fields ----
  int saSubStep = 0;
  int saSubStepCount = 1;
  bool saStepBusy = false;
  int saChunkIndex = 0;
  bool saFirstSweepPending = true;
  int saReadCount = 0;
  int saDisplayCount = 0;
  double saDisplayInterval = 0;
  int64_t lastDisplayTime = 0;
  // scopeUpdateDeadline with minUpdateTimeSAScope.
  ScopeUpdateThrottle scopeUpdate;
  int extSweepCallCount = 0;
  // Sample buffers of the main and the mirror read.
  std::vector<double> rxI, rxQ, mirrorI, mirrorQ;

 private:
  // SAStepHost
  int deviceKind() override;
  bool vrSAThreadEnabled() override;
  int rnVF() override;
  void setRnVF(int n) override;
  bool vfPerChunk() override;
  void resetVideoFilter() override;
  int FFTSizeSA() override;
  void setFFTSizeSA(int n) override;
  void updateFFTSizeReadout() override;
  const std::vector<int>& fftSizeList() override;
  int DMDFFTSizeMinPref() override;
  int SAProcStop(int n) override;
  int SAProcCheck(int n) override;
  int updateSpanSA() override;
  int checkErrFunc(int n, int code) override;

  bool saProcRuns();
  void pullGuardSettings();
  void syncPointCursors();
  void log(const std::string& text, const std::string& detail, int level);

  // standardSATimer pieces.
  int stepFrom(int resume);
  int tune(int64_t f, int code, bool async, int failure);
  int read(std::vector<double>& I, std::vector<double>& Q, int code, bool async, bool& pending);
  bool sweepStartTrigger();
  // Raw video trigger on a read; true when the step has to wait.
  bool rawTriggerWaits(const std::vector<double>& q);
  void processChunk(bool mirror);
  int64_t chunkWidth();
  bool chunkLOPairInRange(int64_t f1, int64_t f2);
  void resizeMain(std::vector<double>& I, std::vector<double>& Q);
  void endSweep(int reader);
  void displaySweep(bool sdr);
  int startExtSweepChunk(int64_t f);
  bool sweepStartWaits();
  bool acceptPoint(double v, int nspan);
  void applyPointVideoFilter(double v);

  MainSettings& s_;
  ModeControl& modes_;
  SAStepWindow& win_;
  sdrdevice*& rx_;
  tempo clock_;
};
