/*
 * Turns knob, button and click events into new demodulator settings. The tuned frequency and IF
 * bandwidth live in the SA marker table, in a row whose calculation mode is kCalcDemod, so the
 * tuning and bandwidth knobs first make that row current with ensureDemodMarker and then edit it.
 * Volume, AF gain, AF bandwidth and squelch live in the settings and go straight to the receiver.
 * One acceleration value, held by reference, scales the steps of the knobs. The label texts are
 * formatted from the settings on demand.
 */
#include "gen/demodcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "base/numformat.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "gen/demodplan.h"
#include "gen/receiver.h"
#include "markers/bandcalc.h"
#include "markers/markers.h"
#include "markers/markertables.h"

namespace {

// Largest span in Hz that stepDemodIFBandwidth will store.
constexpr int64_t kSpanMax = 99'999'999;

std::string printed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::optional<int64_t> intField(const RecordTable& t, int field) { return fieldAsInt64(t.value(field)); }
std::optional<double> doubleField(const RecordTable& t, int field) { return fieldAsDouble(t.value(field)); }

// Writes one field of the current row; a refused post leaves the row as it was.
bool writeField(RecordTable& t, int field, FieldValue v) {
  if (!t.edit()) return false;
  // A refused value skips the post. Either failure has to end the edit, because a table left busy
  // is refused by demodRow and ensureDemodMarker.
  if (!t.setValue(field, std::move(v)) || !t.post()) {
    t.cancel();
    return false;
  }
  return true;
}

}  // namespace

DemodControl::DemodControl(MainSettings& s, Receiver& receiver, ModeControl& modes, Markers& markers,
                           const ActiveDevices& devices, int& knobAccel)
    : s_(s), rx_(receiver), modes_(modes), markers_(markers), rxDevice_(rxRole(devices)), knobAccel_(knobAccel) {}

int DemodControl::rememberedIFBandwidth(int t) const {
  switch (t) {
    case kDemodAM:
      return s_.gen().DMDIFBwStartAM;
    case kDemodNFM:
      return s_.gen().DMDIFBwStartNFM;
    case kDemodFM:
    case kDemodFM50:
    case kDemodFM75:
      return s_.gen().DMDIFBwStartWFM;
    case kDemodLSB:
    case kDemodUSB:
      return s_.gen().DMDIFBwStartSSB;
    default: return 10000;
  }
}

double& DemodControl::afGain() const {
  const int t = s_.gen().DMDType;
  return (t == kDemodAM || isSSBType(t)) ? s_.gen().DMDAFGainAMSSB : s_.gen().DMDAFGain;
}

double DemodControl::afGainLimit() const {
  const int t = s_.gen().DMDType;
  return (t == kDemodAM || isSSBType(t)) ? s_.gen().DMDMaxAFGainAMSSB : s_.gen().DMDMaxAFGain;
}

// ---- Type

int DemodControl::CBTypeDMDChange(int index) {
  // Refused before anything is written, so DMDType keeps its earlier value; kDemodNone itself is
  // accepted in these modes too.
  const ModeState& st = modes_.state;
  if (index != kDemodNone && (st.modes.on(ModeSwitch::NFStart) || st.modes.on(ModeSwitch::ZeroSpan) ||
                              st.modes.on(ModeSwitch::FullBand)))
    return kDemodNone;
  // An index outside the list is clamped: -1 becomes 0 and 9 becomes 7. The type is stored before
  // the operations below, so it stays chosen when one of them fails and the early return skips the
  // changed event.
  s_.gen().DMDType = std::clamp(index, int(kDemodNone), int(kDemodUSB));
  const int t = s_.gen().DMDType;
  if (modes_.checkErrFunc(153, modes_.SAProcStop(153)) != 0) return t;
  // The FFT size is only raised here: with a preferred minimum of 4096, 1024 becomes 4096 and 8192
  // stays.
  if (t != kDemodNone && s_.sa().FFTSizeSA < s_.gen().DMDFFTSizeMinPref) {
    s_.sa().FFTSizeSA = s_.gen().DMDFFTSizeMinPref;
    modes_.panelView().refreshReadouts(SAFFTSize);
    if (modes_.checkErrFunc(117, modes_.updateSpanSA()) != 0) return t;
  }
  if (modes_.checkErrFunc(153, modes_.SAProcCheck(153)) != 0) return t;
  // A marker already in the table still carries the bandwidth of the previous type, so the span is
  // rewritten with the one remembered for the new type.
  if (t != kDemodNone && ensureDemodMarker() != -1)
    writeField(*markers_.tables.markerTableSA, safld::Span, double(rememberedIFBandwidth(t)));
  changed.emit({});
  return t;
}

