/*
 * Computes one PanelFit from the RX and TX device objects and their imported capabilities, then
 * hands it to the window in a single call. The work runs in order: capabilities first, then entry
 * limits and combo items, then the offset mode, then the wording. Two helpers append the generator
 * and analyser wording to the same fit. The control names are plain strings, so nothing here
 * touches a widget.
 */
#include "devices/adaptui.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "devices/deviceadapt.h"
#include "devices/offsetmode.h"

namespace {

std::string multiplierItem(int64_t n) { return "x" + std::to_string(n); }

void genCaptions(sdrdevice* tx, PanelFit& f) {
  const bool light = tx->getDeviceCategory() == kCategorySpectrometer;
  auto caption = [&f](const char* c, const std::string& t) { f.captions.push_back({c, t}); };
  if (light) {
    // An optical source has no dBm figures, so these five readouts are dashed out.
    for (const char* c : {"LFMinusdBGEN", "LFCenterdBGEN", "LFPlusdBGEN", "LFMinusOffCGEN", "LFPlusOffCGEN"})
      caption(c, "-");
    f.fontColours.push_back({"VrNumEditGENTXAtt", kLimeRGB});
    f.hints.push_back({"VrNumEditGENTXAtt", "", false});
  }
  caption("LGENTitle", light ? "LEDs" : "Generator");
  caption("LGENFreq", light ? "Wavelength pm" : "Frequency kHz");
  caption("LGENPwr", light ? "Pwr *" : "TX Pwr dBm");
  caption("LGENTonesUnit", light ? "-" : "kHz");
  if (light) {
    caption("LModFreq", "---");
    caption("LModAmp", "---");
  }
  // The hint text is stored for either kind of device, but flagged as shown only for the optical
  // one.
  f.hints.push_back({"LGENPwr", tx->powerChoices, light});
}

void saCaptions(sdrdevice* rx, PanelFit& f) {
  const bool light = rx->getDeviceCategory() == kCategorySpectrometer;
  auto caption = [&f](const char* c, const std::string& t) { f.captions.push_back({c, t}); };
  caption("LSATitle", light ? "Spectrum Analyzer (Spectrometer)" : "Spectrum Analyzer");
  caption("LSATitle_P", "SA");
  caption("LSAFc", light ? "Wavelength pm" : "Frequency kHz");
  caption("LSAGain", light ? "Gain *" : "RX Gain dB");
  caption("LSAGain_P", light ? "Gain" : "RX Gain");
  caption("LSAGainMode", light ? "-" : "RX Gain mode");
  if (!light) {
    f.moves.push_back({"LRBWv", 266});
    caption("LRBWv", "RBW");
    caption("LRBWv_P", "RBW");
  }
  f.hints.push_back({"LSAGain", rx->gainChoices, light});
  // Set only here, so the optional stays empty, and the tab untouched, when the receiver is not
  // SA-capable.
  f.spectrometerTab = light;
}

// Returns the first entry for the control, or null. The pointer leads into the vector and dies
// when that vector grows or goes away.
template <class T>
const T* byControl(const std::vector<T>& v, const std::string& control) {
  for (const T& e : v)
    if (e.control == control) return &e;
  return nullptr;
}

}  // namespace

const PanelFit::Limits* PanelFit::limitsOf(const std::string& control) const { return byControl(limits, control); }

const std::vector<std::string>* PanelFit::itemsOf(const std::string& control) const {
  const Items* i = byControl(combos, control);
  return i ? &i->items : nullptr;
}

const std::string* PanelFit::captionOf(const std::string& control) const {
  // Scans to the end instead of stopping at the first match, since a control may be captioned more
  // than once.
  const Text* t = nullptr;
  for (const Text& e : captions)
    if (e.control == control) t = &e;  // the last one given holds
  return t ? &t->text : nullptr;
}

