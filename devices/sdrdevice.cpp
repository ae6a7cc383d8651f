/*
 * Supplies the behaviour a device has until a more specific class replaces it: many operations
 * just log their name and answer -1, false or an empty value, while a few keep real state. The
 * rates, the receive frequency and the receive buffer size are remembered by their setters. The
 * constructor settles the folders, the registry key and the alternative-defaults file. The range
 * helpers turn a device's limits into the frequencies a user may ask for with a converter in line;
 * setfLORX() checks against the receive limits, so they must be derived before tuning. Log text
 * passes through deviceLog() to the sink given at construction.
 */
#include "devices/sdrdevice.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/levellog.h"
#include "base/parseargument.h"
#include "devices/devicecontext.h"
#include "devices/deviceregistry.h"
#include "platform/folders.h"

namespace {

std::string settingsFolderIn(const std::string& documents) {
  // The trailing separator matters: the constructor appends file names directly to this text.
  return folders::join(documents, "miravolt\\settings\\");
}

}  // namespace

sdrdevice::sdrdevice(const DeviceContext& c)
    : logSink(c.logSink),
      RXConverter(c.rxConverter),
      TXConverter(c.txConverter),
      isRXRole(c.usedAsRX),
      isTXRole(c.usedAsTX),
      modelIndex_(c.model) {
  const int32_t configNumber = c.configNumber;
  programFolder = folders::executableFolder();
  std::error_code ec;
  settingsFolder = settingsFolderIn(folders::personal());
  // The shared documents folder is used when the personal one has no settings directory. The
  // fallback itself is not tested, so settingsFolder may name a directory that does not exist.
  if (!std::filesystem::is_directory(settingsFolder, ec)) settingsFolder = settingsFolderIn(folders::commonDocuments());

  char buf[64];
  // A positive number gives that configuration its own registry key and defaults file, so 2 leads
  // to altdefcfg_2.ini. Zero and negative numbers share the names without a number.
  if (configNumber > 0) {
    std::snprintf(buf, sizeof buf, "\\Software\\kordex\\miravolt_%d", configNumber);
    registryKey = buf;
    std::snprintf(buf, sizeof buf, "altdefcfg_%d.ini", configNumber);
    altDefaultsFile = settingsFolder + buf;
  } else {
    registryKey = "\\Software\\kordex\\miravolt";
    altDefaultsFile = settingsFolder + "altdefcfg.ini";
  }
  // Records the starting limits as the defaults. A class that changes the limits later has to
  // renew these copies itself, as rtlsdrdevice::buildGainTables() does.
  RXGainMinDefault = RXGainMin;
  RXGainMaxDefault = RXGainMax;
  minSamplingRateDefault = minSamplingRate;
}

sdrdevice::~sdrdevice() = default;

// ---- Identity and connection ----

void sdrdevice::logOp(const char* text, const std::string& detail) { deviceLog(getModelName() + text, detail, 10); }

int sdrdevice::listDevices() {
  logOp(" listDevices()");
  // An empty list with a result of 0 means that the search worked and found nothing.
  deviceList.clear();
  return 0;
}

int sdrdevice::connect() {
  logOp(" connect()");
  return -1;
}

void sdrdevice::disconnessione() {
  logOp(" disconnessione()");
  unitOpen = false;
}

std::string sdrdevice::getModelName() { return modelName(modelIndex_); }

int32_t sdrdevice::getDeviceCategory() {
  const DeviceRegistration* r = registration(modelIndex_);
  // A model that is not in the registry counts as an SDR.
  return r ? r->category : kCategorySDR;
}

std::string sdrdevice::getCDeviceDesc() {
  logOp(" getCDeviceDesc()");
  return {};
}

bool sdrdevice::getSNDevice(std::string& serial) {
  logOp(" getSNDevice()");
  // Emptied so that a caller who ignores the result does not go on with an old serial number.
  serial.clear();
  return false;
}

// ---- Reference clock, XO correction, temperatures, front end ----

void sdrdevice::setFreqRef(int64_t f) { logOp(" setFreqRef()", std::to_string(f)); }
void sdrdevice::setXOCorr(int64_t value) { logOp(" setXOCorr()", std::to_string(value)); }

int sdrdevice::setXOCorrection() {
  logOp(" setXOCorrection()");
  // Having nothing to correct counts as success, unlike the operations here that answer -1.
  return 0;
}

bool sdrdevice::getTemp(double&, double&, double&, double&) {
  logOp(" getTemp()");
  return false;
}

int sdrdevice::biasAntenna(bool on) {
  logOp(" biasAntenna()", on ? "1" : "0");
  return -1;
}

