/*
 * Holds the catalogues of display formats for the tracking analyser and turns the selections
 * stored in the settings into trace slots. The constructor fills the catalogues, and lookups then
 * pick an entry by sub-mode and stored index, falling back to entry 0 when the index is out of
 * range. The first VNA entry is different: it is rebuilt in place from three separately chosen
 * trace formats. That step also updates the VNA direction and the Smith channel, which follow the
 * first trace.
 */
#include "engine/displayformats.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "dsp/vnaproc.h"

namespace {

// The numbers in the tables below are channel, quantity and unit group, in this order: 0, 2, 3 is
// the phase of the first channel in degrees-type units.
TraceSlot slot(std::string label, int32_t channel, int32_t quantity, int32_t unitGroup) {
  return TraceSlot{std::move(label), channel, quantity, unitGroup};
}
// An unused slot still carries a channel, because vnaFormatOffered compares the channels of all
// three slots.
TraceSlot off(int32_t channel = 0) { return TraceSlot{"", channel, QuantityOff, 0}; }

template <class V>
size_t inRange(int i, const V& v) {
  // Index 14 in a list of 14, or -1, gives 0. An empty list gives 0 too, so the catalogues must be
  // filled before they are indexed with the result.
  return i >= 0 && static_cast<size_t>(i) < v.size() ? static_cast<size_t>(i) : 0;
}

}  // namespace

std::string unitTextByCode(int code) {
  switch (code) {
    case 0: return "dB";
    case 2: return "\u00b0";
    case 4: return "j";
    case 5:
    case 6: return "OHM";
    case 1:
    case 3:
    case 7: return " ";
    case 100: return "OHM nH/nF";
    case 101: return "  j";
    default: return "Undefined";
  }
}

DisplayFormats::DisplayFormats(MainSettings& settings) : s_(settings) {
  // Must run before any lookup, since the lookups index the catalogues without testing for empty
  // ones.
  buildDisplayFormats();
  buildSmithReadoutFormats();
  buildChannelFormats();
}

void DisplayFormats::buildDisplayFormats() {
  dformatCatalog[0] = {
      {"Logmag", "Logmag", {slot("Logmag", 0, 0, 1), off(), off()}},
      {"VSWR", "VSWR", {slot("VSWR", 0, 1, 2), off(), off()}},
  };
  // The CH2 slots here have channel 0, whereas in the VNA list below CH2 is channel 1.
  dformatCatalog[1] = {
      {"CH1 Logmag, CH2 Logmag", "CH1 Logmag;CH2 Logmag", {slot("CH1 Logmag", 0, 0, 1), slot("CH2 Logmag", 0, 0, 1), off()}},
      {"CH1 VSWR, CH2 Logmag", "CH1 VSWR;CH2 Logmag", {slot("CH1 VSWR", 0, 1, 2), slot("CH2 Logmag", 0, 0, 1), off()}},
      {"CH1 Logmag, CH2 VSWR", "CH1 Logmag;CH2 VSWR", {slot("CH1 Logmag", 0, 0, 1), slot("CH2 VSWR", 0, 1, 2), off()}},
  };
  const TraceSlot ch1Phase = slot("CH1 Phase", 0, 2, 3), ch2Phase = slot("CH2 Phase", 1, 2, 3);
  const TraceSlot ch1Re = slot("CH1 REAL", 0, 3, 5), ch1Im = slot("CH1 IMAG", 0, 4, 5);
  const TraceSlot ch1R = slot("CH1 R", 0, 5, 4), ch1X = slot("CH1 X", 0, 6, 4);
  // Entry 0 is a placeholder that composeVNADisplayFormat overwrites, so Custom must stay first.
  // The second string names the three slots in order, separated by semicolons, with "Off" for an
  // unused one.
  dformatCatalog[2] = {
      {"Custom", "Custom", {off(), off(), off()}},
      {"CH1 Logmag, CH1 Phase", "CH1 Logmag;Off;CH1 Phase", {slot("CH1 Logmag", 0, 0, 1), off(0), ch1Phase}},
      {"CH1 SWR, CH1 Phase", "CH1 SWR;Off;CH1 Phase", {slot("CH1 SWR", 0, 1, 2), off(0), ch1Phase}},
      {"CH1 Real, CH1 Imaginary", "CH1 REAL;CH1 IMAG;Off", {ch1Re, ch1Im, off(0)}},
      {"CH1 Resistance, CH1 Reactance", "CH1 R;CH1 X;Off", {ch1R, ch1X, off(0)}},
      {"CH1 Real, CH1 Imaginary, CH1 Phase", "CH1 REAL;CH1 IMAG;CH1 Phase", {ch1Re, ch1Im, ch1Phase}},
      {"CH1 Resistance, CH1 Reactance, CH1 Phase", "CH1 R;CH1 X;CH1 Phase", {ch1R, ch1X, ch1Phase}},
      {"CH2 Logmag, CH2 Phase", "CH2 Logmag;Off;CH2 Phase", {slot("CH2 Logmag", 1, 0, 1), off(1), ch2Phase}},
      {"CH1 Logmag, CH2 Logmag, CH2 Phase", "CH1 Logmag;CH2 Logmag;CH2 Phase",
       {slot("CH1 Logmag", 0, 0, 1), slot("CH2 Logmag", 1, 0, 1), ch2Phase}},
      {"CH2 Logmag, CH2 Quality Factor, CH2 Phase", "CH2 Logmag;CH2 QFACTOR;CH2 Phase",
       {slot("CH2 Logmag", 1, 0, 1), slot("CH2 QFACTOR", 1, 7, 6), ch2Phase}},
  };
  for (size_t i = 0; i < 3; ++i) dformatCount[i] = static_cast<int32_t>(dformatCatalog[i].size());
}

