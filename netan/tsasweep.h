#pragma once
// The step driver of the tracking sweeps (TSA, TSA 2 CH and VNA): every
// tick of TimerTSA measures one point, or several when the TX device needs
// no settling time, through the point elaboration of the sub-mode; at the
// end of a sweep it publishes it (point records on the scope, export lines,
// calibration completion, markers through the engine's event, the timing
// message) and starts the next one. It also keeps the point records' small
// helpers: plot, snapshot of the live values and held copies.
//
// Everything runs on the window thread; what it shows goes through
// TSASweepView (screen work only).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/events.h"
#include "base/tempo.h"
#include "devices/activedevices.h"

class ControllerBox;
class DisplayFormats;
class MainSettings;
class ModeControl;
class NetCalibration;
class VNAElaborator;
class sdrdevice;
struct TSAPoint;

class TSASweepView {
 public:
  virtual ~TSASweepView() = default;
  // ProgressBarSweeper.
  virtual void setProgress(int /*position*/) {}
  // Main scope channel ch (0..8) cleared, or given the values of a sweep.
  virtual void clearChannel(int /*ch*/) {}
  virtual void showChannel(int /*ch*/, const std::vector<double>& /*values*/) {}
  virtual void nameChannel(int /*ch*/, const std::string& /*name*/) {}
  // The channel colours of the traces applied again.
  virtual void reapplyChannelColours() {}
  // The Smith chart window is open in its Smith mode (the points keep
  // their completed Smith coordinates for it).
  virtual bool smithChartShown() { return false; }
  // A point of the sweep in progress appended to channel ch.
  virtual void appendPoint(int /*ch*/, double /*value*/) {}
  // The header line of a scan text (the display's).
  virtual std::string scanTextHeader() { return ""; }
  // The two additional Y axes (of traces 2 and 3) refreshed: both released,
  // and while the scan runs shown exactly for the traces in use. While
  // "Lock compatible YAxis" is checked, the axes of the compatible traces
  // (1 or 2) are locked to the main axis; true when one was.
  virtual bool refreshAdditionalYAxes(const std::vector<int>& /*compatible*/) { return false; }
};

// A finished sweep was shown and its calibration step taken: the scope's
// title follows, and after a VNA sweep the VNA channel's title.
struct TSASweepShown {
  bool vna = false;
};

// The next sweep starts (the copy-scan button follows; the RX drift status
// says "CX Starting").
struct TSASweepStarting {};

// A point of the sweep in progress was stored in its record: into the live
// slots once a sweep has completed, into the completed ones before.
struct TSAPointStored {
  int index = 0;
  bool live = false;
  bool vna = false;
};

class TSASweep {
 public:
  TSASweep(MainSettings& s, ModeControl& modes, NetCalibration& cal, const ActiveDevices& devices);
  TSASweep(const TSASweep&) = delete;
  TSASweep& operator=(const TSASweep&) = delete;

  void attachView(TSASweepView& v) { view_ = &v; }
  Event<TSASweepShown> sweepShown;
  Event<TSASweepStarting> sweepStarting;
  Event<TSAPointStored> pointStored;
  // The display formats whose traces the sweep fills (none: one trace, dB).
  void attachFormats(const DisplayFormats& f) { formats_ = &f; }

  // The selected format's trace t (0..2): in use, its name, unit and unit
  // group (traces of one group can share a scale).
  bool traceUsed(int t) const;
  std::string traceName(int t) const;
  std::string traceUnit(int t) const;
  int traceUnitGroup(int t) const;
  // The VNA sub-mode's point elaboration (none: a VNA tick stops the mode).
  void attachVNA(VNAElaborator& v) { vna_ = &v; }

  // TimerTSA's tick: the VNA step in sub-mode 2, else the TSA step.
  void tick();
  void TimerTSATimer() { tick(); }
  void vnaTimerStep();

  // The sweep ends: publication and the start of the next sweep.
  void tsaSweepEnd();
  void vnaSweepEnd();

  // The point records on the scope; live values into the completed ones;
  // held copies (called when the scope's hold goes on).
  void plotTSAPoints();
  void snapshotTSAPoints();
  void copyTSAPointsToHeld();
  void copyTSAExtPointsToHeld();
  // Refreshes the additional Y axes and, with "Lock compatible YAxis"
  // checked, locks to the main axis those whose trace has the unit group of
  // trace 1; true when one was locked. A start runs it too.
  bool lockCompatibleYAxes();

  // A sweep end lets the next sweep go at once: its start time, which the
  // timing message measures from (the trigger panel stamps the same time
  // when the user lets a waiting sweep go).
  void armTSATrigger(bool reset);
  // The sync pulses around a sweep (the controller box's): a delay after
  // the start pulse still running answers false.
  bool syncOutStart(int index);
  void syncOutEnd();
  // The controller box whose RTS line gives the sync pulses (none: no pulses).
  ControllerBox* box = nullptr;

  int tsaStepsPerTick = 1;
  // A boosted tick overran its budget; the boost stays off until the next
  // connection clears it.
  bool tsaBoostTimedOut = false;
  int tsaLastSweepSec = 0;

 private:
  // Steps 3 to 9 of a tick with the elaboration given.
  template <class Elab>
  void measure(Elab&& elab, const char* what, bool vna);
  void publishSweep(bool vna);
  void rearmTrigger();
  // Back to the first point (retune: also the LO); a failed retune stops the sweep.
  void startNextSweep(bool retune);
  void timingMessage(const char* format, int64_t bytes);
  void nameChannels(int traces);
  void clearLive(std::initializer_list<int> channels);
  int stop();
  // The point just stored drawn on the channels of the sweep in progress,
  // and announced.
  void drawLastPoint(int fillBefore, bool vna);

  MainSettings& s_;
  ModeControl& modes_;
  NetCalibration& cal_;
  DeviceRole rxDevice;
  DeviceRole txDevice;
  TSASweepView noView_;
  TSASweepView* view_ = &noView_;
  const DisplayFormats* formats_ = nullptr;
  VNAElaborator* vna_ = nullptr;
  tempo clock_;
  Subscription runSub_;
};
