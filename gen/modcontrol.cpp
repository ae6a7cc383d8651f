/*
 * Stores the generator's modulation values and brings them to a running generator or sweeper. A
 * setter checks or clamps its value, writes it to the settings (the tone switches live in the
 * buffer builder), emits changed and then starts a delay. The delay is one deadline shared by all
 * parameters, and nothing here waits for it: the owner has to poll takeDueReapply and do the
 * re-apply itself. A type change takes the direct way through reapply_ and returns its result.
 */
#include "gen/modcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "base/numformat.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/coreports.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/rbwtexts.h"
#include "engine/txcontrol.h"
#include "gen/txbufferbuilder.h"
#include "gen/txsynth.h"

using namespace txsynth;

// The settings, buffers, knob acceleration and re-apply target are held by reference, so they must
// outlive this object.
ModControl::ModControl(MainSettings& s, RunningModes& modes, TXControl& tx, TXBufferBuilder& buffers,
                       const ActiveDevices& devices, int& knobAccel, ModulationReapply& reapply)
    : reapply_(reapply),
      s_(s),
      modes_(modes),
      tx_(tx),
      buffers_(buffers),
      txDevice_(txRole(devices)),
      rxDevice_(rxRole(devices)),
      knobAccel_(knobAccel) {}

// ---------------------------------------------------------------- type

bool ModControl::hasAmount(int type) {
  return type == kFMNarrow || type == kFMWide || type == kAM || type == kASK || type == kFSK || type == kNPR;
}

// The wide FM and FSK limit is scaled from Hz to kHz, so a modFMWHz of 75000 allows amounts up to
// 75; narrow FM stays in Hz. Other types end at 100, including those without an amount, so ask
// hasAmount first.
double ModControl::amountMax(int type) const {
  switch (type) {
    case kFMNarrow:
      return s_.gen().modFMNHz;
    case kFMWide:
    case kFSK:
      return s_.gen().modFMWHz * 0.001;
    default: return 100;
  }
}

// Each type with an amount has its own setting, so returning to a type finds its last amount
// again. The default branch hands out the NPR field for any other type, which is why callers test
// hasAmount before they write.
double& ModControl::amountRef(int type) {
  switch (type) {
    case kFMNarrow:
      return s_.gen().dGENModToneAmpNFM;
    case kFMWide:
      return s_.gen().dGENModToneAmpWFM;
    case kAM:
      return s_.gen().dGENModToneAmpAM;
    case kASK:
      return s_.gen().dGENModToneAmpASK;
    case kFSK:
      return s_.gen().dGENModToneAmpFSK;
    default:
      return s_.gen().dGENModToneAmpNPR;
  }
}

double ModControl::modAmount() const {
  return hasAmount(s_.gen().typeomod) ? const_cast<ModControl*>(this)->amountRef(s_.gen().typeomod) : 0;
}

int ModControl::setModulationType(int type) {
  // A type out of range returns the same 0 as the type already set, so 0 alone does not prove that
  // the type changed.
  if (type < 0 || type > kCarrier || type == s_.gen().typeomod) return 0;
  // Stored before the re-apply, which takes no type and has to find it in the settings. The new
  // type also stays stored when kSAKept or -1 is returned.
  s_.gen().typeomod = type;
  changed.emit(ModulationChange::Type);
  tx_.updateGENTXLevelingIndicator();
  if (type == kExtFile) {
    // The file's rate is the TX device's: an analyser sharing it gives way.
    sdrdevice* tx = txDevice_;
    // sa_stop() stands last in the chain because it acts: the analyser is stopped only when it
    // runs on this same device and the rate is shared.
    if (tx && modes_.isSARunning() && rxDevice_.get() == tx && tx->isSharedSamplingRate() && modes_.sa_stop() != 0)
      return kSAKept;
  }
  return reapply_.reapplyModulation();
}

// ---------------------------------------------------------------- frequency and amount

void ModControl::setModToneHz(double hz) {
  // std::clamp would pass a NaN on, as both its comparisons are false, and it would end up in the
  // settings.
  if (!std::isfinite(hz)) return;
  s_.gen().dGENModToneHz = std::clamp(hz, kModToneMinHz, kModToneMaxHz);
  changed.emit(ModulationChange::Frequency);
  deferReapplyModulation(kEditDelayMs);
}

void ModControl::setModAmount(double x) {
  const int type = s_.gen().typeomod;
  if (!hasAmount(type) || !std::isfinite(x)) return;
  amountRef(type) = std::clamp(x, 0.0, amountMax(type));
  changed.emit(ModulationChange::Amount);
  deferReapplyModulation(kEditDelayMs);
}

// Called after a step has used knobAccel_, so whatever the counter does to the shared acceleration
// affects the next step, not this one.
void ModControl::knobStep(Knob k) {
  accel_[k].count(knobAccel_);
  deferReapplyModulation(kEditDelayMs);
}

