// The RTL-SDR's own settings (its model's section of the settings store,
// then the alternative-defaults file), the values it writes into the base,
// and the gain tables and limits of the tuner found at connection.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "settings/cfg.h"
#include "devices/rtlsdr/rtlsdrdevice.h"
#include "devices/storedvalues.h"
#include "devices/usb/rtlaccess.h"

namespace {

// The error-code overload does not throw, so a missing or unreadable path simply gives false, as
// does a directory.
bool fileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Gains in tenths of dB that the R820T and R828D take, one per index.
constexpr int kR82xxGains[] = {0,   0,   0,   1,   11,  11,  11,  11,  15,  15,  28,  28,  28,
                               38,  38,  79,  79,  89,  89,  127, 146, 146, 159, 159, 167, 167,
                               198, 198, 208, 208, 230, 230, 230, 255, 281, 281, 281, 298, 329,
                               329, 339, 339, 365, 373, 387, 403, 403, 422, 422, 435, 435, 446};
constexpr int kE4000Gains[] = {-10, 15, 40, 65, 90, 115, 140, 165, 190, 215, 240, 290, 340, 420};
// The demodulator's gain register values in direct sampling, and the level
// correction that goes with each.
constexpr int kDemodGains[] = {16, 19, 21, 23, 26, 30, 33, 38, 42, 47, 52, 58, 65, 74, 84, 94, 104, 116, 127};
// Kept as text, like the entries of RXGainTable; setRXGain() parses both when a gain is chosen.
constexpr const char* kDemodLevels[] = {"0",   "0.2", "0.2", "0.2", "0.2", "0.3", "0.3", "0.4", "0.4", "0.5",
                                        "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.1", "1.3", "1.4"};
// One index picks from both arrays, so an entry added to one needs its partner in the other.
static_assert(std::size(kDemodGains) == std::size(kDemodLevels));

constexpr int64_t kDirectSamplingLow = 500'000, kDirectSamplingHigh = 28'800'000;

template <class Range>
std::vector<std::string> texts(const Range& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.emplace_back(std::to_string(v));
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& t : items) out += (out.empty() ? "" : ",") + t;
  return out;
}

}  // namespace

// ---------------------------------------------------------------- settings

