/*
 * Fills the tracking parameters in the settings and the limits in ImportedCaps from a connected RX
 * and TX pair. One device is chosen to supply the sampling, FFT and bandwidth values; they are
 * copied first, so the settings already hold them when the engine runs its calculations. The TX
 * range follows, then the harmonic limits, and the offset is clamped last.
 */
#include "devices/devicecaps.h"

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"

namespace {

void copySingleSet(const sdrdevice& d, MainSettings& s) {
  s.tsa().HfCW = d.HfCW;
  s.tsa().HfOffsetLO = d.HfOffsetLO;
  s.tsa().fBandwidthRXTSA = d.fBandwidthRXTSA;
  s.tsa().fBandwidthRXTSAH = d.fBandwidthRXTSAH;
  s.tsa().fBandwidthTXTSA = d.fBandwidthTXTSA;
  s.tsa().fBandwidthTXTSAH = d.fBandwidthTXTSAH;
  s.tsa().HfSamplingTSA = d.HfSamplingTSA;
  s.tsa().HFFTSizeTSA = d.HFFTSizeTSA;
  s.tsa().fOffsetLO = d.fOffsetLO;
  s.tsa().fCW = d.fCW;
  s.tsa().fWindow = d.fWindow;
  s.tsa().fBandwidth = d.fBandwidth;
  s.tsa().fSamplingTSA = d.fSamplingTSA;
  s.tsa().FFTSizeTSA = d.FFTSizeTSA;
}

// Writes the same fields as copySingleSet, from the _DDSync values. A field added to only one of
// the two would keep its old value after a change of dual sync.
void copyDualSet(const sdrdevice& d, MainSettings& s) {
  s.tsa().HfCW = d.HfCW_DDSync;
  s.tsa().HfOffsetLO = d.HfOffsetLO_DDSync;
  s.tsa().fBandwidthRXTSA = d.fBandwidthRXTSA_DDSync;
  s.tsa().fBandwidthRXTSAH = d.fBandwidthRXTSAH_DDSync;
  s.tsa().fBandwidthTXTSA = d.fBandwidthTXTSA_DDSync;
  s.tsa().fBandwidthTXTSAH = d.fBandwidthTXTSAH_DDSync;
  s.tsa().HfSamplingTSA = d.HfSamplingTSA_DDSync;
  s.tsa().HFFTSizeTSA = d.HFFTSizeTSA_DDSync;
  s.tsa().fOffsetLO = d.fOffsetLO_DDSync;
  s.tsa().fCW = d.fCW_DDSync;
  s.tsa().fWindow = d.fWindow_DDSync;
  s.tsa().fBandwidth = d.fBandwidth_DDSync;
  s.tsa().fSamplingTSA = d.fSamplingTSA_DDSync;
  s.tsa().FFTSizeTSA = d.FFTSizeTSA_DDSync;
}

}  // namespace

int importDeviceCaps(ActiveDevices& f, bool dualSyncActive, MainSettings& s, ImportedCaps& caps,
                     CapsRecompute& engine) {
  sdrdevice* rx = f.rxDevice;
  sdrdevice* tx = f.txDevice;
  // Returns before anything is written, so settings and caps keep their former content.
  if (!rx || !tx) return -1;
  LevelLog& log = mainLevelLog();

  const int R = rx->getDeviceCategory();
  const int T = tx->getDeviceCategory();
  if (R == kCategorySweepAnalyser || T == kCategorySweepAnalyser || R == kCategoryLogDetector ||
      T == kCategorySynthesizer) {
    // Only an SDR can supply the parameters here, the RX device first. With a sweep analyser and a
    // synthesizer the result is null, and the settings keep the values they had.
    f.sampleRateDevice = R == kCategorySDR ? rx : (T == kCategorySDR ? tx : nullptr);
  } else {
    // The lower TSAParamPriority wins and a tie goes to the RX device: TX 1 against RX 2 picks TX,
    // 2 against 2 picks RX.
    f.sampleRateDevice = tx->TSAParamPriority < rx->TSAParamPriority ? tx : rx;
  }

  if (sdrdevice* d = f.sampleRateDevice) {
    if (dualSyncActive) copyDualSet(*d, s);
    else copySingleSet(*d, s);
    s.tsa().fBandwidthTSALSB = d->fBandwidthTSALSB;
    s.tsa().fSamplingTSALSB = d->fSamplingTSALSB;
    s.tsa().fOffsetLOTSALSB = d->fOffsetLOTSALSB;
    s.tsa().fWindowTSALSB = d->fWindowTSALSB;
    s.tsa().WindowTypeTSA = d->WindowTypeTSA;
  }

  engine.normalizeOffsetMultiplier();
  engine.calcTSARangeForScanMethod();
  engine.calcfStep();

  caps.txBlockLength = 1024;
  // The divisor is user-editable: a value that cannot divide falls back to
  // its default instead of faulting.
  int64_t divisor = s.gen().highminOffCGEN;
  if (divisor <= 0) {
    log.traceLog("highminOffCGEN not positive, default used", std::to_string(s.gen().highminOffCGEN), 0);
    divisor = kHighMinOffCGENDefault;
  }
  caps.sTXBuffer = static_cast<int32_t>(tx->maxSamplingRate / divisor);
  log.traceLog("sTXBuffer", std::to_string(caps.sTXBuffer), 10);

  // Read back from the settings, so it also holds when no device supplied parameters.
  caps.fCWImported = s.tsa().fCW;

  caps.rxBlockLength = rx->minRXBufferSize;
  caps.MinCamp = rx->minSamplingRate;
  log.traceLog("MinCamp", std::to_string(caps.MinCamp), 10);
  log.traceLog("MaxCamp", std::to_string(rx->maxSamplingRate), 10);

  caps.saRXGainRange[0] = caps.tsaRXGainRange[0] = rx->RXGainMin;
  caps.saRXGainRange[1] = caps.tsaRXGainRange[1] = rx->RXGainMax;
  caps.capsImported = 1;

  caps.txTSARange[0] = tx->fminTXTSA;
  caps.txTSARange[1] = tx->fmaxTXTSA;

  engine.calcHarmonicFreqLimits(caps);
  // The test below sees the clamped offset, so one clamped to 0 does not start the offset mode.
  s.tsa().fOffset = engine.clampOffsetToTSARange(s.tsa().fOffset);
  if (s.tsa().fOffset != 0) engine.applyOffsetMode();

  // A buffer of 65536 limits the FFT size to 32768; a smaller size stays, and a buffer of 0 sets
  // no limit.
  if (rx->maxFFTBuffer > 0 && rx->maxFFTBuffer / 2 < s.sa().FFTSizeSA) s.sa().FFTSizeSA = rx->maxFFTBuffer / 2;

  if (R == kCategorySpectrometer) {
    caps.activeSAMarkerFile = s.markerSPMFile;
    s.sa().genericMaxValueSPM = static_cast<double>(rx->RXFullScale);
  } else {
    caps.activeSAMarkerFile = s.markerSAFile;
  }
  return 0;
}
