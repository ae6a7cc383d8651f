// The Pluto's own settings (per-device section of the settings store, then
// the alternative-defaults file, then the correction-curve file) and the
// limits and capability values it reports.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "settings/cfg.h"
#include "devices/pluto/plutodevice.h"
#include "devices/storedvalues.h"

namespace {

// Out-of-range settings move to the nearest bound instead of falling back to the default: a stored
// SAhfactor of 500 is used as 99, not 3.
int32_t clampInt(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

// The error_code overload makes a failed lookup count as "no file" instead of throwing. A
// directory of that name also gives false.
bool settingsFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Both slash kinds count on every platform, so a path written on Windows is recognised elsewhere
// too.
bool hasDirectoryPart(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

}  // namespace

// The source of each read is steered by st.iniPath, which changes twice on the way down, so moving
// a read across one of those points changes where its value comes from. modelIndex, autoTXCalib,
// settingsFolder and the two file paths are inputs here and must be set before the call.
void plutodevice::loadSettings() {
  cfg& st = *cfgDevice;
  const std::string s = deviceSection(getModelIndex());
  // A path left over from earlier use would redirect the per-unit values below.
  st.iniPath.clear();

  // Values each unit keeps for itself: always from the user's store.
  I_Offset = finiteOr(st.readFloat(s, "I_Offset", 0.0), 0.0);
  Q_Offset = finiteOr(st.readFloat(s, "Q_Offset", 0.0), 0.0);
  TX_I_Offset = st.readInteger(s, "TX_I_Offset", 0);
  TX_Q_Offset = st.readInteger(s, "TX_Q_Offset", 0);
  TX_Phase_Calib = st.readInteger(s, "TX_Phase_Calib", 0);
  TX_Gain_Calib = st.readInteger(s, "TX_Gain_Calib", 0);
  // The default appears twice, as the value for the read and as the integer fallback for the
  // conversion; keep the two equal when changing one.
  fSA = truncatedHz(st.readFloat(s, "fSA", 432'000'000.0), 432'000'000);
  fGEN = truncatedHz(st.readFloat(s, "fGEN", 432'300'000.0), 432'300'000);
  SpanSA = truncatedHz(st.readFloat(s, "SpanSA", 1'000'000.0), 1'000'000);
  RXGainSA = finiteOr(st.readFloat(s, "RXGainSA", 0.0), 0.0);
  TXAttGEN = finiteOr(st.readFloat(s, "TXAttGEN", -50.0), -50.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, "fCampZeroSpan", 3'500'000.0), 3'500'000);

  // The rest may come from the alternative-defaults file.
  if (settingsFileExists(altDefaultsFile)) st.iniPath = altDefaultsFile;

  // Without an alternative-defaults file iniPath is still empty here, and these reads go to the
  // same place as the ones above.
  SAhfactor = clampInt(st.readInteger(s, "SAhfactor", 3), 1, 99);
  TXAttnInterpolationCompensation =
      finiteOr(st.readFloat(s, "TXAttnInterpolationCompensation", 6.0), 6.0);
  f2r2tInterpolationBug = st.readBool(s, "f2r2tInterpolationBug", true);

  NFMaxDUTGainAtMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRef", 37.55), 37.55);
  NFMaxDUTGainAtMaxRXGainRefPerdB = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefPerdB", 0.4), 0.4);
  NFMaxDUTGainAtMaxRXGainRefBw = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefBw", 2'083'334.0), 2'083'334.0);
  NFMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxRXGainRef", 79.0), 79.0);
  // Only the default depends on the model: index 30 starts from -74, the others from -84, and a
  // stored NFNPRAttn replaces either.
  const double nprAttn = modelIndex == 30 ? -74.0 : -84.0;
  NFNPRAttn = finiteOr(st.readFloat(s, "NFNPRAttn", nprAttn), nprAttn);
  NFNPRAmp = finiteOr(st.readFloat(s, "NFNPRAmp", 70.0), 70.0);
  NFNPRfOffset = finiteOr(st.readFloat(s, "NFNPRfOffset", -50'000.0), -50'000.0);
  NFNPRSamplingRateFBW = truncatedHz(st.readFloat(s, "NFNPRSamplingRateFBW", 8'000'000.0), 8'000'000);

  // The model index picks just the default address; a stored URIDEFctx takes precedence.
  const bool antsdrAddress = modelIndex == 23 || modelIndex == 30;
  URIDEFctx = st.readString(s, "URIDEFctx", antsdrAddress ? kAntSDRDefaultURI : kPlutoDefaultURI);

  SAProcThreadFFTQueueSizeZS = clampInt(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 15), 1, 1024);
  SAProcThreadFFTQueueSize = clampInt(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = clampInt(st.readInteger(s, "SAProcThreadMinBufSize", 8192), 1, 1 << 24);
  ZeroSpanSamplingRateStep = clampInt(st.readInteger(s, "ZeroSpanSamplingRateStep", 100'000), 1, 100'000'000);

  // Ties a string member to its key and default, so a new channel name needs one more row and no
  // further code.
  struct ChannelKey {
    std::string* field;
    const char* key;
    const char* def;
  };
  // The default names repeat: "voltage0" serves a DAC channel, a receive channel and both chain
  // channels of the first path. A name therefore identifies a channel only together with its
  // device and direction.
  const ChannelKey channels[] = {
      {&tx1_i_Ch, "tx1_i_Ch", "altvoltage0"},     {&tx1_q_Ch, "tx1_q_Ch", "altvoltage2"},
      {&tx1_i_F2_Ch, "tx1_i_F2_Ch", "altvoltage1"}, {&tx1_q_F2_Ch, "tx1_q_F2_Ch", "altvoltage3"},
      {&tx1_i_dac_Ch, "tx1_i_dac_Ch", "voltage0"},  {&tx1_q_dac_Ch, "tx1_q_dac_Ch", "voltage1"},
      {&rx1_i_Ch, "rx1_i_Ch", "voltage0"},          {&rx1_q_Ch, "rx1_q_Ch", "voltage1"},
      {&tx1_chain_Ch, "tx1_chain_Ch", "voltage0"},  {&rx1_chain_Ch, "rx1_chain_Ch", "voltage0"},
      {&tx2_i_Ch, "tx2_i_Ch", "altvoltage4"},     {&tx2_q_Ch, "tx2_q_Ch", "altvoltage6"},
      {&tx2_i_F2_Ch, "tx2_i_F2_Ch", "altvoltage5"}, {&tx2_q_F2_Ch, "tx2_q_F2_Ch", "altvoltage7"},
      {&tx2_i_dac_Ch, "tx2_i_dac_Ch", "voltage2"},  {&tx2_q_dac_Ch, "tx2_q_dac_Ch", "voltage3"},
      {&rx2_i_Ch, "rx2_i_Ch", "voltage2"},          {&rx2_q_Ch, "rx2_q_Ch", "voltage3"},
      {&tx2_chain_Ch, "tx2_chain_Ch", "voltage1"},  {&rx2_chain_Ch, "rx2_chain_Ch", "voltage1"},
  };
  for (const ChannelKey& c : channels) *c.field = st.readString(s, c.key, c.def);

  // One setting with up to two variants. A null synced pointer means there is no DDS-synchronised
  // variant, and syncedDef is then unused.
  struct TrackingKey {
    int32_t* plain;
    int32_t* synced;
    const char* key;
    int plainDef;
    int syncedDef;
  };
  // The key column holds the plain name only. The HfCW row reads "HfCW" with default 2,000,000 and
  // "HfCW_DDSync" with default 1,000,000.
  const TrackingKey tracking[] = {
      {&HfCW, &HfCW_DDSync, "HfCW", 2'000'000, 1'000'000},
      {&HfOffsetLO, &HfOffsetLO_DDSync, "HfOffsetLO", 7'000'000, 2'000'000},
      {&fBandwidthRXTSA, &fBandwidthRXTSA_DDSync, "fBandwidthRXTSA", 8'000'000, 3'125'001},
      {&fBandwidthRXTSAH, &fBandwidthRXTSAH_DDSync, "fBandwidthRXTSAH", 32'000'000, 3'125'001},
      {&fBandwidthTXTSA, &fBandwidthTXTSA_DDSync, "fBandwidthTXTSA", 8'000'000, 3'125'001},
      {&fBandwidthTXTSAH, &fBandwidthTXTSAH_DDSync, "fBandwidthTXTSAH", 32'000'000, 3'125'001},
      {&HfSamplingTSA, &HfSamplingTSA_DDSync, "HfSamplingTSA", 32'000'000, 3'125'001},
      {&HFFTSizeTSA, &HFFTSizeTSA_DDSync, "HFFTSizeTSA", 4096, 4096},
      {&fOffsetLO, &fOffsetLO_DDSync, "fOffsetLO", 1'000'000, 500'000},
      {&fCW, &fCW_DDSync, "fCW", 2'000'000, 1'000'000},
      {&fWindow, &fWindow_DDSync, "fWindow", 100'000, 100'000},
      {&fBandwidth, &fBandwidth_DDSync, "fBandwidth", 8'000'000, 3'125'001},
      {&fSamplingTSA, &fSamplingTSA_DDSync, "fSamplingTSA", 8'000'000, 3'125'001},
      {&FFTSizeTSA, &FFTSizeTSA_DDSync, "FFTSizeTSA", 1024, 1024},
      {&fBandwidthTSALSB, nullptr, "fBandwidthTSALSB", 56'000'000, 0},
      {&fSamplingTSALSB, nullptr, "fSamplingTSALSB", 60'000'000, 0},
      {&fOffsetLOTSALSB, nullptr, "fOffsetLOTSALSB", 22'000'000, 0},
      {&fWindowTSALSB, nullptr, "fWindowTSALSB", 500'000, 0},
      {&nlettureTSA, nullptr, "nlettureTSA", 8, 0},
      {&nlettureTSAEF, nullptr, "nlettureTSAEF", 2, 0},
      {&nlettureVNA, nullptr, "nlettureVNA", 4, 0},
      {&WindowTypeTSA, nullptr, "WindowTypeTSA", 0, 0},
  };
  for (const TrackingKey& t : tracking) {
    *t.plain = st.readInteger(s, t.key, t.plainDef);
    // The second key is built from the first, so renaming a key in the table renames both stored
    // entries.
    if (t.synced) *t.synced = st.readInteger(s, std::string(t.key) + "_DDSync", t.syncedDef);
  }
  // The table loop stores integers exactly as read, so the three read counts are limited
  // afterwards, before anything can use them.
  for (int32_t* n : {&nlettureTSA, &nlettureTSAEF, &nlettureVNA}) *n = clampReadCount(*n);
  sRxBufferDDSync = clampInt(st.readInteger(s, "sRxBufferDDSync", 32768), 1, 1 << 24);

  maxfLORXHop = truncatedHz(st.readFloat(s, "maxfLORXHop", 200'000'000.0), 200'000'000);
  msdelayfLORXHop = clampInt(st.readInteger(s, "msdelayfLORXHop", 20), 0, 10'000);
  RXQuadratureTracking = st.readBool(s, "RXQuadratureTracking", false);
  SleepAfterExtend = clampInt(st.readInteger(s, "SleepAfterExtend", 12000), 0, 600'000);
  SleepAfterExtendPlus = clampInt(st.readInteger(s, "SleepAfterExtendPlus", 20000), 0, 600'000);
  ComBaudRatePluto = clampInt(st.readInteger(s, "ComBaudRatePluto", 9600), 300, 4'000'000);
  // This offset is added to the FPGA temperature in getTemp, in degrees.
  const double tempOffset = modelIndex == 25 ? -10.0 : -20.0;
  FPGATempOffset = finiteOr(st.readFloat(s, "FPGATempOffset", tempOffset), tempOffset);
  // The parts are joined without a separator, so settingsFolder has to end with its own.
  PathNameStandardGainTable = settingsFolder + st.readString(s, "PathNameStandardGainTable", "ad9361_SGT");

  EXTFileMod_DCoffset16 = st.readInteger(s, "EXTFileMod_DCoffset16", -160);
  EXTFileMod_DCoffset = st.readInteger(s, "EXTFileMod_DCoffset", 2048);
  EXTFileMod_sizebuf = clampInt(st.readInteger(s, "EXTFileMod_sizebuf", 4096), 1, 1 << 20);
  EXTFileMod_sizetxbuf = clampInt(st.readInteger(s, "EXTFileMod_sizetxbuf", 1024), 1, 1 << 20);

  calibModeRXSFChange = st.readString(s, "calibModeRXSFChange", "manual_tx_quad");
  // Each calibration setting has its own key, so a mode stored for automatic calibration does not
  // replace the one for manual work.
  calibMode = autoTXCalib ? st.readString(s, "calibModeAuto", "auto") : st.readString(s, "calibModeNoAuto", "manual");
  // restoreCalibMode returns to this copy after setTXQuadCalibManual has changed calibMode.
  calibModeSaved = calibMode;
  MinRXGainDecimation = finiteOr(st.readFloat(s, "MinRXGainDecimation", 30.0), 30.0);

  // A custom gain table may come with the unit's correction curves.
  if (settingsFileExists(curveCorrPath)) st.iniPath = curveCorrPath;
  // If there is no correction-curve file, iniPath keeps its previous value, so the name is looked
  // up in the alternative-defaults file when that exists, otherwise in the user's store.
  PathNameCustomGainTable = st.readString(s, "PathNameCustomGainTable", "");
  // A name containing any slash is kept as it is, even a relative one such as "tables/x"; only a
  // bare name is placed in settingsFolder.
  if (!hasDirectoryPart(PathNameCustomGainTable)) PathNameCustomGainTable = settingsFolder + PathNameCustomGainTable;

  // Later users of this settings object must not inherit the redirection.
  st.iniPath.clear();
}

// Turns LO limits into the frequency ranges for the analyzer, the tracking modes and the
// generator. It reads harmonicMode, modelIndex and both converter offsets, so it has to run again
// after any of them changes. The order inside matters too: fminRX and fmaxRX feed the SA limits,
// and those feed the span and center.
void plutodevice::setDerivedLimits(int64_t loMinRX, int64_t loMaxRX, int64_t loMinTX, int64_t loMaxTX,
                                   bool ad9363) {
  const int64_t cRX = RXConverter, cTX = TXConverter;
  deriveRXRange(loMinRX, loMaxRX, cRX, cRX);
  if (ad9363) {
    // The harmonic limit is three times the fundamental one: 3 x 3.8 GHz = 11.4 GHz. The model
    // index is not consulted for this chip.
    harmonicLOMax = harmonicMode ? 11'400'000'000 : 3'800'000'000;
  } else if (harmonicMode) {
    switch (modelIndex) {
      case 18: harmonicLOMax = 11'500'000'000; break;
      case 19: harmonicLOMax = 12'500'000'000; break;
      case 30: harmonicLOMax = 15'000'000'000; break;
      default: harmonicLOMax = 18'000'000'000; break;
    }
  } else {
    harmonicLOMax = 6'000'000'000;
  }
  fmaxSAHarmonic = harmonicMode ? harmonicLOMax - cRX : fmaxRX;
  // The LO limit becomes an input frequency by subtracting the converter offset.
  fmaxSA = (harmonicMode ? harmonicLOMax : loMaxRX) - cRX;
  if (ad9363) {
    fminSA = fminRXTSA = fminRX;
  } else {
    // The thresholds keep both results at 1 MHz or more. From fminRX = 70 MHz, fminSA becomes 55
    // MHz and fminRXTSA 50 MHz; from 16 MHz, fminSA becomes 1 MHz and fminRXTSA stays there.
    fminSA = fminRX >= 16'000'000 ? fminRX - 15'000'000 : fminRX;
    fminRXTSA = fminSA >= 6'000'000 ? fminSA - 5'000'000 : fminSA;
  }
  fmaxTSA = loMaxRX - cRX;
  fminTSA = fminRX + 1'000'000;
  deriveTXRange(loMinTX, loMaxTX, cTX, cTX);
  // The 3 MHz margin applies only without a transmit converter: an fminTX of 47 MHz gives 50 MHz.
  fminTXTSA = fminGEN = fminTX + (cTX == 0 ? 3'000'000 : 0);
  fmaxTXTSA = fmaxGEN = fmaxTX;
  // From 55 MHz to 6 GHz the span is 5,945 MHz and the center 3,027.5 MHz.
  SpanSAFullBand = defaultSpanSA = fmaxSA - fminSA;
  fSAFullBand = defaultCenterSA = fminSA + SpanSAFullBand / 2;
}

// Fills in the fixed values, then derives the ranges from them. harmonicMode, modelIndex and the
// converter offsets must already be valid, because setDerivedLimits uses them.
void plutodevice::setDefaults() {
  RXKernelBuffers = 3;
  stabilizeBuffers = 4;
  minRXBufferSize = 512;

  ownMinSamplingRate = 3'125'001;
  ownMaxSamplingRate = 60'000'000;
  minSamplingRate = ownMinSamplingRate;
  maxSamplingRate = ownMaxSamplingRate;
  minSamplingRateDefault = minSamplingRate;
  // Adding 1 before truncation rounds the half upward: 3,125,001 gives 1,562,501, and twice that
  // is not below the minimum rate.
  halfRateValue = static_cast<int64_t>(static_cast<double>(minSamplingRate) / 2.0 + 1.0);

  // Reference gains: sizes not listed, then 128 ... 65536.
  static constexpr double kManual[kRefGainEntries] = {-126.0, -126.0, -126.0, -119.3, -126.0, -132.0,
                                                      -137.8, -143.5, -150.0, -155.75, -162.0};
  // Index 3 is size 512, so its automatic reference is -44. A list shorter than kRefGainEntries
  // would still compile and leave zeros at the end.
  static constexpr double kAuto[kRefGainEntries] = {-50.0, -50.0, -50.0, -44.0, -50.0, -60.0,
                                                    -66.0, -72.0, -78.0, -80.0, -86.0};
  std::copy(std::begin(kManual), std::end(kManual), refGainSA);
  std::copy(std::begin(kAuto), std::end(kAuto), refGainAutoSA);
  refGainTSA = -62.0;
  refGainAutoTSA = -24.0;

  // One string holds all modes, separated by carriage returns with none at the ends. The names are
  // the ones the AD9361 driver uses.
  gainModes = "manual\rslow_attack\rfast_attack\rhybrid";
  if (modelIndex == 25) ownMaxSamplingRate = 30'720'000;
  setDerivedLimits(70'000'000, 6'000'000'000, 47'000'000, 6'000'000'000, false);

  RXGainMin = RXGainMinDefault = 0.0;
  RXGainMax = RXGainMaxDefault = 73.0;
  // Attenuation is a negative gain: offCWDDS parks an idle chain at this value, and setTXAtt uses
  // TXAttMax as its ceiling when compensating.
  TXAttMin = -89.0;
  TXAttMax = 0.0;
  TXLevelAt0dB = 10.0;
  TXFullScale = RXFullScale = 4096;

  XOCorrUnitLabel = "Hz";
  connStringLabel = "Connection string (URI) override";
  XOCorrLabel = "XO Correction";
  maxConnStringLength = 32;
  optionCaption = "Kernel buffers";
  optionHint = "Enables real-time sampling and triggers.\nTurn off to speed up sweep time";
  TSAParamPriority = 20;
  XOCorrMin = -8000;
  XOCorrMax = 8000;
  // In degrees; getTemp holds back a reading that moves further than this from the last accepted
  // one.
  maxTempJump = 10;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;
  RXGainStep = 1.0;
  iqEditRange[0] = {-100.0, 100.0, 1};
  iqEditRange[1] = {0.0, 255.0, 0};
  iqEditRange[2] = {0.0, 255.0, 0};
  // The rand() state is shared by the whole process, so each call here restarts the sequence for
  // other users as well.
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
}
