/*
 * Moves centre, span, gain and gain mode between the panel's fields, the RX device and the
 * analyser. Reading a field limits its value and writes the result back, so the field shows what
 * is used. The copy methods store that value in the device, while the apply and knob methods pass
 * it on to the mode control. The span also depends on the shared unit SAsFact, and whoever changes
 * the unit must refresh labels, minimum and number together through applySpanUnit.
 */
#include "display/sapanel.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "base/tempo.h"
#include "devices/devicecaps.h"
#include "devices/sdrdevice.h"
#include "display/scopeinput.h"
#include "engine/modecontrol.h"

namespace {

// A span or frequency for a note: in MHz from 1 MHz on, else in kHz.
std::string hzText(double hz) {
  // Six significant digits are kept: 2400000000 gives "2400 MHz" and 500000 gives "500 kHz".
  char b[48];
  if (std::fabs(hz) >= 1e6)
    std::snprintf(b, sizeof b, "%.6g MHz", hz / 1e6);
  else
    std::snprintf(b, sizeof b, "%.6g kHz", hz / 1e3);
  return b;
}

const char* unitName(int64_t unit) { return unit == 1000 ? "kHz" : unit == 1000000 ? "MHz" : "units"; }

}  // namespace

// Finds the reason by elimination, so the order of the tests matters. The device limits are
// compared with typedHz, because asked has already been clamped to them and no longer shows the
// excess. Example: 1.5 typed in MHz is asked and applied as 1000000; if the device limits allow
// 1.5 MHz, the whole-unit test answers, as 1 * 1000000 is not 1500000.
std::string spanLimitNote(double typedHz, int64_t asked, int64_t applied, int64_t unit, const sdrdevice& d) {
  // Half a hertz of slack absorbs the rounding of the typed value times the unit.
  if (std::fabs(typedHz - static_cast<double>(applied)) < 0.5) return "";
  std::string why;
  if (typedHz < static_cast<double>(d.minSpan))
    why = "the smallest span of the device is " + hzText(static_cast<double>(d.minSpan));
  else if (typedHz > static_cast<double>(d.maxSpan))
    why = "the largest span of the device is " + hzText(static_cast<double>(d.maxSpan));
  else if (applied < asked)
    why = "at the centre " + hzText(static_cast<double>(d.fSA)) + " a wider span leaves the device's range of " +
          hzText(static_cast<double>(d.fminSA)) + " to " + hzText(static_cast<double>(d.fmaxSA));
  else if (std::trunc(typedHz / static_cast<double>(unit)) * static_cast<double>(unit) != typedHz)
    why = std::string("the span is set in whole ") + unitName(unit);
  else
    why = "the nearest span the device's sample rates give";
  return "Span " + hzText(static_cast<double>(applied)) + " instead of " + hzText(typedHz) + ": " + why;
}

// The arguments are kept by reference and must outlive the panel. diffSAData is a reference too,
// so each knob turn sees its current value.
SAPanel::SAPanel(MainSettings& s, ModeControl& modes, const ActiveDevices& devices, const ImportedCaps& caps, tempo& clock,
                 const int& diffSAData, SAPanelHost& host)
    : s_(s), modes_(modes), rx_(rxRole(devices)), caps_(caps), clock_(clock), diffSAData_(diffSAData), host_(host) {}

void SAPanel::gainRange(double& lo, double& hi) const {
  lo = caps_.saRXGainRange[0];
  hi = caps_.saRXGainRange[1];
}

// Without a device the result is -1, which sends callers past their device branches.
int SAPanel::category() { return rx_ ? rx_->getDeviceCategory() : -1; }

// Spectrometers show their span in MHz-sized units (nm) whatever the unit.
int64_t SAPanel::spanUnit() { return category() == kCategorySpectrometer ? 1000000 : s_.sa().SAsFact; }

// ---------------------------------------------------------------- showing

void SAPanel::setFSAEdit(int64_t hz) { host_.showField(SAField::Centre, static_cast<double>(hz / 1000)); }

void SAPanel::setSpanSAEdit(int64_t span) {
  const int c = category();
  if (c == kCategorySDR || c == kCategorySweepAnalyser) {
    // A span below 1 MHz switches the unit to kHz by itself.
    if (span < 1000000 && s_.sa().SAsFact == 1000000) {
      // The unit must change before applySpanUnit, which comes back here through showSpanSA. The
      // second pass finds 1000 and goes on to showField, so the recursion ends after one round.
      // The number then shown is taken from rx_->SpanSA, not from the argument.
      s_.sa().SAsFact = 1000;
      applySpanUnit();
      return;
    }
    host_.showField(SAField::Span, static_cast<double>(span / s_.sa().SAsFact));
  } else if (c == kCategorySpectrometer) {
    host_.showField(SAField::Span, static_cast<double>(span / 1000000));
  }
}

