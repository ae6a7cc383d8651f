#include "devices/devicecaps.h"

#include "app/mainsettings.h"
#include "base/levellog.h"

namespace {

void copySingleSet(const sdrdevice& d, MainSettings& s) {
  s.HfCW = d.HfCW;
  s.HfOffsetLO = d.HfOffsetLO;
  s.fBandwidthRXTSA = d.fBandwidthRXTSA;
  s.fBandwidthRXTSAH = d.fBandwidthRXTSAH;
  s.fBandwidthTXTSA = d.fBandwidthTXTSA;
  s.fBandwidthTXTSAH = d.fBandwidthTXTSAH;
  s.HfSamplingTSA = d.HfSamplingTSA;
  s.HFFTSizeTSA = d.HFFTSizeTSA;
  s.fOffsetLO = d.fOffsetLO;
  s.fCW = d.fCW;
  s.fWindow = d.fWindow;
  s.fBandwidth = d.fBandwidth;
  s.fSamplingTSA = d.fSamplingTSA;
  s.FFTSizeTSA = d.FFTSizeTSA;
}

void copyDualSet(const sdrdevice& d, MainSettings& s) {
  s.HfCW = d.HfCW_DDSync;
  s.HfOffsetLO = d.HfOffsetLO_DDSync;
  s.fBandwidthRXTSA = d.fBandwidthRXTSA_DDSync;
  s.fBandwidthRXTSAH = d.fBandwidthRXTSAH_DDSync;
  s.fBandwidthTXTSA = d.fBandwidthTXTSA_DDSync;
  s.fBandwidthTXTSAH = d.fBandwidthTXTSAH_DDSync;
  s.HfSamplingTSA = d.HfSamplingTSA_DDSync;
  s.HFFTSizeTSA = d.HFFTSizeTSA_DDSync;
  s.fOffsetLO = d.fOffsetLO_DDSync;
  s.fCW = d.fCW_DDSync;
  s.fWindow = d.fWindow_DDSync;
  s.fBandwidth = d.fBandwidth_DDSync;
  s.fSamplingTSA = d.fSamplingTSA_DDSync;
  s.FFTSizeTSA = d.FFTSizeTSA_DDSync;
}

}  // namespace

int importDeviceCaps(ActiveDevices& f, bool dualSyncActive, MainSettings& s, ImportedCaps& caps,
                     CapsRecompute& engine) {
  sdrdevice* rx = f.rxDevice;
  sdrdevice* tx = f.txDevice;
  if (!rx || !tx) return -1;
  LevelLog& log = mainLevelLog();

  const int R = rx->getDeviceCategory();
  const int T = tx->getDeviceCategory();
  if (R == kCategorySweepAnalyser || T == kCategorySweepAnalyser || R == kCategoryLogDetector ||
      T == kCategorySynthesizer) {
    f.sampleRateDevice = R == kCategorySDR ? rx : (T == kCategorySDR ? tx : nullptr);
  } else {
    f.sampleRateDevice = tx->TSAParamPriority < rx->TSAParamPriority ? tx : rx;
  }

  if (sdrdevice* d = f.sampleRateDevice) {
    if (dualSyncActive) copyDualSet(*d, s);
    else copySingleSet(*d, s);
    s.fBandwidthTSALSB = d->fBandwidthTSALSB;
    s.fSamplingTSALSB = d->fSamplingTSALSB;
    s.fOffsetLOTSALSB = d->fOffsetLOTSALSB;
    s.fWindowTSALSB = d->fWindowTSALSB;
    s.WindowTypeTSA = d->WindowTypeTSA;
  }

  engine.normalizeOffsetMultiplier();
  engine.calcTSARangeForScanMethod();
  engine.calcfStep();

  caps.txBlockLength = 1024;
  // The divisor is user-editable: a value that cannot divide falls back to
  // its default instead of faulting.
  int64_t divisor = s.highminOffCGEN;
  if (divisor <= 0) {
    log.traceLog("highminOffCGEN not positive, default used", std::to_string(s.highminOffCGEN), 0);
    divisor = kHighMinOffCGENDefault;
  }
  caps.sTXBuffer = static_cast<int32_t>(tx->maxSamplingRate / divisor);
  log.traceLog("sTXBuffer", std::to_string(caps.sTXBuffer), 10);

  caps.fCWImported = s.fCW;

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
  s.fOffset = engine.clampOffsetToTSARange(s.fOffset);
  if (s.fOffset != 0) engine.applyOffsetMode();

  if (rx->maxFFTBuffer > 0 && rx->maxFFTBuffer / 2 < s.FFTSizeSA) s.FFTSizeSA = rx->maxFFTBuffer / 2;

  if (R == kCategorySpectrometer) {
    caps.activeSAMarkerFile = s.markerSPMFile;
    s.genericMaxValueSPM = static_cast<double>(rx->RXFullScale);
  } else {
    caps.activeSAMarkerFile = s.markerSAFile;
  }
  return 0;
}