void DisplayFormats::buildSmithReadoutFormats() {
  dformatscCatalog = {{"R+L/C", "R+L/C", ReadoutRLC}, {"Real+Imaginary", "Re+Im", ReadoutReIm}};
  dformatscCount = static_cast<int32_t>(dformatscCatalog.size());
}

void DisplayFormats::buildChannelFormats() {
  // The settings store positions in this list, so inserting or moving an entry changes what a
  // stored selection means. "Off" at 0 is also where an invalid index ends up.
  dformatTchCatalog = {
      {"Off", "Off", 0, -1, 0},
      {"CH1 Logmag", "CH1 Logmag", 0, 0, 1},
      {"CH1 Phase", "CH1 Phase", 0, 2, 3},
      {"CH1 SWR", "CH1 SWR", 0, 1, 2},
      {"CH1 Real", "CH1 REAL", 0, 3, 5},
      {"CH1 Imaginary", "CH1 IMAG", 0, 4, 5},
      {"CH1 Resistance", "CH1 R", 0, 5, 4},
      {"CH1 Reactance", "CH1 X", 0, 6, 4},
      {"CH1 Quality Factor", "CH1 QFACTOR", 0, 7, 6},
      {"CH2 Logmag", "CH2 Logmag", 1, 0, 1},
      {"CH2 Phase", "CH2 Phase", 1, 2, 3},
      {"CH2 Real", "CH2 REAL", 1, 3, 5},
      {"CH2 Imaginary", "CH2 IMAG", 1, 4, 5},
      {"CH2 Quality Factor", "CH2 QFACTOR", 1, 7, 6},
  };
  dformatTchCount = static_cast<int32_t>(dformatTchCatalog.size());
}

int DisplayFormats::selectedIndex(int tsaSubMode) const {
  // A sub-mode other than 1 or 2 uses list 0. Each sub-mode has its own stored selection, so
  // switching between them keeps the choices.
  const int m = tsaSubMode == 1 ? 1 : tsaSubMode == 2 ? 2 : 0;
  const int sel = m == 0   ? s_.tsa().DFormatSelected_SCH
                  : m == 1 ? s_.tsa().DFormatSelected_DCH
                           : s_.tsa().DFormatSelected_VNA;
  return static_cast<int>(inRange(sel, dformatCatalog[size_t(m)]));
}

const dformatcfg& DisplayFormats::currentFormat(int tsaSubMode) const {
  const int m = tsaSubMode == 1 ? 1 : tsaSubMode == 2 ? 2 : 0;
  // The reference points into the catalogue, so for the Custom entry its contents change with the
  // next composition.
  return dformatCatalog[size_t(m)][size_t(selectedIndex(tsaSubMode))];
}

const TraceSlot& DisplayFormats::slotOfChannel(int tsaSubMode, int channel) const {
  // This channel number selects a slot by position: 3 the second, 6 the third, anything else the
  // first. It is not the channel field inside the slot.
  const size_t k = channel == 3 ? 1 : channel == 6 ? 2 : 0;
  return currentFormat(tsaSubMode).traceSlots[k];
}

