// The SDRplay receivers' own settings (the model's section of the settings
// store, or the alternative-defaults file when there is one), the values
// they write into the base, the limits fixed at connection and the gain
// tables.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "devices/sdrplay/sdrplaydevice.h"
#include "devices/storedvalues.h"

namespace {

// Moves the receiver's values between the settings store and the object, and fills in the limits
// and tables the engine reads from the base class. loadSettings comes first: setDefaults passes
// the loaded refill timeout to the ring, and the gain table loaders use the paths it builds.
// applyModelLimits then copies the receive range into the analyser limits. saveDeviceSettings
// writes back only the offsets and the analyser's frequency, span and gain settings, not the
// timeouts, drop counts or AGC times.
bool sdrplayFileExists(const std::string& path) {
  std::error_code ec;
  // The error_code form does not throw on an unreadable path; the answer is then false, and
  // loading falls back to the normal store.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void sdrplaydevice::loadSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(modelIndex);
  // Redirects the reads below for this call only; the path is cleared at the end so that later use
  // of the same cfg object goes to the normal store.
  st.iniPath = sdrplayFileExists(altDefaultsFile) ? altDefaultsFile : std::string();

  // A stored NaN or infinity is replaced by 0, as it would otherwise spoil every sample it is
  // combined with.
  const double offsetI = finiteOr(st.readFloat(s, "I_Offset", 0.0), 0.0);
  const double offsetQ = finiteOr(st.readFloat(s, "Q_Offset", 0.0), 0.0);
  ring.setOffsets(offsetI, offsetQ);
  fSA = truncatedHz(st.readFloat(s, "fSA", 432'000'000.0), 432'000'000);
  SpanSA = truncatedHz(st.readFloat(s, "SpanSA", 1'000'000.0), 1'000'000);
  RXGainSA = finiteOr(st.readFloat(s, "RXGainSA", 0.0), 0.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, "fCampZeroSpan", 4'000'000.0), 4'000'000);
  // Sizes and steps are held to at least 1 and to a fixed ceiling, so a damaged entry cannot ask
  // for an empty or enormous buffer. A stored 0 becomes 1 here, and 5000 becomes 1024.
  SAProcThreadFFTQueueSizeZS = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 127), 1, 1024);
  SAProcThreadFFTQueueSize = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = std::clamp(st.readInteger(s, "SAProcThreadMinBufSize", 8192), 1, 1 << 24);
  ZeroSpanSamplingRateStep = std::clamp(st.readInteger(s, "ZeroSpanSamplingRateStep", 1'000'000), 1, 100'000'000);

  // Ties a field to its key and default. The loop writes through the pointer without a range
  // check, so a new entry that needs limits must be corrected after the loop, as the read counts
  // and timeouts are.
  struct IntKey {
    int32_t* field;
    const char* key;
    int def;
  };
  const IntKey keys[] = {
      {&HfOffsetLO, "HfOffsetLO", 1'000'000},
      {&HfCW, "HfCW", 2'000'000},
      {&fBandwidthRXTSA, "fBandwidthRXTSA", 8'000'000},
      {&fBandwidthRXTSAH, "fBandwidthRXTSAH", 8'000'000},
      {&fBandwidthTXTSA, "fBandwidthTXTSA", 8'000'000},
      {&fBandwidthTXTSAH, "fBandwidthTXTSAH", 8'000'000},
      {&HfSamplingTSA, "HfSamplingTSA", 8'000'000},
      {&HFFTSizeTSA, "HFFTSizeTSA", 1024},
      {&fOffsetLO, "fOffsetLO", 1'000'000},
      {&fCW, "fCW", 2'000'000},
      {&fWindow, "fWindow", 50'000},
      {&fBandwidth, "fBandwidth", 8'000'000},
      {&fSamplingTSA, "fSamplingTSA", 8'000'000},
      {&FFTSizeTSA, "FFTSizeTSA", 1024},
      {&fBandwidthTSALSB, "fBandwidthTSALSB", 56'000'000},
      {&fSamplingTSALSB, "fSamplingTSALSB", 60'000'000},
      {&fOffsetLOTSALSB, "fOffsetLOTSALSB", 22'000'000},
      {&fWindowTSALSB, "fWindowTSALSB", 500'000},
      {&nlettureTSA, "nlettureTSA", 1},
      {&nlettureTSAEF, "nlettureTSAEF", 2},
      {&nlettureVNA, "nlettureVNA", 1},
      {&WindowTypeTSA, "WindowTypeTSA", 0},
      {&bufrefillTimeout, "bufrefillTimeout", 1000},
      {&setsamplingfreqTimeout, "setsamplingfreqTimeout", 1000},
      {&npktsDropAfterChangeRFBand, "npktsDropAfterChangeRFBand", 1000},
      {&DCenable, "DCenable", 1},
      {&IQenable, "IQenable", 1},
      {&setPoint_dBfs, "setPoint_dBfs", 0},
      {&slowAttack.attackMs, "slow_attack_attack_ms", 100},
      {&slowAttack.decayMs, "slow_attack_decay_ms", 50},
      {&slowAttack.decayDelayMs, "slow_attack_decay_delay_ms", 10},
      {&slowAttack.decayThresholdDb, "slow_attack_decay_threshold_dB", 0},
      {&fastAttack.attackMs, "fast_attack_attack_ms", 1},
      {&fastAttack.decayMs, "fast_attack_decay_ms", 0},
      {&fastAttack.decayDelayMs, "fast_attack_decay_delay_ms", 0},
      {&fastAttack.decayThresholdDb, "fast_attack_decay_threshold_dB", 0},
      {&hybrid.attackMs, "hybrid_attack_ms", 50},
      {&hybrid.decayMs, "hybrid_decay_ms", 20},
      {&hybrid.decayDelayMs, "hybrid_decay_delay_ms", 5},
      {&hybrid.decayThresholdDb, "hybrid_decay_threshold_dB", 0},
  };
  for (const IntKey& k : keys) *k.field = st.readInteger(s, k.key, k.def);
  for (int32_t* n : {&nlettureTSA, &nlettureTSAEF, &nlettureVNA}) *n = clampReadCount(*n);
  // Negative waits or drop counts mean nothing; a drop count is a number of
  // packets the gate lets pass before samples count again.
  bufrefillTimeout = std::max(bufrefillTimeout, 0);
  setsamplingfreqTimeout = std::max(setsamplingfreqTimeout, 0);
  npktsDropAfterChangeRFBand = std::max(npktsDropAfterChangeRFBand, 0);

  const bool rsp1aFamily = modelIndex == 9 || modelIndex == 48;
  if (modelIndex == 8 || modelIndex == 9 || modelIndex == 24 || modelIndex == 48) {
    // The default is 380 packets for models 9 and 48, and 150 for 8 and 24. retuneDropCount uses
    // this value for upward moves within a band.
    npktsDropAfterChangeRFFreq = std::max(st.readInteger(s, "npktsDropAfterChangeRFFreq", rsp1aFamily ? 380 : 150), 0);
    const double minGain = rsp1aFamily ? 32.0 : 16.0;
    // This and the next value work as a pair in getRXGainRangeFromFreqRange: the minimum gain that
    // applies above the threshold rate.
    mingainmaxsf = finiteOr(st.readFloat(s, "mingainmaxsf", minGain), minGain);
    maxsfthredshold = st.readInteger(s, "maxsfthredshold", 8'000'000);
  }
  debuglevel = st.readInteger(s, "debuglevel", 0);
  // Without a stored name the standard table is looked for under the model's name followed by
  // _RX_SGT.xml. The custom table has no default name.
  const std::string standard =
      st.readString(s, "PathNameStandardRXGainTable", numformat::printf("%s_RX_SGT.xml", getModelName().c_str()));
  const std::string custom = st.readString(s, "PathNameCustomRXGainTable", "");
  standardRXGainTablePath = gainTablePath(settingsFolder, standard, false);
  customRXGainTablePath = gainTablePath(settingsFolder, custom, true);
  st.iniPath.clear();
}

// The offsets come from the ring, which holds the values in use, including those set through
// setRXIQOffset since loading.
void sdrplaydevice::saveDeviceSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(modelIndex);
  double i, q;
  ring.offsets(i, q);
  // Keeps the values out of an alternative-defaults file: the writes must go to the normal store.
  st.iniPath.clear();
  st.beginUpdate();
  st.writeFloat(s, "I_Offset", i);
  st.writeFloat(s, "Q_Offset", q);
  st.writeFloat(s, "fSA", static_cast<double>(fSA));
  st.writeFloat(s, "SpanSA", static_cast<double>(SpanSA));
  st.writeFloat(s, "RXGainSA", RXGainSA);
  st.writeFloat(s, "fCampZeroSpan", static_cast<double>(fCampZeroSpan));
  st.endUpdate();
}

