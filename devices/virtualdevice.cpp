/*
 * Stands in for a radio without hardware: reads return small random I/Q values at the pace of the
 * chosen sampling rate, transmit blocks are dropped, and most controls only log. The constructor
 * loads the stored settings and then derives the frequency ranges from them and the crystal
 * correction. After connect() has reset the rate, set_sampling_frequency() must come before
 * createRXbuf(), which turns rate and block size into the read period. Both read methods share the
 * pacing deadline and the generator state without a lock, so reads belong on one thread.
 * Disconnecting writes the main user settings back.
 */
#include "devices/virtualdevice.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <system_error>

#include "settings/cfg.h"
#include "devices/storedvalues.h"

namespace {

// The wait sleeps until a margin before the deadline and spins the rest.
// The margin follows how late the scheduler has woken this thread lately
// (a running mean of wake-ups, each counted at most the largest margin, so
// one stall of the machine does not turn the wait into a spin), so delivery stays close to the deadline while the core
// idles for most of a read period.
constexpr int64_t kMinSpinMarginNs = 50'000;
constexpr int64_t kMaxSpinMarginNs = 250'000;
// Added to the mean lateness, so that a wake-up somewhat later than the mean still comes before
// the deadline.
constexpr int64_t kSpinMarginSlackNs = 30'000;

// One 6-bit draw gives a whole complex sample: I from bits 0-2, Q from 3-5.
const std::array<std::complex<double>, 64>& sampleTable() {
  // Built once, on the first call. Each part runs from -4 to 3: index 13 has low bits 5 and high
  // bits 1, which gives I = 1 and Q = -3.
  static const std::array<std::complex<double>, 64> table = [] {
    std::array<std::complex<double>, 64> t{};
    for (int i = 0; i < 64; ++i) t[i] = {static_cast<double>((i & 7) - 4), static_cast<double>((i >> 3) - 4)};
    return t;
  }();
  return table;
}

// An eleventh sample would find only 4 random bits left.
constexpr int kSamplesPerDraw = 10;  // 60 of the 64 bits

// Accepts the text only if all of it is one number that fits 32 bits: "12a" and an empty string
// are refused. On failure, out keeps its value.
bool parseDecimal(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::string truncatedText(double v) {
  // The limit lies just below 2^63, which keeps the cast to long long defined. Larger values, NaN
  // and infinities are shown as 0.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return "0";
  return std::to_string(static_cast<long long>(v));
}

// Advances x on each call, so repeated calls stretch one 64-bit seed into a series of different
// words.
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// k must be from 1 to 63, since a k of 0 would shift right by 64, which is undefined. The
// generator uses 7 and 45.
inline uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Virtualdevice::Virtualdevice(const DeviceContext& c) : sdrdevice(c) {
  rxBufferLength = 0;
  deviceDesc = c.descriptor;
  connectionOverride = c.connectionOverride;
  defaultUnitId = c.defaultUnit;
  // Keeps the low 32 bits, as setXOCorr() does. It has to be set before setDefaults(), which uses
  // it for the range limits.
  xoCorrection = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(c.xoCorrection)));
  settingsStore = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  loadSettings();

  std::random_device rd;
  // random_device gives 32 bits per call, so two draws fill the 64-bit seed.
  uint64_t seed = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  // The generator would return zeros for ever from an all-zero state. Four successive splitmix
  // words are all different, so that state cannot arise here.
  for (uint64_t& s : rng) s = splitmix(seed);
  setDefaults();
  timer = std::make_unique<tempo>();
}

Virtualdevice::~Virtualdevice() = default;

void Virtualdevice::log(const char* op, const std::string& detail, int level) {
  deviceLog(getModelName() + op, detail, level);
}

std::string Virtualdevice::getModelName() {
  return getModelIndex() == kModelIndex ? "Virtual Device" : "Unknown Virtual Device";
}

// ---- Settings ----