std::optional<DevicesAdapted> adaptUIToDevices(const AdaptInputs& in, MainSettings& s, AdaptHost& h) {
  sdrdevice* rx = in.rx;
  sdrdevice* tx = in.tx;
  if (rx == nullptr || tx == nullptr) return std::nullopt;
  // Stands in for absent capabilities, so the code below reads defaults and needs no null checks.
  const ImportedCaps none;
  const ImportedCaps& caps = in.caps ? *in.caps : none;
  DevicesAdapted out;
  out.rx = rx;
  out.tx = tx;
  out.saCapable = isSACapableRXDevice(rx);
  out.tsaCapable = isTSACapable(rx, tx, caps.capsImported != 0);
  out.genCapable = isGENCapable(tx);
  PanelFit& f = out.fit;
  auto limits = [&f](const char* c, double lo, double hi) { f.limits.push_back({c, lo, hi}); };

  f.combos.push_back({"CBRXGainModeSA", rxGainModeItems(rx)});
  std::vector<std::string> multipliers;
  if (out.tsaCapable) {
    // The highest multiple that fits the TX tracking range, with 1 MHz added to the lower end,
    // which also keeps a zero lower end from dividing by zero. For 70 MHz to 6 GHz: 6000 / 71
    // gives 84, so the items run x1 to x84.
    const int64_t n = caps.txTSARange[1] / (caps.txTSARange[0] + 1'000'000);
    for (int64_t i = 1; i <= n; ++i) multipliers.push_back(multiplierItem(i));
  }
  // Pushed even when empty, so that a device pair without tracking clears the old multipliers.
  f.combos.push_back({"CBMultOffset", multipliers});

  if (out.saCapable) {
    limits("VrNumEditFSA", static_cast<double>(rx->fminSA / 1000), static_cast<double>(rx->fmaxSA / 1000));
    limits("VrNumEditSARXGain", caps.saRXGainRange[0], caps.saRXGainRange[1]);
  }
  if (rx->hasRXGain()) {
    limits("VrNumEditTSARXGain", caps.tsaRXGainRange[0], caps.tsaRXGainRange[1]);
    limits("VrNumEditTSACh2ndRXGain", caps.tsaRXGainRange[0], caps.tsaRXGainRange[1]);
  }
  if (out.genCapable)
    limits("VrNumEditFGEN", static_cast<double>(tx->fminGEN / 1000),
           static_cast<double>((in.txRanges ? in.txRanges->getMaxTXFrequencyHarmonic() : tx->fmaxGEN) / 1000));

  if (in.txRanges) in.txRanges->setTXAttRanges();
  // The multiplier offset modes need a TX device that has no converter.
  const bool harmonic = s.tsa().FTXRXOffset == kOffsetHarmonicRX || s.tsa().FTXRXOffset == kOffsetHarmonicTX;
  // Only the two harmonic modes fall back to the offset on RX; every other mode is kept. The
  // stored setting changes here, and the flag tells the panel to follow.
  if (harmonic && !tx->hasNoTXConverter()) {
    s.tsa().FTXRXOffset = kOffsetOnRX;
    out.offsetsReset = true;
  }

  if (out.genCapable) genCaptions(tx, f);
  out.sdrReceiver = out.saCapable && rx->getDeviceCategory() == kCategorySDR;
  if (out.saCapable) {
    saCaptions(rx, f);
    // Tests for anything but an SDR, so a receiver of another category gets grey knobs even if it
    // is not a spectrometer.
    if (!out.sdrReceiver) {
      f.greyKnobs = {"mKnobRBW", "mKnobFSampLimit", "mKnobSpan"};
      f.greyFace = kGreyKnobFace;
      f.knobFaceCopies.push_back({"mKnobSpan", "mKnobSpan_P"});
    }
  }

  // Called last, when the fit and the offset mode are final. The host gets a reference to a local,
  // so it must copy what it wants to keep.
  h.showFit(out);
  return out;
}
