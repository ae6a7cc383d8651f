// The CW tone of the I/Q transmitters, its sideband and the carrier switch.
#include "engine/cwtone.h"

#include <cmath>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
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

// The divisor 20 makes this an amplitude ratio, not a power ratio: 0 dB gives 1.0, -20 dB gives
// 0.1.
double amplitude(double gainDb) { return std::pow(10.0, gainDb / 20.0); }

}  // namespace

int CWTone::SetCW(int f, double gainQ, double gainI, double phaseQ, double phaseI) {
  if (!t_.txDevice) return -1;
  t_.log("SetCW", std::to_string(f), 10);
  // Recorded before the device answers, so after an error it holds the tone asked for, not one the
  // device confirmed.
  cwFreq = f;
  const Phases p = tonePhases(f, phaseQ, phaseI);
  return t_.txDevice->setCW(f, p.a, p.b, amplitude(gainI), amplitude(gainQ));
}

int CWTone::SetCW2ndCH(int f, double gainQ, double gainI, double phaseQ, double phaseI) {
  if (!t_.txDevice) return -1;
  t_.log("SetCW 2nd CH", std::to_string(f), 10);
  cwFreq2nd = f;
  const Phases p = tonePhases(f, phaseQ, phaseI);
  return t_.txDevice->setCWCh2nd(f, p.a, p.b, amplitude(gainI), amplitude(gainQ));
}

// USB: I 90 degrees, Q 0; LSB the other way round.
int CWTone::sidebandCW(int offset) {
  // The arguments are gain Q, gain I, phase Q, phase I. The phases take effect just for an offset
  // above 0, since tonePhases fixes them otherwise.
  return cwSideLSB == 0 ? SetCW(offset, 0, 0, 0, 90) : SetCW(offset, 0, 0, 90, 0);
}

int CWTone::SetCWGEN() {
  if (cwSideLSB != 0 && cwSideLSB != 1) return 0;
  t_.log(cwSideLSB == 0 ? "SetCWGEN mode USB" : "SetCWGEN mode LSB", "", 10);
  return sidebandCW(cwOffsetGEN) != 0 ? -1 : 0;
}

int CWTone::SetCWSWE() {
  // The fundamental takes the plain sideband tone; factors 3 and 5 take the stored I/Q
  // corrections, which replace the sideband phases. Another factor sends nothing and still returns
  // 0.
  if (t_.s_.tsa().hFactor == 1) return sidebandCW(cwOffsetSWE);
  if (t_.s_.tsa().hFactor == 3 || t_.s_.tsa().hFactor == 5)
    return SetCW(cwOffsetSWE, t_.s_.gen().FPGACW1HSWE_Q_scale, t_.s_.gen().FPGACW1HSWE_I_scale,
                 t_.s_.gen().FPGACW1HSWE_Q_phase, t_.s_.gen().FPGACW1HSWE_I_phase);
  return 0;
}

int CWTone::SetCWTSA() {
  t_.log(cwSideLSB == 0 ? "SetCWTSA mode USB" : "SetCWTSA mode LSB", "", 10);
  int f;
  double gQ, gI, pQ, pI;
  if (t_.s_.tsa().hFactor == 1) {
    f = t_.s_.tsa().fCW;
    gQ = gI = 0;
    // The same quadrature as sidebandCW, spelled out because the values may have to go to the
    // second channel as well.
    pQ = cwSideLSB == 0 ? 0 : 90;
    pI = cwSideLSB == 0 ? 90 : 0;
  } else if (t_.s_.tsa().hFactor == 3 || t_.s_.tsa().hFactor == 5) {
    f = t_.s_.tsa().HfCW;
    gQ = t_.s_.tsa().FPGACW1HTSA_Q_scale;
    gI = t_.s_.tsa().FPGACW1HTSA_I_scale;
    pQ = t_.s_.tsa().FPGACW1HTSA_Q_phase;
    pI = t_.s_.tsa().FPGACW1HTSA_I_phase;
  } else {
    return 0;
  }
  if (SetCW(f, gQ, gI, pQ, pI) != 0) return -1;
  // The second channel gets identical values, and just after the first has accepted them.
  if (t_.vnaSecondTX() && SetCW2ndCH(f, gQ, gI, pQ, pI) != 0) return -1;
  return 0;
}