void ModControl::stepModToneHz(int dir) {
  if (dir == 0) return;
  // Truncation puts the knob on whole Hz: 1000.7 with an acceleration of 10 goes up to 1010. A
  // step below the range, such as 5 - 10, ends at 1.
  const double x = std::trunc(s_.gen().dGENModToneHz + dir * knobAccel_);
  s_.gen().dGENModToneHz = std::clamp(x, kModToneMinHz, kModToneMaxHz);
  changed.emit(ModulationChange::Frequency);
  knobStep(FreqKnob);
}

void ModControl::stepModAmount(int dir) {
  const int type = s_.gen().typeomod;
  if (dir == 0 || !hasAmount(type)) return;
  double& a = amountRef(type);
  a = std::clamp(std::trunc(a + dir * knobAccel_), 0.0, amountMax(type));
  changed.emit(ModulationChange::Amount);
  knobStep(AmountKnob);
}

// Anything but Minus gets the plus offset, so Centre has to be refused before this is called.
int& ModControl::offsetRef(Tone side) { return side == Minus ? s_.gen().FMinusOffCGEN : s_.gen().FPlusOffCGEN; }

int ModControl::clamp(Tone side) {
  return side == Minus ? buffers_.clampFMinusOffCGEN() : buffers_.clampFPlusOffCGEN();
}

int ModControl::stepToneOffset(Tone side, int dir) {
  if (dir == 0 || side == Centre) return 0;
  int& off = offsetRef(side);
  const int old = off;
  // NPR: 0.5 % of the noise rate (kHz in the frequency setting).
  const double step = s_.gen().typeomod == kNPR ? s_.gen().dGENModToneHz * 1000 * 0.5 * 0.01 : 100;
  // At a noise rate of 1000 kHz the NPR step is 5000 Hz, and an acceleration of 2 makes it 10000
  // Hz. The new value goes into the setting first because the clamp takes no argument and works on
  // the stored offset.
  off = static_cast<int>(std::trunc(off + dir * step * knobAccel_));
  if (clamp(side) != 0) {
    // Without a successful clamp the offset is unchecked, so the old one returns and neither an
    // event nor a re-apply follows.
    off = old;
    return -1;
  }
  changed.emit(ModulationChange::Offsets);
  knobStep(side == Minus ? MinusKnob : PlusKnob);
  return 0;
}

// setCTCSS parses these texts, so each entry must keep exactly four fields parted by single
// blanks; tones without a number carry a dash in the first field.
const std::array<const char*, 43>& ModControl::ctcssCaptions() {
  static const std::array<const char*, 43> items = {
      "1 - 67.0 Hz",   "- - 69.3 Hz",   "2 - 71.9 Hz",   "3 - 74.4 Hz",   "4 - 77.0 Hz",   "5 - 79.7 Hz",
      "6 - 82.5 Hz",   "7 - 85.4 Hz",   "8 - 88.5 Hz",   "9 - 91.5 Hz",   "10 - 94.8 Hz",  "11 - 97.4 Hz",
      "12 - 100.0 Hz", "13 - 103.5 Hz", "14 - 107.2 Hz", "15 - 110.9 Hz", "16 - 114.8 Hz", "17 - 118.8 Hz",
      "18 - 123.0 Hz", "19 - 127.3 Hz", "20 - 131.8 Hz", "21 - 136.5 Hz", "22 - 141.3 Hz", "23 - 146.2 Hz",
      "- - 150 Hz",    "24 - 151.4 Hz", "25 - 156.7 Hz", "26 - 162.2 Hz", "27 - 167.9 Hz", "28 - 173.8 Hz",
      "29 - 179.9 Hz", "30 - 186.2 Hz", "31 - 192.8 Hz", "32 - 203.5 Hz", "- - 206.5 Hz",  "33 - 210.7 Hz",
      "34 - 218.1 Hz", "35 - 225.7 Hz", "- - 229.2 Hz",  "36 - 233.6 Hz", "37 - 241.8 Hz", "38 - 250.3 Hz",
      "- - 254.1 Hz"};
  return items;
}

int ModControl::setCTCSS(const std::string& caption) {
  // Every blank ends a field, so two blanks in a row make an empty one.
  FieldBuffers<32, 256> f;
  parseargument p;
  const int n = p.splitFields(caption.c_str(), f.fields(), f.count(), f.length(), ' ', 1);
  // "12 - 100.0 Hz" splits into four fields with 100.0 in the third. A doubled blank would make
  // five, and the caption is refused before anything is stored.
  if (n != 4) return -1;
  double hz = 0;
  if (!textToDouble(f[2], hz)) return -1;
  setModToneHz(hz);
  return 0;
}

// ---------------------------------------------------------------- tones

const ToneButtons& ModControl::tones() const { return buffers_.buttons; }