void Virtualdevice::loadSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(getModelIndex());
  st.iniPath.clear();
  if (getModelIndex() == kModelIndex) {
    fSA = truncatedHz(st.readFloat(section, "fSA", 432'000'000.0), 432'000'000);
    fGEN = truncatedHz(st.readFloat(section, "fGEN", 432'300'000.0), 432'300'000);
    RXGainSA = st.readFloat(section, "RXGainSA", 0.0);
    TXAttGEN = st.readFloat(section, "TXAttGEN", -50.0);
    SpanSA = truncatedHz(st.readFloat(section, "SpanSA", 1'000'000.0), 1'000'000);
    fCampZeroSpan = truncatedHz(st.readFloat(section, "fCampZeroSpan", 1'000'000.0), 1'000'000);
    ZeroSpanSamplingRateStep = st.readInteger(section, "ZeroSpanSamplingRateStep", 1'000'000);
    // The simulated radio can host the noise-figure analyser, so that its
    // sequence can be walked through without hardware.
    const double nfRef = st.readFloat(section, "NFMaxRXGainRef", 100.0);
    NFMaxRXGainRef = std::isfinite(nfRef) ? nfRef : 100.0;
  }
  std::error_code ec;
  // With the error code argument, a path that cannot be examined counts as missing instead of
  // throwing.
  if (std::filesystem::exists(altDefaultsFile, ec)) st.iniPath = altDefaultsFile;

  SAProcThreadFFTQueueSizeZS = st.readInteger(section, "SAProcThreadFFTQueueSizeZS", 15);
  SAProcThreadFFTQueueSize = st.readInteger(section, "SAProcThreadFFTQueueSize", 15);
  SAProcThreadFFTDropData = st.readBool(section, "SAProcThreadFFTDropData", true);
  SAProcThreadMinBufSize = st.readInteger(section, "SAProcThreadMinBufSize", 8192);
  HfOffsetLO = st.readInteger(section, "HfOffsetLO", 7'000'000);
  HfCW = st.readInteger(section, "HfCW", 2'000'000);
  fBandwidthRXTSA = st.readInteger(section, "fBandwidthRXTSA", 8'000'000);
  fBandwidthRXTSAH = st.readInteger(section, "fBandwidthRXTSAH", 20'000'000);
  fBandwidthTXTSA = st.readInteger(section, "fBandwidthTXTSA", 8'000'000);
  fBandwidthTXTSAH = st.readInteger(section, "fBandwidthTXTSAH", 20'000'000);
  HfSamplingTSA = st.readInteger(section, "HfSamplingTSA", 20'000'000);
  HFFTSizeTSA = st.readInteger(section, "HFFTSizeTSA", 4096);
  nlettureTSAEF = clampReadCount(st.readInteger(section, "nlettureTSAEF", 2));
  fOffsetLO = st.readInteger(section, "fOffsetLO", 1'000'000);
  fCW = st.readInteger(section, "fCW", 2'000'000);
  fWindow = st.readInteger(section, "fWindow", 100'000);
  fBandwidth = st.readInteger(section, "fBandwidth", 8'000'000);
  fSamplingTSA = st.readInteger(section, "fSamplingTSA", 8'000'000);
  FFTSizeTSA = st.readInteger(section, "FFTSizeTSA", 1024);
  fBandwidthTSALSB = st.readInteger(section, "fBandwidthTSALSB", 6'000'000);
  fSamplingTSALSB = st.readInteger(section, "fSamplingTSALSB", 6'000'000);
  fOffsetLOTSALSB = st.readInteger(section, "fOffsetLOTSALSB", 3'000'000);
  fWindowTSALSB = st.readInteger(section, "fWindowTSALSB", 500'000);
  nlettureTSA = clampReadCount(st.readInteger(section, "nlettureTSA", 1));
  nlettureVNA = clampReadCount(st.readInteger(section, "nlettureVNA", 1));

  // Cleared again so that the alternate file applies to the reads above only.
  st.iniPath.clear();
}

void Virtualdevice::setDefaults() {
  RXGainStep = 1.0;
  stabilizeBuffers = 1;
  minRXBufferSize = 2048;
  spanToRateFactor = 2.0;
  samplingRateStep = 1'000'000;
  maxSamplingRate = 60'000'000;
  minSpan = 1'000'000;
  minSamplingRate = 100'000;
  minSamplingRateDefault = minSamplingRate;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;
  TXLevelAt0dB = 10.0;

  // Manual and automatic reference gains: other sizes, then 128 ... 65536.
  static constexpr double kManual[kRefGainEntries] = {-95.0,  -126.0, -126.0, -120.0, -126.0, -132.0,
                                                      -138.0, -144.0, -150.0, -155.0, -162.0};
  static constexpr double kAuto[kRefGainEntries] = {-50.0, -50.0, -50.0, -44.0, -50.0, -60.0,
                                                    -66.0, -72.0, -78.0, -80.0, -86.0};
  for (int i = 0; i < kRefGainEntries; ++i) {
    refGainSA[i] = kManual[i];
    refGainAutoSA[i] = kAuto[i];
  }

  // Must come before the range calls below, because xoCorrectionOffset() returns 0 while the
  // crystal frequency is 0.
  xoFrequency = 40'000'000;
  if (getModelIndex() == kModelIndex) {
    constexpr int64_t kLoMin = 1'000'000, kLoMax = 99'000'000'000;
    // Each limit gets its own correction, because the offset grows with frequency. With a
    // correction of 2 the lower limit is below one crystal step and gets 0, while the upper one
    // spans 2475 steps and gets 4950.
    deriveRXRange(kLoMin, kLoMax, RXConverter - xoCorrectionOffset(kLoMin), RXConverter - xoCorrectionOffset(kLoMax));
    fmaxSAHarmonic = fmaxRX;
    deriveTXRange(kLoMin, kLoMax, TXConverter - xoCorrectionOffset(kLoMin), TXConverter - xoCorrectionOffset(kLoMax));
  }
  // This and the limits below copy the RX and TX ranges, so they have to follow the derive calls.
  maxSpan = fmaxRX - fminRX;
  fminTSA = fminRXTSA = fminSA = fminRX;
  fmaxTSA = fmaxSA = fmaxRX;
  fminTXTSA = fminGEN = fminTX;
  fmaxTXTSA = fmaxGEN = fmaxTX;

  RXGainMin = 0.0;
  RXGainMax = 100.0;
  RXGainMinDefault = RXGainMin;
  RXGainMaxDefault = RXGainMax;
  TXAttMin = -100.0;
  TXAttMax = 0.0;
  TXFullScale = 65536;
  RXFullScale = 65536;
  defaultSpanSA = fmaxSA - fminSA;
  defaultCenterSA = fminSA + defaultSpanSA / 2;
  RXKernelBuffers = 3;
  maxTempJump = 10;

  XOCorrUnitLabel = "Hz";
  connStringLabel = "ID override";
  XOCorrLabel = "XO Correction";
  maxConnStringLength = 32;
  XOCorrMin = -10000;
  XOCorrMax = 10000;
  TSAParamPriority = 20;
  for (IQEditRange& r : iqEditRange) r = {0.0, 0.0, 0};
}

// Uses the same section and keys as loadSettings(), so these values return the next time a device
// is constructed. Frequencies pass through double, which holds whole hertz exactly far beyond the
// range used here.
void Virtualdevice::saveSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(getModelIndex());
  st.iniPath.clear();
  st.writeFloat(section, "fSA", static_cast<double>(fSA));
  st.writeFloat(section, "RXGainSA", RXGainSA);
  st.writeFloat(section, "SpanSA", static_cast<double>(SpanSA));
  st.writeFloat(section, "fGEN", static_cast<double>(fGEN));
  st.writeFloat(section, "TXAttGEN", TXAttGEN);
  st.writeFloat(section, "fCampZeroSpan", static_cast<double>(fCampZeroSpan));
}

