#include "display/genpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

GENPanel::GENPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices, GENPanelHost& host)
    : s_(s), modes_(modes), tx_(txRole(devices)), host_(host) {}

void GENPanel::setFGENEdit(int64_t hz) {
  host_.showFreq(static_cast<double>(hz / 1000));
  if (freqKnobStepGEN == 1) {
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(hz - 1000 * (hz / 1000)));
    host_.showStepCaption(text);
  }
}

int64_t GENPanel::readFGENEdit() {
  const double v = host_.freqField() * 1000.0;
  int64_t hz = std::isfinite(v) ? static_cast<int64_t>(std::trunc(std::clamp(v, -1e12, 1e12))) : 0;
  if (tx_) {
    const int64_t hi = modes_.tx.getMaxTXFrequencyHarmonic();
    const int64_t clamped = std::clamp(hz, tx_->fminGEN, std::max(tx_->fminGEN, hi));
    if (clamped != hz) host_.showFreq(static_cast<double>(clamped / 1000));
    hz = clamped;
  }
  return hz;
}

void GENPanel::chooseHarmonic() {
  genHarmonic = modes_.tx.gen().chooseGENHarmonic(1, tx_->fGEN);
  const bool none = genHarmonic == -1;
  if (none) genHarmonic = 1;
  host_.markFreqUnreachable(none);
  host_.updateGENHarmonicButtons(genHarmonic);
}

void GENPanel::applyFGEN() {
  if (!tx_) return;
  tx_->fGEN = readFGENEdit();
  chooseHarmonic();
  modes_.tx.updateGENTXLevelingIndicator();
  if (modes_.isGENOn()) {
    TXGenerator& g = modes_.tx.gen();
    if (!s_.fTXCalib || modes_.checkErrFunc(301, g.setTXAttForGEN(tx_->fGEN, tx_->TXAttGEN)) == 0)
      modes_.checkErrFunc(302, g.setGENfLOTX());
  }
}

double GENPanel::levelRaise() const {
  if (!tx_ || tx_->getDeviceCategory() == kCategorySpectrometer) return 0;
  return tx_->TXLevelAt0dB + s_.TXLevOffset;
}

void GENPanel::setTXAttGENEdit(double att) {
  if (tx_) host_.showLevel(att + levelRaise());
}

double GENPanel::getTXAttGEN() {
  if (!tx_) return -100;
  const double raise = levelRaise();
  const double v = host_.levelField() - raise;
  const double att = std::isfinite(v) ? std::clamp(v, tx_->TXAttMin, std::max(tx_->TXAttMin, tx_->TXAttMax)) : tx_->TXAttMin;
  if (att != v) host_.showLevel(att + raise);
  return att;
}

void GENPanel::applyTXAttGEN() {
  if (!tx_) return;
  tx_->TXAttGEN = getTXAttGEN();
  if (modes_.isGENOn()) modes_.checkErrFunc(303, modes_.tx.gen().setTXAttForGEN(tx_->fGEN, tx_->TXAttGEN));
}

void GENPanel::stepFGENByKnob(int dir) {
  if (!tx_) return;
  const int64_t step = static_cast<int64_t>(modes_.knobAccel) * freqKnobStepGEN;
  if (dir > 0)
    tx_->fGEN = std::min(tx_->fGEN + step, modes_.tx.getMaxTXFrequencyHarmonic());
  else if (dir < 0)
    tx_->fGEN = std::max(tx_->fGEN - step, tx_->fminGEN);
  accel_.count(modes_.knobAccel);
  chooseHarmonic();
  setFGENEdit(tx_->fGEN);
  if (modes_.isGENOn()) {
    TXGenerator& g = modes_.tx.gen();
    if (s_.fTXCalib && modes_.checkErrFunc(304, g.setTXAttForGEN(tx_->fGEN, tx_->TXAttGEN)) != 0) return;
    if (modes_.checkErrFunc(305, g.setGENfLOTX()) != 0) return;
  }
  modes_.tx.updateGENTXLevelingIndicator();
}

void GENPanel::mKnobTXGENAttChange(int dir) {
  if (!tx_ || dir == 0) return;
  tx_->TXAttGEN = std::clamp(tx_->TXAttGEN + dir * tx_->TXAttStep, tx_->TXAttMin, std::max(tx_->TXAttMin, tx_->TXAttMax));
  setTXAttGENEdit(tx_->TXAttGEN);
  if (modes_.isGENOn() && modes_.checkErrFunc(306, modes_.tx.gen().setTXAttForGEN(tx_->fGEN, tx_->TXAttGEN)) != 0)
    return;
  modes_.tx.updateGENTXLevelingIndicator();
  host_.updateToneLevelLabels();
}
