#pragma once
// Mode control of the measurement engine: the run state of the spectrum
// analyzer, tracking analyzer, sweeper and generator, the SA start, init,
// tuning and stop, the stop of everything, the start buttons, the central
// error checker, and the SA sweep layout with its scan-point table.
//
// The logic lives here, free of the window system. What the
// display does at each step it announces (ModeScreens), and
// it reaches the threaded spectrum processor through SAProcPort. Everything
// runs on the window thread.
#include <cstdint>
#include <string>
#include <vector>

#include "base/tempo.h"
#include "base/ticker.h"
#include "devices/coreports.h"
#include "platform/panelrules.h"
#include "engine/saevents.h"
#include "engine/modestate.h"
#include "engine/salayout.h"
#include "engine/saproccontrol.h"
#include "engine/saprocessing.h"
#include "engine/sascantable.h"
#include "engine/gencontrol.h"
#include "engine/sacontrol.h"
#include "engine/tsacontrol.h"
#include "engine/saspan.h"
#include "engine/scanmethod.h"
#include "engine/modescreens.h"
#include "engine/tsaelab.h"
#include "engine/txcontrol.h"
#include "engine/zerospancontrol.h"
#include "dsp/scanpoint.h"
#include "devices/activedevices.h"

struct MainSettings;

class sdrdevice;
struct SAProcSettings;
class SATrigger;
class SAFilters;

// What the engine asks of the threaded spectrum processor.
class SAProcPort {
 public:
  virtual ~SAProcPort() = default;
  virtual bool isRunning() = 0;
  virtual bool stop(bool waitForever) = 0;
  virtual void setCorrectionTables(const ScanPoint* records, int count, double offset) = 0;
  // The running processor starts its averages and holds over.
  virtual void requestReset() {}
  // The running processor starts its maximum or minimum hold over.
  virtual void requestResetMaxHold() {}
  virtual void requestResetMinHold() {}
  // False while no processor object exists (threaded mode off at power-on).
  virtual bool exists() { return true; }
  // 0, or the processor's error code.
  virtual int start(const SAProcStartArgs& /*args*/) { return 0; }
  virtual void postSettings(const SAProcSettings& /*s*/) {}
  virtual void setPersistenceRange(double /*top*/, double /*bottom*/, uint8_t /*depth*/) {}
  // 1 a new trace was copied, 0 nothing new, -1 the point counts differ.
  virtual int getTrace(ScanPoint* /*records*/, int /*count*/) { return 0; }
  // -1 the row count differs, 0 the map is empty, 1 it holds hits.
  virtual int getPersistenceMap(std::vector<std::vector<int16_t>>& /*rows*/, int /*rowCount*/, int /*lifetimeMs*/,
                                bool& /*clearFlag*/) {
    return 0;
  }
  // The worker sends the controller box's trigger command from its thread.
  virtual void requestTriggerCommand(bool /*disarm*/) {}
  // Zero span's IF bandwidth, clamped by the processor (0 taken); its
  // decimation. Non-zero: refused (no rate yet, or not in zero span).
  virtual int setZeroSpanBandwidth(int& /*bandwidth*/) { return -1; }
  virtual int setZeroSpanDecimation(int /*decimation*/) { return -1; }
};

// The SA acquisition as mode control drives it: its drivers, its FFT chains
// and the display state that the threaded trace collection shares with the
// step's own readers. SAStep implements it; it is wired once where the
// window is assembled (ModeControl::acquisition).
class SAAcquisition {
 public:
  virtual ~SAAcquisition() = default;
  // The SA runs while its drive (TimerSA or the worker) is enabled.
  virtual bool saDriveEnabled() = 0;
  virtual void enableSADrive(bool on) = 0;
  virtual void setTimerSAFast() = 0;
  // Waits (bounded) for the worker to end; false when it did not.
  virtual bool waitSAThreadIdle() = 0;
  virtual void startChains() = 0;
  virtual void stopChains() = 0;
  virtual void setFFTOrder(int order) = 0;
  // The video-filter cycle and the chunk and point cursors start over.
  virtual void resetVFState() = 0;
  // SA start: counters, intervals and deadlines of the run statistics.
  virtual void resetRunStatistics() = 0;
  // A trace of the threaded processor arrived: it counts as a displayed
  // sweep with the trigger and filter state given.
  virtual void noteThreadedTrace(bool triggered, int vfCycleCount) = 0;
  // True when the scope may be refreshed now (then the interval restarts).
  virtual bool scopeUpdateDue() = 0;
  // Clears the trace channels as a sweep start does.
  virtual void clearChannelsAtSweepStart() = 0;
};

