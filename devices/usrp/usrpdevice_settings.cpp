// The USRP's own settings (its model's section of the settings store, the
// alternative-defaults file for all but the last-used values), the values it
// writes into the device base, and what it saves at disconnection.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "settings/cfg.h"
#include "devices/storedvalues.h"
#include "devices/usrp/usrpdevice.h"

namespace {

// The error_code overload reports an unreadable path as false instead of throwing.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The units' factory network addresses.
constexpr const char* kUSRP2Default = "type=USRP2,addr=192.168.10.2";
constexpr const char* kAntSDRDefault = "type=ant,addr=192.168.1.10";

// One row holds the hardware limits of a model, with rates and frequencies in Hz and gains in dB.
// setDefaults corrects the tuning limits for converter and clock error before they become user
// ranges.
struct ModelLimits {
  int32_t model;
  int64_t maxRate, minRate, rxMin, rxMax, txMin, txMax, harmonicMax;
  int32_t fullScale;
  double rxGainMax, txAttMin, txLevelRef;
};

// Rows are found by model number, so their order is free. A model without a row skips the whole
// limits block in setDefaults.
constexpr ModelLimits kLimits[] = {
    {26, 60'000'000, 2'000'000, 50'000'000, 6'000'000'000, 50'000'000, 6'000'000'000, 18'000'000'000, 4096, 73.0,
     -89.0, 10.0},
    {27, 20'000'000, 2'000'000, 68'000'000, 2'200'000'000, 65'000'000, 2'200'000'000, 6'600'000'000, 65536, 38.0,
     -31.0, 20.0},
    {29, 20'000'000, 2'000'000, 1'216'000'000, 6'000'000'000, 1'216'000'000, 6'000'000'000, 18'000'000'000, 65536,
     38.0, -31.0, 20.0},
    {31, 56'000'000, 250'000, 50'000'000, 6'000'000'000, 50'000'000, 6'000'000'000, 15'000'000'000, 65536, 73.0,
     -89.0, 10.0},
    {34, 60'000'000, 2'000'000, 50'000'000, 6'000'000'000, 50'000'000, 6'000'000'000, 18'000'000'000, 4096, 73.0,
     -89.0, 10.0},
    {37, 60'000'000, 2'000'000, 50'000'000, 6'000'000'000, 50'000'000, 6'000'000'000, 18'000'000'000, 4096, 73.0,
     -89.0, 10.0},
};

// Manual and automatic SA references interleaved per FFT size, then the two TSA references.
constexpr double kLevelsSingleBoard[24] = {-152,   -76,  -152, -76,  -152, -76,  -145.3, -70,     -152, -76,  -158, -86,
                                           -163.8, -92,  -169.5, -98, -176, -104, -181.75, -106, -188, -112, -88,  -56};
// Same layout as the single-board table, with each level 6 lower.
constexpr double kLevelsUSRP2[24] = {-158,   -82,  -158,   -82,  -158, -82,  -151.3,  -76,  -158, -82,  -164, -92,
                                     -169.8, -98,  -175.5, -104, -182, -110, -187.75, -112, -194, -118, -94,  -62};

}  // namespace

// ---------------------------------------------------------------- settings

