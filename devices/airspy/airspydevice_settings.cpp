// The Airspy's own settings (its model's section of the settings store, the
// alternative-defaults file for all but the last-used values), the values
// it gives the device base, and its gain tables.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "settings/cfg.h"
#include "devices/airspy/airspycommon.h"
#include "devices/airspy/airspydevice.h"
#include "devices/storedvalues.h"

namespace {

// The error_code overload turns a file-system error into "no file" instead of an exception, and a
// folder of that name does not count either.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Both separators are tested, so "tables/a.xml" and "tables\a.xml" count as having a folder while
// "a.xml" does not.
bool hasFolder(const std::string& path) {
  return path.find('/') != std::string::npos || path.find('\\') != std::string::npos;
}

}  // namespace

void airspydevice::loadSettings() {
  cfg& st = *settings;
  const std::string s = deviceSection(modelIndex);
  // The last-used values (offsets, frequency, span, gain) must not come from the
  // alternative-defaults file, so a path left by an earlier load is dropped before they are read.
  st.iniPath.clear();
  const double i = finiteOr(st.readFloat(s, "I_Offset", 0.0), 0.0);
  const double q = finiteOr(st.readFloat(s, "Q_Offset", 0.0), 0.0);
  ring.setOffsets(i, q);
  fSA = truncatedHz(st.readFloat(s, "fSA", 432'000'000.0), 432'000'000);
  SpanSA = truncatedHz(st.readFloat(s, "SpanSA", 1'000'000.0), 1'000'000);
  RXGainSA = finiteOr(st.readFloat(s, "RXGainSA", 0.0), 0.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, "fCampZeroSpan", 4'000'000.0), 4'000'000);

  // From here until iniPath is cleared at the end, the reads use the alternative file when it
  // exists. The section name stays the same in both places.
  if (fileExists(altDefaultsFile)) st.iniPath = altDefaultsFile;
  // Stored numbers are forced into range rather than rejected: a queue size of 0 becomes 1 and one
  // of 5000 becomes 1024.
  SAProcThreadFFTQueueSizeZS = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 127), 1, 1024);
  SAProcThreadFFTQueueSize = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = std::clamp(st.readInteger(s, "SAProcThreadMinBufSize", 8192), 1, 1 << 24);
  ZeroSpanSamplingRateStep = std::clamp(st.readInteger(s, "ZeroSpanSamplingRateStep", 1'000'000), 1, 100'000'000);
  closedevsafems = std::clamp(st.readInteger(s, "closedevsafems", 2000), 0, 60'000);

  const bool r2 = modelIndex == 33;
  // One row ties a field to its key and to the two defaults, one for model 33 and one for the
  // others.
  struct IntKey {
    int32_t* field;
    const char* key;
    int mini, r2;
  };
  // The rows are read without a range check, so a stored number reaches its field as it is; of
  // these fields only nlettureTSA is bounded further down.
  const IntKey tracking[] = {
      {&HfOffsetLO, "HfOffsetLO", 750'000, 1'000'000},
      {&HfCW, "HfCW", 1'500'000, 2'000'000},
      {&fBandwidthRXTSA, "fBandwidthRXTSA", 6'000'000, 8'000'000},
      {&fBandwidthRXTSAH, "fBandwidthRXTSAH", 6'000'000, 8'000'000},
      {&fBandwidthTXTSA, "fBandwidthTXTSA", 6'000'000, 8'000'000},
      {&fBandwidthTXTSAH, "fBandwidthTXTSAH", 6'000'000, 8'000'000},
      {&HfSamplingTSA, "HfSamplingTSA", 6'000'000, 8'000'000},
      {&HFFTSizeTSA, "HFFTSizeTSA", 1024, 1024},
      {&fOffsetLO, "fOffsetLO", 750'000, 1'000'000},
      {&fCW, "fCW", 1'500'000, 2'000'000},
      {&fWindow, "fWindow", 50'000, 50'000},
      {&fBandwidth, "fBandwidth", 6'000'000, 8'000'000},
      {&fSamplingTSA, "fSamplingTSA", 6'000'000, 8'000'000},
      {&FFTSizeTSA, "FFTSizeTSA", 1024, 1024},
      {&fBandwidthTSALSB, "fBandwidthTSALSB", 56'000'000, 56'000'000},
      {&fSamplingTSALSB, "fSamplingTSALSB", 60'000'000, 60'000'000},
      {&fOffsetLOTSALSB, "fOffsetLOTSALSB", 22'000'000, 22'000'000},
      {&fWindowTSALSB, "fWindowTSALSB", 500'000, 500'000},
      {&nlettureTSA, "nlettureTSA", 1, 1},
  };
  // The default counts only when the key has no value. Without a stored fSamplingTSA, model 33
  // gets 8,000,000 and any other model 6,000,000.
  for (const IntKey& k : tracking) *k.field = st.readInteger(s, k.key, r2 ? k.r2 : k.mini);
  // The R2 keeps the base's values of these.
  if (!r2) nlettureTSAEF = st.readInteger(s, "nlettureTSAEF", 2);
  nlettureVNA = st.readInteger(s, "nlettureVNA", 1);
  // The bounding also covers nlettureTSAEF on the R2, where the value comes from the base and not
  // from the store.
  for (int32_t* n : {&nlettureTSA, &nlettureTSAEF, &nlettureVNA}) *n = clampReadCount(*n);
  WindowTypeTSA = st.readInteger(s, "WindowTypeTSA", 0);
  if (!r2) {
    NFMaxDUTGainAtMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRef", 28.6), 28.6);
    NFMaxDUTGainAtMaxRXGainRefPerdB = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefPerdB", 0.5), 0.5);
    NFMaxDUTGainAtMaxRXGainRefBw =
        finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefBw", 1'500'000.0), 1'500'000.0);
    NFMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxRXGainRef", 62.0), 62.0);
  }
  bufrefillTimeout = std::clamp(st.readInteger(s, "bufrefillTimeout", 1000), 1, 600'000);
  VGAsetAGC = std::clamp(st.readInteger(s, "VGAsetAGC", 15), 0, 255);

  // Models other than 32 and 33 have no default table name, so their standard table depends on the
  // stored key alone.
  const bool known = modelIndex == 32 || modelIndex == 33;
  standardGainTablePath = gainTablePath(
      settingsFolder, st.readString(s, "PathNameStandardRXGainTable", known ? "AirspyR860_RX_SGT.xml" : ""), false);
  customGainTablePath = st.readString(s, "PathNameCustomRXGainTable", "");
  // The name is joined without adding a separator, so settingsFolder must already end in one.
  if (!hasFolder(customGainTablePath)) customGainTablePath = settingsFolder + customGainTablePath;
  // Ends the redirection, so that later use of the settings object does not go to the alternative
  // file.
  st.iniPath.clear();
}

// Writes to the same section that loadSettings() reads, with the offsets taken through
// getRXIQOffset() and the other values from the object itself.
void airspydevice::saveDeviceSettings() {
  double i, q;
  getRXIQOffset(i, q);
  airspy::saveLastUsedValues(*settings, deviceSection(modelIndex), i, q, *this);
}

void airspydevice::setDefaults() {
  const bool r2 = modelIndex == 33;
  minRXBufferSize = 2048;
  maxSamplingRate = r2 ? 10'000'000 : 6'000'000;
  minSamplingRate = minSamplingRateDefault = r2 ? 1'250'000 : 1'500'000;
  rateToSpanRatio = r2 ? 1.25 : 1.5;
  // Both models arrive at the same smallest span: 1,250,000 / 1.25 and 1,500,000 / 1.5 each give
  // 1,000,000. The rate and the ratio must be set first.
  minSpan = static_cast<int64_t>(static_cast<double>(minSamplingRate) / rateToSpanRatio);
  refClock = 24'000'000;
  // Must come before maxSpan, which is the width between the receive limits as they stand after
  // this call.
  applyRXLimits();
  maxSpan = fmaxRX - fminRX;
  RXGainStep = 1.0;
  XOCorrUnitLabel = "Hz";
  XOCorrLabel = "Freq Correction";
  XOCorrMin = -8000;
  XOCorrMax = 8000;
  connStringLabel = "Device SN override";
  maxConnStringLength = 32;
  // A carriage return separates the entries, so this text holds two modes.
  gainModes = "manual\rLNA+Mixer AGC";
  spanToRateFactor = 2.0;
  samplingRateStep = 100'000;
  TXFullScale = 65536;
  RXFullScale = 65536;
  RXKernelBuffers = 3;
  maxTempJump = 10;
  iqEditRange[0] = {-100.0, 100.0, 1};
  sampleScale = 9.52e-6;
  TSAParamPriority = 10;

  // Without effect: the receiver cannot transmit.
  fminTX = 47'000'000;
  fmaxTX = 6'000'000'000;
  fminGEN = 50'000'000;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;

  // Reference levels: sizes not listed, then 128 ... 65536; the tracking pair last.
  static constexpr double kManual[kRefGainEntries] = {-68, -68, -68, -62, -68, -74, -80, -86, -92, -98, -104};
  // Same order as the manual list: index 0 serves unlisted sizes, index 1 is 128 and index 10 is
  // 65536. Size 512 is thus index 3, with -62 manual and 14 automatic.
  static constexpr double kAuto[kRefGainEntries] = {8, 8, 0, 14, 8, -2, -8, -14, -20, -22, -28};
  std::copy(std::begin(kManual), std::end(kManual), refGainSA);
  std::copy(std::begin(kAuto), std::end(kAuto), refGainAutoSA);
  refGainTSA = -5.0;
  refGainAutoTSA = 70.0;
}

// Passes on the loader's own result and does not empty gainTableList first. Load the standard
// table before this one, because that load clears the whole list.
int airspydevice::loadCustomRXGainTable() {
  return loadGainTable(*this, GainTableKind::CustomRX, customGainTablePath, gainTableList);
}

// Returns -1 without a path, -2 when the file is missing and -3 when the loader fails. The list is
// emptied before these tests, so an early return leaves no table from a previous load.
int airspydevice::loadStandardRXGainTable() {
  gainTableList = {};
  if (standardGainTablePath.empty()) return -1;
  if (!fileExists(standardGainTablePath)) return -2;
  return loadGainTable(*this, GainTableKind::StandardRX, standardGainTablePath, gainTableList) == 0 ? 0 : -3;
}