// Switching the centre off has no effect while both side tones are off, and switching off the last
// side tone brings the centre back.
void ModControl::setTone(Tone t, bool on) {
  ToneButtons& b = buffers_.buttons;
  (t == Minus ? b.minus : t == Centre ? b.centre : b.plus) = on;
  // At least the centre tone stays on.
  if (!b.minus && !b.plus) b.centre = true;
  changed.emit(ModulationChange::Tones);
  deferReapplyModulation(kToneDelayMs);
}

int ModControl::toneLevel(Tone t) const {
  return t == Minus ? s_.gen().FMinusLevelGEN : t == Centre ? s_.gen().FCenterLevelGEN : s_.gen().FPlusLevelGEN;
}

void ModControl::setToneLevel(Tone t, int level) {
  level = std::clamp(level, 0, 100);
  (t == Minus ? s_.gen().FMinusLevelGEN : t == Centre ? s_.gen().FCenterLevelGEN : s_.gen().FPlusLevelGEN) = level;
  changed.emit(ModulationChange::Tones);
  deferReapplyModulation(kToneDelayMs);
}

// The texts follow the order minus, centre, plus, the values of Tone, which the cast in the loop
// relies on.
std::array<std::string, 3> ModControl::toneLevelTexts() const {
  std::array<std::string, 3> out;
  sdrdevice* d = txDevice_;
  if (d && d->getDeviceCategory() == kCategorySpectrometer) return out;
  const ToneButtons& b = buffers_.buttons;
  const bool down[3] = {b.minus, b.centre, b.plus};
  // At least 1, so that the division by n below stays valid with no tone pressed.
  const int n = std::max(1, b.pressed());
  const double p = d ? d->TXAttGEN + d->TXLevelAt0dB + s_.tsa().TXLevOffset : s_.tsa().TXLevOffset;
  for (int k = 0; k < 3; ++k) {
    const int level = toneLevel(static_cast<Tone>(k));
    if (!down[k] || level == 0) {
      out[static_cast<size_t>(k)] = "OFF";
    } else if (s_.gen().typeomod == kNPR) {
      // Full level gives a quarter of the noise rate: 1000 kHz at level 100 shows 250 kHz, at
      // level 40 it shows 100 kHz.
      out[static_cast<size_t>(k)] =
          formatFreqAuto(static_cast<int64_t>(std::trunc(s_.gen().dGENModToneHz * 1000 * 0.25 * 0.01 * level)));
    } else {
      // The amplitude is shared among the pressed tones and then scaled by the level. With p =
      // -10, two tones and level 50, this is -10 - 6.02 - 6.02, shown as -22 dBm. Level 0 was
      // sorted out above, so the logarithm is finite.
      const double dbm = p + 20 * std::log10(1.0 / n) + 20 * std::log10(level / 100.0);
      out[static_cast<size_t>(k)] = numformat::printf("%.0f dBm", dbm);
    }
  }
  return out;
}

// ---------------------------------------------------------------- deferred re-apply

void ModControl::deferReapplyModulation(int ms) {
  // The delay is raised to 0 before the cast, since a negative one would wrap to a huge unsigned
  // value and the re-apply would not come due.
  deferReapplyAt(tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, ms)));
}

// A new change before the deadline moves it.
void ModControl::deferReapplyAt(uint64_t dueMs) {
  // The last call wins even when it brings the deadline forward: a tone switch at 0 ms is due at
  // 800, and a field edit at 100 ms moves that to 400. The one re-apply then covers both changes.
  // dueMs must come from the same clock as the nowMs given to takeDueReapply.
  reapplyDueMs_ = dueMs;
  reapplyPending_ = true;
}

bool ModControl::takeDueReapply(uint64_t nowMs) {
  if (!reapplyPending_ || nowMs < reapplyDueMs_) return false;
  // Cleared before the caller re-applies, so a change made during the re-apply sets a fresh
  // deadline that is not lost.
  reapplyPending_ = false;
  return true;
}

// ---------------------------------------------------------------- texts

std::string formatFreqHint(const sdrdevice* d, double value) {
  if (value < 1) return "Not valid";
  const bool spectrometer = d && const_cast<sdrdevice*>(d)->getDeviceCategory() == kCategorySpectrometer;
  const char* units[3] = {spectrometer ? " um" : " GHz", spectrometer ? " nm" : " MHz", spectrometer ? " pm" : " KHz"};
  const std::string mid = numformat::formatN(value * 0.001, 3) + units[1] + "\n" + numformat::formatN(value, 0) + units[2];
  // Below a million two lines are enough: 1500 reads as 1.5 of the middle unit over 1500 of the
  // small one. From a million on, the largest unit is put on top.
  if (value < 1'000'000) return mid;
  return numformat::formatN(value * 1e-6, 6) + units[0] + "\n" + mid;
}