// ---------------------------------------------------------------- defaults

namespace {

// By SA FFT size (sizes not listed, then 128 ... 65536): manual and
// automatic-gain reference levels in pairs, then the tracking pair.
constexpr double kLevelTable[] = {-166, -90,  -166, -90,  -166, -90,  -160, -84,  -166, -90,  -172, -100,
                                  -178, -106, -184, -112, -190, -118, -195, -120, -202, -126, -102, -27};
// The table has 24 values, which is 11 size pairs and the tracking pair. Adding or dropping a
// value without changing kRefGainEntries stops the build instead of shifting the pairs.
static_assert(std::size(kLevelTable) == 2 * sdrdevice::kRefGainEntries + 2);

}  // namespace

// Uses bufrefillTimeout, maxRateOption and RXConverter as they stand at the call, so a later
// change to one of them has no effect on the ring or the limits until they are set again.
void sdrplaydevice::setDefaults() {
  SampleBlockRingParams rp;
  rp.blockCount = 16;
  rp.minBlockSamples = 2048;
  rp.readTimeoutMs = bufrefillTimeout;
  ring.setParams(rp);
  minRXBufferSize = rp.minBlockSamples;
  stabilizeBuffers = 17;
  // Rates above 8 MHz are offered only with the maximum-rate option. With the default threshold,
  // those are the rates at which the minimum gain is raised.
  maxSamplingRate = maxRateOption ? 10'000'000 : 8'000'000;
  minSamplingRate = minSamplingRateDefault = 2'000'000;
  minSpan = 1'000'000;
  maxSpan = 1'000'000'000;
  deriveRXRange(kTunerMin, kTunerMax, RXConverter, RXConverter);
  XOCorrMin = -8000;
  XOCorrMax = 8000;
  XOCorrLabel = "Freq Correction";
  XOCorrUnitLabel = "ppm";
  connStringLabel = "Device ID override";
  maxConnStringLength = 32;
  // The names are separated by carriage returns and must match the strings compared in
  // setRXGainMode; a misspelt AGC mode would silently act as manual.
  gainModes = "manual\rslow_attack\rfast_attack\rhybrid";
  for (int k = 0; k < kRefGainEntries; ++k) {
    // Even positions hold the manual level and odd ones the automatic level: entry 3, for size
    // 512, takes positions 6 and 7, which are -160 and -84.
    refGainSA[k] = kLevelTable[2 * k];
    refGainAutoSA[k] = kLevelTable[2 * k + 1];
  }
  refGainTSA = kLevelTable[2 * kRefGainEntries];
  refGainAutoTSA = kLevelTable[2 * kRefGainEntries + 1];
  TXFullScale = RXFullScale = 16384;
  samplingRateStep = 100'000;
  RXKernelBuffers = 3;
  TSAParamPriority = 10;
}