// ---- Identity and connection ----

bool Virtualdevice::getIDfromdeviceDesc(const std::string& text, int32_t& number) {
  const size_t at = text.find("ID");
  if (at == std::string::npos) return false;
  const std::string rest = text.substr(at + 2);
  const size_t blank = rest.find(' ');
  std::string part;
  if (blank != std::string::npos && blank > 0) part = rest.substr(0, blank);
  // -1 stands for no number, so a descriptor that really says -1 is refused as well. Without "ID"
  // in the text, number is not touched at all.
  int32_t n = -1;
  if (!parseDecimal(part, n)) n = -1;
  number = n;
  return n != -1;
}

// Counts whole crystal steps only: 100 MHz over a 40 MHz crystal is 2 steps, so a correction of -3
// gives -6. Frequencies below one step get no correction.
int32_t Virtualdevice::xoCorrectionOffset(int64_t frequency) const {
  if (xoFrequency == 0) return 0;
  // Wrapping product: only its low 32 bits are kept anyway.
  const uint64_t steps = static_cast<uint64_t>(frequency / xoFrequency);
  return static_cast<int32_t>(static_cast<uint32_t>(steps * static_cast<uint64_t>(static_cast<int64_t>(xoCorrection))));
}

// There is no tuner to write to; the 0 lets setfLOTX() go on and store the frequency.
int Virtualdevice::writeTXFreq(int64_t) { return 0; }