// The RX corrections the SA applies to its points: the correction curves and
// the antenna and cable factors (core tables; wired at assembly once they
// exist). Without them no correction applies.
class SACorrections {
 public:
  virtual ~SACorrections() = default;
  // The level of an explicit-harmonic RX correction lookup (the level less
  // the correction); without a curve the level itself.
  virtual double rxCorrection(int harmonic, double level, int port, double gain, int64_t f) = 0;
  // Antenna and cable factors at f; false when none applies.
  virtual bool lookupFactors(int64_t f, double& antenna, double& cable) = 0;
  virtual int loadCurveCorrRX(bool prompts) = 0;
  // The RX correction curve's correction of a type at f for a port and
  // gain; false when there is no RX curve.
  virtual bool rxCurveCorrection(int type, int port, double gain, int64_t f, double& value) = 0;
};

// The SA panel's values mode control shows: the centre (Hz), the span (Hz)
// and the RX gain (dB; coloured by whether the device realises it).
enum class SAPanelValue { Centre, Span, RXGain };
// The SA panel's read-outs mode control refreshes.
enum SAReadout : int {
  SARBWLabel = 1,
  SAFSampLimit = 2,
  SAFFTSize = 4,
  SASampleOffset = 8,
  // The centre knobs' step follows a new span.
  SAFreqKnobStep = 16,
};
// Groups of the SA panel's controls mode control enables.
enum class SAPanelControls { Freq, RXGain };

// The SA panel's fields, read-outs and gain-mode selector as mode control
// shows and reads them; the panel implements it and is attached once it
// exists (until then nothing is shown).
class SAPanelView {
 public:
  virtual ~SAPanelView() = default;
  virtual void showValue(SAPanelValue /*which*/, double /*v*/) {}
  // which: SAReadout bits.
  virtual void refreshReadouts(int /*which*/) {}
  virtual void enableControls(SAPanelControls /*group*/, bool /*on*/) {}
  // The SA gain-mode selector: its selected item, -1 while it is disabled.
  virtual int rxGainModeSelection() { return -1; }
  // New limits of the SA RX gain field; the gain is applied again within them.
  virtual void showSARXGainRange(double /*min*/, double /*max*/) {}
};

class ModeControl : public RunningModes, public DeferredSAActions {
 public:
  // knobAccel: the panel's knob acceleration; fastCycleDisabled: power
  // control's "fast cycle switched off by a time-out". Both stay theirs.
  ModeControl(MainSettings& settings, const ActiveDevices& devices, int& knobAccel,
              bool& fastCycleDisabled);
  virtual ~ModeControl() = default;
  ModeControl(const ModeControl&) = delete;
  ModeControl& operator=(const ModeControl&) = delete;

  // The analyser's value commands (centre, span, gain, FFT size, RBW, start
  // and stop): every panel, knob, marker and remote entry goes through them.
  SAControl sa{*this};
  // The generator's value commands (frequency, level, on and off).
  GenControl gen{*this};
  // The tracking analyser's start and stop.
  TSAControl tsa{*this};
  // Zero span on and off, its time base and knob steps.
  ZeroSpanControl zeroSpan{*this};
  // The threaded spectrum processor's configuration, start and traces.
  SAProcessing proc{*this};
  // The scan-point table's allocation, corrections and hand-over.
  SAScanTable points{*this};

  // The SA panel, attached once where the window is assembled.
  void attachPanel(SAPanelView& panel) { panel_ = &panel; }
  SAPanelView& panelView() { return *panel_; }

