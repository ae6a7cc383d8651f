#pragma once
// Narrow views the device-side core objects (power control, the housekeeping)
// have of the objects they work with. Mode control implements RunningModes and
// DeferredSAActions, power control ConnectionState, the TX engine TXRanges;
// the composition root wires them, and tests put small fakes in their place.
#include <cstdint>
#include <string>

// The TX engine's part of the adaptation (the engine implements it): the
// highest TX frequency with the harmonic in use, and the attenuation ranges
// of the TX level fields.
class TXRanges {
 public:
  virtual ~TXRanges() = default;
  virtual int64_t getMaxTXFrequencyHarmonic() = 0;
  virtual void setTXAttRanges() = 0;
  // The TX attenuation applied to the device again (after its DDS was
  // switched off at power-on); an engine without attenuation does nothing.
  virtual void reapplyTXAttDirect() {}
};

// Which measuring modes ran when a command stopped them all, so that they
// can be started again once it is done.
struct StoppedModes {
  bool sa = false, tsa = false, sweeper = false, gen = false;
  bool any() const { return sa || tsa || sweeper || gen; }
};

// The run state of the measuring modes, their starts and stops.
class RunningModes {
 public:
  virtual ~RunningModes() = default;
  virtual bool isSARunning() = 0;
  virtual bool isTSARunning() = 0;
  virtual bool isSweeperRunning() = 0;
  virtual bool isGENOn() = 0;
  virtual int sa_stop() = 0;
  virtual int tsa_start() = 0;
  virtual int sweeper_start() = 0;
  virtual int sweeper_stop(bool force) = 0;
  virtual int gen_start() = 0;
  virtual int gen_stop() = 0;
  virtual int stopAllModes() = 0;
  // Starts the modes the command line asked for; 0 when they all started.
  virtual int autoStartModes() = 0;
  // Logs and stops the mode of operation op on a non-zero err; returns err.
  virtual int checkErrFunc(int op, int err) = 0;

  bool anyModeRunning() { return isSARunning() || isTSARunning() || isSweeperRunning() || isGENOn(); }
  StoppedModes runningNow() { return {isSARunning(), isTSARunning(), isSweeperRunning(), isGENOn()}; }
  // Stops every mode, logging reason first (at error level); nothing when none runs.
  virtual void stopModesWithReason(const std::string& reason);
};

// Where no mode control is wired: nothing runs, nothing starts, stops succeed.
RunningModes& noRunningModes();

// Cumulative folding as mode control and the housekeeping drive it
// (engine/cumulativefolding.h implements it; wired at assembly). Without it
// the switch counts as off.
class SAFolding {
 public:
  virtual ~SAFolding() = default;
  // The switch (menu items SAcumulativefolding and SAcumulativefolding1).
  virtual bool cumulativeFoldingChecked() = 0;
  // After every rebuild of the SA scan-point table: start or continue a session.
  virtual void startCumulativeFolding() = 0;
  // Refreshes the exposure, with save also writes the session file.
  virtual void endCumulativeFolding(bool save) = 0;
};

// Where no folding is wired: the switch is off and nothing happens.
SAFolding& noFolding();

// The soft key-down and key-up of the generator's output that the
// housekeeping runs for the Morse keyer; 0 or the failing step's code.
class TXRamps {
 public:
  virtual ~TXRamps() = default;
  virtual int rampTXOn() = 0;
  virtual int rampTXOff() = 0;
};

// The SA's refresh-rate meters: the acquisition step reports each counted
// and each shown sweep, and reads the measured cycle period back for the
// deep-smoothing video filter (-1 while none is measured yet).
class SweepRates {
 public:
  virtual ~SweepRates() = default;
  virtual void sweepCounted(double intervalMs) = 0;
  virtual void sweepShown(double intervalMs) = 0;
  virtual double cycleTimeMs() const = 0;
  // A sweep fed the embedded waterfall (window false) or the stand-alone
  // window's, intervalMs after the previous one.
  virtual void waterfallFed(bool /*window*/, double /*intervalMs*/) {}
};

// The SA work the front panel defers (a centre or span entered with the
// knobs) and the housekeeping carries out once its deadline has passed. Each
// int result is 0 or an error code for checkErrFunc.
class DeferredSAActions {
 public:
  virtual ~DeferredSAActions() = default;
  // The panel's deadlines (0 = none; the housekeeping clears one it acts on)
  // and the knob acceleration it lets decay, kept in place by their owner.
  struct Pending {
    uint64_t& restartDeadline;
    uint64_t& spanDeadline;
    int& knobAccel;
  };
  virtual Pending pendingSA() = 0;
  virtual int limitSpanSAToDeviceRange() = 0;
  virtual int applyCenterSA() = 0;
  // The scan-point table built anew and handed to the running processor.
  virtual void rebuildScanPoints() = 0;
  virtual void calcfCampLimitSA() = 0;
  virtual int SAProcStop(int op) = 0;
  virtual int updateSpanSA() = 0;
  virtual int SAProcCheck(int op) = 0;
};

// What the owner of the connection tells the services that depend on it.
class ConnectionState {
 public:
  virtual ~ConnectionState() = default;
  virtual bool isPoweredOn() = 0;
  // Fast cycle switched off after a time-out of the device.
  virtual bool fastCycleOff() = 0;
  // The threaded spectrum processor: whether it runs, its frame and refill times (ms).
  virtual bool saProcRunning() = 0;
  virtual double saProcFrameTime() = 0;
  virtual double saProcRefillTime() = 0;
};

// The service the connection's state machine runs on its idle ticks.
class IdleDuties {
 public:
  virtual ~IdleDuties() = default;
  virtual void idleHousekeeping() = 0;
};

// What applying changed settings asks of the connection.
class ConnectionControl {
 public:
  virtual ~ConnectionControl() = default;
  // The controller box's port number changed: a port in use is closed, or opened anew.
  virtual void companionPortChanged() = 0;
  // A change the connected devices cannot take: they are disconnected.
  virtual void powerOff() = 0;
};