int Virtualdevice::listDevices() {
  deviceList.clear();
  log(" listDevices");
  deviceList.push_back("ID 1");
  return static_cast<int>(deviceList.size());
}

int Virtualdevice::connect() {
  log(" Connection");
  const bool overridden = !connectionOverride.empty();
  int32_t id = 0;
  if (overridden) {
    // An override wins even when it is not a number: the default unit is then used, not the one in
    // the descriptor.
    unitId = parseDecimal(connectionOverride, id) ? id : defaultUnitId;
  } else {
    unitId = getIDfromdeviceDesc(deviceDesc, id) ? id : defaultUnitId;
  }
  const std::string name = getModelName();
  char line[160];
  std::snprintf(line, sizeof line,
                overridden ? "Connecting to %s %d (Connection string override)" : "Connecting to %s %d",
                name.c_str(), unitId);
  deviceLog(line, "", 0);
  std::snprintf(line, sizeof line, "Successfull connection to %s %d", name.c_str(), unitId);
  deviceLog(line, "", 0);
  // -1 marks that no transmit frequency has been set since connecting. The zero rate below makes
  // reads unpaced until a rate is set and the buffer is created again.
  fLOTX = -1;
  samplingRate = 0;
  connected = true;
  return 0;
}

void Virtualdevice::disconnessione() {
  log(" disconnessione()");
  connected = false;
  saveSettings();
}

std::string Virtualdevice::getCDeviceDesc() {
  log(" getCDeviceDesc()");
  return deviceDesc;
}

bool Virtualdevice::getSerial(std::string& serial) {
  serial = "123";
  return true;
}

// ---- RX ----

int Virtualdevice::createRXbuf(int32_t samples, int32_t) {
  log(" createRXbuf()", std::to_string(samples));
  rxBufferLength = 0;
  if (samples < minRXBufferSize) {
    samples = minRXBufferSize;
    log(" createRXbuf() to", std::to_string(samples));
  }
  // Four bytes per sample hold two 16-bit values, whereas rxBufferLength counts values, two per
  // sample. The nothrow form turns a failed allocation into -1.
  rxBuffer.reset(new (std::nothrow) uint8_t[4 * static_cast<size_t>(samples)]);
  if (!rxBuffer) return -1;
  rxBufferLength = 2 * samples;
  // A rate of 0 (connected, no rate set yet) reads unpaced instead of dividing by zero.
  if (samplingRate > 0) {
    // The time one block lasts: 10,000 samples at 3,000,000 per second take 3333.3 us, cut to
    // 3333. The limit below is tested before the cast, which is undefined for values beyond 32
    // bits.
    const double us = 1.0 / (static_cast<double>(samplingRate) / samples) * 1'000'000.0;
    readPeriodUs = us >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(us);
  } else {
    readPeriodUs = 0;
  }
  // Starts the clock here, so the first read already waits for its block to fill up.
  readDeadline = timer->deadlineMicroseconds(readPeriodUs);
  return 0;
}