int sdrdevice::setAmp(bool on) {
  logOp(" setAmp()", on ? "1" : "0");
  return -1;
}

// ---- RX stream ----

bool sdrdevice::getfSamplingRange(int64_t&, int64_t&) {
  logOp(" getfSamplingRange()");
  return false;
}

int sdrdevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  // Directions 1 and 3 set the transmit rate and any other value sets the receive rate. The number
  // is stored unchecked.
  logOp(" set_sampling_frequency()", std::to_string(rate));
  (dir == 1 || dir == 3 ? txRate_ : rxRate_) = rate;
  return 0;
}

int sdrdevice::get_sampling_frequency(int64_t& rate, bool tx) {
  logOp(" get_sampling_frequency()");
  const int64_t kept = tx ? txRate_ : rxRate_;
  // Zero or less means that no usable rate has been set; the caller's variable is then left as it
  // was.
  if (kept <= 0) return -1;
  rate = kept;
  return 0;
}

int sdrdevice::set_rf_bandwidth(int64_t bw, bool) {
  logOp(" set_rf_bandwidth()", std::to_string(bw));
  return 0;
}

int sdrdevice::setfLORX(int64_t f) {
  deviceLog(getModelName() + " setfLORX()", std::to_string(f), 20);
  // Both ends are allowed. When deriveRXRange() has marked the upper limit with -1, every
  // frequency from 0 up is refused.
  if (f < fminRX || f > fmaxRX) return -1;
  rxLO_ = f;
  return 0;
}

int64_t sdrdevice::getfLORX() {
  logOp(" getfLORX()");
  return rxLO_;
}

int sdrdevice::setfLORXSAAsync(int64_t, bool) {
  logOp(" setfLORXSAAsync()");
  return -1;
}

int sdrdevice::setRXGain(double gain) {
  logOp(" setRXGain()", std::to_string(gain));
  return -1;
}

int sdrdevice::setRXGainMode(const std::string& mode) {
  logOp(" setRXGainMode()", mode);
  return -1;
}

bool sdrdevice::getRXGainRangeFromFreqRange(int64_t, int64_t, double&, double&) {
  logOp(" getRXGainRangeFromFreqRange()");
  return false;
}

int sdrdevice::createRXbuf(int32_t samples, int32_t) {
  logOp(" createRXbuf()", std::to_string(samples));
  // Too small a request is raised, not refused, so the size kept may be larger than the one asked
  // for.
  if (samples < minRXBufferSize) {
    samples = minRXBufferSize;
    logOp(" createRXbuf() to", std::to_string(samples));
  }
  rxBufferSamples_ = samples;
  return 0;
}

void sdrdevice::destroyRXbuf() {
  logOp(" destroyRXbuf()");
  rxBufferSamples_ = 0;
}

int sdrdevice::bufferStabilize() {
  deviceLog(getModelName() + " bufferStabilize()", "", 20);
  return 0;
}

int sdrdevice::readRX(double*, double*, int32_t, bool) { return -1; }

// Builds the complex form on top of readRX(), so a device that supplies just the two-array read
// can serve both kinds of caller. A count of zero or less succeeds without touching the device.
int sdrdevice::readRXComplex(std::complex<double>* out, int32_t count) {
  if (count <= 0) return 0;
  // Kept from call to call to save allocating on each read, and separate for each thread, so
  // concurrent readers do not overwrite each other's samples.
  thread_local std::vector<double> I, Q;
  I.resize(static_cast<size_t>(count));
  Q.resize(static_cast<size_t>(count));
  // A failure is passed on unchanged and leaves out unwritten.
  if (int r = readRX(I.data(), Q.data(), count, false); r != 0) return r;
  for (int32_t k = 0; k < count; ++k) out[k] = {I[static_cast<size_t>(k)], Q[static_cast<size_t>(k)]};
  return 0;
}

int sdrdevice::readRXAsync(double*, double*, int32_t, bool) { return -1; }

// ---- TX and tones ----

int sdrdevice::setfLOTX(int64_t f) {
  deviceLog(getModelName() + " setfLOTX()", std::to_string(f), 20);
  return -1;
}

int64_t sdrdevice::getfLOTX() {
  logOp(" getfLOTX()");
  return txLO_;
}

int sdrdevice::setTXAtt(double att) {
  logOp(" setTXAtt()", std::to_string(att));
  return -1;
}

int sdrdevice::setCW(int32_t toneHz, double, double, double, double) {
  logOp(" setCW()", std::to_string(toneHz));
  return -1;
}

