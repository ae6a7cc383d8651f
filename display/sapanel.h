#pragma once
// The SA panel: centre frequency, span, RX gain and gain mode. The values
// live in the RX device (fSA, SpanSA, RXGainSA); the fields only show and
// edit them. Centre knob turns retune at once where a single chunk allows
// it and leave the full re-centre to a deadline 200 ms after the last turn;
// span knob turns apply the span 1 s after the last turn.
//
// Free of the window system: the window's fields, combo and labels are
// reached through SAPanelHost, the engine through ModeControl.
#include <cstdint>
#include <string>

#include "app/mainsettings.h"
#include "platform/panelrules.h"

class ModeControl;
class sdrdevice;

class SAPanelHost {
 public:
  virtual ~SAPanelHost() = default;
  // VrNumEditFSA (kHz), VrNumEditSpanSA (span units), VrNumEditSARXGain (dB).
  virtual double centreField() = 0;
  virtual void showCentre(double kHz) = 0;
  virtual double spanField() = 0;
  virtual void showSpan(double units) = 0;
  virtual double gainField() = 0;
  virtual void showGain(double dB) = 0;
  // The gain field counts as edited, so that its next exit applies it.
  virtual void markGainModified() {}
  // Lime, or yellow with a hint when the gain is no whole device step.
  virtual void checkSARXGainStep() {}
  // The limits of the SA RX gain (from the device import).
  virtual void gainRange(double& lo, double& hi) { lo = -1000, hi = 1000; }
  // LSASpan caption, LSASFact text and whether LSASFact shows.
  virtual void showSpanUnit(const std::string& /*caption*/, const std::string& /*unit*/, bool /*unitShown*/) {}
  virtual void setSpanMinimum(double /*units*/) {}
  // CBRXGainModeSA: item count and selection.
  virtual int gainModeCount() { return 0; }
  virtual void selectGainMode(int /*index*/) {}
  virtual void updateScopeTitle() {}
  virtual void updateXAxisLabel() {}
  // A new gain mode: the Y zoom and titles while the SA runs, and the
  // level labels that depend on it.
  virtual void refreshAfterGainMode(bool /*saRunning*/) {}
  // The LO-feedthrough gap of the running chains (0 none).
  virtual int diffSAData() { return 0; }
  virtual uint64_t deadlineMs(uint32_t ms) = 0;
};

class SAPanel {
 public:
  // freqKnobStep: the step of the centre knobs (the window's, which the
  // span also sets).
  SAPanel(MainSettings& s, ModeControl& modes, sdrdevice*& rxDevice, SAPanelHost& host, int64_t& freqKnobStep);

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
  // The fields' apply sequences with the operation numbers of the call
  // site; each ends at the first failed check.
  void applyCentreField(int limitCode, int centreCode);
  void applySpanField(int limitCode, int procCode, int updateCode);
  void applyGainField();

  // Knob steps (+1, -1 or 0).
  void stepFSAByKnob(int dir);
  void stepSpanSAByKnob(int dir);
  void stepRXGainSAByKnob(int dir);
  // The scope's U and D keys.
  void tuneRXUp100kHz();
  void tuneRXDown100kHz();

  // Span unit.
  void LSASpanClick();
  void applySpanUnit();
  void updateSpanUnitLabels();
  void setSpanSALimits();
  void showSpanSA();

  int64_t& freqKnobStep;

 private:
  int category();
  int64_t spanUnit();

  MainSettings& s_;
  ModeControl& modes_;
  sdrdevice*& rx_;
  SAPanelHost& host_;
  panelrules::KnobAccelCounter centreAccel_;
};
