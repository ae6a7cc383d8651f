#pragma once
// The tracking-analyzer panel: start and stop of the scan (kept at least
// the minimum TSA span apart), points, the RX gains, the TX level (shown as
// output level), the frequency offset and multiplier with the scan-method
// commands, and the knobs of all of them. The values live in the settings
// and in the TX engine's scan; every change that alters the scan stops a
// running TSA or sweeper and lets the connection machine restart it shortly
// after, so that a burst of changes costs one restart.
//
// Free of the window system: the fields are reached through TSAPanelHost
// (screen work only), the engine through ModeControl.
#include <cstdint>
#include <string>
#include <vector>

#include "base/tempo.h"
#include "engine/scanmethod.h"
#include "netan/tsarbw.h"
#include "platform/panelrules.h"
#include "devices/activedevices.h"

struct MainSettings;

class ModeControl;
class NetCalibration;
class sdrdevice;

// The panel's numeric fields in their display units: start and stop
// (VrNumEditSFTSA, VrNumEditTFTSA; TSAfFact), points (VrNumEditTSARes), the
// RX gains (VrNumEditTSARXGain, VrNumEditTSACh2ndRXGain; dB), the output
// level (VrNumEditTSATXAtt; dBm), the offset (NumEditOffset; kHz) and the
// selected entry of CBMultOffset.
enum class TSAField { Start, Stop, Points, RXGain, RXGainCh2, TXLevel, Offset, MultOffset };
enum class TSAText { FreqUnit, SweepFreq };
// Controls the panel enables as a group.
enum class TSAControls { Trigger, TXLevel };
// Captions of the panel by sub-mode and scan method (the scope's owner).
enum TSACaption : int { TSAModeTitles = 1, TSAModePanels = 2, TSAHarmonicFactor = 4 };

class TSAPanelHost {
 public:
  virtual ~TSAPanelHost() = default;
  virtual double field(TSAField f) = 0;
  // A multiplier entry the combo does not hold is left as it is.
  virtual void showField(TSAField f, double v) = 0;
  // Limits of a field pair: Start for both edges, RXGain for both gains.
  virtual void setFieldLimits(TSAField /*f*/, double /*lo*/, double /*hi*/) {}
  // The start (stop) field lime, or yellow with its hint when the RX device
  // cannot receive there.
  virtual void showFreqAvailability(bool /*start*/, bool /*available*/) {}
  // The unit captions of the edges (FreqUnit) or STSweepFreq (SweepFreq).
  virtual void showText(TSAText /*which*/, const std::string& /*text*/) {}
  // A gain field (RXGain, RXGainCh2) against the device's gain step.
  virtual void checkGainStep(TSAField /*f*/) {}
  // which: TSACaption bits.
  virtual void updateCaptions(int /*which*/) {}
  // CBTSARBW (harmonic false) or CBTSAHRBW: the entries and the selected
  // one, yellow when it is the user's choice; CBTSAWindowType likewise.
  virtual void showRBWCombo(bool /*harmonic*/, const tsarbw::Combo& /*c*/, bool /*user*/) {}
  virtual void showWindowType(int /*index*/, bool /*user*/) {}
  // SBTrigger enabled (its down state and hold are the TSA options'); the
  // level controls, disabled while the carrier is held off.
  virtual void enableControls(TSAControls /*group*/, bool /*on*/) {}
};

