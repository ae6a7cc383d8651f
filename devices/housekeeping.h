#pragma once
// The main window's periodic service while the connection is idle: session
// lock, pending math errors, deferred engine actions, refresh-rate meters,
// temperatures, external-modulation restart and the
// blinking indicators. Each duty keeps its own period on tempo deadlines;
// nothing here blocks. Window thread only. A subsystem with periodic work of
// its own (power meter, keyer, modulation) follows the tick event and keeps
// its own period.
//
// It acts on mode control and reads the connection through narrow links
// (devices/coreports.h); what it shows or reads on the screen it asks through
// HousekeepingHost, where each body given is what a window without that
// control does.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/mainsettings.h"
#include "base/events.h"
#include "base/tempo.h"
#include "devices/coreports.h"
#include "devices/deviceextras.h"
#include "devices/devicefactory.h"
#include "platform/sessionlock.h"

class extmodthreadbase;
struct ModeState;

// Labels of the indicator block.
enum class Indicator {
  LMRtimeWF,
  LMRtimeWFExt,  // the stand-alone waterfall's
  LMRtimeSA,
  LTSATitle,
  LhFactor,
  LVFType,
  LZReset,
  LWFIntResAdapt,
  LWFExtResAdapt,
  LFCenterdBGEN,
  LSBBoostST,
  LFFTSize,
  LSBMODEXT,
  LShort,
  LOpen,
  LLoad,
  LCalibReq,
  LRXDrift,
};

// How a label looks after a step: alert is red text (a red background for
// LFCenterdBGEN); otherwise the normal colour.
struct IndicatorLook {
  bool bold = false;
  bool alert = false;
};

// The two colours a blinking numeric field alternates between (RGB).
inline constexpr uint32_t kNumEditSkyBlue = 0xA6CAF0;
inline constexpr uint32_t kNumEditAqua = 0x00FFFF;
// Sky blue and aqua swap; any other colour is left alone.
uint32_t blinkNumEditColour(uint32_t rgb);

class HousekeepingHost {
 public:
  virtual ~HousekeepingHost() = default;

  // Auto Y zoom.
  virtual bool yZoomLimitsSet() { return false; }  // neither limit is -1
  virtual double liveTraceMean() { return 0; }
  virtual double yZoomSpan() { return 0; }
  virtual void zoomY(double /*low*/, double /*high*/) {}

  // The front-panel fields after a deferred re-centre or re-span.
  virtual void showDeviceCenter() {}  // setFSAEdit with the RX device's centre
  virtual void showDeviceSpan() {}    // setSpanSAEdit with the RX device's span

  // Session lock.
  virtual int32_t ownPid() { return 0; }
  virtual void disableTimerCellula() {}
  virtual void endProcess(int /*code*/) {}

  // One-second block.
  virtual void showLZReset(IndicatorLook /*look*/) {}
  virtual bool statusHintHolds(int /*n*/) { return false; }
  virtual void evalStatusHint() {}
  virtual void refreshVFReadout() {}
  virtual void refreshDPXPersistenceLabel() {}
  virtual void refreshTriggerLabels() {}  // X-axis label and DPX title
  virtual bool persistentScope() { return false; }
  virtual bool singleTuningStep() { return false; }
  virtual bool firstScanSinceVFResetDone() { return true; }
  virtual bool scopeHoldOn() { return false; }
  virtual void releaseScopeHold() {}
  virtual bool scanFilesShown() { return false; }
  virtual void refreshAxisLabels() {}
  virtual void hidePeakThresholdLabel() {}
  virtual int scopeChannelCount() { return 9; }
  virtual bool scopeChannelEmpty(int /*index*/) { return false; }
  virtual void deleteScopeChannel(int /*index*/) {}
  virtual void clearScanFileDisplay() {}
  virtual void clearScopeTitleAndAxes() {}
  virtual void setTempLed(int /*device*/, TempLed /*led*/) {}
  // A click on a scope marker holds off trace clicks until the next second.
  virtual void clearMarkerClickPending() {}
  // The channel-power/PSD readout of the scope's cursors, while they show it.
  virtual void updateChannelPowerReadout() {}
  virtual void syncHoldButtons() {}

  // GPS, status.
  virtual void pollGPS() {}
  virtual void updateStatusDisplay(bool /*force*/) {}

  // Indicator block.
  virtual void showIndicator(Indicator /*which*/, IndicatorLook /*look*/) {}
  virtual void showRateLabel(Indicator /*which*/, double /*periodMs*/, bool /*measured*/) {}
  virtual bool tsaTitleHarmonic() { return false; }
  virtual bool hFactorLabelVisible() { return false; }
  virtual bool scopeXZoomed() { return false; }
  virtual bool extWFYZoomed() { return false; }
  virtual bool genPanelEnabled() { return false; }
  virtual int genLevelSlider() { return 0; }
  virtual bool saPanelEnabled() { return false; }
  virtual bool fftSizeCaptionHasParen() { return false; }
  virtual bool SBPowerDown() { return false; }
  virtual void blinkNumEdits() {}  // blinkNumEdit on each of the 14 front-panel fields
  virtual bool tsaPanelEnabled() { return false; }
  virtual bool indicatorBold(Indicator /*which*/) { return false; }
};

