/*
 * Turns successive sweeps over one marker band into gain and noise figure, one state-machine step
 * per call. Each sweep yields one power sample; a measuring phase, after any switching of noise
 * source or RX gain, arms the accumulator acc and parks in kAccumulate, which later passes control
 * to the state in acc.next with the mean in acc.sum. That state stores the mean as a calibration
 * or DUT power and arms the next average. nfPrevState keeps the phase that armed the average, and
 * both the screen and the result step rely on it. Calibration powers, measured or saved, must be
 * in place before DUT results are computed.
 */
#include "netan/nfanalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/sdrdevice.h"
#include "dsp/nfcompensation.h"
#include "dsp/scanpoint.h"
#include "engine/modecontrol.h"
#include "netan/noisesource.h"

namespace {

// Six significant digits, so 12.3456789 is logged as 12.3457.
std::string fmtG(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Powers must be summed and averaged in linear units, not in dB: 10 dB gives 10, 3 dB about 2.
double lin(double dB) { return std::pow(10.0, dB / 10.0); }

// Phases the table of the measurement leads through.
enum : int16_t {
  // States 3 and 9 are used below as bare numbers: they are the resting states after kSysOffDone
  // and kDutOffDone, held until something outside the machine sets nfState.
  kSysOffManual = 1, kSysOffDone = 2, kSysOnManual = 4, kSysOnDone = 5, kSysCalManualDone = 6,
  kDutOffManual = 7, kDutOffDone = 8, kDutOnManual = 10, kDutResult = 12,
  kAutoSys = 20, kAutoSysOn = 21, kAutoSysDone = 22, kAutoDutOff = 23, kAutoDutStart = 25,
  kAdaptOff = 30, kAdaptOn = 31, kAdaptSearch = 32, kAdaptCal = 34, kAdaptCalOn = 35,
  kAdaptDut = 36, kAdaptDutOn = 37, kAdaptResult = 38, kENRResult = 39, kNFResult = 100,
  kAccumulate = 101, kFailCompute = 1000, kFailNoise = 1001, kFailGain = 1002,
};

}  // namespace

NFAnalyser::NFAnalyser(MainSettings& settings, ModeControl& modes, const ActiveDevices& devices, NoiseSource& noise)
    : s_(settings), modes_(modes), rx_(rxRole(devices)), tx_(txRole(devices)), noise_(noise) {
  // The handler captures this, so the subscription must not outlive the analyser; subs_ keeps it
  // as a member.
  subs_ += modes.events.nfMeasurementEnded.subscribe([this](const NFMeasurementEnd&) { nfaStop(); });
}

void NFAnalyser::log(const std::string& text, const std::string& detail, int level) const {
  mainLevelLog().traceLog(text, detail, level);
}

// The limits in modes_ count only when they span a range. Equal limits, such as 0 and 0, fall back
// to the device's own maximum, and without a device the answer is 0.
double NFAnalyser::largestSARXGain() const {
  if (modes_.saRXGainMax > modes_.saRXGainMin) return modes_.saRXGainMax;
  return rx_ ? rx_->RXGainMax : 0;
}

int NFAnalyser::setSARXGain(double gain) { return modes_.sa.setRXGain(gain); }

int NFAnalyser::noiseOn(bool on) { return noise_.setNoiseSourcePower(on ? 1 : 0); }

// The current sweep is already the first sample here, hence count 1 and sum p. Neither sweeps nor
// time are skipped, since these phases do not switch the source themselves.
void NFAnalyser::manualSetup(double p) {
  acc.target = s_.tsa().NFNACQMan;
  acc.count = 1;
  acc.sum = p;
  acc.skip = 0;
  acc.deadline = 0;
}

// Used after a switch of source or gain: the first NFNDrops sweeps and those before the deadline
// are discarded, so settling does not leak into the mean. The current sweep is not counted either.
void NFAnalyser::autoSetup(int target, int16_t next) {
  acc.target = target;
  acc.count = 0;
  acc.sum = 0;
  acc.skip = s_.tsa().NFNDrops;
  acc.deadline = tempo::tickCountMs() + uint64_t(std::max(0, s_.tsa().NFTimeDelay));
  acc.next = next;
}

int NFAnalyser::phaseStart(int16_t next) {
  acc.next = next;
  // The phase must be saved before nfState is overwritten: showNFPhase draws from nfPrevState, and
  // kNFResult later uses it to tell a manual run from an automatic one.
  nfPrevState = nfState;
  showNFPhase();
  nfState = kAccumulate;
  return 1;
}

int16_t NFAnalyser::dutNextState() const {
  if (menu.nfaMode) return kNFResult;
  if (menu.enrMode) return kENRResult;
  return acc.next;
}

// Spreads n settings evenly from the minimum to the maximum gain and cuts to whole dB. With 0 to
// 50 dB and n = 4, k = 1 gives 16 and k = 2 gives 33. The clamp to at least 2 keeps n - 1 from
// being zero.
double NFAnalyser::gainSetting(int k) const {
  const int n = std::clamp(s_.tsa().NFnNxsys, 2, 6);
  return std::trunc(nfMinRXGain + (nfMaxRXGain - nfMinRXGain) / (n - 1) * k);
}

int NFAnalyser::chooseGainSetting(double gainDB) const {
  const int n = std::clamp(s_.tsa().NFnNxsys, 2, 6);
  if (NFMaxDUTGain == 0 || !std::isfinite(NFMaxDUTGain)) return -1;
  // More DUT gain selects a lower RX gain setting. With n = 4 and a limit of 40 dB, each setting
  // covers 10 dB: 25 dB gives 4 - 2.5 = 1.5, so setting 1; 5 dB gives setting 3. The clamp below
  // catches 0 dB, which would give 4, and gains above the limit.
  const double k = std::trunc(n - gainDB / (NFMaxDUTGain / n));
  if (!std::isfinite(k)) return -1;
  return int(std::clamp(k, 0.0, double(n - 1)));
}

void NFAnalyser::computeMaxDUTGain(double g, int64_t F) {
  if (!rx_) return;
  const double sample = double(modes_.layout().SampleSA);
  // Starts from the device's reference limit, moves it along the per-dB slope for a gain other
  // than the reference gain, then subtracts what raises the level: bandwidth, level offset and the
  // source's ENR. Ten times the reference bandwidth costs 10 dB.
  double m = rx_->NFMaxDUTGainAtMaxRXGainRef + (rx_->NFMaxRXGainRef - g) * rx_->NFMaxDUTGainAtMaxRXGainRefPerdB -
             10 * std::log10(sample / rx_->NFMaxDUTGainAtMaxRXGainRefBw) - s_.tsa().RXLevOffset - enrTab.getENR(F);
  if (s_.sa().fRXCalibSA) {
    int port = rx_->getRXPort();
    if (port == -1) port = 1;
    const curvecorr& c = modes_.tx.rxCurveCorr;
    m -= c.getCorrection(0, port, F, rx_->RXGainSA);
    // The correction at F counts relative to the port's largest calibration point: a correction
    // equal to that peak leaves the limit unchanged.
    if (port == 0 || port == 1) {
      bool any = false;
      double top = 0;
      for (const CorrPoint& p : c.points)
        if (p.type == 0 && p.port == port && (!any || p.cordB > top)) {
          top = p.cordB;
          any = true;
        }
      if (any) m += top;
    }
  }
  // Without a known sample rate there is no limit to judge against: 0 says so.
  NFMaxDUTGain = std::isfinite(m) ? m : 0;
  log("NF NFMaxDUTGain", fmtG(NFMaxDUTGain), 20);
}

int NFAnalyser::computeNFAndGain(double& nfOut, double& gainOut, double bandWidth, int64_t ifFreq, int64_t freq,
                                 double n2dut) {
  // Kept even when the computation fails below. The other powers are worked on as local copies, so
  // the corrections never alter the stored calibration and can be applied afresh to each result.
  N2dut = n2dut;
  double s1 = N1sys, s2 = N2sys, d1 = N1dut, d2 = n2dut;
  const double Tc = s_.tsa().NFTempCompK;
  const double ENR1 = nfENRAvg, ENR2 = nfENRAvgCal;
  if (rx_ && rx_->hasHarmonicMode()) {
    // Uncorrected DUT gain in dB. Within 0.5 dB of zero the harmonic compensation is skipped,
    // unless the menu asks to see it at the calibration level.
    const double graw = 10 * std::log10((d2 - d1) / (s2 - s1));
    if (menu.showHarmonicAtCal || std::fabs(graw) > 0.5) {
      HarmonicCompInputs in;
      in.rxCurve = &modes_.tx.rxCurveCorr;
      in.txCurve = &modes_.tx.txCurveCorr;
      in.enr = &enrTab;
      in.port = rx_->getRXPort() == -1 ? 1 : rx_->getRXPort();
      in.gain = rx_->RXGainSA;
      in.fmaxRX = rx_->fmaxRX;
      in.debugLevel = mainLevelLog().debuglevel;
      int r = 0;
      if (s_.tsa().NFNSInterface == 1 || s_.tsa().NFNSInterface == 2)
        r = NFHarmonicMixerCompensation(in, s2, s1, int(bandWidth), ifFreq, freq);
      else if (s_.tsa().NFNSInterface == 3 && tx_ && tx_->hasNoTXConverter())
        r = NFHarmonicMixerCompensationGen(in, s2, s1, int(bandWidth), ifFreq, freq);
      if (r != 0) return -1;
    }
  }
  // Losses act on the excess power, on minus off, and leave the off power alone. An NFLoss2 of 10
  // dB turns s1 = 1, s2 = 11 into s2 = 2.
  if (s_.tsa().NFLoss2 != 0) s2 = s1 + (s2 - s1) / lin(s_.tsa().NFLoss2);
  if (s_.tsa().NFLoss1 != 0) {
    d2 = d1 + lin(s_.tsa().NFLoss1) * (d2 - d1);
    // Scales the excess by Tc / 290, so at 290 K nothing changes. This runs only when NFLoss1 is
    // set, and N2dut then takes the corrected value.
    d2 = d2 + (d2 - d1) * (Tc / 290 - 1);
    N2dut = d2;
  }
  // Zero at 290 K, where both noise factors below reduce to ENR / (Y - 1).
  const double k = Tc * (1.0 / 290) - 1;
  // Every divisor and every logarithm's argument is checked: equal powers
  // (Y = 1), a zero noise-off power or a DUT without gain have no figure.
  if (!(d1 > 0 && s1 > 0)) return -1;
  const double Ydut = d2 / d1, Ysys = s2 / s1;
  if (!(Ydut > 1 && Ysys > 1 && ENR1 > 0 && ENR2 > 0)) return -1;
  // F12 is the noise factor of DUT plus receiver, F2 that of the receiver alone. At 290 K with
  // both ENRs 10, s = 1 and 6, d = 25 and 125: Ydut = 5 gives F12 = 2.5, Ysys = 6 gives F2 = 2.
  const double F12 = (ENR1 - k * Ydut) / (Ydut - 1);
  const double F2 = (ENR2 - k * Ysys) / (Ysys - 1);
  // The ENR ratio allows for the source being at a different frequency during calibration than at
  // the DUT's input. In the example G = 100 / 5 = 20, or 13 dB.
  const double G = (d2 - d1) / ((s2 - s1) / (ENR2 / ENR1));
  if (!(G > 0) || !std::isfinite(G)) return -1;
  // Friis: removes the receiver's share, which shrinks as the DUT's gain grows. Here 2.5 - 1 / 20
  // = 2.45, or 3.9 dB.
  const double F1 = F12 - (F2 - 1) / G;
  if (!(F1 > 0) || !std::isfinite(F1)) return -1;
  nfOut = 10 * std::log10(F1);
  gainOut = 10 * std::log10(G);
  return 0;
}

void NFAnalyser::showNFPhase() {
  // Called on every sweep while the machine rests, so the view is touched only when the phase
  // changes.
  if (nfPrevState == shownPhase_) return;
  shownPhase_ = nfPrevState;
  if (!view) return;
  NFAView& v = *view;
  switch (nfPrevState) {
    case kSysOffManual:
      v.setPhaseButton(NFButton::CalSysOff, NFGlyph::Working, 1);
      break;
    case kSysOnManual:
      v.setPhaseButton(NFButton::CalSysOn, NFGlyph::Working, 1);
      break;
    case kDutOffManual:
      v.setPhaseButton(NFButton::DutOff, NFGlyph::Working, 1);
      break;
    case kDutOnManual:
      v.setPhaseButton(NFButton::DutOn, NFGlyph::Working, 1);
      break;
    case kAutoSys:
    case kAdaptCal:
      v.setPhaseButton(NFButton::CalSysAuto, NFGlyph::Working, 1);
      break;
    case 3:
      v.setPhaseButton(NFButton::CalSysOff, NFGlyph::Done, -1);
      break;
    case 9:
      v.setPhaseButton(NFButton::DutOff, NFGlyph::Done, -1);
      break;
    case kSysCalManualDone:
      v.setPhaseButton(NFButton::CalSysOn, NFGlyph::Done, -1);
      showNFSavedCalInfo(0);
      break;
    case kDutResult:
      v.setPhaseButton(NFButton::DutOn, NFGlyph::Done, -1);
      break;
    case kAutoSysDone:
    case kAdaptDut:
      v.setPhaseButton(NFButton::CalSysAuto, NFGlyph::Done, -1);
      showNFSavedCalInfo(0);
      break;
    case kFailCompute:
    case kFailNoise:
    case kFailGain:
      // A failure releases all phase buttons, then names the cause on the status line.
      for (int b = 0; b < int(NFButton::Count); ++b) v.setPhaseButton(NFButton(b), NFGlyph::Working, 0);
      v.showText(NFText::Status, nfPrevState == kFailNoise  ? "The noise source did not switch"
                                 : nfPrevState == kFailGain ? "The RX gain was refused"
                                                            : "No figure from these powers");
      break;
    default:
      break;
  }
}

// Type 2 carries one power pair per gain setting plus the gain range; other types carry a single
// pair in slot 0. takeCalValues must mirror this layout.
NFCalValues NFAnalyser::calValues(int type) const {
  NFCalValues v;
  v.maxDUTGain = NFMaxDUTGain;
  if (type == 2) {
    v.minRXGain = nfMinRXGain;
    v.maxRXGain = nfMaxRXGain;
    v.n1 = nfN1sysByGain;
    v.n2 = nfN2sysByGain;
    v.nNxsys = std::clamp(s_.tsa().NFnNxsys, 2, 6);
  } else {
    v.n1[0] = N1sys;
    v.n2[0] = N2sys;
  }
  return v;
}

void NFAnalyser::takeCalValues(int type, const NFCalValues& v) {
  NFMaxDUTGain = v.maxDUTGain;
  if (type == 2) {
    nfMinRXGain = v.minRXGain;
    nfMaxRXGain = v.maxRXGain;
    // The target arrays hold six entries, so nNxsys must not exceed 6.
    for (int k = 0; k < v.nNxsys; ++k) {
      nfN1sysByGain[size_t(k)] = v.n1[size_t(k)];
      nfN2sysByGain[size_t(k)] = v.n2[size_t(k)];
    }
    // Selects the highest setting, as a finished adaptive calibration does. Only the numbers are
    // taken over; the RX gain is not set here.
    nfGainIndex = std::max(0, v.nNxsys - 1);
    N1sys = nfN1sysByGain[size_t(nfGainIndex)];
    N2sys = nfN2sysByGain[size_t(nfGainIndex)];
  } else {
    N1sys = v.n1[0];
    N2sys = v.n2[0];
  }
}

bool NFAnalyser::useSaved(int type, const NFMarkerParams& m) {
  NFCalValues v;
  // A miss returns before anything is copied, so the current calibration stays as it was.
  if (calStore.useNFCalData(type, m.span, m.ifFreq, m.freq, std::clamp(s_.tsa().NFnNxsys, 2, 6), v) != 0) return false;
  takeCalValues(type, v);
  return true;
}

void NFAnalyser::storeCal(int type, int64_t span, int64_t ifFreq, int64_t freq) {
  calStore.storeNFCalData(type, span, ifFreq, freq, calValues(type), currentConfig());
}

// Looks for the lowest RX gain that still gives a usable Y, one decision per off/on pair: down in
// coarse steps until Y fails, back up, then down in fine steps. Returns -1 with nfState already
// set to the failure.
int NFAnalyser::adaptiveSearch(int64_t ifFreq, int64_t freq) {
  const double Y = N2sys / N1sys;
  if (!std::isfinite(Y)) {
    nfState = kFailCompute;
    return -1;
  }
  const double g = rx_ ? rx_->RXGainSA : 0;
  const double s = nfGainStep;
  const double d = rx_ && rx_->RXGainStep > 0 ? rx_->RXGainStep : 1.0;
  auto gainTo = [&](double x) {
    if (setSARXGain(x) != 0) {
      nfState = kFailGain;
      return false;
    }
    return true;
  };
  const bool good = Y >= s_.tsa().NFFaultYsys && Y >= s_.tsa().NFMinYsys && g != 0;
  if (!good && s == s_.tsa().NFfindMGSteps * d) {
    // Ends the coarse descent just above the last gain that passed. With coarse 10 and fine 1,
    // passing at 30 and failing at 20 sets 31, and fine steps go on from there.
    if (!gainTo(g + s + d)) return -1;
    nfGainStep = d;
    nfState = kAdaptOff;
    return 1;
  }
  // Still usable, so go one step lower and measure again. Gain 0 ends the descent, as there is
  // nothing below it.
  if (Y >= s_.tsa().NFMinYsys && g != 0) {
    if (!gainTo(g - s)) return -1;
    nfState = kAdaptOff;
    return 1;
  }
  // Reached when the fine descent ends. A Y under the fault limit takes back one step; one between
  // the two limits is accepted at this gain.
  if (Y < s_.tsa().NFFaultYsys && !gainTo(g + s)) return -1;
  nfMinRXGain = rx_ ? rx_->RXGainSA : 0;
  nfMaxRXGain = largestSARXGain() + s_.tsa().NFNGainAttn;
  log("NF find min gain", fmtG(nfMinRXGain), 20);
  log("NF find min gain, Y sys", fmtG(Y), 20);
  // The range must hold at least one device step per setting: six settings do not fit between 26
  // and 30 dB in 1 dB steps. Otherwise the run falls back to a single calibration at maximum gain.
  if (std::clamp(s_.tsa().NFnNxsys, 2, 6) <= (nfMaxRXGain - nfMinRXGain) / d) {
    computeMaxDUTGain(nfMinRXGain, freq + ifFreq);
    // -1 tells kAdaptCal that no average is waiting to be stored yet.
    nfGainIndex = -1;
    nfState = kAdaptCal;
    return 1;
  }
  if (!gainTo(nfMaxRXGain)) return -1;
  nfState = kAutoSys;
  return 1;
}

NFAnalyser::Result NFAnalyser::nfMeasureMarker(int first, int last, double bandWidth, int64_t span, int64_t ifFreq,
                                               int64_t freq) {
  Result res;
  const std::span<const ScanPoint> pts(modes_.saPoints.data(),
                                       size_t(std::clamp(modes_.saPointCount, 0, int(modes_.saPoints.size()))));
  // The band is half open: last itself is not summed. Returning res unchanged means status -1, and
  // nfState stays put, so the phase simply waits for a usable sweep.
  if (first < 0 || last <= first || size_t(last) > pts.size()) return res;
  const int n = last - first;

  // 1. Band power.
  // The held trace is measured while the SA holds.
  const bool held = modes_.state.sa.on(SAOption::Hold);
  double sum = 0;
  for (int i = first; i < last; ++i) {
    const ScanPoint& p = pts[size_t(i)];
    // One point without manual gain voids the whole sweep, as powers taken at different gains
    // cannot be compared.
    if (!p.gainManual) return res;
    sum += lin(held ? p.held : p.level);
  }
  if (sum == 0 || !std::isfinite(sum)) return res;

  // 2. ENR means, kept per marker frequency.
  if (nfENRAvg == 0 || nfENRAvgFreq != freq) {
    log("ENR average compute", "", 10);
    // The frequency is the cache's only key; setting nfENRAvg to 0 forces a new computation.
    nfENRAvgFreq = freq;
    double a = 0, c = 0;
    for (int i = first; i < last; ++i) {
      // During the DUT measurement the source feeds the DUT's input, ifFreq away from the marker;
      // during calibration it feeds the receiver at the marker frequency itself. Hence two means.
      a += lin(enrTab.getENR(pts[size_t(i)].frequency - ifFreq));
      c += lin(enrTab.getENR(pts[size_t(i)].frequency));
    }
    nfENRAvg = a / n;
    nfENRAvgCal = c / n;
    if (!std::isfinite(nfENRAvg) || !std::isfinite(nfENRAvgCal)) {
      nfENRAvg = nfENRAvgCal = 0;
      return res;
    }
  }

  // 3. The sample.
  double P;
  if (s_.tsa().NFPowerComputeType == 1 || s_.tsa().NFPowerComputeType == 2) {
    const double E = windowENBW ? windowENBW() : -1;
    if (!(E > 0)) return res;
    P = sum / E;
    if (s_.tsa().NFPowerComputeType == 2) {
      // The band's width runs to point last, which must exist and lie apart.
      if (size_t(last) >= pts.size()) return res;
      // Ten points 1 kHz apart span 10 kHz only when measured to the point after the band; first
      // to last - 1 would give 9.
      const double w = double(pts[size_t(last)].frequency - pts[size_t(first)].frequency);
      if (!(w > 0)) return res;
      P /= w;
    }
  } else {
    P = sum / n;
  }
  if (!std::isfinite(P)) return res;

  auto ready = [&] {
    res.status = 0;
    res.gain = lastGain;
    res.nf = lastNF;
    return res;
  };
  auto progress = [&] {
    res.status = 1;
    return res;
  };
  auto fail = [&](int16_t state) {
    nfState = state;
    return res;
  };
  // A failed switch in an automatic phase would let the next average be taken
  // with the source in the wrong state.
  auto switchChecked = [&](bool on) {
    const int r = noiseOn(on);
    if (r != 0) log(on ? "Noise source switch-on failed" : "Noise source switch-off failed", std::to_string(r), -1);
    return r == 0;
  };
  auto switchOffLogged = [&] {
    if (const int r = noiseOn(false); r != 0) log("Noise source switch-off failed", std::to_string(r), 10);
  };
  // Holds a finished mean only in states entered from kAccumulate; the phases that start a
  // measurement do not use it.
  const double avg = acc.sum;

  switch (nfState) {
    case kSysOffManual:
    case kSysOnManual:
    case kDutOffManual:
    case kDutOnManual: {
      manualSetup(P);
      const int16_t next = nfState == kSysOffManual  ? int16_t(kSysOffDone)
                           : nfState == kSysOnManual ? int16_t(kSysOnDone)
                           : nfState == kDutOffManual ? int16_t(kDutOffDone)
                                                      : dutNextState();
      phaseStart(next);
      return progress();
    }
    case kSysOffDone:
      N1sys = avg;
      nfState = 3;
      return progress();
    case kSysOnDone:
      N2sys = avg;
      switchOffLogged();
      // Must precede storeCal, which copies NFMaxDUTGain into the record.
      computeMaxDUTGain(rx_ ? rx_->RXGainSA : 0, freq + ifFreq);
      storeCal(0, span, ifFreq, freq);
      nfState = kSysCalManualDone;
      return progress();
    case kDutOffDone:
      N1dut = avg;
      nfState = 9;
      return progress();
    case kDutResult:
      switchOffLogged();
      nfPrevState = kDutResult;
      showNFPhase();
      return ready();
    case kAutoSys:
      if (!switchChecked(false)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFNACQMan, kAutoSysOn);
      phaseStart(kAutoSysOn);
      return progress();
    case kAutoSysOn:
      N1sys = avg;
      if (!switchChecked(true)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFNACQMan, kAutoSysDone);
      phaseStart(kAutoSysDone);
      return progress();
    case kAutoSysDone:
      N2sys = avg;
      if (!switchChecked(false)) return fail(kFailNoise);
      computeMaxDUTGain(rx_ ? rx_->RXGainSA : 0, freq + ifFreq);
      storeCal(1, span, ifFreq, freq);
      // The source is off again, so the run goes straight on to the DUT's off power. From here
      // kAutoDutOff, the result state and kAutoDutStart repeat without a new calibration.
      autoSetup(s_.tsa().NFNACQAut, kAutoDutOff);
      phaseStart(kAutoDutOff);
      return progress();
    case kAutoDutOff:
      N1dut = avg;
      if (!switchChecked(true)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFNACQAut, dutNextState());
      phaseStart(acc.next);
      return progress();
    case kAutoDutStart:
      // No switching needed: the result state turned the source off before coming here.
      autoSetup(s_.tsa().NFNACQAut, kAutoDutOff);
      phaseStart(kAutoDutOff);
      return progress();
    case kAdaptOff:
      if (!switchChecked(false)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFFindMinGainSamples, kAdaptOn);
      phaseStart(kAdaptOn);
      return progress();
    case kAdaptOn:
      N1sys = avg;
      if (!switchChecked(true)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFFindMinGainSamples, kAdaptSearch);
      phaseStart(kAdaptSearch);
      return progress();
    case kAdaptSearch:
      N2sys = avg;
      if (!switchChecked(false)) return fail(kFailNoise);
      if (adaptiveSearch(ifFreq, freq) < 0) return res;
      return progress();
    case kAdaptCal: {
      if (!switchChecked(false)) return fail(kFailNoise);
      const int nx = std::clamp(s_.tsa().NFnNxsys, 2, 6);
      if (nfGainIndex == -1) {
        nfGainIndex = 0;
      } else {
        // The mean is the on power of the current setting; its off power was stored by
        // kAdaptCalOn. With two settings the index runs -1, 0, 1, reaches 2 and steps back to 1.
        nfN2sysByGain[size_t(nfGainIndex)] = avg;
        if (++nfGainIndex == nx) {
          --nfGainIndex;
          // The receiver is still at the highest setting, so the DUT measurement must start with
          // that pair.
          N1sys = nfN1sysByGain[size_t(nfGainIndex)];
          N2sys = nfN2sysByGain[size_t(nfGainIndex)];
          storeCal(2, span, ifFreq, freq);
          nfState = kAdaptDut;
          return progress();
        }
      }
      if (setSARXGain(gainSetting(nfGainIndex)) != 0) return fail(kFailGain);
      autoSetup(s_.tsa().NFNACQMan, kAdaptCalOn);
      phaseStart(kAdaptCalOn);
      return progress();
    }
    case kAdaptCalOn:
      nfN1sysByGain[size_t(std::clamp(nfGainIndex, 0, 5))] = avg;
      if (!switchChecked(true)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFNACQMan, kAdaptCal);
      phaseStart(kAdaptCal);
      return progress();
    case kAdaptDut:
      if (!switchChecked(false)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFNACQAut, kAdaptDutOn);
      phaseStart(kAdaptDutOn);
      return progress();
    case kAdaptDutOn:
      N1dut = avg;
      if (!switchChecked(true)) return fail(kFailNoise);
      autoSetup(s_.tsa().NFNACQAut, kAdaptResult);
      phaseStart(kAdaptResult);
      return progress();
    case kAdaptResult: {
      double nf = 0, g = 0;
      if (computeNFAndGain(nf, g, bandWidth, ifFreq, freq, avg) != 0) return fail(kFailCompute);
      lastNF = nf;
      lastGain = g;
      if (!switchChecked(false)) return fail(kFailNoise);
      nfState = kAdaptDut;
      const int k = chooseGainSetting(g);
      // Without a known DUT gain limit the setting in use is kept.
      if (k < 0 || k == nfGainIndex) return ready();
      nfGainIndex = k;
      N1sys = nfN1sysByGain[size_t(k)];
      N2sys = nfN2sysByGain[size_t(k)];
      if (setSARXGain(gainSetting(k)) != 0) return fail(kFailCompute);
      // Reports progress, not a result: the DUT is measured again at the new gain, against the
      // matching calibration pair.
      return progress();
    }
    case kENRResult:
    case kNFResult: {
      if (nfState == kENRResult) {
        N2dut = avg;
        // Here the source at the DUT position is the unknown: its excess relative to the
        // calibrated one scales the known ENR. Twice the excess at a linear ENR of 10 gives 20, or
        // 13 dB, handed out in lastGain; -1000 stands in for the absent noise figure.
        const double ratio = (avg - N1dut) / (N2sys - N1sys) * nfENRAvg;
        if (!(ratio > 0) || !std::isfinite(ratio)) return fail(kFailCompute);
        lastNF = -1000;
        lastGain = 10 * std::log10(ratio);
      } else {
        double nf = 0, g = 0;
        if (computeNFAndGain(nf, g, bandWidth, ifFreq, freq, avg) != 0) return fail(kFailCompute);
        lastNF = nf;
        lastGain = g;
      }
      // nfPrevState has not changed during the average, so it still tells who started it: a manual
      // run rests in kDutResult, an automatic one loops.
      if (nfPrevState == kDutOnManual) {
        nfState = kDutResult;
      } else if (nfPrevState == kAutoDutOff) {
        if (!switchChecked(false)) return fail(kFailNoise);
        nfState = kAutoDutStart;
      }
      return ready();
    }
    case kAccumulate:
      if (acc.skip > 0) {
        --acc.skip;
        return progress();
      }
      // The deadline counts only after the sweeps to drop are used up; both conditions must pass
      // before a sample is added.
      if (acc.deadline != 0 && s_.tsa().NFTimeDelay != 0 && tempo::tickCountMs() <= acc.deadline) return progress();
      // Checked before adding, so the sweep that closes the average is not part of it. The mean
      // replaces the sum, and the next call runs the successor state.
      if (acc.count >= acc.target) {
        acc.sum = acc.target > 0 ? acc.sum / acc.target : acc.sum;
        nfState = acc.next;
        return progress();
      }
      acc.sum += P;
      ++acc.count;
      return progress();
    default:
      // Resting and failure states land here: the phase is drawn once, then nothing happens until
      // nfState is set anew.
      nfPrevState = nfState;
      showNFPhase();
      return progress();
  }
}