  // ---- Run state ----
  bool isSARunning() override;
  bool isTSARunning() override;
  bool isSweeperRunning() override;
  bool isGENOn() override;
  // The tracking sweep and the sweeper run (their tickers follow).
  void driveTSA(bool on);
  void driveSweeper(bool on);

  // ---- SA ----
  int sa_start();
  int sa_init();
  int sa_stop() override;
  int tuneRXSA(int64_t f) { return tuneRXSACore(0, f); }
  int tuneRXSAAsync(int64_t f) { return tuneRXSACore(1, f); }
  int tuneRXSACore(int mode, int64_t f);

  // ---- Other modes (their full sequences belong to the TSA, sweeper and
  // generator code; these keep the run state and the exclusions) ----
  int tsa_start() override;
  virtual int tsa_stop(bool force);
  int sweeper_start() override;
  int sweeper_stop(bool force) override;
  int gen_start() override;
  int gen_stop() override;

  int stopAllModes() override;
  int checkErrFunc(int op, int err) override;
  int autoStartModes() override;

  // ---- Span and sample-rate coupling ----
  int updateSpanSA() override;
  void calcfCampLimitSA() override;
  int changeFFTSizeSA(int size);
  int recreateRXBufSA();
  int adjustfSamplebyDev(int64_t& rate);
  SampleRateBounds sampleRateBoundsSA();
  double getFrameTimeSA();
  int64_t getRBWSA();
  int64_t getBandwidthSA();

  // The scan-point table rebuilt and handed to the running processor: what
  // a deferred re-centre does after it.
  void rebuildScanPoints() override {
    points.buildScanPoints();
    points.SAProcPushScanPoints();
  }

  // Steps owned by neighbouring engine code; these bodies do only what the
  // SA start, stop and layout need.
  virtual int applyRXGainModeSA();
  virtual int setSampSA(int64_t rate);
  int limitSpanSAToDeviceRange() override;
  // Re-applies the SA centre to the device (the deferred re-centre).
  int applyCenterSA() override;
  virtual void calcStartStopSA();
  // The SA RX gain limits for the swept range (the device's range there).
  void adjustSARXGainRangeFromFreqRange();
  double saRXGainMin = 0, saRXGainMax = 0;
  virtual int updateSpanSAZS();

  // ---- Threaded spectrum processing: pause and check around every SA
  // parameter change (SAProcessing does the rest) ----
  // SAProcStop, the change, SAProcCheck; each result goes to checkErrFunc
  // with the operation number of the call site.
  int SAProcStop(int op) override;
  int SAProcCheck(int op) override;

  // ---- SA centre, span limits and full band ----
  // The centre retuned as it is (the full band and the noise-figure set-up
  // use it; a user's centre goes through sa.setCentre).
  void setCenterSA(int64_t f);
  int setSpanSA(int64_t span);
  // The widest chunk of the RX device (its highest rate over its ratio).
  double widestChunkSA();

  // SAProcStop, updateSpanSA, SAProcCheck through checkErrFunc; with
  // stopAtFailure the sequence ends at the first failure. The first error.
  int respanSA(int stopCode, int updateCode, int checkCode, bool stopAtFailure);

