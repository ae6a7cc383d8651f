/*
 * Turns the samples or scalar readings of one scan step into a stored level and moves the scan on.
 * For SDR receivers TSAElab feeds I/Q blocks to one of two FFT chains, whose callbacks find the
 * peak in a bin window and add its corrected power to a per-channel sum; finishTSAPoint averages,
 * calibrates and stores it. Sweep analysers and log detectors add scalar levels to the first
 * channel's sum instead. The callbacks take channel and filter stage from tsaChannel and
 * tsaEFState, so both must be set before a block is pushed.
 */
#include "engine/tsaelab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/devicecategory.h"
#include "devices/offsetmode.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/tsacalibration.h"

namespace {

std::string tsaText(const char* f, auto... args) {
  char b[256];
  std::snprintf(b, sizeof b, f, args...);
  return b;
}

void elabLog(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

// Rounds down to a power of two: 4096 and 5000 both give 12, and anything below 2 gives 0.
int fftOrderOf(int n) {
  int order = 0;
  while ((1 << (order + 1)) <= n) ++order;
  return order;
}

}  // namespace

// Takes the return loss as a negative level: -20 dB gives c = 10 and a VSWR of 11/9, about 1.22.
// At 0 dB the divisor would be zero, so levels above -0.174 dB are held there, which caps the
// result near 100. The negated test catches NaN as well.
double dBToVSWR(double dB) {
  constexpr double kLeastLoss = -0.174;
  if (!(dB < kLeastLoss)) dB = kLeastLoss;
  const double c = std::pow(10.0, -dB / 20.0);
  return (c + 1.0) / (c - 1.0);
}

TSAFFTChain::TSAFFTChain(SpectrumHandler handler) : spectrum_(std::move(handler)) {
  todB_.Mode = dbmAmplitude;
  fourier_.setOutput([this](const std::complex<double>* bins, int n) {
    db_.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) db_[static_cast<size_t>(k)] = todB_.convert(std::abs(bins[k]));
    if (spectrum_) spectrum_(db_.data(), n);
    if (bins_) bins_(bins, n);
  });
}

void TSAFFTChain::process(const double* re, const double* im, size_t count) {
  in_.resize(count);
  for (size_t i = 0; i < count; ++i) in_[i] = {re[i], im[i]};
  fourier_.process(in_.data(), count);
}

TSAElaborator::TSAElaborator(MainSettings& s, ModeControl& modes, const ActiveDevices& devices)
    : s_(s),
      modes_(modes),
      tx_(modes.tx),
      rxDevice(rxRole(devices)),
      txDevice(txRole(devices)),
      usb_([this](const double* spectrum, int n) { SLGenericRealTSAProcEFProcessData(spectrum, n); }),
      lsb_([this](const double* spectrum, int n) { SLGenericRealTSAProc2ProcessData(spectrum, n); }) {}

ScanTextLists& TSAElaborator::scanText() { return tx_.scan.text; }

bool TSAElaborator::twoChannels() const { return tx_.tsaSubMode() == 1; }

// A count of 0 from a device file would leave the average undefined.
int TSAElaborator::readsPerPoint(bool filter) const {
  const sdrdevice* rx = rxDevice;
  if (!rx) return 1;
  return std::max(1, filter ? rx->nlettureTSAEF : rx->nlettureTSA);
}

// Both chains run at the TSA block length and window; a change of either
// restarts them so no frame mixes two set-ups.
void TSAElaborator::prepareChains() {
  // The floor of 4 keeps the order at 2 or more, even before a block length has been set.
  const int order = fftOrderOf(std::max(4, tx_.sRxBuffer));
  for (TSAFFTChain* c : {&usb_, &lsb_}) {
    TSLFourier& f = c->fourier();
    if (f.running() && f.activeOrder() == order && f.WindowType() == windowType) continue;
    c->stop();
    f.SetOrder(order);
    f.SetWindowTypeProp(windowType);
    c->start();
  }
}

