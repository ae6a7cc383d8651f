// The Airspy HF+'s own settings (its section of the settings store, the
// alternative-defaults file for all but the last-used values) and the
// values it gives the device base.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "settings/cfg.h"
#include "devices/airspy/airspycommon.h"
#include "devices/airspy/airspyhfdevice.h"
#include "devices/storedvalues.h"

// Reads in two phases. The first six values come from the device's own section with iniPath empty,
// then iniPath may point at altDefaultsFile for the rest, and it is cleared again at the end. A
// new setting must therefore be read in the phase that matches the file it belongs to.
void airspyhfdevice::loadSettings() {
  cfg& st = *settings;
  const std::string s = deviceSection(modelIndex);
  // A path left over from an earlier use would send the last-used values to the wrong file.
  st.iniPath.clear();
  // The default is passed twice, once for a missing key and once for a stored value that is not
  // finite.
  const double i = finiteOr(st.readFloat(s, "I_Offset", 0.0), 0.0);
  const double q = finiteOr(st.readFloat(s, "Q_Offset", 0.0), 0.0);
  // read() and saveDeviceSettings() take both offsets under this lock, so they are written as one
  // pair. The store is read beforehand to keep the lock short.
  ring.underLock([&] {
    I_Offset = i;
    Q_Offset = q;
  });
  // Frequencies are stored as floating point but kept as whole hertz.
  fSA = truncatedHz(st.readFloat(s, "fSA", 10'000'000.0), 10'000'000);
  SpanSA = truncatedHz(st.readFloat(s, "SpanSA", 729'000.0), 729'000);
  RXGainSA = finiteOr(st.readFloat(s, "RXGainSA", 36.0), 36.0);
  fCampZeroSpan = truncatedHz(st.readFloat(s, "fCampZeroSpan", 912'000.0), 912'000);

  std::error_code ec;
  // The error-code form of is_regular_file does not throw. When the file is absent or cannot be
  // examined, iniPath stays empty and the values below come from the same place as those above.
  if (std::filesystem::is_regular_file(altDefaultsFile, ec)) st.iniPath = altDefaultsFile;
  // read() uses this both as the threshold for small samples and as the amplitude of the noise it
  // makes.
  MinNoiseTh = std::clamp(finiteOr(st.readFloat(s, "MinNoiseTh", 5e-07), 5e-07), 0.0, 1.0);
  SleepAfterSetFreq = std::clamp(st.readInteger(s, "SleepAfterSetFreq", 64), 0, 10'000);
  // The lower bound of 1 keeps a stored zero or negative number from becoming a queue size; 5000
  // would become 1024.
  SAProcThreadFFTQueueSizeZS = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSizeZS", 127), 1, 1024);
  SAProcThreadFFTQueueSize = std::clamp(st.readInteger(s, "SAProcThreadFFTQueueSize", 15), 1, 1024);
  SAProcThreadFFTDropData = st.readBool(s, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = std::clamp(st.readInteger(s, "SAProcThreadMinBufSize", 8192), 1, 1 << 24);
  ZeroSpanSamplingRateStep = std::clamp(st.readInteger(s, "ZeroSpanSamplingRateStep", 100'000), 1, 100'000'000);
  closedevsafems = std::clamp(st.readInteger(s, "closedevsafems", 3000), 0, 60'000);

  // Ties a member to its key and default, so that one loop can load the plain integers. The key
  // must stay as it is, or values already stored under it are no longer found.
  struct IntKey {
    int32_t* field;
    const char* key;
    int def;
  };
  const IntKey ints[] = {
      {&HfOffsetLO, "HfOffsetLO", 114'000},          {&HfCW, "HfCW", 228'000},
      {&fBandwidthRXTSA, "fBandwidthRXTSA", 912'000}, {&fBandwidthRXTSAH, "fBandwidthRXTSAH", 912'000},
      {&fBandwidthTXTSA, "fBandwidthTXTSA", 912'000}, {&fBandwidthTXTSAH, "fBandwidthTXTSAH", 912'000},
      {&HfSamplingTSA, "HfSamplingTSA", 912'000},     {&HFFTSizeTSA, "HFFTSizeTSA", 1024},
      {&fOffsetLO, "fOffsetLO", 114'000},            {&fCW, "fCW", 228'000},
      {&fWindow, "fWindow", 50'000},                 {&fBandwidth, "fBandwidth", 912'000},
      {&fSamplingTSA, "fSamplingTSA", 912'000},       {&FFTSizeTSA, "FFTSizeTSA", 1024},
      {&fBandwidthTSALSB, "fBandwidthTSALSB", 56'000'000}, {&fSamplingTSALSB, "fSamplingTSALSB", 60'000'000},
      {&fOffsetLOTSALSB, "fOffsetLOTSALSB", 22'000'000}, {&fWindowTSALSB, "fWindowTSALSB", 500'000},
      {&nlettureTSA, "nlettureTSA", 2},              {&nlettureTSAEF, "nlettureTSAEF", 2},
      {&nlettureVNA, "nlettureVNA", 2},              {&WindowTypeTSA, "WindowTypeTSA", 6},
  };
  // No range is applied here: a stored number reaches its field as it stands. A field that needs
  // limits has to be corrected after the loop, as the read counts are.
  for (const IntKey& k : ints) *k.field = st.readInteger(s, k.key, k.def);
  for (int32_t* n : {&nlettureTSA, &nlettureTSAEF, &nlettureVNA}) *n = clampReadCount(*n);
  NFMaxDUTGainAtMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRef", 28.6), 28.6);
  NFMaxDUTGainAtMaxRXGainRefPerdB = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefPerdB", 0.5), 0.5);
  NFMaxDUTGainAtMaxRXGainRefBw = finiteOr(st.readFloat(s, "NFMaxDUTGainAtMaxRXGainRefBw", 1'500'000.0), 1'500'000.0);
  NFMaxRXGainRef = finiteOr(st.readFloat(s, "NFMaxRXGainRef", 62.0), 62.0);
  bufrefillTimeout = std::clamp(st.readInteger(s, "bufrefillTimeout", 1000), 1, 600'000);
  // The settings object outlives this call, so a path left set would also steer later accesses to
  // the alternative file.
  st.iniPath.clear();
}

// Copies both offsets under the ring's lock so that the saved pair belongs together, and writes
// the store only after the lock is released.
void airspyhfdevice::saveDeviceSettings() {
  double i, q;
  ring.underLock([&] {
    i = I_Offset;
    q = Q_Offset;
  });
  airspy::saveLastUsedValues(*settings, deviceSection(modelIndex), i, q, *this);
}

// Sets the limits that follow from the converter setting. deriveRXRange() must run first, because
// every frequency and span below is computed from fminRX and fmaxRX.
void airspyhfdevice::applyDeviceRanges() {
  deriveRXRange(77'000, 260'000'000, RXConverter, RXConverter);
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
  // With fminRX at 77'000 and fmaxRX at 260'000'000 the span is 259'923'000, and the centre on the
  // next line is 77'000 + 129'961'500 = 130'038'500.
  SpanSAFullBand = defaultSpanSA = fmaxRX - fminRX;
  fSAFullBand = defaultCenterSA = fminRX + defaultSpanSA / 2;
  RXGainMin = RXGainMinDefault = 0.0;
  RXGainMax = RXGainMaxDefault = 54.0;
}

void airspyhfdevice::setDefaults() {
  minRXBufferSize = 2048;
  minSamplingRate = minSamplingRateDefault = 192'000;
  maxSamplingRate = 912'000;
  rateToSpanRatio = 1.25;
  // Needs the two values set just above: 192'000 / 1.25 gives a smallest span of 153'600.
  minSpan = static_cast<int64_t>(static_cast<double>(minSamplingRate) / rateToSpanRatio);
  maxSpan = 260'000'000;
  samplingRateStep = 100'000;
  RXGainStep = 6.0;
  // One string holds the three mode names, separated by carriage returns.
  gainModes = "manual\rAGC Low\rAGC High";
  XOCorrMin = -1'000'000;
  XOCorrMax = 1'000'000;
  XOCorrLabel = "Calibration";
  XOCorrUnitLabel = "ppb";
  connStringLabel = "Device SN override";
  maxConnStringLength = 32;
  iqEditRange[0] = {-100.0, 100.0, 3};
  sampleScale = 4.76e-06;
  RXKernelBuffers = 3;
  TSAParamPriority = 10;
  // The same derivation as in applyDeviceRanges(), which additionally sets the default span, the
  // centre and the gain limits.
  deriveRXRange(77'000, 260'000'000, RXConverter, RXConverter);
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;

  // Without effect: the receiver cannot transmit.
  fminTX = 47'000'000;
  fmaxTX = 6'000'000'000;
  fminGEN = 50'000'000;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;
  TXFullScale = 65536;
  RXFullScale = 65536;
  // Bounds of the receive gap, 31 MHz to 64 MHz. For a frequency that inGap() accepts, read()
  // delivers made-up noise instead of samples from the ring.
  gapStart = 31'000'000;
  gapEnd = 64'000'000;

  // Reference levels: sizes not listed, then 128 ... 65536; the tracking pair last.
  static constexpr double kManual[kRefGainEntries] = {-38, -38, -38, -32, -38, -44, -50, -56, -62, -68, -74};
  // Both tables share one index: 0 for unlisted sizes, 1 for 128, 2 for 256, up to 10 for 65536.
  // Size 1024 is entry 4, giving -38 manual and 38 automatic, the same as for unlisted sizes.
  static constexpr double kAuto[kRefGainEntries] = {38, 38, 30, 44, 38, 28, 22, 16, 10, 8, 2};
  std::copy(std::begin(kManual), std::end(kManual), refGainSA);
  std::copy(std::begin(kAuto), std::end(kAuto), refGainAutoSA);
  refGainTSA = 25.0;
  refGainAutoTSA = 100.0;

  // The reads draw from this generator under the same lock, so seeding it without the lock would
  // race with them. The clock value makes the sequence differ between runs.
  std::lock_guard<std::mutex> lock(noiseLock);
  noise.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
}
