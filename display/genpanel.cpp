/*
 * Moves frequency and level between the panel's fields and the generator engine. The apply methods
 * read a field, clamp it to the TX device's range, write a corrected value back and pass it on.
 * The knob methods run the other way: the engine steps first, then the field shows what the device
 * now holds. Without a TX device nothing reaches the engine.
 */
#include "display/genpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

GENPanel::GENPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices, GENPanelHost& host)
    : s_(s), modes_(modes), tx_(txRole(devices)), host_(host) {}

// Integer division splits the value: 1234567 Hz shows 1234 in the field and, at 1 Hz steps, "567
// Hz" in the caption.
void GENPanel::setFGENEdit(int64_t hz) {
  host_.showField(GENField::Freq, static_cast<double>(hz / 1000));
  if (freqKnobStepGEN == 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(hz - 1000 * (hz / 1000)));
    host_.showStepCaption(text);
  }
}

int64_t GENPanel::readFGENEdit() {
  const double v = host_.field(GENField::Freq) * 1000.0;
  // The clamp comes before the cast because converting a double outside the int64_t range is
  // undefined; NaN and infinity read as 0.
  int64_t hz = std::isfinite(v) ? static_cast<int64_t>(std::trunc(std::clamp(v, -1e12, 1e12))) : 0;
  if (tx_) {
    const int64_t hi = modes_.tx.getMaxTXFrequencyHarmonic();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const int64_t clamped = std::clamp(hz, tx_->fminGEN, std::max(tx_->fminGEN, hi));
    if (clamped != hz) host_.showField(GENField::Freq, static_cast<double>(clamped / 1000));
    hz = clamped;
  }
  return hz;
}

void GENPanel::showHarmonic() {
  genHarmonic = modes_.gen.harmonic();
  const bool none = genHarmonic == -1;
  if (none) genHarmonic = 1;
  host_.showHarmonic(genHarmonic, none);
}

void GENPanel::applyFGEN() {
  if (!tx_) return;
  modes_.gen.setFrequency(readFGENEdit());
  showHarmonic();
}

double GENPanel::levelRaise() const {
  if (!tx_ || tx_->getDeviceCategory() == kCategorySpectrometer) return 0;
  return tx_->TXLevelAt0dB + s_.tsa().TXLevOffset;
}

void GENPanel::setTXAttGENEdit(double att) {
  if (tx_) host_.showField(GENField::Level, att + levelRaise());
}

double GENPanel::getTXAttGEN() {
  if (!tx_) return -100;
  const double raise = levelRaise();
  const double v = host_.field(GENField::Level) - raise;
  const double att = std::isfinite(v) ? std::clamp(v, tx_->TXAttMin, std::max(tx_->TXAttMin, tx_->TXAttMax)) : tx_->TXAttMin;
  // NaN compares unequal to everything, so an unreadable field is also overwritten, with the
  // minimum.
  if (att != v) host_.showField(GENField::Level, att + raise);
  return att;
}

void GENPanel::applyTXAttGEN() {
  if (tx_) modes_.gen.setLevel(getTXAttGEN());
}

void GENPanel::stepFGENByKnob(int dir) {
  if (!tx_) return;
  accel_.count(modes_.knobAccel);
  modes_.gen.stepFrequency(dir, freqKnobStepGEN);
  showHarmonic();
  setFGENEdit(tx_->fGEN);
}

void GENPanel::mKnobTXGENAttChange(int dir) {
  if (!tx_ || dir == 0) return;
  modes_.gen.stepLevel(dir);
  setTXAttGENEdit(tx_->TXAttGEN);
}