void TSAElaborator::attachComplexBins(ComplexBins hook) {
  complexBins_ = std::move(hook);
  usb_.setBinsHandler([this](const std::complex<double>* bins, int n) {
    if (complexBins_) complexBins_(bins, n, false);
  });
  lsb_.setBinsHandler([this](const std::complex<double>* bins, int n) {
    if (complexBins_) complexBins_(bins, n, true);
  });
}

bool TSAElaborator::pushBlock(int channel, const double* I, const double* Q, size_t n) {
  const int path = tx_.tsaLOPath;
  if (path != 1 && path != 2) return false;
  prepareChains();
  tsaChannel = channel;
  tsaEFState = 0;
  if (path == 2)
    lsb_.process(Q, I, n);
  else
    usb_.process(I, Q, n);
  return true;
}

// Returns 1 when the scan is complete and 0 when it goes on, be it with the next point, a retry of
// this one or after a calibration abort. Missing or unready devices give -1, a failed tuning to
// the next point -4, and an SDR read error is passed through unchanged.
int TSAElaborator::TSAElab() {
  bool filter = s_.tsa().TSAEFEnable;
  sdrdevice* rx = rxDevice;
  if (!rx || !txDevice || !rx->isConnected() || !rx->RXbufReady()) return -1;
  const int cat = rx->getDeviceCategory();
  calAbort_ = false;
  if (cat == kCategorySweepAnalyser || cat == kCategoryLogDetector) {
    const int n = readsPerPoint(false);
    for (int i = 0; i < n; ++i) {
      const int r = readScalarTSAPoint();
      if (r < 0) return -1;
      if (r == 1) return 0;  // retried on the next tick, same point
    }
  } else if (cat != kCategorySDR) {
    return -1;
  } else {
    const int n = std::max(1, tx_.sRxBuffer);
    const size_t N = static_cast<size_t>(n);
    // I and Q of both channels, and the filter's second read of each.
    std::vector<double> blocks(8 * N);
    double* I1 = blocks.data();
    double *Q1 = I1 + N, *I2 = Q1 + N, *Q2 = I2 + N;
    double *I1b = Q2 + N, *Q1b = I1b + N, *I2b = Q1b + N, *Q2b = I2b + N;
    prepareChains();
    const bool two = twoChannels();
    auto read = [&](double* i1, double* q1, double* i2, double* q2, bool fresh) {
      return two ? rx->readRX2Ch(i1, q1, i2, q2, n, fresh) : rx->readRX(i1, q1, n, fresh);
    };
    // Fixed before the loop, so the count stays the same if the filter drops out on the way.
    // finishTSAPoint divides by a count taken from the setting, not from the local flag, and each
    // pass adds one power per channel whether it used a pair or a single read.
    const int reads = readsPerPoint(filter);
    for (int k = 0; k < reads; ++k) {
      bool pair = false;
      if (filter) {
        if (int r = read(I1, Q1, I2, Q2, true); r != 0) return r;
        if (shiftLOForEF(1) != 0) {
          filter = false;  // single reads for the rest of the point
        } else {
          if (int r = read(I1b, Q1b, I2b, Q2b, true); r != 0) return r;
          if (shiftLOForEF(0) != 0) return -1;
          pair = true;
        }
      } else if (int r = read(I1, Q1, I2, Q2, rx->nlettureTSA <= 1); r != 0) {
        return r;
      }
      if (tx_.tsaLOPath == 2) {
        // Swapped inputs mirror the spectrum; the filter has no place here.
        tsaEFState = 0;
        tsaChannel = 0;
        lsb_.process(Q1, I1, N);
        if (two) {
          tsaChannel = 1;
          lsb_.process(Q2, I2, N);
        }
      } else {
        tsaChannel = 0;
        tsaEFState = pair ? 1 : 0;
        usb_.process(I1, Q1, N);
        if (pair) {
          tsaEFState = 2;
          usb_.process(I1b, Q1b, N);
        }
        // The first spectrum of a pair is kept in one buffer shared by both channels, so the first
        // channel's pair must be complete before the second channel's begins.
        if (two) {
          tsaChannel = 1;
          tsaEFState = pair ? 1 : 0;
          usb_.process(I2, Q2, N);
          if (pair) {
            tsaEFState = 2;
            usb_.process(I2b, Q2b, N);
          }
        }
      }
    }
    finishTSAPoint();
    // The calibration stopped the mode; the point stays unfinished.
    if (calAbort_) return 0;
  }
  TSAScan& sc = tx_.scan;
  ++sc.tsaStepIndex;
  // With 201 steps the indices run from 0 to 200; reaching 201 ends the scan before any further
  // tuning.
  if (sc.tsaStepIndex >= s_.tsa().fNStep) return 1;
  sc.tsaFreq += sc.fStep;
  return tx_.setfLOTSA(tx_.rxFreqOfPoint(sc.tsaFreq)) == -1 ? -4 : 0;
}