// The analyser limits are copies of fminRX and fmaxRX, so they do not follow a later converter
// change unless this runs again.
void sdrplaydevice::applyModelLimits() {
  rateToSpanRatio = 1.25;
  deriveRXRange(kTunerMin, kTunerMax, RXConverter, RXConverter);
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
  SpanSAFullBand = defaultSpanSA = fmaxRX - fminRX;
  // The centre is the lower edge plus half the span: for 10 kHz to 2 GHz the span is 1,999,990,000
  // Hz and the centre 1,000,005,000 Hz.
  fSAFullBand = defaultCenterSA = fminRX + defaultSpanSA / 2;
  RXGainMin = 0.0;
  RXGainMax = 39.0;
  RXGainMinDefault = 0.0;
  // The default upper gain depends on the model, while the limit of 39 above is common to all.
  RXGainMaxDefault = modelIndex == 9 || modelIndex == 48 ? 34.0 : 29.0;
}

// ---------------------------------------------------------------- gain tables

int sdrplaydevice::loadCustomRXGainTable() {
  return loadGainTable(*this, GainTableKind::CustomRX, customRXGainTablePath, gainTable);
}

int sdrplaydevice::loadStandardRXGainTable() {
  return loadGainTable(*this, GainTableKind::StandardRX, standardRXGainTablePath, gainTable);
}