class TSAPanel {
 public:
  TSAPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices, TSAPanelHost& host);

  // The calibrations kept in step with the scan (none: nothing checked).
  void attachCalibration(NetCalibration& c) { cal_ = &c; }

  // ---- Showing values ----
  void setStartTSAEdit(int64_t hz);
  void setStopTSAEdit(int64_t hz);
  void setResTSAEdit(int n);
  void setRXGainTSAEdit(double gain);
  void setRXGainTSACh2Edit(double gain);
  // att is the device attenuation; the field shows the output level.
  void setTXAttTSAEdit(double att);
  void showOffsetValue(int64_t hz);
  void showTSAStartStop();
  void setMultOffsetCombo(int n);
  void showTSAStartFreqAvailability();
  void showTSAStopFreqAvailability();
  void setTSAFreqEditLimits();
  // After a change of TSAfFact: captions, limits, both edges again.
  void applyTSAFreqUnit();
  // The unit labels' click: kHz and MHz swap.
  void LSTSAFFactClick();
  void setTSAFreqUnitLabels();
  static std::string freqFactorUnitText(int64_t factor);
  // While the TSA or the sweeper runs: the current point's frequency (times
  // the harmonic factor) in MHz with three decimals.
  void showSweepFreq();

  // ---- Reading the fields back (clamped, the field shows the limit) ----
  int readResTSAEdit();
  double getRXGainTSA();
  double getRXGainTSACh2();
  double getTXAttTSA();
  void readOffsetEdit();
  void readMultOffsetCombo();

  // ---- Applying the fields ----
  void setStartFreqTSA();
  void setStopFreqTSA();
  // The edge taken over with its gap and limit rules only.
  void setTSAStartFromEdit();
  void setTSAStopFromEdit();
  void applyResTSA();
  void applyRXGainTSA();
  void applyRXGainTSACh2();
  void applyTXAttTSA();
  // The offset field taken over (leaving it, or Enter).
  void applyOffsetField();
  void CBMultOffsetChange();

  // ---- Knobs (dir +1, -1, 0 by the half-turn rule) ----
  void mKnobRXTSAGainChange(int dir);
  void mKnobTXTSAAttChange(int dir);
  void mKnobResTSAChange(int dir);
  // The start and stop knobs: the routine of the scan method decides the
  // direction from its own last position (max: the knob's highest).
  void mKnobSFTSAChange(int position, int max);
  void mKnobTFTSAChange(int position, int max);
  void stepStartFreqTSAKnob(int position, int max);
  void stepStartFreqTSAKnobHarmonic(int position, int max);
  void stepStopFreqTSAKnob(int position, int max);
  void stepStopFreqTSAKnobHarmonic(int position, int max);
  void mKnobOffsetChange(int position, int max);
  // The compact panel's twins of the start, stop and points knobs: only
  // while the TSA runs or its restart is pending.
  void mKnobSFTSA_PChange(int position, int max);
  void mKnobTFTSA_PChange(int position, int max);
  void mKnobResTSA_PChange(int dir);

  // ---- Scan method ----
  void LfOffsetClick();
  void resetFrequencyOffsets();
  void runScanCommand(ScanCommand c);
  void setScanMethodFundamental() { runScanCommand(ScanCommand::Fundamental); }
  void setScanMethodHarmonic3rd() { runScanCommand(ScanCommand::Harmonic3rd); }
  void setScanMethodHarmonic5th() { runScanCommand(ScanCommand::Harmonic5th); }
  void setScanMethodRXOffset() { runScanCommand(ScanCommand::RXOffset); }
  void setScanMethodTXOffset() { runScanCommand(ScanCommand::TXOffset); }
  void setScanMethodMultiplier() { runScanCommand(ScanCommand::Multiplier); }
  void LhFactorClick();

  void calcfStep();
  // A changed parameter: the running TSA or sweeper stops and restarts later.
  void scheduleTSARestart();

  // ---- RBW and window of the tracking chains (display/tsapanel_rbw.cpp) ----
  // The device whose TSA defaults apply and whether its synchronised
  // dual-device set is in force (power control's, wired at assembly).
  DeviceRole tsaCapsDevice;
  const bool* dualDeviceSync = nullptr;
  // The device's defaults again, then the user's choices; -1 without a device.
  int resetTSARBW();
  // Both lists from the rates and sizes in force, with the user's choices.
  void fillTSARBWCombos();
  void selectTSAWindowType();
  void applyUsrTSARBW();
  void applyUsrTSAWindowType();
  void CBTSARBWChange(int index);
  void CBTSAHRBWChange(int index);
  void CBTSAWindowTypeChange(int index);
  void BTSARBWDefaultClick();
  static const std::vector<std::string>& windowTypeNames();
  const tsarbw::Combo& rbwCombo(bool harmonic) const { return harmonic ? hrbw_ : rbw_; }
  int windowTypeIndex() const { return windowIndex_; }

  // ---- Trigger and TX ----
  // The sweep is let go: SBTrigger held down; withTX also switches the
  // carrier on and lets it settle.
  void armTSATrigger(bool withTX);
  // SBTrigger pressed by the user while the sweep waited for it.
  void SBTriggerClick();
  // SBManualTrigger: SBTrigger usable only while it is down; released, a
  // waiting sweep goes on.
  void SBManualTriggerClick();
  // SBTXTSAOff: the level controls follow it; the running carrier goes off
  // or on with it.
  void SBTXTSAOffClick();

 protected:
  struct KnobState {
    int last = 0;
    panelrules::KnobAccelCounter accel;
  };
  // The stored edge values of the method in force.
  bool harmonic() const;
  void showEdgeAvailability(bool start);
  int64_t unit() const;
  // Shows one edge; below 1 MHz it changes the panel to kHz with both edges.
  void showEdge(bool start, int64_t hz);
  // Arms the trigger of the tracking scan or the sweeper, whichever runs.
  void armRunningTrigger();
  void fromEditEdge(bool start);
  void revalidateOffsets();
  void tailAfterEdge(bool start);
  void refreshAfterKnob(bool start, bool fundamental);
  void knobTSAStart(int dir);
  void knobTSAStartHarmonic(int dir);
  void knobTSAStop(int dir);
  void knobTSAStopHarmonic(int dir);
  void revalidateOffsetsAfterKnob();
  void turnEdgeKnob(KnobState& k, int position, int max, void (TSAPanel::*routine)(int));
  bool compactKnobsAct();
  void restartIn200ms();
  void checkCalib();
  void checkCalib_THRU();
  void checkCalib_VNA();
  void createTSACalBuffers();
  void setVNAProcPoints();
  void rxGainToDevices(double gain, int opMain, int op2nd);
  int sendTXLevel(int op, bool vnaEnds);
  void showRXGainLimitsIfChanged();

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole rx_;
  DeviceRole tx_;
  TSAPanelHost& host_;
  NetCalibration* cal_ = nullptr;
  tempo clock_;
  KnobState startKnob_, startKnobH_, stopKnob_, stopKnobH_, offsetKnob_, startKnobP_, stopKnobP_;
  bool unitSwitch_ = false;
  bool pushing_ = false;
  tsarbw::Combo rbw_, hrbw_;
  bool rbwUser_ = false, hrbwUser_ = false, windowUser_ = false;
  int windowIndex_ = 0;
  void resetAfterRBWChange(int r);
};