// Sets the bins searched for the tone above the LO. At 4 MHz and 4096 samples a bin is 2000000 /
// 2048 = 976.56 Hz, so an offset of 500 kHz with a 20 kHz window gives 490000 / 976.56 = 501 and
// 510000 / 976.56 = 522. The search excludes the end bin. An unknown rate leaves an empty window.
void TSAElaborator::calcTSACWBufferRXUSB() {
  sdrdevice* rx = rxDevice;
  int64_t t = 0;
  if (s_.tsa().hFactor == 1)
    t = rx && rx->getDeviceCategory() == kCategorySDR ? s_.tsa().fOffsetLO : 0;
  else
    t = s_.tsa().HfOffsetLO;
  const int64_t rate = rxSampleRate();
  const int half = std::max(1, tx_.sRxBuffer / 2);
  const double w = static_cast<double>(rate / 2) / half;
  if (w <= 0) {
    tsa_CW_start_bufferRXUSB = tsa_CW_stop_bufferRXUSB = 0;
    return;
  }
  tsa_CW_start_bufferRXUSB = static_cast<int>(std::trunc(static_cast<double>(t - s_.tsa().fWindow / 2) / w));
  elabLog(tsaText("tsa_CW_start_bufferRXUSB %.0fHz (%d)", static_cast<double>(t), tsa_CW_start_bufferRXUSB), "", 10);
  tsa_CW_stop_bufferRXUSB = static_cast<int>(std::trunc(static_cast<double>(t + s_.tsa().fWindow / 2) / w));
  elabLog("tsa_CW_stop_bufferRXUSB", std::to_string(tsa_CW_stop_bufferRXUSB), 10);
}

int64_t TSAElaborator::rxSampleRate() const {
  int64_t rate = tx_.tsaSampleRateRX;
  if (rate <= 0 && rxDevice) rxDevice->get_sampling_frequency(rate, false);
  return rate;
}

// The windows are computed first because the tone search is initialised with the upper one.
void TSAElaborator::newReceivePath() {
  calcTSACWBufferRXUSB();
  calcTSACWBufferRXLSB();
  if (s_.frame().multdevices == 0) return;
  XOToneSearch x;
  x.init = true;
  x.rxSampleRate = rxSampleRate();
  x.rxBufferSize = tx_.sRxBuffer;
  x.windowStart = tsa_CW_start_bufferRXUSB;
  x.windowEnd = tsa_CW_stop_bufferRXUSB;
  x.sweepFreq = tx_.scan.tsaFreq;
  xoToneSearch.emit(x);
}

// Here the tone lies below the LO, so the bins come out negative and start is the edge nearer to
// it. With the same bin width, fCW 0, offset 500 kHz and window 20 kHz, start is -501 and stop
// -522; the callback drops the signs and orders them to 501 and 522.
void TSAElaborator::calcTSACWBufferRXLSB() {
  const int half = std::max(1, tx_.sRxBuffer / 2);
  const double w = static_cast<double>(s_.tsa().fSamplingTSALSB / 2) / half;
  if (w <= 0) {
    tsa_CW_start_bufferRXLSB = tsa_CW_stop_bufferRXLSB = 0;
    return;
  }
  const int64_t cw = s_.tsa().fCW, off = s_.tsa().fOffsetLOTSALSB, win = s_.tsa().fWindowTSALSB;
  tsa_CW_start_bufferRXLSB = static_cast<int>(std::trunc(static_cast<double>(cw + win / 2 - off) / w));
  elabLog("tsa_CW_start_bufferRXLSB", std::to_string(tsa_CW_start_bufferRXLSB), 10);
  tsa_CW_stop_bufferRXLSB = static_cast<int>(std::trunc(static_cast<double>(cw - off - win / 2) / w));
  elabLog("tsa_CW_stop_bufferRXLSB", std::to_string(tsa_CW_stop_bufferRXLSB), 10);
}

