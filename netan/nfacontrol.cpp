// The analyser switched on and off, its phase buttons, menu items, labels
// and saved-calibration indicators.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "dsp/nfcompensation.h"
#include "devices/devicecategory.h"
#include "engine/housekeeping.h"
#include "engine/powercontrol.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "markers/bandcalc.h"
#include "markers/markers.h"
#include "markers/markertables.h"
#include "netan/nfanalyser.h"
#include "netan/noisesource.h"
#include "platform/prompt.h"

namespace {

// Text longer than 319 characters is cut, since snprintf stops at the buffer size and still ends
// the string.
std::string fmt(const char* f, auto... args) {
  char buf[320];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

constexpr int64_t kSpanStep = 1'000'000;
// nfVideoDepth divides this window by the length of one FFT frame, and the result is held between
// 1 and kVFDepthMax.
constexpr int kVFWindowMs = 16;
constexpr int kVFDepthMax = 30;
constexpr int kNFMinUpdateMs = 15;
constexpr int kSmoothingKnobMax = 100;

// A model number outside the table gives a correction of 0 instead of reading past the array.
int64_t modelXO(const std::array<int64_t, kSettingsModelCount>& table, int model) {
  return model >= 0 && model < kSettingsModelCount ? table[size_t(model)] : 0;
}

}  // namespace

// Returns 0 with p filled, or a negative code. No selector attached gives -1, the same code as an
// empty marker table. The detail is dropped here; nfaStart calls the selector itself because its
// messages need it.
int NFAnalyser::getSelectedNFMarkerParams(NFMarkerParams& p) {
  int detail = 0;
  return selectedMarker ? selectedMarker(p, detail) : -1;
}

// Takes a snapshot of the settings and devices as they stand now, which showNFSavedCalInfo has
// compared with a saved record. Fields of a device that is absent, or whose serial cannot be read,
// keep the record's defaults.
NFCalRecord NFAnalyser::currentConfig() const {
  NFCalRecord c;
  const bool multi = s_.frame().multdevices != 0;
  if (rx_) {
    c.saCenter = rx_->fSA;
    c.saSpan = rx_->SpanSA;
    c.rxGain = rx_->RXGainSA;
    c.rxConverter = rx_->getRXConverter();
    std::string id;
    if (rx_->getSerial(id)) c.rxId = id;
  }
  c.fftSize = s_.sa().FFTSizeSA;
  c.rnVF = s_.sa().rnVF;
  c.vfType = s_.sa().VFType;
  // The SA's window: rectangular while it is chosen, the cosine sum otherwise.
  c.windowType = modes_.state.sa.on(SAOption::RectWindowing) ? 0 : 6;
  c.removeLOImage = s_.sa().RemoveSALOImage;
  c.harmonicFilter = s_.sa().RXHarmonicFilter;
  c.enrPath = s_.tsa().PathNameENRTAB;
  c.nacqMan = s_.tsa().NFNACQMan;
  c.nacqAut = s_.tsa().NFNACQAut;
  c.nDrops = s_.tsa().NFNDrops;
  c.timeDelay = s_.tsa().NFTimeDelay;
  c.adaptive = s_.tsa().NFAdaptive;
  // Held within 2 to 6, so a setting of 1 is recorded as 2 and a setting of 9 as 6.
  c.nNxsys = std::clamp(s_.tsa().NFnNxsys, 2, 6);
  c.tempK = s_.tsa().NFTempCompK;
  c.nsInterface = s_.tsa().NFNSInterface;
  c.rxCorrFile = multi ? s_.tsa().CurveCorrRXIni : s_.tsa().CurveCorrRXIni_2;
  c.rxCalibSA = s_.sa().fRXCalibSA;
  c.saSubRXGain = s_.sa().SASubRXGain;
  c.rxLevOffset = s_.tsa().RXLevOffset;
  c.multdevices = s_.frame().multdevices;
  c.rxModel = s_.frame().sdrdevModel;
  c.rxTSCV = s_.frame().PTSCVType;
  c.rxXO = modelXO(s_.xo_correction, s_.frame().sdrdevModel);
  // Interface 3 is the generator used as noise source. With another interface the generator fields
  // stay at their defaults, so generator settings do not enter the record.
  if (s_.tsa().NFNSInterface == 3) {
    if (tx_) {
      c.genFreq = tx_->fGEN;
      c.genAtt = tx_->TXAttGEN;
      c.txConverter = tx_->getTXConverter();
      std::string id;
      if (tx_->getSerial(id)) c.txId = id;
    }
    c.modToneHz = s_.gen().dGENModToneHz;
    c.modAmpNPR = s_.gen().dGENModToneAmpNPR;
    c.typeomod = s_.gen().typeomod;
    c.notchLeft = genNotch[0];
    c.notchCenter = genNotch[1];
    c.notchRight = genNotch[2];
    c.centerLevel = s_.gen().FCenterLevelGEN;
    c.txCorrFile = multi ? s_.tsa().CurveCorrTXIni_2 : s_.tsa().CurveCorrTXIni;
    c.txCalib = s_.tsa().fTXCalib;
    c.txLevOffset = s_.tsa().TXLevOffset;
    // With a single device the generator shares the receiver's model, converter type and crystal
    // correction; with several, the values of the second device are taken.
    c.txModel = multi ? s_.frame().sdrdevModel_2 : s_.frame().sdrdevModel;
    c.txTSCV = multi ? s_.frame().PTSCVType_2 : s_.frame().PTSCVType;
    c.txXO = multi ? modelXO(s_.xo_correction_2, s_.frame().sdrdevModel_2) : c.rxXO;
  }
  return c;
}

// Sets the two indicators and the button hints from the saved records that match the selected
// marker. It does nothing until active is set, which is why nfaStart sets that flag before calling
// it. nfaStart passes 1 for the full check; the one-second tick and the menu click pass 0.
void NFAnalyser::showNFSavedCalInfo(int full) {
  if (!view || !active) return;
  NFAView& v = *view;
  NFMarkerParams m;
  if (getSelectedNFMarkerParams(m) != 0) {
    v.setLed(true, NFLed::Silver);
    v.setLed(false, NFLed::Silver);
    for (NFButton b : {NFButton::CalSysAuto, NFButton::CalSysOff, NFButton::CalSysOn}) v.setHint(b, "");
    return;
  }
  const NFCalRecord config = currentConfig();
  // Sets one indicator and returns its hint. A negative index means no record was found: maroon
  // and an empty hint.
  auto indicate = [&](int index, bool automatic) {
    if (index < 0) {
      v.setLed(automatic, NFLed::Maroon);
      return std::string();
    }
    // Lime means saved data is switched on in the menu, yellow that it exists but is not switched
    // on. Either turns red below when the check returns anything but 0.
    NFLed led = menu.useSavedCal ? NFLed::Lime : NFLed::Yellow;
    std::string text = "Calibration data was saved on " + NFCalStore::dateTimeText(calStore.nfCalList[size_t(index)].savedAt);
    // A result of 1 is the age warning; another nonzero result is the number of the parameter that
    // differs, and it goes into the hint.
    const int c = calStore.checkNFCalData(index, full == 1, config);
    if (c == 1) {
      text += "\n\rWARNING! The saved calibration data is old than one hour";
      led = NFLed::Red;
    } else if (c != 0) {
      text += "\n\rWARNING! The saved calibration data differs from the running configuration by parameter #" +
              std::to_string(c);
      led = NFLed::Red;
    }
    v.setLed(automatic, led);
    return text;
  };
  // The first argument is the kind of record: 0 manual, 1 automatic, 2 adaptive. Adaptive mode
  // falls back to an automatic record when it has none of its own, the same order phaseButtonClick
  // uses, so the indicator shows what a click would load.
  int a = calStore.findNFCalData(s_.tsa().NFAdaptive ? 2 : 1, m.span, m.ifFreq, m.freq);
  if (a < 0 && s_.tsa().NFAdaptive) a = calStore.findNFCalData(1, m.span, m.ifFreq, m.freq);
  v.setHint(NFButton::CalSysAuto, indicate(a, true));
  // One manual record covers both the off and the on phase, so the two buttons share a hint.
  const std::string manual = indicate(calStore.findNFCalData(0, m.span, m.ifFreq, m.freq), false);
  v.setHint(NFButton::CalSysOff, manual);
  v.setHint(NFButton::CalSysOn, manual);
}

// Dumps up to two records for the selected marker, the automatic or adaptive one and the manual
// one, found by the same lookup as the indicators.
void NFAnalyser::dumpSelectedCalData() {
  NFMarkerParams m;
  if (getSelectedNFMarkerParams(m) != 0) return;
  calStore.modelName = modelName;
  int a = calStore.findNFCalData(s_.tsa().NFAdaptive ? 2 : 1, m.span, m.ifFreq, m.freq);
  if (a < 0 && s_.tsa().NFAdaptive) a = calStore.findNFCalData(1, m.span, m.ifFreq, m.freq);
  if (a >= 0) calStore.dumpNFCalData(a, s_.tsa().NFNSInterface);
  const int man = calStore.findNFCalData(0, m.span, m.ifFreq, m.freq);
  if (man >= 0) calStore.dumpNFCalData(man, s_.tsa().NFNSInterface);
}

// A band of 4,000,000 with a gap of 500,000 gives 9,000,000, then 10,000,000 after rounding. If
// the largest rate is 15,000,000 and the factor 2, the span would need 20,000,000, so it is cut to
// 7,500,000.
int64_t NFAnalyser::nfSpan(int64_t span, int64_t safeGap, bool haveRange, int64_t minRate, int64_t maxRate,
                           double rateToSpan) {
  // Twice the band plus the safety gap, always rounded up to the next whole
  // step, within what the receiver's rates allow.
  int64_t z = 2 * (span + safeGap);
  // An exact multiple also moves up a whole step, so the result is strictly wider than twice the
  // band plus the gap.
  z = z - z % kSpanStep + kSpanStep;
  if (haveRange) {
    // A ratio of zero or less counts as not given, and 2 is used; this also keeps the division
    // below from dividing by zero.
    const double factor = rateToSpan > 0 ? rateToSpan : 2.0;
    if (z < minRate)
      z = minRate;
    else if (double(maxRate) < double(z) * factor)
      z = int64_t(double(maxRate) / factor);
  }
  return z;
}

// 4096 points at 2,048,000 samples per second last 2 ms, giving 16 / 2 + 1 = 9. With 1024 points
// the frame is 0.5 ms and the 33 is cut to 30; with 65536 points it is 32 ms and 1.5 truncates to
// 1. A rate of zero gives 1.
int NFAnalyser::nfVideoDepth(int fftSize, double sampleRate) {
  // One more than the FFT frames that fit in the averaging window.
  const double frameMs = sampleRate > 0 ? double(fftSize) / sampleRate * 1000 : 0;
  const double depth = frameMs > 0 ? std::trunc(kVFWindowMs / frameMs + 1) : 1;
  // The finite test comes before the conversion because turning an infinity or NaN into an int is
  // undefined.
  return int(std::clamp(std::isfinite(depth) ? depth : 1.0, 1.0, double(kVFDepthMax)));
}

// Works in two stages. The refusals come first and change no settings, so they simply return a
// negative code. After that the SA and, for interface 3, the generator are saved and reconfigured,
// and a failure from there on calls nfaStop to put the saved values back. Returns 0 when the
// analyser is ready for a phase.
int NFAnalyser::nfaStart() {
  auto refuse = [&](const std::string& text, const std::string& detail, int code) {
    log(text, detail, -1);
    if (view) view->showText(NFText::Status, text);
    return code;
  };
  if (!rx_ || rx_->getDeviceCategory() != kCategorySDR) return refuse("The RX device is not a SDR", "", -9);
  if (rx_->NFMaxRXGainRef == -1) return refuse("The RX device is not NFA compatible", "", -12);
  if (radioOn && radioOn()) return refuse("The NFA cannot be running when the Radio is ON", "", -14);
  if (s_.tsa().NFNSInterface == 3 && (!tx_ || !tx_->canTX()))
    return refuse("The Generator was selected as a Noise Source from settings, but the device connected is not "
                  "TX-capable.",
                  "", -13);
  NFMarkerParams m;
  int detail = 0;
  // The codes are those of selectedNFMarker. No selector attached ends in the default case, like
  // an empty table.
  switch (selectedMarker ? selectedMarker(m, detail) : -1) {
    case 0:
      break;
    case -2:
      return refuse("The selected marker is not of user type.", std::to_string(detail), -2);
    case -3:
      return refuse("The selected marker hasn't calcmode field compiled.", "", -3);
    case -4:
      return refuse("The selected marker must be of Noise Figure compute mode.", std::to_string(detail), -4);
    case -5:
      return refuse("The selected marker hasn't span field compiled.", "", -5);
    default:
      return refuse("The marker table is empty.", "", -1);
  }
  if (const std::string mode = modes_.proc.getRXGainModeSAText(); mode != "manual")
    return refuse("The RX gain mode must be manual.", mode, -8);
  if (s_.tsa().NFAdaptive && !s_.sa().fRXCalibSA)
    return refuse("The RX level correction SA from Settings->Level correction must be enabled when the NFA is in "
                  "adaptive mode.",
                  "", -10);

  // F is the centre of the band as the receiver sees it, the marker's frequency plus its IF; S is
  // the band's width and G the gap kept from the receiver's centre.
  const int64_t F = m.freq + m.ifFreq, S = m.span, G = s_.tsa().NFLOImgHzSafe;
  // Saved only once per run. nfaRecheck starts again without a stop when the marker moves, and a
  // second save would replace the user's settings with the analyser's own.
  if (!savedSA.filled) {
    savedSA.center = rx_->fSA;
    savedSA.span = rx_->SpanSA;
    savedSA.fftSize = s_.sa().FFTSizeSA;
    savedSA.rnVF = s_.sa().rnVF;
    savedSA.vfType = s_.sa().VFType;
    savedSA.boost = s_.sa().boostSA;
    savedSA.removeLOImage = s_.sa().RemoveSALOImage;
    savedSA.harmonicFilter = s_.sa().RXHarmonicFilter;
    savedSA.minUpdateTime = s_.sa().minUpdateTimeSAScope;
    savedSA.rxGain = rx_->RXGainSA;
    savedSA.saRunning = modes_.isSARunning();
    savedSA.filled = true;
  }
  saControls.emit({NFSAControls::GainMode, false});
  s_.sa().minUpdateTimeSAScope = kNFMinUpdateMs;
  s_.sa().RemoveSALOImage = false;
  s_.sa().RXHarmonicFilter = false;
  saControls.emit({NFSAControls::Filters, false, false, false, false});
  // The centre goes below the band, so the whole band lies at least G above it. With F at
  // 100,000,000, S at 4,000,000 and G at 500,000 the centre is 97,500,000 and the band runs from
  // 98,000,000 to 102,000,000. Its far edge is S + G away, which is why nfSpan doubles that sum.
  modes_.setCenterSA(F - S / 2 - G);
  s_.sa().FFTSizeSA = s_.tsa().FFTSizeNF;
  modes_.panelView().refreshReadouts(SAFFTSize);
  int64_t rmin = 0, rmax = 0;
  const bool range = rx_->getfSamplingRange(rmin, rmax);
  modes_.setSpanSA(nfSpan(S, G, range, rmin, rmax, rx_->rateToSpanRatio));
  // Read after the new span is set, because the averaging depth must be worked out from the rate
  // now in use and not from the previous layout.
  const double sample = double(modes_.layout().SampleSA);
  s_.sa().rnVF = nfVideoDepth(s_.sa().FFTSizeSA, sample);
  s_.sa().VFType = 1;
  modes_.checkErrFunc(147, modes_.proc.SAProcUpdCheck(147));
  if (modes_.vfPerChunk) modes_.recreateRXBufSA();
  if (modes_.acquisition) modes_.acquisition->resetVFState();
  modes_.proc.vfTypePrev = 1;
  saControls.emit({.step = NFSAControls::VFType, .vfType = 1});
  if (modes_.filters) {
    modes_.filters->updateVFLabels();
    modes_.filters->updateVFReadout();
  }
  if (setFastCycle) setFastCycle(true);

  if (!modes_.isSARunning()) {
    // The mode flag is set before the start and taken back if the start fails, before nfaStop
    // restores the settings.
    modes_.state.modes.set(ModeSwitch::SA, true);
    if (const int r = modes_.sa_start(); r != 0) {
      log("sa_start return ", std::to_string(r), -1);
      if (view) view->showText(NFText::Status, "sa_start return " + std::to_string(r));
      modes_.state.modes.set(ModeSwitch::SA, false);
      nfaStop();
      return -7;
    }
  }
  // The attenuation setting is added to the largest gain, so a negative value backs off from the
  // maximum. The adaptive calibration sets the same gain before it begins.
  if (const int r = setSARXGain(largestSARXGain() + s_.tsa().NFNGainAttn); r != 0) {
    if (view) view->showText(NFText::Status, "The RX gain was refused (" + std::to_string(r) + ")");
    // What the start changed goes back at once: a half-set-up SA with the
    // button released would otherwise stay as it is.
    nfaStop();
    return -11;
  }

  if (s_.tsa().NFNSInterface == 3) {
    // The generator is stopped before its frequency, level and modulation are replaced, and
    // started again below with the new ones.
    if (modes_.isGENOn()) modes_.gen_stop();
    // As with the SA, a restart within the same run keeps the first saved values.
    if (!savedGen.filled) {
      savedGen.freq = tx_->fGEN;
      savedGen.att = tx_->TXAttGEN;
      savedGen.modToneHz = s_.gen().dGENModToneHz;
      savedGen.modAmpNPR = s_.gen().dGENModToneAmpNPR;
      savedGen.typeomod = s_.gen().typeomod;
      savedGen.notch = genNotch;
      savedGen.centerLevel = s_.gen().FCenterLevelGEN;
      savedGen.filled = true;
    }
    const bool shared = rx_ == tx_ && rx_->isSharedSamplingRate();
    // When one device does both jobs at a shared rate, the generator is tuned half a span above
    // the receiver's centre: a centre of 97,500,000 and a span of 10,000,000 give 102,500,000.
    // Otherwise it sits at the device's own offset from the centre.
    tx_->fGEN = shared ? rx_->fSA + rx_->SpanSA / 2 : int64_t(double(rx_->fSA) + tx_->NFNPRfOffset);
    tx_->TXAttGEN = tx_->NFNPRAttn;
    // The rate is stored divided by 1000. A separate generator uses the larger of the two rates:
    // 20,000,000 against 30,000,000 gives 30,000.
    s_.gen().dGENModToneHz = shared ? sample / 1000 : std::max(sample, double(tx_->NFNPRSamplingRateFBW)) / 1000;
    s_.gen().typeomod = 8;
    modes_.tx.updateGENTXLevelingIndicator();
    s_.gen().dGENModToneAmpNPR = tx_->NFNPRAmp;
    // The order is left, centre, right, as currentConfig reads them, so just the centre notch is
    // on.
    genNotch = {false, true, false};
    s_.gen().FCenterLevelGEN = 0;
    tx_->setTXQuadCalibManual();
    if (!modes_.isGENOn()) {
      modes_.state.modes.set(ModeSwitch::GEN, true);
      if (const int r = modes_.gen_start(); r != 0) {
        log("gen_start return ", std::to_string(r), -1);
        if (view) view->showText(NFText::Status, "gen_start return " + std::to_string(r));
        modes_.state.modes.set(ModeSwitch::GEN, false);
        nfaStop();
        return -12;
      }
    }
    // The run begins with the noise off; the phase buttons switch it from here.
    noiseOn(false);
  }

  active = true;
  if (view) {
    view->showMeasuring(true);
    view->showText(NFText::Status, s_.tsa().NFNSInterface == 0 ? "No noise source interface: set one in the settings"
                                                               : "Ready: start a calibration phase");
  }
  // Figures from an earlier run are cleared so that they cannot mix with the new one.
  NFMaxDUTGain = 0;
  showNFSavedCalInfo(1);
  nfENRAvg = nfENRAvgCal = 0;
  nfENRAvgFreq = 0;
  // Adaptive mode works with noise figure only, so ENR mode is left here, and enrModeClick refuses
  // to enter it.
  if (s_.tsa().NFAdaptive) {
    menu.nfaMode = true;
    menu.enrMode = false;
    setNFALabels();
  }
  return 0;
}

// Undoes nfaStart. Each saved block is restored only if it was filled, so a stop after an early
// refusal, or a second stop, leaves the settings alone. The stopping_ flag makes a call that
// arrives during a stop return at once.
void NFAnalyser::nfaStop() {
  if (stopping_) return;
  stopping_ = true;
  nfaResetPhaseButtons();
  active = false;
  if (savedGen.filled) {
    // Stopped before the saved values go back, so that the generator does not run on a mix of both
    // sets.
    if (modes_.isGENOn()) modes_.gen_stop();
    if (tx_) {
      tx_->fGEN = savedGen.freq;
      tx_->TXAttGEN = savedGen.att;
    }
    s_.gen().dGENModToneHz = savedGen.modToneHz;
    s_.gen().typeomod = savedGen.typeomod;
    s_.gen().dGENModToneAmpNPR = savedGen.modAmpNPR;
    genNotch = savedGen.notch;
    s_.gen().FCenterLevelGEN = savedGen.centerLevel;
    modes_.tx.updateGENTXLevelingIndicator();
    if (tx_) tx_->restoreCalibMode();
    savedGen.filled = false;
  }
  saControls.emit({NFSAControls::GainMode, true});
  if (savedSA.filled) {
    // The SA is stopped only if it was off before the analyser started; one that was already
    // running continues with its old settings.
    if (!savedSA.saRunning && modes_.isSARunning()) {
      modes_.sa_stop();
      modes_.state.modes.set(ModeSwitch::SA, false);
    }
    setSARXGain(savedSA.rxGain);
    s_.sa().minUpdateTimeSAScope = savedSA.minUpdateTime;
    s_.sa().RemoveSALOImage = savedSA.removeLOImage;
    s_.sa().RXHarmonicFilter = savedSA.harmonicFilter;
    saControls.emit({NFSAControls::Filters, false, savedSA.removeLOImage, savedSA.harmonicFilter,
                     savedSA.removeLOImage || savedSA.harmonicFilter});
    modes_.setCenterSA(savedSA.center);
    s_.sa().FFTSizeSA = savedSA.fftSize;
    modes_.panelView().refreshReadouts(SAFFTSize);
    modes_.setSpanSA(savedSA.span);
    s_.sa().rnVF = savedSA.rnVF;
    s_.sa().VFType = savedSA.vfType;
    modes_.proc.vfTypePrev = savedSA.vfType;
    saControls.emit({.step = NFSAControls::VFType, .vfType = savedSA.vfType});
    // Runs after the FFT size, span, depth and averaging type are all back, so the processor is
    // updated once for the complete set, in the same order as at the start.
    modes_.checkErrFunc(148, modes_.proc.SAProcUpdCheck(148));
    if (modes_.vfPerChunk) modes_.recreateRXBufSA();
    if (modes_.acquisition) modes_.acquisition->resetVFState();
    if (modes_.filters) {
      modes_.filters->updateVFLabels();
      modes_.filters->updateVFReadout();
    }
    if (setFastCycle) setFastCycle(savedSA.boost);
    // Clearing the flag lets the next start take a fresh copy of the user's settings.
    savedSA.filled = false;
  }
  stopping_ = false;
}

// Returns the phases to idle: noise off, state 0 and no phase shown. This part runs without a view
// too; only the buttons and indicators need one.
void NFAnalyser::nfaResetPhaseButtons() {
  noiseOn(false);
  nfState = 0;
  nfPrevState = 0;
  shownPhase_ = -1;
  if (!view) return;
  for (int b = 0; b < int(NFButton::Count); ++b) view->setPhaseButton(NFButton(b), NFGlyph::Working, 0);
  view->showMeasuring(false);
  view->setLed(true, NFLed::Silver);
  view->setLed(false, NFLed::Silver);
}

void NFAnalyser::follow(MarkerEvents& markerEvents) {
  subs_ += markerEvents.currentSAMarkerMoved.subscribe([this](const CurrentSAMarkerMoved&) { nfaRecheck(); });
}

void NFAnalyser::follow(Event<HousekeepingSecond>& second) {
  subs_ += second.subscribe([this](const HousekeepingSecond&) {
    // Refreshed only while no phase is under way. The tick matters because a record can pass the
    // age limit, or a setting change, without a click.
    if (modes_.isSARunning() && modes_.state.modes.on(ModeSwitch::NFStart) && nfPrevState == 0)
      showNFSavedCalInfo(0);
  });
}

void NFAnalyser::follow(PowerControl& power) {
  // Saved calibrations and the ENR table are loaded at each power-on. They are written back at
  // power-off only if the store reports a change.
  subs_ += power.poweredOn.subscribe([this](const PowerOnInfo&) {
    calStore.loadNFCalData();
    loadENRTab(enrTab, s_.tsa().PathNameENRTAB,
               [](const std::string& text) { prompt("Warning", text, PromptIcon::Warning); });
  });
  subs_ += power.poweredOff.subscribe([this](const PowerOffInfo&) {
    if (!calStore.nfCalChanged) return;
    if (calStore.saveNFCalData() != 0) mainLevelLog().traceLog("Can't save " + calStore.nfCalFileName, "", -1);
    calStore.nfCalChanged = false;
  });
}

// Runs when the current marker moves, since centre, span and gain were set for the old one. A
// marker that no longer qualifies ends the run and releases the start button.
void NFAnalyser::nfaRecheck() {
  if (!active && !modes_.state.modes.on(ModeSwitch::NFStart)) return;
  nfaResetPhaseButtons();
  if (nfaStart() != 0) {
    // Needed even when nfaStart refused early: the settings saved by the run so far are still
    // waiting to be restored.
    nfaStop();
    modes_.state.modes.set(ModeSwitch::NFStart, false);
    if (view) view->setStartButton(false);
  }
}

void NFAnalyser::SBNFStartClick(bool down) {
  if (!down) {
    nfaStop();
    return;
  }
  // Zero span and full band are tested first, so nfaStart is not called and nothing is changed in
  // those modes.
  if (modes_.state.modes.on(ModeSwitch::ZeroSpan) || modes_.state.modes.on(ModeSwitch::FullBand) || nfaStart() != 0) {
    modes_.state.modes.set(ModeSwitch::NFStart, false);
    if (view) view->setStartButton(false);
  }
}

// Picks the state and switches the noise source; no measuring is done here. Measuring begins at 1
// or 4 for the manual off and on calibration, 7 or 10 for the DUT, 20 for automatic and 30 for
// adaptive. States 6, 25 and 36 mean that manual, automatic or adaptive data came from a saved
// record.
void NFAnalyser::phaseButtonClick(NFButton b, bool down) {
  if (view) view->setPhaseButton(b, NFGlyph::Working, -1);
  const bool savedWanted = (view && view->ctrlHeld()) || menu.useSavedCal;
  NFMarkerParams m;
  switch (b) {
    case NFButton::CalSysOff:
    case NFButton::CalSysOn:
      if (!down) {
        nfState = 0;
        return;
      }
      if (b == NFButton::CalSysOff) noiseOn(false);
      if (savedWanted) {
        if (getSelectedNFMarkerParams(m) != 0) return;
        // A manual record holds both phases, so one click marks both buttons done. Without a
        // record the click falls through to a measurement.
        if (useSaved(0, m)) {
          if (view) {
            view->setPhaseButton(NFButton::CalSysOff, NFGlyph::Done, 1);
            view->setPhaseButton(NFButton::CalSysOn, NFGlyph::Done, 1);
          }
          nfState = 6;
          return;
        }
      }
      // Switched on only now, because a saved record would have made the noise unnecessary.
      if (b == NFButton::CalSysOn) noiseOn(true);
      nfState = b == NFButton::CalSysOff ? 1 : 4;
      return;
    case NFButton::DutOff:
    case NFButton::DutOn:
      if (!down) {
        nfState = 0;
        return;
      }
      noiseOn(b == NFButton::DutOn);
      nfState = b == NFButton::DutOff ? 7 : 10;
      return;
    case NFButton::CalSysAuto:
    default:
      break;
  }
  if (!down) {
    nfState = 0;
    noiseOn(false);
    return;
  }
  // Only the automatic calibration asks whether the interface is ready; the manual and DUT phases
  // go ahead without this test.
  if (!noise_.isNoiseSourceInterfaceReady()) {
    if (view) view->setPhaseButton(NFButton::CalSysAuto, NFGlyph::Working, 0);
    log("The noise source power interface is not present or not responding.", "", -1);
    if (view) view->showText(NFText::Status, "The noise source power interface is not present or not responding.");
    return;
  }
  auto done = [&] {
    if (view) view->setPhaseButton(NFButton::CalSysAuto, NFGlyph::Done, -1);
  };
  if (!s_.tsa().NFAdaptive || menu.enrMode) {
    if (savedWanted) {
      if (getSelectedNFMarkerParams(m) != 0) return;
      if (useSaved(1, m)) {
        done();
        nfState = 25;
        return;
      }
    }
    nfState = 20;
    return;
  }
  setSARXGain(largestSARXGain() + s_.tsa().NFNGainAttn);
  // The search step is a number of device gain steps: 3 steps of 0.5 make 1.5. Without a device or
  // a positive step, 1.0 is used as the step.
  nfGainStep = s_.tsa().NFfindMGSteps * (rx_ && rx_->RXGainStep > 0 ? rx_->RXGainStep : 1.0);
  if (!savedWanted) {
    nfState = 30;
    return;
  }
  if (getSelectedNFMarkerParams(m) != 0) return;
  // An adaptive record also needs the gain it belongs to, set from nfGainIndex. An automatic
  // record is the second choice and keeps the gain set above; with neither, the adaptive
  // measurement starts at 30.
  if (useSaved(2, m)) {
    setSARXGain(gainSetting(nfGainIndex));
    done();
    nfState = 36;
  } else if (useSaved(1, m)) {
    done();
    nfState = 25;
  } else {
    nfState = 30;
  }
}

void NFAnalyser::setNFALabels() {
  if (view) view->setResultLabels("Gain dB", true, "SYS CAL");
}

void NFAnalyser::nfaModeClick() {
  menu.nfaMode = true;
  menu.enrMode = false;
  setNFALabels();
}

void NFAnalyser::enrModeClick() {
  if (s_.tsa().NFAdaptive) return;
  menu.enrMode = true;
  menu.nfaMode = false;
  if (view) view->setResultLabels("ENR dB", false, "SYS CAL");
}

void NFAnalyser::useSavedCalClick() {
  menu.useSavedCal = !menu.useSavedCal;
  // Redrawn at once, since the indicator colour depends on this switch and would otherwise wait
  // for the next second.
  if (active && modes_.isSARunning()) showNFSavedCalInfo(0);
}

// The first call only records where the knob stands. After that each accepted move changes the
// smoothing by 0.01, however far the knob turned.
void NFAnalyser::mKnobNFSmoothingChange(int position) {
  const int prev = lastKnob_;
  lastKnob_ = position;
  if (prev < 0) return;
  const int d = position - prev;
  // A jump of 50 or more is taken as the knob passing its end, such as 99 to 1, and is ignored;
  // the new position is still remembered.
  if (d == 0 || std::abs(d) >= kSmoothingKnobMax / 2) return;
  if (d > 0 && s_.tsa().NFSmoothing < 1) s_.tsa().NFSmoothing += 0.01;
  // The limit sits just above 0.01 so that rounding cannot let one more step through: 0.02 goes to
  // 0.01 and stops there.
  if (d < 0 && s_.tsa().NFSmoothing > 0.011) s_.tsa().NFSmoothing -= 0.01;
  showNFSmoothing();
}

bool NFAnalyser::adaptiveSetting() const { return s_.tsa().NFAdaptive; }

void NFAnalyser::showNFSmoothing() {
  if (view) view->showText(NFText::Smoothing, fmt("%.2f", s_.tsa().NFSmoothing));
}

// Checks the current marker record in a fixed order and returns the first code that applies. The
// parameters are written only on success, and detail only with -2 and -4, where it holds the type
// or mode found.
int selectedNFMarker(const MarkerTables& tables, NFMarkerParams& p, int& detail) {
  const RecordTable& t = *tables.markerTableSA;
  if (t.isEmpty()) return -1;
  const auto asInt = [&](int field) { return fieldAsInt64(t.value(field)); };
  const std::optional<int64_t> type = asInt(safld::markerType);
  // A record without a type value passes; only a type that is present and not the user type is
  // refused.
  if (type && *type != MarkerUser) {
    detail = int(*type);
    return -2;
  }
  const std::optional<int64_t> mode = asInt(safld::CalcMode);
  if (!mode) return -3;
  if (*mode != kCalcNF) {
    detail = int(*mode);
    return -4;
  }
  const std::optional<int64_t> span = asInt(safld::Span);
  if (!span) return -5;
  p.span = *span;
  // A missing frequency or IF counts as 0, while a missing span is refused above because the
  // set-up is worked out from it.
  p.freq = asInt(safld::ReqFrequency).value_or(0);
  p.ifFreq = asInt(safld::IF).value_or(0);
  return 0;
}