void Virtualdevice::destroyRXbuf() {
  log(" destroyRXbuf()");
  rxBuffer.reset();
}

// Only stores the rate. The read period does not change until createRXbuf() runs again.
int Virtualdevice::set_sampling_frequency(int64_t rate, int32_t) {
  log(" set_sampling_frequency()", std::to_string(rate));
  samplingRate = rate;
  return 0;
}

// Returns -1 and leaves the caller's rate unset, so the result must be checked before the rate is
// used.
int Virtualdevice::get_sampling_frequency(int64_t&, bool) {
  log(" get_sampling_frequency()");
  return -1;
}

// Holds a read back until its block would have been received, then sets the next deadline. Each
// pass measures the time left again, so an early wake-up only leads to another sleep or spin.
void Virtualdevice::paceRead() {
  if (readPeriodUs > 0) {
    ClockSource& clk = clockSource();
    const int64_t ticksPerUs = timer->ticksPerMicrosecond > 0 ? timer->ticksPerMicrosecond : 1000;
    while (readDeadline >= 0 && !timer->expiredMicroseconds(readDeadline)) {
      const int64_t now = clk.monotonicNs();
      // Converts ticks to nanoseconds, multiplying first so that no precision is lost. At 1000
      // ticks per microsecond the difference is unchanged.
      const int64_t leftNs = (readDeadline - now) * 1000 / ticksPerUs;
      // A mean lateness of 60,000 ns gives a margin of 90,000 ns. A mean of 0 would give 30,000,
      // which is raised to the minimum of 50,000.
      const int64_t margin = std::clamp(wakeLatencyNs + kSpinMarginSlackNs, kMinSpinMarginNs, kMaxSpinMarginNs);
      if (leftNs > margin) {
        const int64_t sleepNs = leftNs - margin;
        clk.sleepNs(sleepNs);
        const int64_t late = clk.monotonicNs() - (now + sleepNs);
        // Moves the mean an eighth of the way to the new value: from 40,000 ns, a wake-up 120,000
        // ns late takes it to 50,000.
        wakeLatencyNs += (std::clamp<int64_t>(late, 0, kMaxSpinMarginNs) - wakeLatencyNs) / 8;
      } else {
        clk.relax();
      }
    }
  }
  // Built from the period alone and not from the old deadline, so a late reader does not get a
  // burst of faster reads to catch up.
  readDeadline = timer->deadlineMicroseconds(readPeriodUs);
}

uint64_t Virtualdevice::nextRandom() {
  // xoshiro256**: every bit is usable, and it costs a few cycles per 10 samples.
  const uint64_t result = rotl(rng[1] * 5, 7) * 9;
  // Saved now because rng[1] is overwritten before this value is used. The XOR steps that follow
  // build on each other, so their order is part of the generator.
  const uint64_t t = rng[1] << 17;
  rng[2] ^= rng[0];
  rng[3] ^= rng[1];
  rng[1] ^= rng[2];
  rng[0] ^= rng[3];
  rng[2] ^= t;
  rng[3] = rotl(rng[3], 45);
  return result;
}

// Fills the block ten samples per draw by table lookup. A count of 2048 takes 204 full draws for
// 2040 samples and one more draw for the last 8.
int Virtualdevice::readRXComplex(std::complex<double>* out, int32_t count) {
  paceRead();
  const auto& table = sampleTable();
  int32_t i = 0;
  for (; i + kSamplesPerDraw <= count; i += kSamplesPerDraw) {
    uint64_t r = nextRandom();
    for (int k = 0; k < kSamplesPerDraw; ++k, r >>= 6) out[i + k] = table[r & 63];
  }
  // At most nine samples remain, needing 54 bits, so a single draw is enough.
  for (uint64_t r = nextRandom(); i < count; ++i, r >>= 6) out[i] = table[r & 63];
  return 0;
}