void TSAElaborator::SLGenericRealTSAProcEFProcessData(const double* spectrum, int n) {
  if (tsaEFState == 1) {
    // The first read is just kept: adding its power here as well would count the pair twice.
    efFirstSpectrum.assign(spectrum, spectrum + n);
    return;
  }
  if (tsaEFState != 2 || static_cast<int>(efFirstSpectrum.size()) != n) {
    SLGenericRealTSAProcProcessData(spectrum, n);
    return;
  }
  // Only what both reads agree on is the tone. The second read is tuned a
  // quarter of the rate higher, so a tone an eighth of the rate above the
  // first LO sits an eighth below the second: output bin j of the first
  // read meets bin n - j (its mirror, the frequency -j) of the second. An
  // image or spur does not follow the retune that way and the lower of two
  // disagreeing levels is kept. At the fundamental the top quarter of the
  // spectrum (the frequencies just below the LO) keeps the second read.
  std::vector<double>& out = efOut_;
  // The result goes to a separate buffer because the loop still reads bins of the second spectrum
  // that it would already have overwritten. With n = 4096 at the fundamental, k runs from 1025 to
  // 4095 and j from 3071 down to 1, so bins 0 and 3072 upwards keep the second read. Levels of -40
  // and -70 dB with a discriminator of 10 give -70.
  out.assign(spectrum, spectrum + n);
  const int s = s_.tsa().hFactor == 1 ? n / 4 : 0;
  for (int k = s + 1; k < n; ++k) {
    const size_t j = static_cast<size_t>(n - k);
    const double a = efFirstSpectrum[j];
    const double b = spectrum[k];
    out[j] = std::fabs(a - b) >= s_.tsa().TSARXHFDiscriminatorLevel ? std::min(a, b) : a;
  }
  SLGenericRealTSAProcProcessData(out.data(), n);
}

void TSAElaborator::search(const double* spectrum, int n, int start, int end, bool xo) {
  double m = s_.io().outOfScaledB;
  peakBin = s_.frame().multdevices != 0 ? start : -1;
  // A window reaching past either edge of the spectrum is cut at it.
  start = std::max(0, start);
  end = std::min(n, end);
  for (int i = start; i < end; ++i) {
    if (spectrum[i] > m) {
      m = spectrum[i];
      peakBin = i;
    }
  }
  const double level = m + getRXGainInUse();
  // The TX crystal of the second device is pulled after the first
  // channel's tone; the filter's retune would move the tone it measures.
  if (xo && s_.frame().multdevices != 0 && tsaChannel == 0 && !s_.tsa().TSAEFEnable && peakBin >= 0 && peakBin < n) {
    const size_t k = static_cast<size_t>(peakBin);
    XOToneSearch x;
    x.peakBin = peakBin;
    // A peak at the edge has no neighbour on that side, so its own level stands in and no index
    // leaves the spectrum.
    x.levelRight = peakBin + 1 < n ? spectrum[k + 1] : spectrum[k];
    x.levelLeft = peakBin > start ? spectrum[k - 1] : spectrum[k];
    x.peakLevel = level;
    x.sweepFreq = tx_.scan.tsaFreq;
    xoToneSearch.emit(x);
  }
  accumulateTSAPower(level);
}

void TSAElaborator::SLGenericRealTSAProcProcessData(const double* spectrum, int n) {
  search(spectrum, n, tsa_CW_start_bufferRXUSB, tsa_CW_stop_bufferRXUSB, true);
}

void TSAElaborator::SLGenericRealTSAProc2ProcessData(const double* spectrum, int n) {
  const int a = std::abs(tsa_CW_start_bufferRXLSB), b = std::abs(tsa_CW_stop_bufferRXLSB);
  search(spectrum, n, std::min(a, b), std::max(a, b), false);
}

