// The CW tone of the I/Q transmitters, its sideband, the carrier switch and
// the keying ramps.
#include <cmath>

#include "base/levellog.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modestate.h"
#include "engine/txcontrol.h"

namespace {

struct Phases {
  double a, b;
};

// Millidegrees sent for a tone: the asked phases for a positive tone; a
// DC tone and a negative tone have fixed quadrature phases.
Phases tonePhases(int f, double phaseQ, double phaseI) {
  if (f > 0) return {std::trunc(phaseI * 1000), std::trunc(phaseQ * 1000)};
  if (f < 0) return {90000, 180000};
  return {90000, 0};
}

double amplitude(double gainDb) { return std::pow(10.0, gainDb / 20.0); }

}  // namespace

int TXControl::SetCW(int f, double gainQ, double gainI, double phaseQ, double phaseI) {
  if (!txDevice) return -1;
  log("SetCW", std::to_string(f), 10);
  cwFreq = f;
  const Phases p = tonePhases(f, phaseQ, phaseI);
  return txDevice->setCW(f, p.a, p.b, amplitude(gainI), amplitude(gainQ));
}

int TXControl::SetCW2ndCH(int f, double gainQ, double gainI, double phaseQ, double phaseI) {
  if (!txDevice) return -1;
  log("SetCW 2nd CH", std::to_string(f), 10);
  cwFreq2nd = f;
  const Phases p = tonePhases(f, phaseQ, phaseI);
  return txDevice->setCWCh2nd(f, p.a, p.b, amplitude(gainI), amplitude(gainQ));
}

// USB: I 90 degrees, Q 0; LSB the other way round.
int TXControl::sidebandCW(int offset) {
  return cwSideLSB == 0 ? SetCW(offset, 0, 0, 0, 90) : SetCW(offset, 0, 0, 90, 0);
}

int TXControl::SetCWGEN() {
  if (cwSideLSB != 0 && cwSideLSB != 1) return 0;
  log(cwSideLSB == 0 ? "SetCWGEN mode USB" : "SetCWGEN mode LSB", "", 10);
  return sidebandCW(cwOffsetGEN) != 0 ? -1 : 0;
}

int TXControl::SetCWSWE() {
  if (s_.hFactor == 1) return sidebandCW(cwOffsetSWE);
  if (s_.hFactor == 3 || s_.hFactor == 5)
    return SetCW(cwOffsetSWE, s_.FPGACW1HSWE_Q_scale, s_.FPGACW1HSWE_I_scale, s_.FPGACW1HSWE_Q_phase,
                 s_.FPGACW1HSWE_I_phase);
  return 0;
}

int TXControl::SetCWTSA() {
  log(cwSideLSB == 0 ? "SetCWTSA mode USB" : "SetCWTSA mode LSB", "", 10);
  int f;
  double gQ, gI, pQ, pI;
  if (s_.hFactor == 1) {
    f = s_.fCW;
    gQ = gI = 0;
    pQ = cwSideLSB == 0 ? 0 : 90;
    pI = cwSideLSB == 0 ? 90 : 0;
  } else if (s_.hFactor == 3 || s_.hFactor == 5) {
    f = s_.HfCW;
    gQ = s_.FPGACW1HTSA_Q_scale;
    gI = s_.FPGACW1HTSA_I_scale;
    pQ = s_.FPGACW1HTSA_Q_phase;
    pI = s_.FPGACW1HTSA_I_phase;
  } else {
    return 0;
  }
  if (SetCW(f, gQ, gI, pQ, pI) != 0) return -1;
  if (vnaSecondTX() && SetCW2ndCH(f, gQ, gI, pQ, pI) != 0) return -1;
  return 0;
}

// The LO sits one tone offset below the wanted frequency on USB and above it
// on LSB; the side flips only when USB would put it below the device.
// Returns 0 unchanged, 1 flipped (and re-applied when running), -1 error.
int TXControl::flipCW(int& side, bool force, int64_t f, int offset, int (TXControl::*send)(), bool running) {
  const int64_t m = txDevice->fminTX;
  const bool below = f - offset < m;
  if (force) {
    side = below ? 1 : 0;
    return (this->*send)() != 0 ? -1 : 0;
  }
  if ((side == 0 && !below) || (side == 1 && below)) return 0;
  side = side == 0 ? 1 : 0;
  if (running) {
    if (gen_->genTXOff() != 0) return -1;
    if ((this->*send)() != 0) return -1;
    if (gen_->genTXOn() != 0) return -1;
  }
  return 1;
}

int TXControl::updateCWSideGEN(bool force, int64_t f) {
  if (!txDevice) return -1;
  const int r = flipCW(cwSideLSB, force, f, cwOffsetGEN, &TXControl::SetCWGEN, modes_.isGENOn());
  return r < 0 ? -1 : 0;
}

int TXControl::updateCWSideSWE(bool force, int64_t f) {
  if (!txDevice) return -1;
  const int r = flipCW(cwSideLSB, force, f, cwOffsetSWE, &TXControl::SetCWSWE, modes_.isSweeperRunning());
  return r < 0 ? -1 : 0;
}