// The LO sits one tone offset below the wanted frequency on USB and above it
// on LSB; the side flips only when USB would put it below the device.
// Returns 0 unchanged, 1 flipped (and re-applied when running), -1 error.
int CWTone::flipCW(int& side, bool force, int64_t f, int offset, int (CWTone::*send)(), bool running) {
  const int64_t m = t_.txDevice->fminTX;
  // With a device minimum of 1000000, an offset of 10000 and f of 1005000, the USB LO would be at
  // 995000, so LSB is needed; from f = 1010000 on, USB fits again. The caller must have checked
  // txDevice.
  const bool below = f - offset < m;
  // Forced, the tone is sent even if the side stays the same or nothing is running, and a change
  // is reported as 0, not 1.
  if (force) {
    side = below ? 1 : 0;
    return (this->*send)() != 0 ? -1 : 0;
  }
  if ((side == 0 && !below) || (side == 1 && below)) return 0;
  // side refers to cwSideLSB, which the send methods read, so it must change before the tone is
  // sent. This step also leads back from LSB to USB once the LO fits.
  side = side == 0 ? 1 : 0;
  if (running) {
    // The transmitter is off while the tone changes and restarts with the new sideband. When not
    // running, just the side is remembered, and nothing is sent here.
    if (t_.gen_->genTXOff() != 0) return -1;
    if ((this->*send)() != 0) return -1;
    if (t_.gen_->genTXOn() != 0) return -1;
  }
  return 1;
}

int CWTone::updateCWSideGEN(bool force, int64_t f) {
  if (!t_.txDevice) return -1;
  const int r = flipCW(cwSideLSB, force, f, cwOffsetGEN, &CWTone::SetCWGEN, t_.modes_.isGENOn());
  // Drops the difference between unchanged and flipped; updateCWSideTSA passes the 1 on to its
  // caller.
  return r < 0 ? -1 : 0;
}

int CWTone::updateCWSideSWE(bool force, int64_t f) {
  if (!t_.txDevice) return -1;
  const int r = flipCW(cwSideLSB, force, f, cwOffsetSWE, &CWTone::SetCWSWE, t_.modes_.isSweeperRunning());
  return r < 0 ? -1 : 0;
}

int CWTone::updateCWSideTSA(bool force, int64_t f) {
  if (!t_.txDevice) return -1;
  return flipCW(cwSideLSB, force, f, t_.s_.tsa().fCW, &CWTone::SetCWTSA, t_.modes_.isTSARunning());
}

int CWTone::reapplyCWTSA() {
  // A device without TX modulation, or no device, skips the tone and goes straight to genTXOn.
  if (t_.txDevice && t_.txDevice->hasTXModulation()) {
    if (t_.gen_->genTXOff() != 0) return -1;
    if (SetCWTSA() != 0) return -1;
  }
  return t_.gen_->genTXOn() != 0 ? -1 : 0;
}

