#pragma once
// The demodulator's controls (the "Radio" tab) as core commands: the
// demodulation type, the demod marker that holds the tuned frequency and IF
// bandwidth, tuning and bandwidth steps, clicks on the spectrum, the knobs
// of volume, AF gain, AF bandwidth and squelch, and the labels they show.
// The receiver takes a new frequency or bandwidth at the next evaluation of
// the demod marker.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "devices/activedevices.h"
#include "platform/panelrules.h"

struct MainSettings;
class Receiver;
class ModeControl;
class Markers;
class RecordTable;

// The type changed, or a label's value did: the tab and the meter window
// show them again.
struct DemodTabChange {};

class DemodControl {
 public:
  DemodControl(MainSettings& settings, Receiver& receiver, ModeControl& modes, Markers& markers,
               const ActiveDevices& devices, int& knobAccel);

  // A new demodulation type from CBTypeDMD; returns the index the box shows
  // afterwards (0 when the type is refused while the noise-figure analyser,
  // zero span or full band runs).
  int CBTypeDMDChange(int index);
  // The demod marker becomes the SA table's current row, appended when
  // there is none: 0, or -1 while the table is being edited or when the
  // append fails (the table is then left as it was).
  int ensureDemodMarker();
  // On the current row when it is the demod marker.
  void stepDemodTuning(int delta);
  void stepDemodIFBandwidth(int delta);
  void tuneMarkerToClick(int64_t frequency);

  // ---- Knobs (dir +1, -1; 0 when the knob passed its end) ----
  void mKnobVolumeDMDChange(int dir);
  void mKnobAFGainDMDChange(int dir);
  void mKnobAFBWDMDChange(int dir);
  void mKnobSquelchDMDChange(int dir);
  void mKnobIFBWDMDChange(int dir);
  void mKnobTuningDMDChange(int dir);
  // Up-down (1 up, 2 down): the tuning knob's number of steps for this
  // event; the repeat count grows by 2 on every sixth event up to 11.
  int UpDownTuningDMDChangingEx(int direction);
  // Idle housekeeping, once a second: the repeat count falls by 1 to 1.
  void relaxUpDown();
  int upDownRepeat() const { return upDownRepeat_; }

  // The tuning knob's step (Hz) at the present acceleration and type.
  int tuningStep() const;
  // The AF gain of the present type's group and its upper limit.
  double& afGain() const;
  double afGainLimit() const;
  // The IF bandwidth remembered for a type's group (10000 for none).
  int rememberedIFBandwidth(int type) const;

  // ---- Labels ----
  std::string volumeText() const;     // LVolumeDMD
  std::string afGainText() const;     // LAFGainDMD
  std::string afBandwidthText() const;  // LAFBWDMD
  std::string squelchText() const;    // LSquelchDMD
  // LTuningUpDMD and LIFBWDMD of a bandwidth and frequency.
  std::string bandwidthText(int bandwidth) const;
  static std::string frequencyText(int64_t frequency);

  Event<DemodTabChange> changed;

 private:
  bool demodRow(RecordTable& t, bool skipTimeMarkers) const;

  MainSettings& s_;
  Receiver& rx_;
  ModeControl& modes_;
  Markers& markers_;
  DeviceRole rxDevice_;
  int& knobAccel_;
  panelrules::KnobAccelCounter volumeAccel_, afGainAccel_, afBWAccel_, squelchAccel_, ifBWAccel_, tuningAccel_;
  int tuningAccelEvents_ = 0;
  int upDownRepeat_ = 1, upDownEvents_ = 0;
};
