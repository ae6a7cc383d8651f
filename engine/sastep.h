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
// Free of the window system: the switches it reads are mode control's
// state; the drivers, the scope and the trigger button's look are reached
// through SAStepWindow, whose default bodies are what a window without that
// feature does. A finished sweep goes out as
// ModeControl::events.sweepFinished.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/tempo.h"
#include "base/ticker.h"
#include "devices/coreports.h"
#include "engine/modecontrol.h"
#include "engine/sachains.h"
#include "engine/sapoint.h"
#include "engine/sareading.h"
#include "engine/sastepguards.h"
#include "devices/activedevices.h"

struct MainSettings;

class SASubStepWork;
class sdrdevice;
class ControllerBox;

class SAStepWindow : public SAScopeView {
 public:
  virtual ~SAStepWindow() = default;

  // The pressed trigger button's font: red after a burst of box bytes.
  virtual void setTriggerButtonAlert(bool) {}

  // Main scope: the SA channels 0 live, 1 max hold, 2 min hold.
  virtual SATraceView* traceView() { return nullptr; }
  virtual bool liveChannelHasData() { return false; }
  virtual void clearSAChannels() {}

  virtual void refreshSADisplays() {}
  // The external scope window in I/Q mode takes the read's pairs.
  virtual void feedExtScopeIQ(const double*, const double*, int) {}
};

class SAStep;

// The SA step's settings, mode control and window as its guards ask for them.
class SAStepGuardPort : public SAStepHost {
 public:
  explicit SAStepGuardPort(SAStep& step) : st_(step) {}
  int deviceKind() override;
  bool vrSAThreadEnabled() override;
  void setTimerSAFast() override;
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

 private:
  SAStep& st_;
};

class SAStep : public SAAcquisition {
 public:
  SAStep(MainSettings& settings, ModeControl& modes, SAStepWindow& window, const ActiveDevices& devices);
  SAStep(const SAStep&) = delete;
  SAStep& operator=(const SAStep&) = delete;

  // ---- Drivers and the step ----
  void TimerSATimer();
  void VrSAThreadExecute();
  void saTimerStep(bool multi);
  void enableSADrive(bool on) override;
  bool saDriveEnabled() override;
  void setTimerSAInterval(int ms);
  void setTimerSAFast() override;
  void setFastCycle(bool on);
  void SBBoostSTClick();
  void setRemoveSALOImage(bool on);
  void SBRemoveLOImgClick();
  bool waitSAThreadIdle() override;
  // The SA's drivers as they are switched (the core's facts, not the tickers').
  bool timerDriveOn() const { return timerOn_; }
  bool workerDriveOn() const { return workerOn_; }
  // TimerSA, the worker: switched on or off (enableSADrive chooses them).
  void driveTimer(bool on);
  void driveWorker(bool on);
  void SAresourcemonitorfeature1Click();
  void onSAProcThreadStart();
  // stopping: the processor is being stopped on request.
  void onSAProcThreadTerminate(bool stopping);
  void countSweep();
  bool fastCycleInForce() const;

  // ---- Run state shared with the threaded trace collection ----
  // SA start: counters, intervals and deadlines of the run statistics, the
  // learned sleeps and the pending step.
  void resetRunStatistics() override;
  // The video-filter cycle, the chunk and point cursors (new layout or filter).
  void resetVFState() override;
  // Sweep start: clears the three SA channels when the display needs it.
  void clearChannelsAtSweepStart() override;
  // A displayed sweep: saDisplayCount, saDisplayInterval, lastDisplayTime.
  void noteSweepDisplayed();
  void noteThreadedTrace(bool triggered, int vfCycleCount) override;
  // True when scopeUpdateDeadline has passed; then re-arms it.
  bool scopeUpdateDue() override;
  bool waitingForTrigger();

  // ---- Readers ----
  int standardSATimer();
  int readInputs();
  int standardSASPMTimer();
  bool testTriggerInput(bool external, int condition);
  void setSAStepError(int code) { poll.setSAStepError(code); }
  void clearSAStepErrors() { poll.clearSAStepErrors(); }
  // The two LO positions of the unwanted-components filter (as tuned for
  // chunk centres u and v) are both within the device's range.
  bool chunkLOPairInRange(int64_t u, int64_t v);
  // Sweep devices that sweep by themselves: the device's chunk sweep starts
  // on every nspanEXTSweep-th call (the first included); -1 without device.
  int startExtSweepChunk(int64_t f);
  // The spectrometer's per-point video filter, holds and drawing.
  void applyPointVideoFilter(double reading);

  // ---- The FFT chains (window type and order of the SA transform) ----
  void setFFTOrder(int order) override;
  void setWindowRectangular(bool on);
  // ENBW in bins of the RX device's points under the present SA window; -1
  // when no channel power can be formed.
  double getWindowENBW();
  void startChains() override;
  void stopChains() override;

  // Brings the per-point processing and the chain handlers up to the
  // window's present settings and sweep layout.
  void preparePointProcessing();

  // ---- Parts ----
 private:
  SAStepGuardPort guardPort_{*this};

 public:
  SAStepGuards guards;
  SAAsyncPoll poll;
  SAPointProcessor proc;
  SASpectrumRouter router{proc};
  SAFFTChain chainA, chainB;
  TriggerLevelMemory lineTrigger, extTrigger;
  // The controller box (power control's): trigger lines and events.
  ControllerBox* box = nullptr;
  // State of the connection state machine (power control's); the step runs
  // only while it is 0. Wired at assembly; none counts as 0.
  const int32_t* cellulaState = nullptr;
  // A subsystem that works in the step's sub-steps (none: every sub-step reads).
  SASubStepWork* subStepWork = nullptr;
  // The SA's refresh-rate meters (the housekeeping's); wired at assembly.
  SweepRates* rates = nullptr;
  // The tickers of TimerSA and of the worker VrSAThread (wired at assembly;
  // none: the drive is switched but nothing calls the step).
  Ticker* timerTicker = nullptr;
  Ticker* workerTicker = nullptr;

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
  friend class SAStepGuardPort;

  void pullGuardSettings();
  void syncPointCursors();
  void updateVFReadout();

  // standardSATimer pieces.
  int stepFrom(int resume);
  int tune(int64_t f, int code, bool async, int failure);
  int read(std::vector<double>& I, std::vector<double>& Q, int code, bool async, bool& pending);
  bool sweepStartTrigger();
  // Raw video trigger on a read; true when the step has to wait.
  bool rawTriggerWaits(const std::vector<double>& q);
  void processChunk(bool mirror);
  int64_t chunkWidth();
  void resizeMain(std::vector<double>& I, std::vector<double>& Q);
  void endSweep(int reader);
  // Shows a finished sweep; true when it announced it (shown).
  bool displaySweep(bool sdr, SweepReader reader);
  void announceSweep(SweepReader reader, bool displayed, bool scopeUpdated);
  bool sweepStartWaits();
  bool acceptPoint(double v, int nspan);

  MainSettings& s_;
  ModeControl& modes_;
  // Mode control's sweep layout.
  const SALayout& layout_;
  SAStepWindow& win_;
  DeviceRole rx_;
  tempo clock_;
  bool timerOn_ = false, workerOn_ = false;
};