// ---- Demod marker

int DemodControl::ensureDemodMarker() {
  RecordTable& t = *markers_.tables.markerTableSA;
  if (t.busy()) return -1;
  if (!t.isEmpty()) {
    // The current row is tested before the search, so with several demod markers the selected one
    // stays selected.
    if (intField(t, safld::CalcMode) == int(kCalcDemod)) return 0;
    if (t.locate({FieldKey{safld::CalcMode, int32_t(int(kCalcDemod))}})) return 0;
  }
  // Without a receiving device a new marker starts at 100 MHz.
  const double centre = rxDevice_ ? double(rxDevice_->fSA) : 100'000'000.0;
  // A failure part-way must not leave the table inserting: every later
  // tuning would be refused.
  try {
    t.append();
    const bool ok = t.setValue(safld::ReqFrequency, centre) && t.setValue(safld::markerType, int32_t(0)) &&
                    t.setValue(safld::CalcMode, int32_t(int(kCalcDemod))) &&
                    t.setValue(safld::Span, double(rememberedIFBandwidth(s_.gen().DMDType))) &&
                    t.setValue(safld::BandWidth, int32_t(5000)) && t.setValue(safld::Channel, int32_t(0)) && t.post();
    if (!ok) {
      t.cancel();
      return -1;
    }
  } catch (...) {
    // The exception may come before the insert opened or after it was posted, so cancel runs only
    // while the table is busy.
    if (t.busy()) t.cancel();
    return -1;
  }
  return 0;
}

bool DemodControl::demodRow(RecordTable& t, bool skipTimeMarkers) const {
  if (t.isEmpty() || t.busy()) return false;
  // A field that cannot be read gives an empty optional, which equals no mode, so such a row is
  // refused.
  if (intField(t, safld::CalcMode) != int(kCalcDemod)) return false;
  return !(skipTimeMarkers && intField(t, safld::markerType) == MarkerTime);
}

void DemodControl::stepDemodTuning(int delta) {
  RecordTable& t = *markers_.tables.markerTableSA;
  if (demodRow(t, true)) {
    if (const auto f = doubleField(t, safld::ReqFrequency)) writeField(t, safld::ReqFrequency, *f + delta);
  }
  markers_.evalSAMarkers(true);
}

void DemodControl::stepDemodIFBandwidth(int delta) {
  RecordTable& t = *markers_.tables.markerTableSA;
  if (!demodRow(t, false)) return;
  // An unreadable span counts as 0. A step that leaves the range is dropped, not clamped: 3000 Hz
  // with a delta of -5000 stays 3000.
  const double span = doubleField(t, safld::Span).value_or(0) + delta;
  if (span >= 1 && span <= double(kSpanMax)) writeField(t, safld::Span, span);
}

void DemodControl::tuneMarkerToClick(int64_t frequency) {
  RecordTable& t = *markers_.tables.markerTableSA;
  if (demodRow(t, true)) writeField(t, safld::ReqFrequency, double(frequency));
  markers_.evalSAMarkers(true);
}

// ---- Knobs

void DemodControl::mKnobVolumeDMDChange(int dir) {
  volumeAccel_.count(knobAccel_);
  const double v = s_.gen().DMDVolume + dir * 100.0 * knobAccel_;
  // A step across either end is dropped whole: 65500 plus 100 stays 65500. The stored value is
  // sent to the receiver in any case, and the other level knobs work the same way.
  if (dir != 0 && v >= 0 && v <= 65535) s_.gen().DMDVolume = v;
  rx_.radio.setVolume(s_.gen().DMDVolume);
  changed.emit({});
}

void DemodControl::mKnobAFGainDMDChange(int dir) {
  afGainAccel_.count(knobAccel_);
  // A reference into the settings, so the assignment below changes the gain of the present type's
  // group and leaves the other group's alone.
  double& gain = afGain();
  const double v = gain + dir * 0.1 * knobAccel_;
  if (dir != 0 && v >= 0 && v <= afGainLimit()) gain = v;
  rx_.radio.setAFGain(gain);
  changed.emit({});
}