int sdrdevice::donoffCW(bool on) {
  logOp(" donoffCW()", on ? "1" : "0");
  return -1;
}

int sdrdevice::offCWDDS() {
  logOp(" offCWDDS()");
  // Switching off a tone that this class never starts is a success, so clean-up code can call it
  // freely; destroyTXbuf() answers 0 in the same way.
  return 0;
}

bool sdrdevice::getDDSfSamplingRange(int64_t&, int64_t&) {
  logOp(" getDDSfSamplingRange()");
  return false;
}

int sdrdevice::createTXbuf(int32_t samples, bool) {
  logOp(" createTXbuf()", std::to_string(samples));
  return -1;
}

int sdrdevice::destroyTXbuf() {
  logOp(" destroyTXbuf()");
  return 0;
}

int sdrdevice::sendIQ(TXBuffer) { return -1; }

int sdrdevice::saveGENState(int32_t value) {
  logOp(" saveGENState()", std::to_string(value));
  return -1;
}

// ---- Calibration ----

int sdrdevice::getRXIQOffset(double&, double&) { return -1; }
int sdrdevice::setRXIQOffset(double, double) { return -1; }
int sdrdevice::getRXIQOffsetHi(double&, double&) { return -1; }
int sdrdevice::setRXIQOffsetHi(double, double) { return -1; }
int sdrdevice::getTXIQOffset(double&, double&) { return -1; }
int sdrdevice::setTXIQOffset(double, double) { return -1; }
int sdrdevice::getTXCalib(double&, double&) { return -1; }
int sdrdevice::setTXCalib(double, double) { return -1; }
int sdrdevice::setRXCalib(double, double, double, double) { return -1; }

int sdrdevice::setCalibMode(const std::string& mode) {
  logOp(" setCalibMode()", mode);
  return -1;
}

// ---- Second channel ----

int sdrdevice::enable2ndChannel(bool on) {
  // With a single channel both requests fail, switching off included.
  logOp(" enable2ndChannel()", on ? "1" : "0");
  return -1;
}

int sdrdevice::checkTSCVMode(int32_t) { return -1; }
int sdrdevice::readRX2Ch(double*, double*, double*, double*, int32_t, bool) { return -1; }
int sdrdevice::readRXComplex2Ch(std::complex<double>*, std::complex<double>*, int32_t) { return -1; }
int sdrdevice::setRXCalibCh2nd(double, double, double, double) { return -1; }
int sdrdevice::set_rf_bandwidthCh2nd(int64_t, bool) { return -1; }
int sdrdevice::setRXGainCh2nd(double) { return -1; }
int sdrdevice::setRXGainModeCh2nd(const std::string&) { return -1; }
int sdrdevice::setCWCh2nd(int32_t, double, double, double, double) { return -1; }
int sdrdevice::donoffCWCh2nd(bool) { return -1; }
int sdrdevice::setTXAttCh2nd(double) { return -1; }
int sdrdevice::sendIQCh2nd(TXBuffer, TXBuffer) { return -1; }

// ---- Sweep, detectors and spectrometer ----

int sdrdevice::readInputs(double&, double&) { return -1; }
int sdrdevice::startRXSweep(int64_t, int64_t, int32_t) { return -1; }
int sdrdevice::readInputsSweep(double*, double*) { return -1; }
int sdrdevice::readSpectrum(double*, int64_t*, int32_t) { return -1; }

int sdrdevice::setIntegrationTime(double ms) {
  logOp(" setIntegrationTime()", std::to_string(ms));
  return -1;
}

SerialPort* sdrdevice::getComPort(uint8_t&, int32_t&) { return nullptr; }
// The template calls answer -100 instead of the usual -1, so a caller that compares with exactly
// -1 would miss the refusal.
int sdrdevice::importCustomTemplate(const std::string&, std::string&) { return -100; }
int sdrdevice::exportCustomTemplate(const std::string&) { return -100; }

// ---- External modulation ----

std::shared_ptr<extmodthreadbase> sdrdevice::newextmodthread(const std::string&, int32_t, bool, int32_t) {
  logOp(" newextmodthread()");
  // A null pointer is the refusal here, so it must be tested before use.
  return nullptr;
}

int sdrdevice::extModStart(const std::string&, int32_t, bool, int32_t) {
  logOp(" extModStart()");
  return -1;
}

// ---- Registers and console ----

int sdrdevice::modreg(int32_t, int32_t, int32_t) {
  logOp(" modreg()");
  return -1;
}

int sdrdevice::modregb(int32_t, const std::string&, int32_t) {
  logOp(" modregb()");
  // Reports success although nothing is written, where modreg() reports failure.
  return 0;
}