int Virtualdevice::readRX(double* I, double* Q, int32_t count, bool) {
  paceRead();
  int32_t i = 0;
  uint64_t r = 0;
  for (int left = 0; i < count; ++i, r >>= 6, --left) {
    if (left == 0) {
      r = nextRandom();
      left = kSamplesPerDraw;
    }
    I[i] = static_cast<double>(static_cast<int>(r & 7) - 4);
    Q[i] = static_cast<double>(static_cast<int>((r >> 3) & 7) - 4);
  }
  return 0;
}

int Virtualdevice::bufferStabilize() {
  log(" bufferStabilize()", "", 20);
  tempo::sleepMs(1);
  return 0;
}

// ---- Tuning ----

int64_t Virtualdevice::getTXDeviceFreq(int64_t f) {
  const int64_t d = f - TXConverter;
  return d + xoCorrectionOffset(d);
}

int Virtualdevice::setfLOTX(int64_t f) {
  log(" setfLOTX()", std::to_string(f), 20);
  const int64_t d = getTXDeviceFreq(f);
  log(" setfLOTX() computed", std::to_string(d), 20);
  // The limits apply to the requested frequency, but the corrected device frequency is what gets
  // stored and what getfLOTX() returns. A refused or failed call keeps the previous one.
  if (f < fminTX || f > fmaxTX) return -1;
  if (int rc = writeTXFreq(d); rc != 0) return rc;
  fLOTX = d;
  return 0;
}

int64_t Virtualdevice::getfLOTX() {
  log(" getfLOTX()");
  return fLOTX;
}

// Takes effect at the next setfLOTX(). The stored transmit frequency and the ranges from
// setDefaults() are not recalculated.
void Virtualdevice::setXOCorr(int64_t value) {
  log(" setXOCorr()", std::to_string(value));
  xoCorrection = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// ---- TX: accepted and discarded ----

int Virtualdevice::createTXbuf(int32_t samples, bool) {
  log(" createTXbuf()");
  txBufferLength = 0;
  // A negative count would turn into a huge size_t below. With 0 the allocation still yields a
  // non-null pointer, so TXBufReady() reports true.
  if (samples < 0) samples = 0;
  txBuffer.reset(new (std::nothrow) uint8_t[4 * static_cast<size_t>(samples)]);
  if (!txBuffer) return -1;
  txBufferLength = 2 * samples;
  return 0;
}

bool Virtualdevice::TXBufReady() {
  log(" TXBufReady()");
  return txBuffer != nullptr;
}

int Virtualdevice::destroyTXbuf() {
  log(" destroyTXbuf()");
  txBuffer.reset();
  return 0;
}

// Drops the block and reports success, whether or not a TX buffer exists.
int Virtualdevice::sendIQ(TXBuffer) {
  log(" sendIQ()");
  return 0;
}

// Succeeds without opening the file, so a wrong file name is not noticed here.
int Virtualdevice::extModStart(const std::string&, int32_t, bool, int32_t) {
  log(" extModStart()");
  return 0;
}

// ---- Operations that only log ----

int Virtualdevice::setCW(int32_t, double, double, double, double) {
  log(" setCW()");
  return 0;
}

int Virtualdevice::donoffCW(bool on) {
  log(" donoffCW()", on ? "1" : "0");
  return 0;
}

// The gain is logged but not kept, so it does not change the level of the random samples.
int Virtualdevice::setRXGain(double gain) {
  log(" setRXGain()", truncatedText(gain));
  return 0;
}

int Virtualdevice::setRXGainMode(const std::string& mode) {
  log(" setRXGainMode()", mode);
  return 0;
}

int Virtualdevice::setTXAtt(double) {
  log(" setTXAtt()");
  return 0;
}

// Keeps no running state: the read methods deliver samples whether or not this was called.
int Virtualdevice::startRX() {
  log(" startRX()");
  return 0;
}

int Virtualdevice::stopRX() {
  log(" stopRX()");
  return 0;
}

// Reports both inputs as 0 and, unlike its neighbours, writes no log line.
int Virtualdevice::readInputs(double& level, double& level2) {
  level = 0.0;
  level2 = 0.0;
  return 0;
}

// ---- Refused ----

int Virtualdevice::modregb(int32_t, const std::string&, int32_t) {
  log(" modregb()");
  return -1;
}