const dformatsccfg& DisplayFormats::currentSmithReadout() const {
  return dformatscCatalog[inRange(s_.tsa().DFormatSCSelected, dformatscCatalog)];
}

double DisplayFormats::vnaValueByQuantity(const VNAProc& p, int32_t channel, int32_t point, int32_t quantity) {
  switch (quantity) {
    case QuantityLogmag: return p.getdB(channel, point);
    case QuantityVSWR: return p.getVSWR(channel, point);
    case QuantityPhase: return p.getPhase(channel, point);
    case QuantityRe: return p.getRe(channel, point);
    case QuantityIm: return p.getIm(channel, point);
    case QuantityR: return p.getR(channel, point);
    case QuantityX: return p.getX(channel, point);
    case QuantityQ: return p.getQ(channel, point);
    // An off or unknown quantity reads as 0.0, which can't be told from a measured zero; check the
    // slot first where that matters.
    default: return 0.0;
  }
}

int& DisplayFormats::tchSelection(int trace) {
  // Returns a reference into the settings, so the same function reads a selection and stores a new
  // one. A trace other than 2 or 3 means trace 1.
  return trace == 2   ? s_.tsa().DFormatSelectedTCH2
         : trace == 3 ? s_.tsa().DFormatSelectedTCH3
                      : s_.tsa().DFormatSelectedTCH1;
}

bool DisplayFormats::composeVNADisplayFormat(const VNAPortModes& modes, bool tsaRunning) {
  dformatcfg& c = dformatCatalog[2][0];
  auto take = [&](int trace) -> const dformatcfgtch& {
    return dformatTchCatalog[inRange(tchSelection(trace), dformatTchCatalog)];
  };
  const dformatcfgtch& t1 = take(1);
  c.traceSlots[0] = slot(t1.label, t1.channel, t1.quantity, t1.unitGroup);
  for (int k : {3, 2}) {
    const dformatcfgtch& t = take(k);
    // Without a port mode set, traces 2 and 3 must share the channel of trace 1 or they are
    // switched off. Selections 1, 9 and 2 then give "CH1 Logmag;Off;CH1 Phase", as entry 9 is on
    // CH2. The stored selections stay, so the trace returns once the channels match.
    c.traceSlots[size_t(k - 1)] =
        modes.any() || t.channel == t1.channel ? slot(t.label, t.channel, t.quantity, t.unitGroup) : off(0);
  }
  c.traceNames = c.traceSlots[0].label;
  for (size_t k = 1; k < 3; ++k) c.traceNames += c.traceSlots[k].off() ? ";Off" : ";" + c.traceSlots[k].label;
  // Comes after the slots are written, because it reads the Custom entry when that one is
  // selected.
  selectVNADisplayFormat(modes);
  // True when the rebuilt entry is the one selected while the analyser is running.
  return s_.tsa().DFormatSelected_VNA == 0 && tsaRunning;
}

void DisplayFormats::selectVNADisplayFormat(const VNAPortModes& modes) {
  const TraceSlot& t1 = currentFormat(2).traceSlots[0];
  // With the first trace off there is no channel to follow, so the direction and the Smith channel
  // keep their last values.
  if (t1.off()) return;
  vnaDirection = t1.channel;
  if (!modes.any()) smithChannel = t1.channel;
}

bool DisplayFormats::traceFormatChosen(int trace, const std::string& name, const VNAPortModes& modes,
                                       bool tsaRunning) {
  for (size_t i = 0; i < dformatTchCatalog.size(); ++i) {
    // Compares the full name, "CH1 Real", not the label "CH1 REAL". An unknown name leaves the
    // selection as it was, and the format is still composed again.
    if (dformatTchCatalog[i].name == name) {
      tchSelection(trace) = static_cast<int>(i);
      break;
    }
  }
  return composeVNADisplayFormat(modes, tsaRunning);
}

bool DisplayFormats::vnaFormatOffered(const dformatcfg& f, int index, bool twoPort) {
  if (twoPort || index == 0) return true;
  // With one port a format must stay on one channel: channels 0, 1, 1 are refused, while "CH2
  // Logmag, CH2 Phase" passes because its off slot carries channel 1. Custom is exempt, since
  // composing it settles the channels.
  return f.traceSlots[0].channel == f.traceSlots[1].channel && f.traceSlots[1].channel == f.traceSlots[2].channel;
}