void SAPanel::setRXGainSAEdit(double gain) { host_.showField(SAField::Gain, gain); }

void SAPanel::setRXGainModeSA(int index) { host_.showField(SAField::GainMode, index); }

// ---------------------------------------------------------------- reading back

int64_t SAPanel::readFSAEdit() {
  // The field is in kHz: 100000.5 reads as 100000500 Hz. Without a device the value is returned
  // unclamped and the field is left alone.
  int64_t hz = static_cast<int64_t>(std::trunc(host_.field(SAField::Centre) * 1000));
  if (rx_) {
    if (hz < rx_->fminSA) hz = rx_->fminSA;
    if (hz > rx_->fmaxSA) hz = rx_->fmaxSA;
    host_.showField(SAField::Centre, static_cast<double>(hz) / 1000);
  }
  return hz;
}

int64_t SAPanel::readSpanSAEdit() {
  const int64_t unit = spanUnit();
  // The fraction is cut before the unit is applied, so 2.7 in MHz asks for 2000000 Hz.
  int64_t span = static_cast<int64_t>(std::trunc(host_.field(SAField::Span))) * unit;
  if (rx_) {
    if (span < rx_->minSpan) span = rx_->minSpan;
    if (span > rx_->maxSpan) span = rx_->maxSpan;
    // The rate adjustment comes after the limits, so it works on a span the device allows.
    span = rx_->adjustSpanToRate(span);
    // Divided as doubles, so that an adjusted span of 2500000 Hz shows as 2.5 MHz and not as 2.
    host_.showField(SAField::Span, static_cast<double>(span) / static_cast<double>(unit));
  }
  return span;
}

// With limits of 0 and 60, an entry of 75 is returned and shown as 60 and the field is marked as
// edited. An entry within the limits touches nothing.
double SAPanel::getRXGainSA() {
  double lo = 0, hi = 0;
  gainRange(lo, hi);
  const double g = host_.field(SAField::Gain);
  const double c = g < lo ? lo : (g > hi ? hi : g);
  if (c != g) {
    host_.showField(SAField::Gain, c);
    host_.markGainModified();
  }
  return c;
}

// ---------------------------------------------------------------- applying

void SAPanel::copyFSAToRXDevice() {
  if (rx_) rx_->fSA = readFSAEdit();
}

void SAPanel::copySpanSAToRXDevice() {
  if (rx_) rx_->SpanSA = readSpanSAEdit();
}

// The gain is stored in the device object even when the SA is stopped or its gain is not manual;
// the hardware call is made only in a running SA with manual gain. Returns -1 when that call
// fails, else 0, also without a device.
int SAPanel::applyRXGainSA() {
  if (!rx_) return 0;
  rx_->RXGainSA = getRXGainSA();
  if (modes_.isSARunning() && modes_.saGainManual) {
    if (rx_->hasRXGain() && modes_.checkErrFunc(103, rx_->setRXGain(rx_->RXGainSA)) != 0) return -1;
    host_.updateCaptions(SAScopeTitle);
  }
  return 0;
}

int SAPanel::applyRXGainModeSA() { return modes_.applyRXGainModeSA(); }

void SAPanel::CBRXGainModeSAChange() {
  applyRXGainModeSA();
  // Read once before the gain is applied, so both blocks below go by the same answer.
  const bool running = modes_.isSARunning();
  applyRXGainSA();
  if (running) {
    host_.updateCaptions(SAScopeTitle);
    // The points are rebuilt and their correction reference recalculated before the processing
    // gets them; pushed earlier, it would still work with values of the old gain mode.
    modes_.points.buildScanPoints();
    modes_.points.calcSACorrectionRef();
    modes_.proc.SAProcPushParams();
    modes_.points.SAProcPushScanPoints();
  }
  if (running) host_.updateCaptions(SAGainModeZoom);
}

void SAPanel::applyCentreField() {
  if (rx_) modes_.sa.setCentre(readFSAEdit());
}

void SAPanel::applySpanField() {
  if (!rx_) return;
  const int64_t unit = spanUnit();
  // Must be read before readSpanSAEdit, which overwrites the field with the limited span; the
  // typed value would be lost for the note.
  const double typedHz = host_.field(SAField::Span) * static_cast<double>(unit);
  const int64_t asked = readSpanSAEdit();
  modes_.sa.setSpan(asked);
  // Compares with the device's span after setSpan, which can differ from the one asked for. An
  // empty note raises no event.
  if (const std::string why = spanLimitNote(typedHz, asked, rx_->SpanSA, unit, *rx_); !why.empty())
    spanLimited.emit(why);
}

void SAPanel::applyGainField() {
  if (rx_) modes_.sa.setRXGain(getRXGainSA());
}

// ---------------------------------------------------------------- knobs