void DemodControl::mKnobAFBWDMDChange(int dir) {
  afBWAccel_.count(knobAccel_);
  const double v = s_.gen().DMDAFBw + dir * 10.0 * knobAccel_;
  // The upper limit stays 100 Hz below half the audio rate: 22050 - 100 = 21950 Hz at 44100.
  if (dir != 0 && v >= 10 && v <= s_.gen().DMDSampleRateBF / 2 - 100) s_.gen().DMDAFBw = v;
  rx_.radio.setAFBandwidth(s_.gen().DMDAFBw);
  changed.emit({});
}

void DemodControl::mKnobSquelchDMDChange(int dir) {
  squelchAccel_.count(knobAccel_);
  const double v = s_.gen().DMDFMSquelch + dir * 0.1 * knobAccel_;
  if (dir != 0 && v >= 0 && v <= 200) s_.gen().DMDFMSquelch = v;
  rx_.radio.setSquelch(s_.gen().DMDFMSquelch);
  changed.emit({});
}

void DemodControl::mKnobIFBWDMDChange(int dir) {
  ifBWAccel_.count(knobAccel_);
  if (dir == 0 || ensureDemodMarker() == -1) return;
  stepDemodIFBandwidth(dir * 100 * knobAccel_);
}

int DemodControl::tuningStep() const {
  // For SSB the step grows with the square of the acceleration, for fine tuning: 1 gives 1 Hz, 10
  // gives 100 Hz and 49 gives 2401 Hz. From 50 on the linear rule takes over with 5000 Hz.
  if (isSSBType(s_.gen().DMDType) && knobAccel_ < 50) return knobAccel_ * knobAccel_;
  return 100 * knobAccel_;
}

void DemodControl::mKnobTuningDMDChange(int dir) {
  // This knob alone accelerates up to 1000.
  if (++tuningAccelEvents_ % 6 == 0 && knobAccel_ < 1000) ++knobAccel_;
  if (dir == 0 || ensureDemodMarker() == -1) return;
  stepDemodTuning(dir * tuningStep());
}

int DemodControl::UpDownTuningDMDChangingEx(int direction) {
  if (ensureDemodMarker() == -1) return 0;
  const int dir = direction == 1 ? 1 : -1;
  // Copied because the count may grow below; the growth applies to the next event, while the
  // return value is the number of steps made in this one.
  const int repeat = upDownRepeat_;
  for (int i = 0; i < repeat; ++i) mKnobTuningDMDChange(dir);
  // The limit is tested before the addition, so 9 still grows to 11, while 10 stays.
  if (++upDownEvents_ % 6 == 0 && upDownRepeat_ < 10) upDownRepeat_ += 2;
  return repeat;
}

void DemodControl::relaxUpDown() { upDownRepeat_ = std::max(1, upDownRepeat_ - 1); }

// ---- Labels

std::string DemodControl::volumeText() const { return printed("%.0f", s_.gen().DMDVolume / 655); }
std::string DemodControl::afGainText() const { return printed("%.1f\ndB", afGain()); }
std::string DemodControl::afBandwidthText() const { return printed("%.0f\nHz", s_.gen().DMDAFBw); }
std::string DemodControl::squelchText() const { return printed("%.1f", s_.gen().DMDFMSquelch); }

std::string DemodControl::bandwidthText(int w) const {
  const int t = s_.gen().DMDType;
  if (t == kDemodAM || t == kDemodNFM) return numformat::formatN(w / 1000.0, 1) + " kHz";
  if (t >= kDemodFM && t <= kDemodFM75) return numformat::formatN(w / 1000.0, 0) + " kHz";
  if (isSSBType(t)) return numformat::formatN(w, 0) + " Hz";
  return "Tuning";
}

std::string DemodControl::frequencyText(int64_t f) {
  const double v = double(f);
  if (v < 1) return "-";
  if (v < 1000) return numformat::formatN(v, 0) + "\nHz";
  if (v < 1e6) return numformat::formatN(v / 1000, 1) + "\nkHz";
  if (v >= 1e9) return numformat::formatN(v / 1e9, 1) + "\nGHz";
  return numformat::formatN(v / 1e6, 1) + "\nMHz";
}