int TSAElaborator::shiftLOForEF(int which) {
  sdrdevice* rx = rxDevice;
  if (!rx) return -1;
  if (which == 0) return rx->setfLORX(efSavedLO) != 0 ? -1 : 0;
  efSavedLO = rx->getfLORX();
  const int64_t X = tx_.tsaSampleRateRX;
  const int h = s_.tsa().hFactor;
  // At a rate of 4 MHz the second read is tuned 1 MHz up, for factor 3 it is 666666 Hz down and
  // for factor 5 400 kHz up. With the fundamental preferred, factors 3 and 5 move 2 MHz up as long
  // as the harmonic's LO is within the receiver's range.
  int64_t f = efSavedLO + X / 4;
  if (h == 3) f = efSavedLO - (X / 3) / 2;
  if (h == 5) f = efSavedLO + (X / 5) / 2;
  if (s_.tsa().TSAFundamentalPreferred && (h == 3 || h == 5) &&
      (tx_.scan.tsaFreq + s_.tsa().fRXOffset) * h - s_.tsa().HfOffsetLO <= rx->fmaxRX)
    f = efSavedLO + X / 2;
  // Tested before the tuner is touched, so near the top of the range the LO stays put and TSAElab
  // goes on with single reads.
  if (f > rx->fmaxRX) return -1;
  if (rx->setfLORX(f) != 0) return -1;
  if (sdrdevice* ref = tx_.refRXDevice; ref && ref->setfLORX(f) != 0) return -1;
  return 0;
}

// The received frequency at which the level correction is looked up. At 100 MHz without offset,
// factor 3 and multiplier 1 give 300 MHz, while factor 1 and multiplier 2 give 200 MHz.
int64_t TSAElaborator::correctionFrequency() const {
  const int64_t f = tx_.scan.tsaFreq;
  return (f + s_.tsa().fRXOffset) * s_.tsa().hFactor + f * (s_.tsa().fRXMultOffset - 1);
}

void TSAElaborator::accumulateTSAPower(double level) {
  sdrdevice* rx = rxDevice;
  int port = 1;
  if (tsaChannel == 0) {
    level -= s_.tsa().RXLevOffset;
    if (rx) port = rx->getRXPort();
  } else {
    level -= s_.tsa().Ch2ndRXLevOffset;
    if (rx) port = rx->getRXPort2();
  }
  if (port == -1) port = 1;
  // Levels are summed as linear power, so the later average is one of power and not of dB: -20 and
  // -30 dB average to 0.0055, or -22.6 dB.
  if (s_.tsa().fRXCalib) level = tx_.applyRXCorrection(port, s_.tsa().rxGain, correctionFrequency(), level);
  (tsaChannel == 0 ? tsaPowerSumCh1 : tsaPowerSumCh2) += std::pow(10.0, level / 10.0);
}

// A sum of zero gives minus infinity, which becomes outOfScaledB before applyLevel sees it. Both
// calibrations get tsaPointFill before storePoint advances it, and the sums are cleared first so
// that an abort leaves nothing for the next point.
void TSAElaborator::finishTSAPoint() {
  const int n = readsPerPoint(s_.tsa().TSAEFEnable);
  double p1 = 10.0 * std::log10(tsaPowerSumCh1 / n);
  double p2 = 0;
  const bool two = twoChannels();
  if (two) {
    p2 = 10.0 * std::log10(tsaPowerSumCh2 / n);
    if (cal_) p2 = cal_->applyTHRU(tsaPointFill, p2);
  }
  tsaPowerSumCh1 = tsaPowerSumCh2 = 0;
  if (!std::isfinite(p1)) p1 = s_.io().outOfScaledB;
  if (!std::isfinite(p2)) p2 = s_.io().outOfScaledB;
  calAbort_ = cal_ && !cal_->applyLevel(tsaPointFill, p1);
  if (!calAbort_) storePoint(p1, p2, two);
}