void SAPanel::stepFSAByKnob(int dir) {
  if (!rx_) return;
  modes_.sa.stepCentre(dir, freqKnobStep, diffSAData_ == 0);
  // The turn counts towards the acceleration after its own step.
  centreAccel_.count(modes_.knobAccel);
}

void SAPanel::stepSpanSAByKnob(int dir) {
  if (rx_) modes_.sa.stepSpan(dir, spanUnit());
}

void SAPanel::stepRXGainSAByKnob(int dir) {
  if (rx_) modes_.sa.stepRXGain(dir);
}

bool SAPanel::applySpanCouple(bool coupled) {
  if (!rx_ || rx_->getDeviceCategory() != kCategorySDR) return false;
  // The setting is stored before the limit check, so a failed check still returns true: something
  // did change.
  s_.sa().SpanCoupled = coupled;
  if (modes_.checkErrFunc(110, modes_.limitSpanSAToDeviceRange()) != 0) return true;
  modes_.calcfCampLimitSA();
  modes_.respanSA(135, 111, 135, true);
  return true;
}

int SAPanel::setSAFrequencyAndSpan(int64_t span, int64_t f) {
  // The span is tried only after the centre was accepted. A refused span gives 0 although the new
  // centre is already set.
  if (!rx_ || modes_.sa.setCentre(f) != SAControl::kDone) return 0;
  return modes_.sa.setSpan(scopeinput::spanFromMarker(span, rx_->minSpan)) == SAControl::kDone ? 1 : 0;
}

void SAPanel::tuneRXUp100kHz() {
  if (!rx_) return;
  const int64_t f = rx_->getfLOTX() + 100000;
  // A step past the limit is dropped whole, not shortened: 50 kHz below fmaxTX nothing changes.
  if (f <= rx_->fmaxTX) rx_->setfLOTX(f);
}

void SAPanel::tuneRXDown100kHz() {
  if (!rx_) return;
  const int64_t f = rx_->getfLOTX() - 100000;
  if (f >= rx_->fminTX) rx_->setfLOTX(f);
}

// ---------------------------------------------------------------- span unit

void SAPanel::LSASpanClick() {
  if (!rx_) return;
  const int c = category();
  if (c == kCategorySDR || c == kCategorySweepAnalyser) {
    if (s_.sa().SAsFact == 1000) {
      // Going to MHz cuts the span to whole MHz, at least one: 2500000 becomes 2000000 and 400000
      // becomes 1000000. A smaller span would make setSpanSAEdit switch straight back to kHz.
      const int64_t whole = rx_->SpanSA / 1000000 * 1000000;
      rx_->SpanSA = whole < 1000000 ? 1000000 : whole;
      s_.sa().SAsFact = 1000000;
    } else {
      s_.sa().SAsFact = 1000;
    }
  }
  applySpanUnit();
  // Reads the freshly shown number back, so the device gets the span in the new unit, limited and
  // adjusted to its rates. It therefore has to follow applySpanUnit.
  copySpanSAToRXDevice();
  if (modes_.checkErrFunc(156, modes_.limitSpanSAToDeviceRange()) != 0) return;
  modes_.calcfCampLimitSA();
  // The processing is stopped before the span is updated and checked again afterwards; a failing
  // step ends the chain.
  if (modes_.checkErrFunc(157, modes_.SAProcStop(157)) != 0) return;
  if (modes_.checkErrFunc(158, modes_.updateSpanSA()) != 0) return;
  modes_.checkErrFunc(159, modes_.SAProcCheck(159));
}

// Labels and minimum are set before the number, so the new value meets the limit of its own unit.
void SAPanel::applySpanUnit() {
  updateSpanUnitLabels();
  setSpanSALimits();
  showSpanSA();
  host_.updateCaptions(SAScopeTitle | SAXAxisLabel);
}

void SAPanel::updateSpanUnitLabels() {
  const int c = category();
  if (c == kCategorySDR || c == kCategorySweepAnalyser) {
    if (s_.sa().SAsFact == 1000)
      host_.showSpanUnit("Span kHz", "kHz", true);
    else
      host_.showSpanUnit("Span MHz", "MHz", true);
  } else if (c == kCategorySpectrometer) {
    host_.showSpanUnit("Span nm", "", false);
  }
}

// The minimum is given in shown units: 200000 Hz is 200 in kHz and 0.2 in MHz. rx_ needs no test
// of its own, since category() gives -1 without a device.
void SAPanel::setSpanSALimits() {
  const int c = category();
  if (c == kCategorySDR || c == kCategorySweepAnalyser)
    host_.setSpanMinimum(static_cast<double>(rx_->minSpan) / static_cast<double>(s_.sa().SAsFact));
  else if (c == kCategorySpectrometer)
    host_.setSpanMinimum(static_cast<double>(rx_->minSpan) / 1e6);
}

void SAPanel::showSpanSA() {
  if (rx_) setSpanSAEdit(rx_->SpanSA);
}
