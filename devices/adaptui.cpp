#include "devices/adaptui.h"

#include "devices/deviceadapt.h"
#include "devices/offsetmode.h"

namespace {


std::string multiplierItem(int64_t n) { return "x" + std::to_string(n); }

void genCaptions(sdrdevice* tx, AdaptHost& h) {
  const bool light = tx->getDeviceCategory() == kCategorySpectrometer;
  if (light) {
    for (const char* c : {"LFMinusdBGEN", "LFCenterdBGEN", "LFPlusdBGEN", "LFMinusOffCGEN", "LFPlusOffCGEN"})
      h.setCaption(c, "-");
    h.setFontColour("VrNumEditGENTXAtt", kLimeRGB);
    h.setHint("VrNumEditGENTXAtt", "", false);
  }
  h.setCaption("LGENTitle", light ? "LEDs" : "Generator");
  h.setCaption("LGENFreq", light ? "Wavelength pm" : "Frequency kHz");
  h.setCaption("LGENPwr", light ? "Pwr *" : "TX Pwr dBm");
  h.setCaption("LGENTonesUnit", light ? "-" : "kHz");
  if (light) {
    h.setCaption("LModFreq", "---");
    h.setCaption("LModAmp", "---");
  }
  h.setKnobStepLabel("LKnobFMGEN");
  h.setHint("LGENPwr", tx->powerChoices, light);
}

void saCaptions(sdrdevice* rx, AdaptHost& h) {
  const bool light = rx->getDeviceCategory() == kCategorySpectrometer;
  h.setCaption("LSATitle", light ? "Spectrum Analyzer (Spectrometer)" : "Spectrum Analyzer");
  h.setCaption("LSATitle_P", "SA");
  h.setCaption("LSAFc", light ? "Wavelength pm" : "Frequency kHz");
  h.setCaption("LSAGain", light ? "Gain *" : "RX Gain dB");
  h.setCaption("LSAGain_P", light ? "Gain" : "RX Gain");
  h.setCaption("LSAGainMode", light ? "-" : "RX Gain mode");
  if (!light) {
    h.moveLeft("LRBWv", 266);
    h.setCaption("LRBWv", "RBW");
    h.setCaption("LRBWv_P", "RBW");
  }
  h.setKnobStepLabel("LKnobFSA");
  h.setKnobStepLabel("LKnobFSA_P");
  h.setHint("LSAGain", rx->gainChoices, light);
  h.showSpectrometerTab(light);
}

}  // namespace

std::optional<DevicesAdapted> adaptUIToDevices(const AdaptInputs& in, MainSettings& s, AdaptHost& h) {
  sdrdevice* rx = in.rx;
  sdrdevice* tx = in.tx;
  if (rx == nullptr || tx == nullptr) return std::nullopt;
  const ImportedCaps none;
  const ImportedCaps& caps = in.caps ? *in.caps : none;
  const bool saCapable = isSACapableRXDevice(rx);
  const bool tsaCapable = isTSACapable(rx, tx, caps.capsImported != 0);
  const bool genCapable = isGENCapable(tx);

  h.updateTSAModeTitles();
  h.updateTSAModePanels();
  if (rx->hasRXGain()) h.setRXGainSAEdit(rx->RXGainSA);
  h.setFModGENValue();
  h.showModAmount();
  h.showTSAStartStop();
  h.setRXGainTSAEdit();
  h.setRXGainTSACh2Edit();
  h.setResTSAEdit();

  h.setComboItems("CBRXGainModeSA", rxGainModeItems(rx));
  h.fillSPMCalibModes();
  h.fillMarkersUnitCombo();
  h.setRXGainModeSA();
  h.selectSPMCalibMode(rx->calibModeIndex);
  h.showOffsetValue();

  h.refreshDeviceReadouts();

  std::vector<std::string> multipliers;
  h.showMarkerMonitorLabels();
  h.setTSAFreqUnitLabels();
  if (tsaCapable) {
    const int64_t n = caps.txTSARange[1] / (caps.txTSARange[0] + 1'000'000);
    for (int64_t i = 1; i <= n; ++i) multipliers.push_back(multiplierItem(i));
  }
  h.setComboItems("CBMultOffset", multipliers);

  if (saCapable) {
    h.setLimits("VrNumEditFSA", static_cast<double>(rx->fminSA / 1000), static_cast<double>(rx->fmaxSA / 1000));
    h.setSpanSALimits();
    h.setLimits("VrNumEditSARXGain", caps.saRXGainRange[0], caps.saRXGainRange[1]);
    h.setFSAEdit(rx->fSA);
    h.setSpanSAEdit(rx->SpanSA);
    h.applyRXGainSA();
    h.showNFSmoothing();
    h.updateEFSetLabel();
  }

  if (tsaCapable) {
    h.setTSAFreqEditLimits();
    // Twice each, so that each edge respects the other's new limits.
    for (int i = 0; i < 2; ++i) {
      h.setStopFreqTSA();
      h.setStartFreqTSA();
    }
    h.fillTSARBWCombo();
    h.selectTSAWindowType();
  }

  const bool gain = rx->hasRXGain();
  if (gain) {
    h.setLimits("VrNumEditTSARXGain", caps.tsaRXGainRange[0], caps.tsaRXGainRange[1]);
    h.setLimits("VrNumEditTSACh2ndRXGain", caps.tsaRXGainRange[0], caps.tsaRXGainRange[1]);
  }
  h.restoreRXGainEntries(gain);

  if (genCapable) {
    h.setLimits("VrNumEditFGEN", static_cast<double>(tx->fminGEN / 1000),
                static_cast<double>((in.txRanges ? in.txRanges->getMaxTXFrequencyHarmonic() : tx->fmaxGEN) / 1000));
    h.setFGENEdit(tx->fGEN);
  }

  if (in.txRanges) in.txRanges->setTXAttRanges();
  h.setMultOffsetCombo();
  // The multiplier offset modes need a TX device that has no converter.
  const bool harmonic = s.FTXRXOffset == kOffsetHarmonicRX || s.FTXRXOffset == kOffsetHarmonicTX;
  if (harmonic && !tx->hasNoTXConverter()) {
    s.FTXRXOffset = kOffsetOnRX;
    h.resetFrequencyOffsets();
  }

  if (genCapable) {
    h.updateGENReadouts();
    genCaptions(tx, h);
  }

  const bool sdr = rx->getDeviceCategory() == kCategorySDR;
  if (saCapable) {
    h.updateSpanUnitLabels();
    saCaptions(rx, h);
    if (!sdr) {
      for (const char* k : {"mKnobRBW", "mKnobFSampLimit", "mKnobSpan"}) h.greyKnob(k, kGreyKnobFace);
      h.copyKnobFace("mKnobSpan", "mKnobSpan_P");
    }
  }

  h.applyPanelFontScale();
  return DevicesAdapted{rx, tx, saCapable, tsaCapable, genCapable, saCapable && sdr};
}