void TSAElaborator::storePoint(double p1, double p2, bool second) {
  if (vswrTrace1) p1 = dBToVSWR(p1);
  if (second && vswrTrace2) p2 = dBToVSWR(p2);
  TSAScan& sc = tx_.scan;
  const bool first = sc.tsaScanCompleted == 0;
  const int64_t f = sc.tsaFreq, h = s_.tsa().hFactor;
  const bool harmonic = s_.tsa().FTXRXOffset == kOffsetHarmonicRX || s_.tsa().FTXRXOffset == kOffsetHarmonicTX;
  const bool offsets = s_.tsa().fTXOffset != 0 || s_.tsa().fRXOffset != 0;
  long long a = 0, b = 0;
  bool twoFreqs = true;
  int64_t recordF = 0;
  // Two frequencies, transmit then receive, are written when they can differ, otherwise one; the
  // point records the receive side. With f at 100 MHz, factor 3 and a receive offset of 10 MHz the
  // line starts with 300 and 330 MHz, in Hz.
  if (harmonic && offsets) {
    a = (f + s_.tsa().fTXOffset) * h, b = (f + s_.tsa().fRXOffset) * h, recordF = b;
  } else if (harmonic) {
    a = f * h, twoFreqs = false, recordF = a;
  } else if (offsets) {
    a = f + s_.tsa().fTXOffset, b = f + s_.tsa().fRXOffset, recordF = b;
  } else if (s_.tsa().fRXMultOffset == 1) {
    a = f, twoFreqs = false, recordF = f;
  } else {
    a = f, b = f * s_.tsa().fRXMultOffset, recordF = b;
  }
  std::string line = twoFreqs ? tsaText("%lld;%lld;%.4f", a, b, p1) : tsaText("%lld;%.4f", a, p1);
  if (second) line += tsaText(";%.4f", p2);
  if (tsaPointFill >= 0 && tsaPointFill < sc.tsaPointCount()) {
    TSAPoint& p = sc.tsaPoints[static_cast<size_t>(tsaPointFill)];
    // The first scan fills slots 0 and 3, for the first and second channel; later scans overwrite
    // 1 and 4, so the first trace stays available.
    p.level[first ? 0 : 1] = p1;
    if (second) p.level[first ? 3 : 4] = p2;
    p.frequency = recordF;
  }
  (first ? sc.text.tsaScanLines : sc.text.tsaScanLinesLive).push_back(std::move(line));
  ++tsaPointFill;
}

// Adds one reading to the linear sum and stores the average once the count is reached. A result of
// 1 means no reading was taken and leaves sum and count as they were; -1 is a failure.
int TSAElaborator::readScalarTSAPoint() {
  sdrdevice* rx = rxDevice;
  if (!rx) return -1;
  double level = 0, level2 = 0;
  const int r = rx->readInputs(level, level2);
  if (r < 0) {
    elabLog("readInputs returns", std::to_string(r), 20);
    return -1;
  }
  if (r == 1) return 1;
  const int port = rx->getRXPort();
  if (port == -1) return -1;
  double L = rx->RXGainSA + level - s_.tsa().RXLevOffset;
  if (s_.tsa().fRXCalib) L = tx_.applyRXCorrection(port, 0, correctionFrequency(), L);
  tsaPowerSumCh1 += std::pow(10.0, L / 10.0);
  const int n = readsPerPoint(false);
  if (++tsaReadCount >= n) {
    double p1 = 10.0 * std::log10(tsaPowerSumCh1 / n);
    tsaReadCount = 0;
    tsaPowerSumCh1 = 0;
    if (cal_ && !cal_->applyLevel(tsaPointFill, p1)) return -1;
    storePoint(p1, 0, false);
  }
  return 0;
}

double TSAElaborator::tsaRXGainInUse() const {
  const double ref = modes_.layout().refGainTSA;
  // A reference of 10 with a gain of 30 gives -20 when the gain is to be subtracted, otherwise 10.
  return s_.tsa().TSASubRXGain ? ref - s_.tsa().rxGain : ref;
}

double TSAElaborator::getRXGainInUse() { return modes_.proc.getRXGainInUse(); }
