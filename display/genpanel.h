#pragma once
// The generator panel: output frequency (kHz field, the Hz below it in the
// step caption at 1 Hz steps, clamped to what the TX device reaches with its
// harmonics) and output level (attenuation shown as output level, raw for a
// spectrometer's light source). The values live in the TX device (fGEN,
// TXAttGEN); a running generator gets every change at once.
//
// Free of the window system: the fields through GENPanelHost, the engine
// through ModeControl and its TX engine.
#include <cstdint>
#include <string>

#include "platform/panelrules.h"
#include "devices/activedevices.h"

struct MainSettings;

class ModeControl;
class sdrdevice;

// The panel's fields: VrNumEditFGEN (kHz) and VrNumEditGENTXAtt (the
// output level).
enum class GENField { Freq, Level };

class GENPanelHost {
 public:
  virtual ~GENPanelHost() = default;
  virtual double field(GENField f) = 0;
  virtual void showField(GENField f, double v) = 0;
  // LKnobFMGEN.
  virtual void showStepCaption(const std::string& /*text*/) {}
  // SBGEN3rd .. SBGEN9rd: the one of the harmonic pressed, none for 1; the
  // frequency field's red font when no harmonic reaches it (unreachable).
  virtual void showHarmonic(int /*harmonic*/, bool /*unreachable*/) {}
};

class GENPanel {
 public:
  GENPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices, GENPanelHost& host);

  void setFGENEdit(int64_t hz);
  int64_t readFGENEdit();
  void applyFGEN();
  void setTXAttGENEdit(double att);
  double getTXAttGEN();
  void applyTXAttGEN();
  void stepFGENByKnob(int dir);
  void mKnobTXGENAttChange(int dir);

  // Step of mKnobfGEN in Hz.
  int64_t freqKnobStepGEN = 1000;
  int genHarmonic = 1;

 protected:
  // The harmonic the generator chose: its button, the field red when none.
  void showHarmonic();
  // The level field shows att raised by the device's 0 dB level and the
  // user's offset, except for a spectrometer.
  double levelRaise() const;

  MainSettings& s_;
  ModeControl& modes_;
  DeviceRole tx_;
  GENPanelHost& host_;
  panelrules::KnobAccelCounter accel_;
};
