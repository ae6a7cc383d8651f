#pragma once
// The generator's modulation commands, each taking its value: the type, the
// modulation frequency and amount, the three tones (switches, levels, side
// offsets) and the CTCSS sub-tone. The one entry for each, whoever asks (the
// modulation panel's buttons, fields and knobs, later the console or a
// remote client). A type change is re-applied to a running generator or
// sweeper at once; a parameter change once it has rested (300 ms for the
// fields and knobs, 800 ms for the tone switches and levels), so that a run
// of changes costs one re-apply. Every change is announced (changed), and
// the panel redraws from the settings.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/events.h"
#include "devices/activedevices.h"
#include "platform/panelrules.h"

struct MainSettings;
struct ToneButtons;
class RunningModes;
class TXControl;
class TXBufferBuilder;
class sdrdevice;

// Which value changed: the type, the frequency or amount, the tones.
enum class ModulationChange { Type, Frequency, Amount, Tones, Offsets };

// What a modulation change asks of the mode that runs: carrier off, LO,
// carrier on of the generator or sweeper (the generator does it).
class ModulationReapply {
 public:
  virtual int reapplyModulation() = 0;

 protected:
  ~ModulationReapply() = default;
};

class ModControl {
 public:
  enum Tone { Minus = 0, Centre = 1, Plus = 2 };
  static constexpr int kEditDelayMs = 300;
  static constexpr int kToneDelayMs = 800;
  static constexpr double kModToneMinHz = 1, kModToneMaxHz = 20000;

  // reapply: carrier off, LO, carrier on of the running generator or
  // sweeper (the generator's); knobAccel: the front panel's shared knob
  // acceleration.
  ModControl(MainSettings& s, RunningModes& modes, TXControl& tx, TXBufferBuilder& buffers, const ActiveDevices& devices,
             int& knobAccel, ModulationReapply& reapply);
  ModControl(const ModControl&) = delete;
  ModControl& operator=(const ModControl&) = delete;

  // ---- Type ----
  // typeomod := type (0..9) and re-applied at once: 0, or the re-apply's
  // -1. The current type again changes nothing. Type 5 first stops an
  // analyser that shares the TX device's rate (kSAKept when it does not
  // stop; nothing is re-applied then).
  int setModulationType(int type);
  static constexpr int kSAKept = -2;
  // The amount of a type's setting (types 1, 2, 3, 6, 7, 8), else none.
  static bool hasAmount(int type);
  double amountMax(int type) const;
  double modAmount() const;

  // ---- Frequency and amount (re-applied after 300 ms) ----
  // Clamped to 1..20000 Hz.
  void setModToneHz(double hz);
  // The current type's amount, clamped to 0..amountMax; no amount: nothing.
  void setModAmount(double x);
  // Knob steps (dir +1, -1; 0 nothing): by the acceleration.
  void stepModToneHz(int dir);
  void stepModAmount(int dir);
  // A side-tone offset knob: 100 Hz, for NPR 0.5 % of the noise rate,
  // times the acceleration, then clamped. 0, or -1 when the clamp cannot
  // read the TX rate (the offset keeps its old value).
  int stepToneOffset(Tone side, int dir);
  // The CTCSS menu's item: its caption's third field of four is the
  // frequency. 0, -1 when the caption holds none (nothing changes).
  int setCTCSS(const std::string& caption);

  // ---- Tones (re-applied after 800 ms) ----
  // A tone on or off; with minus and plus both off the centre comes on again.
  void setTone(Tone t, bool on);
  // A tone's level, 0..100 %.
  void setToneLevel(Tone t, int level);
  int toneLevel(Tone t) const;
  const ToneButtons& tones() const;
  // The three level labels: dBm of each tone that sounds (notch widths for
  // NPR), "OFF" for one that does not; empty for a spectrometer.
  std::array<std::string, 3> toneLevelTexts() const;

  // ---- Deferred re-apply ----
  void deferReapplyModulation(int ms);
  // The same with the deadline given (a millisecond tick).
  void deferReapplyAt(uint64_t dueMs);
  void cancelReapply() { reapplyPending_ = false; }
  bool reapplyPending() const { return reapplyPending_; }
  // At a housekeeping pass: true (once) when the deferred re-apply is due.
  bool takeDueReapply(uint64_t nowMs);

  Event<ModulationChange> changed;

  // The CTCSS menu's captions, in menu order.
  static const std::array<const char*, 43>& ctcssCaptions();

 private:
  double& amountRef(int type);
  int& offsetRef(Tone side);
  int clamp(Tone side);
  enum Knob { FreqKnob, AmountKnob, MinusKnob, PlusKnob };
  void knobStep(Knob k);

  ModulationReapply& reapply_;
  MainSettings& s_;
  RunningModes& modes_;
  TXControl& tx_;
  TXBufferBuilder& buffers_;
  DeviceRole txDevice_, rxDevice_;
  int& knobAccel_;
  panelrules::KnobAccelCounter accel_[4];
  uint64_t reapplyDueMs_ = 0;
  bool reapplyPending_ = false;
};

// The hint of a frequency field: the value in the units the device's
// category uses (kHz, picometres for a spectrometer), "Not valid" below 1.
std::string formatFreqHint(const sdrdevice* d, double value);