int TXControl::updateCWSideTSA(bool force, int64_t f) {
  if (!txDevice) return -1;
  return flipCW(cwSideLSB, force, f, s_.fCW, &TXControl::SetCWTSA, modes_.isTSARunning());
}

int TXControl::reapplyCWTSA() {
  if (txDevice && txDevice->hasTXModulation()) {
    if (gen_->genTXOff() != 0) return -1;
    if (SetCWTSA() != 0) return -1;
  }
  return gen_->genTXOn() != 0 ? -1 : 0;
}

int TXControl::onCW() {
  sdrdevice* d = txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  const bool carrierHeldOff = modeState && modeState->tsa.on(TSAOption::TXOff);
  if (carrierHeldOff && (modes_.isSweeperRunning() || modes_.isTSARunning())) return 0;
  log("onCW", "", 10);
  if (d->getDeviceCategory() == kCategorySDR && gen_->prepareTXForMode() != 0) return -1;
  const bool iq = d->hasTXModulation();
  if (iq && (modes_.isGENOn() || modes_.isSweeperRunning())) {
    const int t = s_.typeomod;
    if (t == 0 && (!d->hasFixedValueDDS() || s_.forceTXstreamoperation)) return gen_->buildTXBuffer(0);
    if ((t >= 1 && t <= 4) || (t >= 6 && t <= 8)) return gen_->buildTXBuffer(t);
    if (t == 5) return gen_->startExtModulation();
  }
  if (iq && modes_.isTSARunning() && s_.TSACWDCEnabled) return gen_->buildTXBuffer(4);
  if (iq && !d->hasFixedValueDDS()) return gen_->buildTXBuffer(9);
  if (int r = d->donoffCW(true); r != 0) return r;
  if (vnaSecondTX()) return d->donoffCWCh2nd(true);
  return 0;
}

int TXControl::offCW() {
  log("offCW", "", 10);
  sdrdevice* d = txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  if (d->hasTXModulation()) {
    if (s_.typeomod == 8 && !gen_->waitNPRReady()) return -1;
    if (d->destroyTXbuf() != 0) return -1;
    if (gen_->stopExtModThread() != 0) return -1;
  }
  if (int r = d->donoffCW(false); r != 0) return r;
  if (vnaSecondTX()) return d->donoffCWCh2nd(false);
  return 0;
}

// A refused level step ends the ramp; a key-down leaves no output on behind it.
int TXControl::rampTXOn() {
  sdrdevice* d = txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  const double m = d->TXAttMin, t = d->TXAttGEN;
  const int64_t f = d->fGEN;
  if (int r = gen_->setTXAttForGEN(f, m); r != 0) return r;
  if (int r = gen_->setGENTXOutput(1); r != 0) return r;
  for (double k : {1.0 / 2, 2.0 / 3, 5.0 / 6, 10.0 / 11, 1.0}) {
    if (int r = gen_->setTXAttForGEN(f, m + (t - m) * k); r != 0) {
      gen_->setGENTXOutput(0);
      return r;
    }
  }
  return 0;
}

int TXControl::rampTXOff() {
  sdrdevice* d = txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  const double m = d->TXAttMin, t = d->TXAttGEN;
  const int64_t f = d->fGEN;
  for (double k : {10.0 / 11, 5.0 / 6, 2.0 / 3, 1.0 / 2, 0.0}) {
    if (int r = gen_->setTXAttForGEN(f, m + (t - m) * k); r != 0) return r;
  }
  return gen_->setGENTXOutput(0);
}

void TXControl::onHarmonicTSAIQChange() {
  if (!modes_.isTSARunning() || s_.hFactor < 2) return;
  SetCW(s_.HfCW, s_.FPGACW1HTSA_Q_scale, s_.FPGACW1HTSA_I_scale, s_.FPGACW1HTSA_Q_phase, s_.FPGACW1HTSA_I_phase);
  if (vnaSecondTX())
    SetCW2ndCH(s_.HfCW, s_.FPGACW1HTSA_Q_scale, s_.FPGACW1HTSA_I_scale, s_.FPGACW1HTSA_Q_phase,
               s_.FPGACW1HTSA_I_phase);
}

void TXControl::onHarmonicSWEIQChange() {
  if (!modes_.isSweeperRunning() || s_.hFactor < 2) return;
  SetCW(cwOffsetSWE, s_.FPGACW1HSWE_Q_scale, s_.FPGACW1HSWE_I_scale, s_.FPGACW1HSWE_Q_phase, s_.FPGACW1HSWE_I_phase);
  if (vnaSecondTX())
    SetCW2ndCH(cwOffsetSWE, s_.FPGACW1HSWE_Q_scale, s_.FPGACW1HSWE_I_scale, s_.FPGACW1HSWE_Q_phase,
               s_.FPGACW1HSWE_I_phase);
}