void usrpdevice::loadSettings() {
  // cfgDevice must exist before this call. The values are read in two passes, first the last-used
  // ones and then the configurable defaults, and iniPath decides where each pass reads.
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(getModelIndex());
  st.iniPath.clear();

  // The last-used values always come from the user's own store.
  I_Offset = finiteOr(st.readFloat(s, "I_Offset", 0.0), 0.0);
  Q_Offset = finiteOr(st.readFloat(s, "Q_Offset", 0.0), 0.0);
  // The TX offsets and calibration values are read as integers, which is why saveDeviceSettings
  // truncates them before writing.
  TX_I_Offset = st.readInteger(s, "TX_I_Offset", 0);
  TX_Q_Offset = st.readInteger(s, "TX_Q_Offset", 0);
  TX_Phase_Calib = st.readInteger(s, "TX_Phase_Calib", 0);
  TX_Gain_Calib = st.readInteger(s, "TX_Gain_Calib", 0);
  fSA = truncatedHz(st.readFloat(s, "fSA", 432'000'000.0), 432'000'000);
  fGEN = truncatedHz(st.readFloat(s, "fGEN", 432'300'000.0), 432'300'000);
  SpanSA = truncatedHz(st.readFloat(s, "SpanSA", 1'000'000.0), 1'000'000);
  RXGainSA = finiteOr(st.readFloat(s, "RXGainSA", 0.0), 0.0);
  TXAttGEN = finiteOr(st.readFloat(s, "TXAttGEN", -50.0), -50.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, "fCampZeroSpan", 8'000'000.0), 8'000'000);

  // From here on an existing alternative-defaults file supplies the values. Without one the path
  // stays empty and the user's store is still read.
  if (fileExists(altDefaultsFile)) st.iniPath = altDefaultsFile;

  // The receive conversion knows the fundamental and the third and fifth
  // harmonics only.
  harmonicFactor = st.readInteger(s, "SAhfactor", 3);
  if (harmonicFactor != 1 && harmonicFactor != 3 && harmonicFactor != 5) {
    deviceLog(getModelName() + " SAhfactor not supported, 3 used", std::to_string(harmonicFactor), 1);
    harmonicFactor = 3;
  }

  const int32_t m = getModelIndex();
  const bool usrp2 = isUSRP2(m);
  // Only the networked units default to an address; the other single-board units are selected by
  // type alone.
  defaultConnection = st.readString(s, "URIDEFctx", usrp2 ? kUSRP2Default : m == 31 ? kAntSDRDefault : "type=b200");
  // Clamping keeps a damaged entry usable: a stored 0 or negative queue size becomes 1, and 5000
  // becomes 1024.
  SAProcThreadFFTQueueSizeZS = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 15), 1, 1024);
  SAProcThreadFFTQueueSize = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = std::clamp(st.readInteger(s, "SAProcThreadMinBufSize", 8192), 1, 1 << 24);
  ZeroSpanSamplingRateStep = std::clamp(st.readInteger(s, "ZeroSpanSamplingRateStep", 1'000'000), 1, 100'000'000);
  recvFrameSize = std::clamp(st.readInteger(s, "recv_frame_size", usrp2 ? 1472 : 131072), 1, 1 << 24);
  WindowTypeTSA = st.readInteger(s, "WindowTypeTSA", usrp2 ? 6 : 0);

  // Ties a member to its key and its two defaults, so a new integer setting needs just one more
  // row. The rows point at members of this object, so the table is built on each call and cannot
  // be shared between devices.
  struct IntKey {
    int32_t* field;
    const char* key;
    int single, usrp2;
  };
  const IntKey tracking[] = {
      {&HfOffsetLO, "HfOffsetLO", 7'000'000, 1'000'000},
      {&HfCW, "HfCW", 2'000'000, 2'000'000},
      {&fBandwidthRXTSA, "fBandwidthRXTSA", 8'000'000, 8'000'000},
      {&fBandwidthRXTSAH, "fBandwidthRXTSAH", 32'000'000, 8'000'000},
      {&fBandwidthTXTSA, "fBandwidthTXTSA", 8'000'000, 8'000'000},
      {&fBandwidthTXTSAH, "fBandwidthTXTSAH", 32'000'000, 8'000'000},
      {&HfSamplingTSA, "HfSamplingTSA", 32'000'000, 8'000'000},
      {&HFFTSizeTSA, "HFFTSizeTSA", 4096, 4096},
      {&fOffsetLO, "fOffsetLO", 1'000'000, 1'000'000},
      {&fCW, "fCW", 2'000'000, 2'000'000},
      {&fWindow, "fWindow", 100'000, 100'000},
      {&fBandwidth, "fBandwidth", 8'000'000, 8'000'000},
      {&fSamplingTSA, "fSamplingTSA", 8'000'000, 8'000'000},
      {&FFTSizeTSA, "FFTSizeTSA", 1024, m == 29 ? 4096 : 1024},
      {&fBandwidthTSALSB, "fBandwidthTSALSB", 56'000'000, 20'000'000},
      {&fSamplingTSALSB, "fSamplingTSALSB", 60'000'000, 20'000'000},
      {&fOffsetLOTSALSB, "fOffsetLOTSALSB", 22'000'000, 8'000'000},
      {&fWindowTSALSB, "fWindowTSALSB", 500'000, 500'000},
  };
  // The model group picks only the default; a stored value wins in either case. For HfOffsetLO
  // without an entry, model 26 gets 7 MHz and model 27 gets 1 MHz.
  for (const IntKey& k : tracking) *k.field = st.readInteger(s, k.key, usrp2 ? k.usrp2 : k.single);

  // The other models do not read these keys and keep the values their members already have.
  if (m == 31) {
    NFMaxDUTGainAtMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRef", 36.55), 36.55);
    NFMaxDUTGainAtMaxRXGainRefPerdB = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefPerdB", 0.4), 0.4);
    NFMaxDUTGainAtMaxRXGainRefBw = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefBw", 2'000'000.0), 2'000'000.0);
    NFMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxRXGainRef", 76.0), 76.0);
  }
  NFNPRAttn = finiteOr(st.readFloat(s, "NFNPRAttn", -74.0), -74.0);
  NFNPRAmp = finiteOr(st.readFloat(s, "NFNPRAmp", 70.0), 70.0);
  NFNPRfOffset = finiteOr(st.readFloat(s, "NFNPRfOffset", -50'000.0), -50'000.0);
  NFNPRSamplingRateFBW = truncatedHz(st.readFloat(s, "NFNPRSamplingRateFBW", 8'000'000.0), 8'000'000);

  nlettureTSA = clampReadCount(st.readInteger(s, "nlettureTSA", 4));
  nlettureTSAEF = clampReadCount(st.readInteger(s, "nlettureTSAEF", 2));
  nlettureVNA = clampReadCount(st.readInteger(s, "nlettureVNA", 2));
  maxHop = truncatedHz(st.readFloat(s, "maxfLORXHop", 200'000'000.0), 200'000'000);
  hopDelayMs = std::clamp(st.readInteger(s, "msdelayfLORXHop", 20), 0, 10'000);
  RXQuadratureTracking = st.readBool(s, "RXQuadratureTracking", false);
  calibModeRXSFChange = st.readString(s, "calibModeRXSFChange", "manual_tx_quad");
  extFileBufferSize = std::clamp(st.readInteger(s, "EXTFileMod_sizebuf", 65536), 4, 1 << 26);
  // calibAuto must be set before loading, because it decides which of the two keys is read.
  // calibModeSaved keeps the loaded mode apart from later changes to calibMode.
  calibMode = calibAuto ? st.readString(s, "calibModeAuto", "auto") : st.readString(s, "calibModeNoAuto", "manual");
  calibModeSaved = calibMode;
  // Left set, the path would send later accesses through cfgDevice to the alternative-defaults
  // file.
  st.iniPath.clear();
}

// Each direction is written only if the device holds that role, so a receive-only device leaves
// the stored TX values alone, and the reverse.
void usrpdevice::saveDeviceSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(getModelIndex());
  // Saved values belong in the user's store, the place loadSettings takes the last-used values
  // from.
  st.iniPath.clear();
  st.beginUpdate();
  if (isRXRole) {
    double i, q;
    getRXIQOffset(i, q);
    st.writeFloat(s, "I_Offset", i);
    st.writeFloat(s, "Q_Offset", q);
    // A double holds whole Hz exactly up to 2^53, far beyond these frequencies, so nothing is lost
    // on the way to the store and back.
    st.writeFloat(s, "fSA", static_cast<double>(fSA));
    st.writeFloat(s, "SpanSA", static_cast<double>(SpanSA));
    st.writeFloat(s, "RXGainSA", RXGainSA);
    st.writeFloat(s, "fCampZeroSpan", static_cast<double>(fCampZeroSpan));
  }
  if (isTXRole) {
    double i, q;
    getTXIQOffset(i, q);
    // Truncation goes toward zero: 12.7 is stored as 12 and -3.9 as -3.
    st.writeFloat(s, "TX_I_Offset", std::trunc(i));
    st.writeFloat(s, "TX_Q_Offset", std::trunc(q));
    st.writeFloat(s, "TX_Phase_Calib", std::trunc(TX_Phase_Calib));
    st.writeFloat(s, "TX_Gain_Calib", std::trunc(TX_Gain_Calib));
    st.writeFloat(s, "fGEN", static_cast<double>(fGEN));
    st.writeFloat(s, "TXAttGEN", TXAttGEN);
  }
  st.endUpdate();
}

