#pragma once
// The marker monitor: the selected marker of the running mode made audible
// through the tone generator. Keeps the monitor's parameters (the settings),
// steps them from the knobs and feeds the generator after every sweep.
#include <cstdint>
#include <functional>
#include <string>

#include "base/events.h"
#include "platform/panelrules.h"
#include "devices/activedevices.h"

struct MainSettings;
class MarkerTables;
class ModeControl;
class sdrdevice;
class sndmonitor;

struct SAEvents;
struct LogDetectorReading;

struct MonitorMaxReached {
  double value = 0;
};

class MarkerMonitor {
 public:
  MarkerMonitor(MainSettings& settings, MarkerTables& tables, ModeControl& modes, const ActiveDevices& devices);

  const MainSettings& settings() const { return s_; }

  // The generator (null: none).
  sndmonitor* tone = nullptr;
  // The SA refresh period measured over the last sweeps (ms).
  double measuredSARefreshMs = 0;
  // With "auto export on max" set, the monitored level reached the maximum
  // (the SA exports follow it).
  Event<MonitorMaxReached> maxReached;

  // Follows the engine: a refreshed SA sweep and an unheld tracking sweep
  // end update the monitor (subscribed after the markers, it reads this
  // sweep's values); a mode stop silences the tone.
  void follow(SAEvents& events);
  // Follows a log detector's power meter: while the monitor is on its
  // readings set the tone's level.
  void follow(Event<LogDetectorReading>& readings);

  // ---- Controls ----
  // SBMKRMonitor: on/off; off stops the tone at once.
  void setOn(bool on);
  void setReverse(bool on);
  void setSteadyVolume(bool on);
  void setType(int index);
  // A turn of the Min, Max or Volume knob by `step` (+1, -1; 0 when the knob
  // passed its end); knobAccel is the panel's shared acceleration, raised
  // on every sixth turn of a knob. The value steps when it stays in limits.
  void mKnobMinMMChange(int step, int& knobAccel);
  void mKnobMaxMMChange(int step, int& knobAccel);
  void mKnobVolumeMMChange(int step, int& knobAccel);
  // One step by a direction (+1, -1; 0 changes nothing) at an acceleration.
  void stepMin(int dir, int knobAccel);
  void stepMax(int dir, int knobAccel);
  void stepVolume(int dir, int knobAccel);
  void applyMarkerMonitorParams();

  // The labels LMinMM, LMaxMM, LVolumeMM.
  std::string minText() const;
  std::string maxText() const;
  std::string volumeText() const;

  // The age in seconds beyond which a marker value no longer sounds.
  static int ageLimitSeconds(int minUpdateTimeSAScopeMs, double measuredRefreshMs);

  // After each sweep.
  void updateMarkerMonitor();

 private:
  bool updateSA();
  void updateTSA();
  void stopTone();

  MainSettings& s_;
  MarkerTables& tables_;
  ModeControl& modes_;
  DeviceRole rx_;
  panelrules::KnobAccelCounter minAccel_, maxAccel_, volumeAccel_;
  Subscriptions engineSubs_;
  Subscription meterSub_;
};