void rtlsdrdevice::loadSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(getModelIndex());
  // iniPath chooses where the reads below come from and stays in force until changed. It is
  // cleared here so that the values particular to a dongle come from the user's store, even if an
  // earlier load left a path behind.
  st.iniPath.clear();

  // What each dongle of the model keeps: from the user's store, in the
  // names of the current sampling path.
  const bool ds = directSampling != 0;
  // The two sampling paths have their own keys and defaults, so switching to direct sampling does
  // not pick up offsets or frequencies stored for the tuner. directSampling must therefore be set
  // before the load.
  const double offset = ds ? -0.9 : -0.4;
  I_Offset = finiteOr(st.readFloat(s, ds ? "I_OffsetDS" : "I_Offset", offset), offset);
  Q_Offset = finiteOr(st.readFloat(s, ds ? "Q_OffsetDS" : "Q_Offset", offset), offset);
  const double centre = ds ? 3'500'000.0 : 432'000'000.0;
  fSA = truncatedHz(st.readFloat(s, ds ? "fSADS" : "fSA", centre), static_cast<int64_t>(centre));
  SpanSA = truncatedHz(st.readFloat(s, ds ? "SpanSADS" : "SpanSA", 1'000'000.0), 1'000'000);
  RXGainSA = finiteOr(st.readFloat(s, ds ? "RXGainSADS" : "RXGainSA", 0.0), 0.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, ds ? "fCampZeroSpanDS" : "fCampZeroSpan", 2'400'000.0), 2'400'000);

  // The rest may come from the alternative-defaults file.
  if (fileExists(altDefaultsFile)) st.iniPath = altDefaultsFile;
  const int m = modelIndex;
  // Stored numbers can be anything, so sizes are forced into a usable range: a stored 0 becomes 1
  // and 5000 becomes 1024.
  SAProcThreadFFTQueueSizeZS = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 15), 1, 1024);
  SAProcThreadFFTQueueSize = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = std::clamp(st.readInteger(s, "SAProcThreadMinBufSize", 2048), 1, 1 << 24);
  // For other models the key is not read and the field keeps the value it had.
  if (m == 1 || m == 11 || m == 13 || m == 14 || m == 35)
    ZeroSpanSamplingRateStep = std::clamp(st.readInteger(s, "ZeroSpanSamplingRateStep", 100'000), 1, 100'000'000);
  WindowTypeTSA = st.readInteger(s, "WindowTypeTSA", ds || isE4000Model() ? 0 : 6);

  // Ties a member of this object to its key and default. The loop below writes through the
  // pointer, so adding a setting takes one more row in the table.
  struct IntKey {
    int32_t* field;
    const char* key;
    int def;
  };
  const IntKey tracking[] = {
      {&HfOffsetLO, "HfOffsetLO", 300'000},         {&HfCW, "HfCW", 600'000},
      {&fBandwidthRXTSA, "fBandwidthRXTSA", 2'400'000}, {&fBandwidthRXTSAH, "fBandwidthRXTSAH", 2'400'000},
      {&fBandwidthTXTSA, "fBandwidthTXTSA", 2'400'000}, {&fBandwidthTXTSAH, "fBandwidthTXTSAH", 2'400'000},
      {&HfSamplingTSA, "HfSamplingTSA", 2'400'000},   {&HFFTSizeTSA, "HFFTSizeTSA", 1024},
      {&fOffsetLO, "fOffsetLO", 300'000},           {&fCW, "fCW", 600'000},
      {&fWindow, "fWindow", 50'000},                {&fBandwidth, "fBandwidth", 2'400'000},
      {&fSamplingTSA, "fSamplingTSA", 2'400'000},     {&FFTSizeTSA, "FFTSizeTSA", 1024},
      {&fBandwidthTSALSB, "fBandwidthTSALSB", 56'000'000}, {&fSamplingTSALSB, "fSamplingTSALSB", 60'000'000},
      {&fOffsetLOTSALSB, "fOffsetLOTSALSB", 22'000'000}, {&fWindowTSALSB, "fWindowTSALSB", 500'000},
      {&nlettureTSA, "nlettureTSA", 8},             {&nlettureTSAEF, "nlettureTSAEF", 2},
      {&nlettureVNA, "nlettureVNA", 8},
  };
  for (const IntKey& k : tracking) *k.field = st.readInteger(s, k.key, k.def);
  // Has to follow the loop, which stores the three read counts just as they were found.
  for (int32_t* n : {&nlettureTSA, &nlettureTSAEF, &nlettureVNA}) *n = clampReadCount(*n);

  E4000OffsetTuning = st.readBool(s, "E4000OffsetTuning", true);
  // A percentage of half the rate: the layer keeps it within 0..100 too.
  E4000OffsetTuningRatio = std::clamp(st.readInteger(s, "E4000OffsetTuningRatio", 80), 0, 100);

  if (m == 1 || m == 11 || m == 35) {
    // Model 11 has its own reference gain and slope, 30.6 and 0.44; models 1 and 35 share 34.6 and
    // 0.66.
    const double maxGain = m == 11 ? 30.6 : 34.6, perDb = m == 11 ? 0.44 : 0.66;
    NFMaxDUTGainAtMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRef", maxGain), maxGain);
    NFMaxDUTGainAtMaxRXGainRefPerdB = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefPerdB", perDb), perDb);
    NFMaxDUTGainAtMaxRXGainRefBw =
        finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefBw", 1'320'000.0), 1'320'000.0);
    NFMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxRXGainRef", 51.0), 51.0);
  }
  // The settings object outlives this call, so the path is removed to keep later accesses away
  // from the alternative file.
  st.iniPath.clear();
}

void rtlsdrdevice::saveSettings() {
  cfg& st = *cfgDevice;
  // Writes back just the six values that loadSettings() takes from the user's store, under the
  // same section and the same choice of names. Values that may come from the alternative-defaults
  // file are not saved, so they are not copied into the user's store.
  const std::string s = deviceSection(getModelIndex());
  const bool ds = directSampling != 0;
  double i, q;
  getRXIQOffset(i, q);
  // Cleared before the first write, so that the values go to the user's store and not to an
  // alternative file.
  st.iniPath.clear();
  st.beginUpdate();
  st.writeFloat(s, ds ? "I_OffsetDS" : "I_Offset", i);
  st.writeFloat(s, ds ? "Q_OffsetDS" : "Q_Offset", q);
  st.writeFloat(s, ds ? "fSADS" : "fSA", static_cast<double>(fSA));
  st.writeFloat(s, ds ? "SpanSADS" : "SpanSA", static_cast<double>(SpanSA));
  st.writeFloat(s, ds ? "RXGainSADS" : "RXGainSA", RXGainSA);
  st.writeFloat(s, ds ? "fCampZeroSpanDS" : "fCampZeroSpan", static_cast<double>(fCampZeroSpan));
  st.endUpdate();
}

// ---------------------------------------------------------------- defaults

void rtlsdrdevice::applyRXLimits(int64_t low, int64_t high) {
  // loMin and loMax are the tuner's own frequencies, and set_sampling_frequency() parks at loMin.
  // The ranges derived below are what the user sees, with the converter taken off.
  loMin = low;
  loMax = high;
  deriveRXRange(low, high, RXConverter, RXConverter);
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
  // Both lines need fminRX and fmaxRX from deriveRXRange(). Without a converter, limits of 20 MHz
  // and 1500 MHz give a span of 1480 MHz centred on 760 MHz.
  SpanSAFullBand = defaultSpanSA = fmaxRX - fminRX;
  fSAFullBand = defaultCenterSA = fminRX + defaultSpanSA / 2;
}

void rtlsdrdevice::setDefaults() {
  stabilizeBuffers = 1;
  minRXBufferSize = 2048;
  minSamplingRate = 915'000;
  maxSamplingRate = 2'400'000;
  // The dongle's low band of rates, below the gap it refuses.
  minSamplingRateDefault = 230'000;
  // Set before minSpan, which divides by it: 230000 gives a least span of 115000 for an E4000 and
  // 153333 for the others.
  rateToSpanRatio = isE4000Model() ? 2.0 : 1.5;
  minSpan = static_cast<int64_t>(230'000 / rateToSpanRatio);
  maxSpan = 100'000'000;
  samplingRateStep = 100'000;
  RXGainStep = 1.0;
  // A provisional range that does not depend on the tuner type; buildGainTables() replaces it, and
  // maxSpan too, once that type is known.
  if (directSampling != 0)
    applyRXLimits(kDirectSamplingLow, kDirectSamplingHigh);
  else
    applyRXLimits(20'000'000, 1'500'000'000);

  XOCorrMin = -8000;
  XOCorrMax = 8000;
  XOCorrLabel = "Freq Correction";
  XOCorrUnitLabel = "ppm";
  connStringLabel = "Device ID override";
  maxConnStringLength = 32;
  iqEditRange[0] = {-100.0, 100.0, 3};
  iqEditRange[1] = iqEditRange[2] = {0.0, 0.0, 0};
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;
  TSAParamPriority = 10;

  // Without effect: the dongle cannot transmit.
  fminTX = 47'000'000;
  fmaxTX = 6'000'000'000;
  fminTXTSA = fminGEN = 50'000'000;
  fmaxTXTSA = fmaxGEN = fmaxTX;
  TXAttMin = -89.0;
  TXAttMax = 0.0;
  TXLevelAt0dB = 10.0;
  TXFullScale = 256;
  RXFullScale = 256;

  spanToRateFactor = 2.0;
  RXKernelBuffers = 3;
  maxTempJump = 10;

  // Reference gains: sizes not listed, then 128 ... 65536.
  static constexpr double kManual[kRefGainEntries] = {-126.0, -126.0, -126.0, -120.0, -126.0, -132.0,
                                                      -138.0, -144.0, -150.0, -156.0, -162.0};
  static constexpr double kAuto[kRefGainEntries] = {-50.0, -50.0, -50.0, -44.0, -50.0, -60.0,
                                                    -66.0, -72.0, -78.0, -81.0, -86.0};
  // The entries follow the order that refGainIndex() counts in: a size of 1024 has index 4, which
  // holds -126 here and -50 in the automatic table.
  std::copy(std::begin(kManual), std::end(kManual), refGainSA);
  std::copy(std::begin(kAuto), std::end(kAuto), refGainAutoSA);
  refGainTSA = -62.0;
  refGainAutoTSA = 13.0;

  // Seeds the generator that convert() draws from when a direct-sampling pair reads mid-scale.
  noise.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// ---------------------------------------------------------------- gain tables at connection

void rtlsdrdevice::buildGainTables(int tunerType) {
  const bool ds = directSampling != 0;
  // These limits stand for the R820T, the R828D and an unknown tuner, whose branches leave both
  // alone.
  int64_t low = 26'500'000, high = 1'766'000'000;
  // Tested before the tuner type, so model 35 gets this table whatever type is passed in.
  if (modelIndex == 35) {
    low = 500'000;
    RXGainMin = 0.0;
    RXGainMax = 51.0;
    gainKind = 1;
    RXGainTable = texts(kR82xxGains);
  } else if (tunerType == kTunerE4000) {
    low = 65'000'000;
    // The gains here are real values in tenths of dB, hence kind 0, where setRXGain() searches for
    // the nearest entry instead of indexing.
    high = 2'200'000'000;
    RXGainMin = -10.0;
    RXGainMax = 42.0;
    gainKind = 0;
    RXGainTable = texts(kE4000Gains);
    // Replaces whatever loadSettings() had put there, if it ran before.
    NFMaxRXGainRef = -1.0;
  } else if (tunerType == kTunerR820T || tunerType == kTunerR828D) {
    RXGainMin = 0.0;
    RXGainMax = 51.0;
    gainKind = 1;
    RXGainTable = texts(kR82xxGains);
  } else {
    // With a range of 0 to 0, setRXGain() accepts nothing but a gain of 0.
    RXGainMin = RXGainMax = 0.0;
    gainKind = 0;
    RXGainTable.clear();
    NFMaxRXGainRef = -1.0;
  }
  // Model 35 is left out and keeps its range of 500 kHz to 1766 MHz in direct sampling as well.
  if (ds && modelIndex != 35) {
    low = kDirectSamplingLow;
    high = kDirectSamplingHigh;
  }
  // Emptied first, so that levels from an earlier direct-sampling connection do not linger.
  directSamplingLevels.clear();
  // Comes after the tuner branches because it overrides their gain range, kind and table. The
  // maximum of 18 is the last index of the 19 demodulator gains; a longer table needs a higher
  // maximum.
  if (ds) {
    RXGainMin = 0.0;
    RXGainMax = 18.0;
    gainKind = 1;
    RXGainTable = texts(kDemodGains);
    directSamplingLevels.assign(std::begin(kDemodLevels), std::end(kDemodLevels));
  }
  // Copied only now, when no branch can change the range any more.
  RXGainMinDefault = RXGainMin;
  RXGainMaxDefault = RXGainMax;
  RXGainTableText = joined(RXGainTable);
  applyRXLimits(low, high);
  // Uses the range that applyRXLimits() has just derived. Without a converter, 26.5 MHz to 1766
  // MHz gives 1739.5 MHz.
  maxSpan = fmaxRX - fminRX;
}