// ---------------------------------------------------------------- defaults

void usrpdevice::setDefaults() {
  // Common values come first, then the limits of the model, then the values derived from both. The
  // ranges depend on the converters, harmonicMode and xoCorr as they are now, so a change to one
  // of these needs another call.
  const int32_t m = getModelIndex();
  sampleScale = 1.0;
  RXKernelBuffers = 3;
  stabilizeBuffers = 4;
  minRXBufferSize = 512;
  minSpan = 1'000'000;
  minSamplingRate = minSamplingRateDefault = 2 * minSpan;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;

  const bool usrp2 = isUSRP2(m);
  const double* levels = usrp2 ? kLevelsUSRP2 : kLevelsSingleBoard;
  // Entry k takes its manual level from 2k and its automatic one from 2k + 1: k = 3 reads -145.3
  // and -70 for a single-board unit. Eleven pairs precede the TSA pair at 22 and 23, so
  // kRefGainEntries must not exceed 11.
  for (int k = 0; k < kRefGainEntries; ++k) {
    refGainSA[k] = levels[2 * k];
    refGainAutoSA[k] = levels[2 * k + 1];
  }
  refGainTSA = levels[22];
  refGainAutoTSA = levels[23];
  // Must be set before the limits below, since xoCorrection divides by it. With xoCorr at 16 the
  // error is one part per million, or 6000 Hz at 6 GHz.
  masterClock = 16'000'000;
  // The zero turns bufferStabilize off for USRP2 units, which get an LO lock timeout instead.
  stabilizeMs = usrp2 ? 0 : 16;
  loLockTimeoutMs = usrp2 ? 300 : 0;
  loLockCount = usrp2 ? 50 : 0;

  const ModelLimits* lim = nullptr;
  for (const ModelLimits& l : kLimits)
    if (l.model == m) lim = &l;
  if (lim) {
    TXLevelAt0dB = lim->txLevelRef;
    // The smaller minimum span matches the lowest rate of this model: 200 kHz times 1.25 is 250
    // kHz.
    if (m == 31) {
      spanToRateFactor = rateToSpanRatio = 1.25;
      minSpan = 200'000;
      minSamplingRate = minSamplingRateDefault = 250'000;
    }
    maxSamplingRate = lim->maxRate;
    const int64_t rxo = RXConverter, txo = TXConverter;
    const int64_t H = lim->harmonicMax, Lmin = lim->rxMin, Lmax = lim->rxMax;
    // The unit tunes g + corr(g) for g = f + converter: the highest f it
    // reaches is Lmax - converter - corr(Lmax), as the SA and TSA limits below.
    deriveRXRange(Lmin, Lmax, rxo + xoCorrection(Lmin), rxo + xoCorrection(Lmax));
    maxFrequency = harmonicMode ? H : Lmax;
    fmaxSAHarmonic = harmonicMode ? H - rxo - xoCorrection(H) : fmaxRX;
    // With no converter, no harmonic mode and xoCorr at 16, a 6 GHz limit gives 5,999,994,000 Hz.
    fmaxSA = harmonicMode ? H - rxo - xoCorrection(H) : Lmax - rxo - xoCorrection(Lmax);
    // The analyzer may start half a received bandwidth below the lowest tuning: 60 MHz / 2 = 30
    // MHz for model 26. Model 31 first divides its rate by 1.25, so 56 MHz becomes 44.8 MHz and
    // the margin 22.4 MHz.
    fminSA = m == 31 ? fminRX - static_cast<int64_t>(static_cast<double>(lim->maxRate) / 1.25) / 2
                     : fminRX - lim->maxRate / 2;
    // Model 29 takes its 5 MHz margin from fminRX itself, without the half bandwidth already
    // contained in fminSA.
    fminRXTSA = m == 29 ? fminRX - 5'000'000 : fminSA - 5'000'000;
    fmaxTSA = Lmax - rxo - xoCorrection(Lmax);
    fminTSA = fminRX + 1'000'000;
    deriveTXRange(lim->txMin, lim->txMax, txo - xoCorrection(lim->txMin), txo - xoCorrection(lim->txMax));
    fminGEN = fminTXTSA = fminTX + 3'000'000;
    fmaxGEN = fmaxTXTSA = fmaxTX;
    TXFullScale = RXFullScale = lim->fullScale;
    RXGainMin = 0.0;
    RXGainMax = lim->rxGainMax;
    TXAttMin = lim->txAttMin;
    // Attenuation is expressed as negative dB, so 0 is the strongest output and TXAttMin the
    // weakest.
    TXAttMax = 0.0;
    TSAParamPriority = 20;
  }
  SpanSAFullBand = defaultSpanSA = fmaxSA - fminSA;
  // The midpoint of the range: 20 MHz to 6000 MHz gives a span of 5980 MHz and a centre of 3010
  // MHz.
  fSAFullBand = defaultCenterSA = fminSA + defaultSpanSA / 2;

  connStringLabel = "Connection string args override";
  maxConnStringLength = 256;
  XOCorrLabel = "Freq Correction";
  XOCorrUnitLabel = "Hz";
  // The correction is in Hz at the master clock, not at the tuned frequency: 8000 Hz of 16 MHz
  // shifts a 6 GHz tuning by 3 MHz.
  XOCorrMin = -8000;
  XOCorrMax = 8000;
  optionCaption = "CM recv frame size";
  // The text is built once with the current size, so loadSettings has to run first for the hint to
  // show the stored value.
  optionHint = "Adds custom recv_frame_size=" + std::to_string(recvFrameSize) + " to connections args.";
  iqEditRange[0] = {-100.0, 100.0, 1};
  iqEditRange[1] = {0.0, 255.0, 0};
  iqEditRange[2] = {0.0, 255.0, 0};
  // Copied last, because the limits block above may have just replaced both gain limits.
  RXGainMinDefault = RXGainMin;
  RXGainMaxDefault = RXGainMax;
}