void sdrdevice::stuneLO(uint32_t step) { logOp(" stuneLO()", std::to_string(step)); }

int sdrdevice::device_reg_read(int32_t, uint32_t&) {
  logOp(" device_reg_read()");
  return -1;
}

int sdrdevice::device_reg_write(int32_t, uint32_t) {
  logOp(" device_reg_write()");
  return -1;
}

int sdrdevice::writeRTLReg(int32_t) { return 0; }
int sdrdevice::readDemodReg(int32_t, int32_t, uint8_t*, int32_t) { return -1; }
int sdrdevice::writeDemodReg(int32_t, int32_t, int32_t, int32_t) { return -1; }

// ---- The base's own operations ----

void sdrdevice::deviceLog(const std::string& text, const std::string& detail, int level) {
  // Without a sink, logging does nothing, so a device can be used with none supplied.
  if (logSink) logSink(text, detail, level);
}

void sdrdevice::deviceLogShort(const std::string& text) { deviceLog(text, "", 0); }

std::string sdrdevice::normaliseDecimalSeparator(const std::string& text) { return normalizeDecimalText(text); }

// The converter is subtracted here because receive tuning adds it back: user frequency plus
// converter is what the tuner gets. With limits of 26.5 and 1766 MHz and a converter of 125 MHz,
// the lower end would be -98.5 MHz and is raised to 1 MHz, while the upper end becomes 1641 MHz.
void sdrdevice::deriveRXRange(int64_t devMin, int64_t devMax, int64_t convMin, int64_t convMax) {
  fminRX = devMin - convMin;
  fmaxRX = devMax - convMax;
  if (fminRX < 1) fminRX = 1'000'000;
  if (fmaxRX < 1) fmaxRX = 1'000'000;
  // Done after the raising above, which can push an end past the device. With a converter of 2000
  // MHz and an upper limit of 1766 MHz, 1 MHz would need 2001 MHz, so the end becomes -1, meaning
  // out of reach.
  if (fminRX + convMin > devMax) fminRX = -1;
  if (fmaxRX + convMax > devMax) fmaxRX = -1;
}

// The mirror image of deriveRXRange(): the converter is added here and taken off again in the
// checks. The floor is 1000 Hz instead of 1 MHz, so 47 MHz with a converter of -50 MHz gives 1000.
void sdrdevice::deriveTXRange(int64_t devMin, int64_t devMax, int64_t convMin, int64_t convMax) {
  fminTX = devMin + convMin;
  fmaxTX = devMax + convMax;
  if (fminTX < 1) fminTX = 1000;
  if (fmaxTX < 1) fmaxTX = 1000;
  if (fminTX - convMin > devMax) fminTX = -1;
  if (fmaxTX - convMax > devMax) fmaxTX = -1;
}

// Moves a span whose rate falls between 300001 and minSamplingRate to one the device can run. With
// a ratio of 1.5, a minimum of 915000 and a default minimum of 230000, the dividing rate is
// 307500. A span of 201000 needs 301500 and becomes 153333; a span of 400000 needs 600000 and
// becomes 610000. Rates outside the gap leave the span alone.
int64_t sdrdevice::adjustSpanToMinimumRate(int64_t span) const {
  const double rate = static_cast<double>(span) * rateToSpanRatio;
  if (rate >= 300'001.0 && rate < static_cast<double>(minSamplingRate)) {
    if (rate < static_cast<double>(minSamplingRate - 300'000) / 2.0)
      return static_cast<int64_t>(static_cast<double>(minSamplingRateDefault) / rateToSpanRatio);
    return static_cast<int64_t>(static_cast<double>(minSamplingRate) / rateToSpanRatio);
  }
  return span;
}

int sdrdevice::refGainIndex(int32_t fftSize) {
  // Starts at 1 because 0 is the answer for a size that is not listed. 128 gives 1, 1024 gives 4
  // and 65536 gives 10; a size such as 1000 gives 0.
  int index = 1;
  for (int32_t size = 128; size <= 65536; size *= 2, ++index)
    if (size == fftSize) return index;
  return 0;
}

std::string sdrdevice::deviceSection(int32_t modelIndex) {
  char buf[48];
  // Model 35 gives settings\device_35. Loading and saving both build the name here, so a change of
  // format would cut users off from what they have stored.
  std::snprintf(buf, sizeof buf, "%s\\device_%d", "settings", modelIndex);
  return buf;
}

sdrdevice::LogSink sdrdevice::mainLogSink() {
  // The lambda captures nothing and fetches the main log on each call, so the sink can be copied
  // and kept without being tied to a device.
  return [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
}
