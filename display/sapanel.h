#pragma once
// The SA panel: centre frequency, span, RX gain and gain mode. The values
// live in the RX device (fSA, SpanSA, RXGainSA); the fields only show and
// edit them. Centre knob turns retune at once where a single chunk allows
// it and leave the full re-centre to a deadline 200 ms after the last turn;
// span knob turns apply the span 1 s after the last turn.
//
// Free of the window system: the panel's fields, combo and labels and the
// scope's captions are reached through SAPanelHost (screen work only), the
// engine through ModeControl, the gain limits and the clock directly.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "platform/panelrules.h"
#include "devices/activedevices.h"

struct MainSettings;

class ModeControl;
class sdrdevice;
class tempo;
struct ImportedCaps;

// The panel's fields: VrNumEditFSA (kHz), VrNumEditSpanSA (span units),
// VrNumEditSARXGain (dB) and the selected entry of CBRXGainModeSA.
enum class SAField { Centre, Span, Gain, GainMode };
// Scope captions the panel's changes touch; GainModeZoom: the Y zoom and
// level labels that follow a new gain mode while the SA runs.
enum SACaption : int { SAScopeTitle = 1, SAXAxisLabel = 2, SAGainModeZoom = 4 };

class SAPanelHost {
 public:
  virtual ~SAPanelHost() = default;
  virtual double field(SAField f) = 0;
  // A gain mode beyond the selector's entries selects the first.
  virtual void showField(SAField f, double v) = 0;
  // The gain field counts as edited, so that its next exit applies it.
  virtual void markGainModified() {}
  // Lime, or yellow with a hint when the gain is no whole device step.
  virtual void checkSARXGainStep() {}
  // LSASpan caption, LSASFact text and whether LSASFact shows.
  virtual void showSpanUnit(const std::string& /*caption*/, const std::string& /*unit*/, bool /*unitShown*/) {}
  virtual void setSpanMinimum(double /*units*/) {}
  // which: SACaption bits.
  virtual void updateCaptions(int /*which*/) {}
};

// Why a span typed into the span field (typedHz) runs as `applied` instead,
// for the status line: "" when it runs as typed. asked: the typed span as
// the field reads it (whole units, within the device's span limits, rounded
// to its rates); unit: the field's unit in Hz.
std::string spanLimitNote(double typedHz, int64_t asked, int64_t applied, int64_t unit, const sdrdevice& d);

class SAPanel {
 public:
  // caps: the SA RX gain limits of the device import; clock: the knobs'
  // deadlines; diffSAData: the LO-feedthrough gap of the running chains
  // (0 none).
  SAPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices, const ImportedCaps& caps, tempo& clock,
          const int& diffSAData, SAPanelHost& host);

  // Showing values.
  void setFSAEdit(int64_t hz);
  void setSpanSAEdit(int64_t span);
  void setRXGainSAEdit(double gain);
  void setRXGainModeSA(int index);
  // Reading the fields back (clamped to the device, the field shows it).
  int64_t readFSAEdit();
  int64_t readSpanSAEdit();
  double getRXGainSA();

  // Applying the fields.
  void copyFSAToRXDevice();
  void copySpanSAToRXDevice();
  int applyRXGainSA();
  int applyRXGainModeSA();
  void CBRXGainModeSAChange();
  // The fields applied through the analyser's commands (ModeControl::sa).
  void applyCentreField();
  void applySpanField();
  void applyGainField();

  // Knob steps (+1, -1 or 0), through the analyser's commands.
  void stepFSAByKnob(int dir);
  void stepSpanSAByKnob(int dir);
  void stepRXGainSAByKnob(int dir);
  // Centre and span taken from a marker (span and f in Hz): 1 done, 0
  // refused (device without frequency or span edits, f not positive) or a
  // failed step.
  int setSAFrequencyAndSpan(int64_t span, int64_t f);
  // Span and sample-rate limit coupled or not: only a radio couples them;
  // false when nothing changed (another kind of device).
  bool applySpanCouple(bool coupled);
  // The scope's U and D keys.
  void tuneRXUp100kHz();
  void tuneRXDown100kHz();

  // Span unit.
  void LSASpanClick();
  void applySpanUnit();
  void updateSpanUnitLabels();
  void setSpanSALimits();
  void showSpanSA();

  // The step of the centre knobs (the span sets it, its caption refines it).
  int64_t freqKnobStep = 1000000;
  // A span typed into the field ran otherwise than typed: why (spanLimitNote).
  Event<std::string> spanLimited;

 protected:
  int category();
  int64_t spanUnit();
  void gainRange(double& lo, double& hi) const;

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  const ImportedCaps& caps_;
  tempo& clock_;
  const int& diffSAData_;
  SAPanelHost& host_;
  panelrules::KnobAccelCounter centreAccel_;
};