int CWTone::onCW() {
  sdrdevice* d = t_.txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  const bool carrierHeldOff = t_.modeState && t_.modeState->tsa.on(TSAOption::TXOff);
  // A carrier held off by the user's option counts as success, so the sweep goes on without a
  // signal. The generator mode is not affected by the option.
  if (carrierHeldOff && (t_.modes_.isSweeperRunning() || t_.modes_.isTSARunning())) return 0;
  t_.log("onCW", "", 10);
  if (d->getDeviceCategory() == kCategorySDR && t_.gen_->prepareTXForMode() != 0) return -1;
  const bool iq = d->hasTXModulation();
  if (iq && (t_.modes_.isGENOn() || t_.modes_.isSweeperRunning())) {
    const int t = t_.s_.gen().typeomod;
    // Type 0 needs a buffer when the device has no fixed-value DDS or streaming is forced;
    // otherwise it falls through to the plain carrier switch at the end. The other types use their
    // own number as the buffer kind, except 5, which starts the external modulation.
    if (t == 0 && (!d->hasFixedValueDDS() || t_.s_.gen().forceTXstreamoperation)) return t_.gen_->buildTXBuffer(0);
    if ((t >= 1 && t <= 4) || (t >= 6 && t <= 8)) return t_.gen_->buildTXBuffer(t);
    if (t == 5) return t_.gen_->startExtModulation();
  }
  if (iq && t_.modes_.isTSARunning() && t_.s_.tsa().TSACWDCEnabled) return t_.gen_->buildTXBuffer(4);
  // Reached when no modulation case above applied: without a fixed-value DDS the carrier has to
  // come from a buffer, so donoffCW is not used.
  if (iq && !d->hasFixedValueDDS()) return t_.gen_->buildTXBuffer(9);
  if (int r = d->donoffCW(true); r != 0) return r;
  if (t_.vnaSecondTX()) return d->donoffCWCh2nd(true);
  return 0;
}

int CWTone::offCW() {
  t_.log("offCW", "", 10);
  sdrdevice* d = t_.txDevice;
  if (!d || !d->isConnected() || !d->canTX()) return -1;
  if (d->hasTXModulation()) {
    // Type 8 must report ready before its buffer is destroyed; if it does not, the buffer is left
    // alone and -1 returned.
    if (t_.s_.gen().typeomod == 8 && !t_.gen_->waitNPRReady()) return -1;
    if (d->destroyTXbuf() != 0) return -1;
    if (t_.gen_->stopExtModThread() != 0) return -1;
  }
  // The carrier goes off after the buffer and the modulation thread are gone, the first channel
  // before the second.
  if (int r = d->donoffCW(false); r != 0) return r;
  if (t_.vnaSecondTX()) return d->donoffCWCh2nd(false);
  return 0;
}

void CWTone::onHarmonicTSAIQChange() {
  // At factor 1 SetCWTSA uses no stored I/Q corrections, so a change to them needs no new tone.
  if (!t_.modes_.isTSARunning() || t_.s_.tsa().hFactor < 2) return;
  SetCW(t_.s_.tsa().HfCW, t_.s_.tsa().FPGACW1HTSA_Q_scale, t_.s_.tsa().FPGACW1HTSA_I_scale,
        t_.s_.tsa().FPGACW1HTSA_Q_phase, t_.s_.tsa().FPGACW1HTSA_I_phase);
  if (t_.vnaSecondTX())
    SetCW2ndCH(t_.s_.tsa().HfCW, t_.s_.tsa().FPGACW1HTSA_Q_scale, t_.s_.tsa().FPGACW1HTSA_I_scale,
               t_.s_.tsa().FPGACW1HTSA_Q_phase, t_.s_.tsa().FPGACW1HTSA_I_phase);
}

void CWTone::onHarmonicSWEIQChange() {
  // The sweeper's counterpart, with its own corrections and cwOffsetSWE as the tone. Results of
  // the sends are not reported, as there is no return value.
  if (!t_.modes_.isSweeperRunning() || t_.s_.tsa().hFactor < 2) return;
  SetCW(cwOffsetSWE, t_.s_.gen().FPGACW1HSWE_Q_scale, t_.s_.gen().FPGACW1HSWE_I_scale, t_.s_.gen().FPGACW1HSWE_Q_phase,
        t_.s_.gen().FPGACW1HSWE_I_phase);
  if (t_.vnaSecondTX())
    SetCW2ndCH(cwOffsetSWE, t_.s_.gen().FPGACW1HSWE_Q_scale, t_.s_.gen().FPGACW1HSWE_I_scale,
               t_.s_.gen().FPGACW1HSWE_Q_phase, t_.s_.gen().FPGACW1HSWE_I_phase);
}
