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
#include <vector>

#include "base/events.h"
#include "base/tempo.h"
#include "devices/coreports.h"
#include "devices/deviceextras.h"
#include "devices/devicefactory.h"
#include "devices/gpsport.h"
#include "platform/sessionlock.h"

struct MainSettings;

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

// What the indicator block needs from the screen: facts only the labels and
// the scope know (what a label says, whether a display is zoomed). A field a
// window does not fill counts as false.
struct IndicatorScreen {
  bool tsaTitleHarmonic = false;     // LTSATitle names a harmonic
  bool hFactorLabelVisible = false;  // LhFactor shows
  bool scopeXZoomed = false;
  bool extWFYZoomed = false;  // the stand-alone waterfall's Y axis
  bool genPanelEnabled = false;
  int genLevelSlider = 0;
  bool saPanelEnabled = false;
  bool fftSizeCaptionHasParen = false;  // LFFTSize shows a forced size
  bool tsaPanelEnabled = false;
  // Bold = that calibration step is due: LShort, LOpen, LLoad, LCalibReq, LRXDrift.
  bool calibrationBold[5] = {};
};

// What the housekeeping reads on the screen: the facts of the indicator
// block. Everything it shows goes out as events with the values to show.
class HousekeepingHost {
 public:
  virtual ~HousekeepingHost() = default;

  virtual IndicatorScreen indicatorScreen() { return {}; }
};

// Scope channels beyond the fixed nine come from shown scan files; once a
// second (on HousekeepingSecond) one that holds no points any more goes, the
// last such. index: the channel to delete (-1: none); lastExtra: it was the
// last extra channel, so the scan files no longer show (and the scope's
// title and axes clear unless the TSA runs).
struct EmptyChannelRemoval {
  int index = -1;
  bool lastExtra = false;
};
EmptyChannelRemoval emptyExtraChannel(const std::vector<bool>& channelEmpty);

// The indicator block's result, once a second: how each label looks and the
// measured refresh periods (ms) of the three rate labels. Labels not set this
// round keep their look.
struct IndicatorBlock {
  static constexpr int kCount = static_cast<int>(Indicator::LRXDrift) + 1;
  IndicatorLook look[kCount] = {};
  bool shown[kCount] = {};
  // LMRtimeWF, LMRtimeWFExt, LMRtimeSA: period and whether it exceeds its limit.
  double ratePeriodMs[3] = {};
  bool rateSlow[3] = {};

  void set(Indicator which, IndicatorLook l) {
    look[static_cast<int>(which)] = l;
    shown[static_cast<int>(which)] = true;
  }
  bool has(Indicator which) const { return shown[static_cast<int>(which)]; }
  IndicatorLook at(Indicator which) const { return look[static_cast<int>(which)]; }
};

// A deferred re-centre or re-span reached the RX device: the front-panel
// field shows the device's centre or span.
struct DeferredSAApplied {
  bool centre = false;  // else the span
};

// A temperature check changed a device's LED (device 1..3).
struct TempLedChange {
  int device = 0;
  TempLed led = TempLed::Unchanged;
};

// Another session took the configuration over: the connection timer stops
// and the process ends.
struct SessionLost {
  int32_t pid = 0;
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
  // The status display refreshes on this pass (every 5 s).
  bool refreshStatus = false;
};

// While the auto Y zoom is active, each pass begins with the Y window
// following the live trace's mean (before the pass's other duties).
struct AutoZoomY {};

// The once-a-second block of the housekeeping, after the axis labels: what
// follows the running modes at that pace subscribes (the centre following a
// marker, the noise figure's saved-calibration readout).
struct HousekeepingSecond {
  bool saRunning = false;
  bool tsaRunning = false;
  // LZReset's look, when the block sets it.
  bool showLZReset = false;
  IndicatorLook lzReset;
  // Readouts whose values the block renewed.
  bool refreshVFReadout = false;
  bool refreshDPXPersistence = false;
  bool refreshTriggerLabels = false;  // an SA trigger is armed
  // The peak threshold label's time is up.
  bool hidePeakThreshold = false;
};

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
  // When the session lock is no longer this process's (another session took
  // the configuration over): stops the connection timer, logs it and ends
  // the process; false then (for a process end that returns, as in tests).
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
  // The configuration's session lock; without one the lock counts as this
  // process's.
  SessionLock* sessionLock = nullptr;
  Event<HousekeepingTick> tick;
  Event<AutoZoomY> autoZoomY;
  Event<HousekeepingSecond> second;
  Event<IndicatorBlock> indicators;
  Event<DeferredSAApplied> deferredSAApplied;
  Event<TempLedChange> tempLed;
  Event<SessionLost> sessionLost;
  // The last indicator block (what the labels show).
  IndicatorBlock lastIndicators;
  // Every 300 ms while a GPS model is set: the GPS reader reads.
  Event<GpsPollDue> gpsPoll;
  // Where the housekeeping's log lines go (the main log unless set).
  std::function<void(const std::string& text, const std::string& detail, int level)> log;

 private:
  void deferredActions();
  void oneSecondBlock();
  void rateMeters();
  void extModStreamEnd();
  void restartAfterExtMod();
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