// One refresh-rate meter: events counted by the Parts that produce them.
struct RateMeter {
  int count = 0;
  uint64_t stampMs = 0;
  double lastIntervalMs = 0;
  double periodMs = 0;
  // More than 10 events: their mean period since the last evaluation (count
  // and stamp start over); else the last single interval.
  void evaluate(uint64_t nowMs);
  // Forgets the window, so that the next evaluation starts a new one.
  void restart();
};

// The core objects the housekeeping works with.
struct HousekeepingLinks {
  RunningModes& modes;
  DeferredSAActions& deferredSA;
  ConnectionState& connection;
  // The run state and options the passes look at, and the mode switches a
  // failed restart releases (none: all off).
  ModeState* state = nullptr;
};

// One pass of the housekeeping while the connection is up (about every
// 15 ms; none on a pass that stops the modes for a math error).
struct HousekeepingTick {
  uint64_t nowMs = 0;
};

// The once-a-second block of the housekeeping, after the axis labels: what
// follows the running modes at that pace subscribes (the centre following a
// marker, the noise figure's saved-calibration readout).
struct HousekeepingSecond {};

class Housekeeping : public IdleDuties, public SweepRates {
 public:
  Housekeeping(MainSettings& s, const ActiveDevices& dev, HousekeepingLinks links, HousekeepingHost& host);

  void idleHousekeeping() override;
  void sweepCounted(double intervalMs) override;
  void sweepShown(double intervalMs) override;
  double cycleTimeMs() const override { return saCycle.periodMs; }
  void waterfallFed(bool window, double intervalMs) override;
  void readTemperaturesDev1();
  void readTemperaturesDev2();
  void readTemperaturesDev3();
  // Power-on with this many extra devices (0..2): their watches start anew
  // and they are read once.
  void restartTemperatureWatch(int extraDevices);
  // When "lockPid" no longer names this process (another session took the
  // configuration over): stops the connection timer, logs it and ends the
  // process; false then (for a process end that returns, as in tests).
  bool checkSessionLock();
  // Power-off: the temperatures count as not read.
  void setTemperaturesUnread();

  tempo mainTempo;
  // Periods.
  uint64_t lockCheckDeadline = 0, secondTickDeadline = 0, uiBlinkDeadline = 0, statusRefreshDeadline = 0;
  uint64_t gpsPollDeadline = 0, tempDeadline = 0;
  // Deferred actions armed by other parts of the window (0 = none).
  uint64_t pendingSAProcCheckDeadline = 0;
  uint64_t autoZoomDeadline = 0, peakThresholdLabelDeadline = 0;
  // Next autosave of the folding session (armed at creation).
  uint64_t foldingSaveDeadline = 0;
  // Cumulative folding (wired at assembly; none: the switch counts as off).
  SAFolding* folding = nullptr;
  uint8_t autoZoomActive = 0;

  RateMeter saCycle, wf, extWF, saDisplay, refill;
  double& saCyclePeriodMs = saCycle.periodMs;
  double& wfPeriodMs = wf.periodMs;
  double& extWFPeriodMs = extWF.periodMs;
  double& saDisplayPeriodMs = saDisplay.periodMs;
  double& refillPeriodMs = refill.periodMs;
  // The video filter's smoothing coefficient of the deep-smoothing type.
  double vfCoefficient = 0;

  TempWatch temp[3];
  int extModRestartMode = 0;  // 1 generator, 2 sweeper
  std::shared_ptr<extmodthreadbase> extModThread;
  int knobAccelB = 1;

  // Math errors caught by the runtime hook (none when null); cleared once acted on.
  std::atomic<int32_t>* mathErrorCode = nullptr;
  // Where "lockPid" lives; without one the lock counts as this process's.
  SessionLock::Store* lockStore = nullptr;
  Event<HousekeepingTick> tick;
  Event<HousekeepingSecond> second;
  // Where the housekeeping's log lines go (the main log unless set).
  std::function<void(const std::string& text, const std::string& detail, int level)> log;

 private:
  void deferredActions();
  void oneSecondBlock();
  void rateMeters();
  void extModStreamEnd();
  void restartAfterExtMod();
  void removeEmptyChannels();
  void temperatures();
  void indicatorBlock();
  void judge(int device, sdrdevice* d, const std::string& checkLine);
  bool armed(uint64_t& deadline);

  MainSettings& s_;
  const ActiveDevices& dev_;
  HousekeepingLinks links_;
  HousekeepingHost& host_;
  SAFolding& fold();
  bool blinkPhase_ = false;
  bool lzPhase_ = false;
};