  // Which modes are switched on and the options the engine reads; the
  // buttons show them.
  ModeState state;
  // A finished sweep, a mode started or stopped.
  SAEvents events;
  // The display steps of the starts, stops, spans and zero span.
  ModeScreens screens;
  // TX levels, CW tone and carrier, the TSA frequency plan and scan.
  TXControl tx;
  // The scan method: offsets, multiplier, harmonic factor, TSA range.
  ScanMethod scanMethod;
  // One point of the tracking sweep after the other.
  TSAElaborator tsaElab;
  // The connection machine's state and its delayed-start deadline (power
  // control's; scheduleTSARestart arms them). Null: no restart is scheduled.
  int32_t* cellulaState = nullptr;
  uint64_t* tsaRestartDeadline = nullptr;
  // The tickers of TimerTSA and TimerSweeper (wired at assembly; none: the
  // mode is switched but nothing calls its step).
  Ticker* tsaTicker = nullptr;
  Ticker* sweeperTicker = nullptr;
  // The SA acquisition step (wired at assembly; without one the SA never runs).
  SAAcquisition* acquisition = nullptr;
  // The RX corrections (none: the levels stay as measured).
  SACorrections* corrections = nullptr;
  // Cumulative folding (none: the switch counts as off).
  SAFolding* folding = nullptr;
  // The threaded spectrum processor (null while powered off).
  SAProcPort* saProc = nullptr;
  SAProcHost* saProcHost = nullptr;
  uint8_t boxFirmwareVersion = 0;
  // The trigger and the video-filter controls (wired at assembly).
  SATrigger* trigger = nullptr;
  SAFilters* filters = nullptr;
  double vfDeepStep = 0;

  // ---- SA sweep layout ----
  // The layout in force; every reader takes it as const& (it stays valid for
  // the life of mode control).
  const SALayout& layout() const { return layout_; }
  // Puts a layout in force as a whole (a restore) and announces it.
  void setLayout(const SALayout& l);
  // The LO's distance from the tuned frequency when it had to be clamped
  // into the device's range (0 normally).
  int64_t fLOOffsetSA = 0;
  // The sample-rate offset under rectangular windowing (its knob).
  int64_t fSampleOffsetSA = 0;
  uint64_t saRestartDeadline = 0;
  // Pending span application after span-knob turns (0 none).
  uint64_t spanApplyDeadline = 0;
  // The acceleration of the knobs, 1..100 (the panel's).
  int& knobAccel;
  Pending pendingSA() override { return {saRestartDeadline, spanApplyDeadline, knobAccel}; }
  // The user chose the FFT size (the resource monitor keeps it).
  bool keepFFTSizeSA = false;
  uint8_t fullBandActive = 0;
  int64_t fullBandSavedCenter = 0, fullBandSavedSpan = 0;
  int fullBandSavedFFTSize = 0, fullBandSavedRnVF = 0, fullBandSavedVFType = 0;

  // ---- Scan-point table ----
  std::vector<ScanPoint> saPoints;
  int saPointCount = 0;
  int saPointIndex = 0;
  std::vector<double> saTraceLive, saTraceMax, saTraceMin;
  int saChunkDisplayCount = 0;
  // Zero-span points derived from the time base.
  int zsPoints = 0;
  double saCorrectionRef = 0;
  // Factor lookups made by the last table build (a cost figure).
  int factorLookups = 0;

  // ---- Mode flags ----
  uint8_t zeroSpanActive = 0;
  uint8_t persistentDisplay = 0;
  bool saGainManual = false;
  uint8_t autoStartSA = 0, autoStartTSA = 0, autoStartSweeper = 0, autoStartGEN = 0;
  // Fast cycle switched off by a time-out (power control's; power-on clears it).
  bool& fastCycleDisabled;
  bool vfPerChunk = false;
  // Frames per trace of the video filter: the setting itself.
  int& rnVF;
  int saPendingStep = 0;

 protected:
  SALayout layout_;
  void log(const std::string& text, const std::string& detail, int level);
  // Leaves full band, zero span and a running noise-figure measurement.
  void leaveSpecialSAModes();
  bool sharedDeviceConflict();

  MainSettings& s_;
  SAPanelView noPanel_;
  SAPanelView* panel_ = &noPanel_;
  DeviceRole rxDevice;
  DeviceRole txDevice;
  tempo clock_;

 private:
  friend class SAControl;
  // A running SA takes a new layout: FFT size, sample rate, chains, sweep
  // edges and points, and the display's refresh.
  int applyRunningLayout(int fftSize);
  friend class GenControl;
  friend class TSAControl;
  friend class ZeroSpanControl;
  friend class SAProcessing;
  friend class SAScanTable;
  SAAcquisition& acq();
  SACorrections& corr();
  SAFolding& fold();
  bool tsaRunning_ = false, sweeperRunning_ = false;
};
