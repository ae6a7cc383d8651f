// HackRF One: its settings section (the user's store, then the
// alternative-defaults file for the tuning values, the correction-curve INI
// files for the custom gain tables), what it writes back at disconnection,
// the values it puts into the device base, and the gain-table loaders.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/hackrf/hackrftxstore.h"
#include "devices/storedvalues.h"

namespace {

// An empty path, a directory and a path that cannot be examined all count as absent. The
// error_code overload reports a failed lookup as false, so an unreadable path does not throw out
// of loadSettings.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// ---------------------------------------------------------------- settings

void HACKRFdevice::loadSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(kModel);
  st.iniPath.clear();

  // The default stands twice on these lines: readFloat takes it for a missing key, the wrapper for
  // a stored value it cannot use. Change both together.
  iOffset = finiteOr(st.readFloat(s, "I_Offset", -2.7), -2.7);
  qOffset = finiteOr(st.readFloat(s, "Q_Offset", 1.7), 1.7);
  iOffsetHigh = finiteOr(st.readFloat(s, "I_High_Offset", -2.7), -2.7);
  qOffsetHigh = finiteOr(st.readFloat(s, "Q_High_Offset", -0.7), -0.7);
  txIOffsetSetting = st.readInteger(s, "TX_I_Offset", 0);
  txQOffsetSetting = st.readInteger(s, "TX_Q_Offset", 0);
  // Whole hertz are kept in the store as floating point, matching the writeFloat calls in
  // saveSettings. A double holds integers exactly up to 2^53, so no frequency used here loses a
  // hertz in the conversion.
  fSA = truncatedHz(st.readFloat(s, "fSA", 432'000'000.0), 432'000'000);
  fGEN = truncatedHz(st.readFloat(s, "fGEN", 432'300'000.0), 432'300'000);
  SpanSA = truncatedHz(st.readFloat(s, "SpanSA", 1'000'000.0), 1'000'000);
  RXGainSA = finiteOr(st.readFloat(s, "RXGainSA", 0.0), 0.0);
  TXAttGEN = finiteOr(st.readFloat(s, "TXAttGEN", -50.0), -50.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, "fCampZeroSpan", 4'000'000.0), 4'000'000);

  // From here on the alternative-defaults file may hold the values.
  if (fileExists(altDefaultsFile)) st.iniPath = altDefaultsFile;
  // Milliseconds. setfLOTX multiplies by 1000 to get microseconds, and the upper bound gives
  // 60,000,000, which still fits a 32-bit integer. Zero is allowed and makes isTXSettled report
  // settled at once.
  mstxStabilize = std::clamp(st.readInteger(s, "mstxStabilize", 5), 0, 60'000);
  mstxStabilizeCreateTXBuf = std::clamp(st.readInteger(s, "mstxStabilizeCreateTXBuf", 200), 0, 60'000);
  NFNPRAttn = finiteOr(st.readFloat(s, "NFNPRAttn", -54.0), -54.0);
  NFNPRAmp = finiteOr(st.readFloat(s, "NFNPRAmp", 50.0), 50.0);
  NFNPRfOffset = finiteOr(st.readFloat(s, "NFNPRfOffset", -50000.0), -50000.0);
  NFNPRSamplingRateFBW = truncatedHz(st.readFloat(s, "NFNPRSamplingRateFBW", 10'000'000.0), 10'000'000);
  // The lower bound of 1 keeps a stored zero or negative number from becoming a queue size; the
  // same holds for the next queue and the minimum buffer size.
  SAProcThreadFFTQueueSizeZS = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 15), 1, 1024);
  SAProcThreadFFTQueueSize = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = std::clamp(st.readInteger(s, "SAProcThreadMinBufSize", 8192), 1, 1 << 24);
  ZeroSpanSamplingRateStep = std::clamp(st.readInteger(s, "ZeroSpanSamplingRateStep", 1'000'000), 1, 100'000'000);
  // The transfer size is the user's choice only in real time.
  UTBSize = realTime ? st.readInteger(s, "UTBSize", 16384) : 0;

  struct IntKey {
    int32_t* field;
    const char* key;
    int def;
  };
  // Each row ties a member of this object to its key and default, so a new tracking value needs
  // one row. The array holds addresses inside this object and must therefore be built on each
  // call, not made static.
  const IntKey tracking[] = {
      {&HfOffsetLO, "HfOffsetLO", 7'000'000},
      {&HfCW, "HfCW", 2'000'000},
      {&fBandwidthRXTSA, "fBandwidthRXTSA", 8'000'000},
      {&fBandwidthRXTSAH, "fBandwidthRXTSAH", 20'000'000},
      {&fBandwidthTXTSA, "fBandwidthTXTSA", 8'000'000},
      {&fBandwidthTXTSAH, "fBandwidthTXTSAH", 20'000'000},
      {&HfSamplingTSA, "HfSamplingTSA", 20'000'000},
      {&HFFTSizeTSA, "HFFTSizeTSA", 4096},
      {&fOffsetLO, "fOffsetLO", 1'000'000},
      {&fCW, "fCW", 2'000'000},
      {&fWindow, "fWindow", 100'000},
      {&fBandwidth, "fBandwidth", 8'000'000},
      {&fSamplingTSA, "fSamplingTSA", 8'000'000},
      {&FFTSizeTSA, "FFTSizeTSA", 1024},
      {&fBandwidthTSALSB, "fBandwidthTSALSB", 6'000'000},
      {&fSamplingTSALSB, "fSamplingTSALSB", 6'000'000},
      {&fOffsetLOTSALSB, "fOffsetLOTSALSB", 3'000'000},
      {&fWindowTSALSB, "fWindowTSALSB", 500'000},
      {&nlettureTSA, "nlettureTSA", 1},
      {&nlettureTSAEF, "nlettureTSAEF", 2},
      {&nlettureVNA, "nlettureVNA", 1},
      {&WindowTypeTSA, "WindowTypeTSA", 0},
  };
  for (const IntKey& k : tracking) *k.field = st.readInteger(s, k.key, k.def);
  // The loop above stores what it reads without bounds, so the three read counts are limited
  // afterwards, before other code can use them.
  for (int32_t* n : {&nlettureTSA, &nlettureTSAEF, &nlettureVNA}) *n = clampReadCount(*n);

  pathStandardRXGainTable =
      gainTablePath(settingsFolder, st.readString(s, "PathNameStandardRXGainTable", "hackrf_RX_SGT.xml"), false);
  pathStandardTXGainTable =
      gainTablePath(settingsFolder, st.readString(s, "PathNameStandardTXGainTable", "hackrf_TX_SGT.xml"), false);
  EXTFileMod_DCoffset16 = st.readInteger(s, "EXTFileMod_DCoffset16", 0);
  EXTFileMod_DCoffset = st.readInteger(s, "EXTFileMod_DCoffset", 0);
  EXTFileMod_sizebuf = std::clamp(st.readInteger(s, "EXTFileMod_sizebuf", 65536), 4, 1 << 24);
  // waitStreaming uses this limit for starting as well as stopping, and casts it to unsigned.
  // Without the lower bound, a stored -1 would turn into 4,294,967,295 ms, a wait of about 49
  // days.
  stopstreamingTimeout = std::clamp(st.readInteger(s, "stopstreamingTimeout", 3000), 0, 600'000);
  bufrefillTimeout = std::clamp(st.readInteger(s, "bufrefillTimeout", 1000), 0, 600'000);

  // The custom tables may be named in the correction-curve files instead.
  const std::string source = st.iniPath;
  // Each direction picks its file independently and falls back to the remembered source. With only
  // the transmit curve file present, the RX name is read from source and the TX name from
  // TXCurveIni. Going back to source also keeps the TX read from using the RX curve file.
  st.iniPath = fileExists(RXCurveIni) ? RXCurveIni : source;
  pathCustomRXGainTable = gainTablePath(settingsFolder, st.readString(s, "PathNameCustomRXGainTable", ""), true);
  st.iniPath = fileExists(TXCurveIni) ? TXCurveIni : source;
  pathCustomTXGainTable = gainTablePath(settingsFolder, st.readString(s, "PathNameCustomTXGainTable", ""), true);
  // The cfg object outlives this call, so the file choice is dropped here; otherwise later reads
  // through it would still go to a curve file.
  st.iniPath.clear();
}

// Only the keys of the roles this object holds are written, so a receive-only object leaves the
// stored transmit values alone, and the reverse. The keys written are all ones that loadSettings
// reads before it turns to another file, so values from the alternative-defaults or curve files
// are not copied into the user's store.
void HACKRFdevice::saveSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(kModel);
  st.iniPath.clear();
  // The writes form one group that endUpdate closes, so no return may be added between the two
  // calls.
  st.beginUpdate();
  if (isRXRole) {
    double i = 0, q = 0;
    getRXIQOffset(i, q);
    st.writeFloat(s, "I_Offset", i);
    st.writeFloat(s, "Q_Offset", q);
    st.writeFloat(s, "I_High_Offset", iOffsetHigh);
    st.writeFloat(s, "Q_High_Offset", qOffsetHigh);
    st.writeFloat(s, "fSA", static_cast<double>(fSA));
    st.writeFloat(s, "SpanSA", static_cast<double>(SpanSA));
    st.writeFloat(s, "RXGainSA", RXGainSA);
    st.writeFloat(s, "fCampZeroSpan", static_cast<double>(fCampZeroSpan));
  }
  if (isTXRole) {
    int32_t i = 0, q = 0;
    // setTXIQOffset changes the offsets in the shared store only, so they are fetched from there;
    // txIOffsetSetting and txQOffsetSetting may still hold what was loaded.
    HackrfTxStore::instance().offsets(i, q);
    st.writeInteger(s, "TX_I_Offset", i);
    st.writeInteger(s, "TX_Q_Offset", q);
    st.writeFloat(s, "fGEN", static_cast<double>(fGEN));
    st.writeFloat(s, "TXAttGEN", TXAttGEN);
  }
  st.endUpdate();
}

// ---------------------------------------------------------------- defaults

void HACKRFdevice::setDefaults() {
  minSamplingRate = minSamplingRateDefault = 1'000'000;
  maxSamplingRate = 20'000'000;
  minRXBufferSize = kMinBlockSamples;
  // The board tunes g + corr(g) for g = f + converter on receive and
  // g = f - converter on transmit: the highest f it reaches is the range end
  // less the converter and less the correction there on receive, and the
  // range end plus the converter less the correction on transmit.
  constexpr int64_t kRXLow = 500'000, kTXLow = 100'000, kHigh = 6'000'000'000;
  // Converter offsets and crystal correction must be set before this call. With no correction and
  // a converter of 100 MHz, the highest receive frequency is 6,000 - 100 = 5,900 MHz, while on
  // transmit it is 6,000 + 100 = 6,100 MHz. The correction is worked out separately at each end
  // because it grows with frequency.
  deriveRXRange(kRXLow, kHigh, RXConverter + xoCorrectionOf(kRXLow), RXConverter + xoCorrectionOf(kHigh));
  // These limits are copies of the derived range, so they must follow the derivation and be
  // renewed whenever it is repeated.
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
  deriveTXRange(kTXLow, kHigh, TXConverter - xoCorrectionOf(kTXLow), TXConverter - xoCorrectionOf(kHigh));
  fminGEN = fminTXTSA = fminTX;
  fmaxGEN = fmaxTXTSA = fmaxTX;
  XOCorrMin = -10000;
  XOCorrMax = 10000;
  XOCorrLabel = "XO Correction";
  XOCorrUnitLabel = "Hz";
  connStringLabel = "Device SN override";
  refFreqUnitLabel = "Hz";
  optionCaption = "Custom UTB size";
  // The number is fixed into the text here, so loadSettings has to run first for the hint to show
  // the loaded size.
  optionHint = numformat::printf("Changes the UTB size to %d.", UTBSize);
  TXFullScale = 256;
  TXAttMin = -61.0;
  TXAttMax = 0.0;
  RXGainMin = RXGainMinDefault = 0.0;
  RXGainMax = RXGainMaxDefault = 68.0;
  // Steps of 2 from 0 to 68 give 35 settings; setRXGain looks each one up in the gain table to
  // find the stage values.
  RXGainStep = 2.0;
  TSAParamPriority = 15;

  // The values the framework reads without naming them here.
  spanToRateFactor = 2.0;
  samplingRateStep = 1'000'000;
  stabilizeBuffers = 17;
  minSpan = 1'000'000;
  maxSpan = 6'000'000'000;
  toneLevelMin = -90.0;
  TXLevelAt0dB = 10.0;
  // Reference gains: sizes not listed, then 128 ... 65536.
  static constexpr double kManual[kRefGainEntries] = {-126.0, -126.0, -126.0, -120.0, -126.0, -132.0,
                                                      -138.0, -144.0, -150.0, -156.0, -162.0};
  // Index 1 is size 128 and each further index doubles it, so index 4 is 1024 and index 10 is
  // 65536. The manual values fall by 6 per doubling from index 3 on; these do not fall evenly, so
  // they cannot be computed from one another. A row left out would shift the later sizes and leave
  // a zero at the end.
  static constexpr double kAuto[kRefGainEntries] = {-50.0, -50.0, -50.0, -44.0, -50.0, -60.0,
                                                    -66.0, -72.0, -78.0, -80.0, -86.0};
  std::copy(std::begin(kManual), std::end(kManual), refGainSA);
  std::copy(std::begin(kAuto), std::end(kAuto), refGainAutoSA);
  refGainTSA = -63.0;
  refGainAutoTSA = -44.0;
  iqEditRange[0] = iqEditRange[1] = {-100.0, 100.0, 1};
  RXFullScale = 256;
  maxConnStringLength = 32;
}

// ---------------------------------------------------------------- gain tables

int HACKRFdevice::loadCustomRXGainTable() {
  // The custom and standard receive loaders fill the same RXGainTable, so they replace one another
  // rather than coexist. setRXGain refuses to work while that pointer is null.
  return loadGainTable(*this, GainTableKind::CustomRX, pathCustomRXGainTable, RXGainTable);
}

int HACKRFdevice::loadStandardRXGainTable() {
  return loadGainTable(*this, GainTableKind::StandardRX, pathStandardRXGainTable, RXGainTable);
}

int HACKRFdevice::loadCustomTXGainTable() {
  // The transmit pair shares TXGainTable in the same way, and setTXAtt depends on it.
  return loadGainTable(*this, GainTableKind::CustomTX, pathCustomTXGainTable, TXGainTable);
}

int HACKRFdevice::loadStandardTXGainTable() {
  return loadGainTable(*this, GainTableKind::StandardTX, pathStandardTXGainTable, TXGainTable);
}
