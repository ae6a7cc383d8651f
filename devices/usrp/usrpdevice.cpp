// The USRP and AntSDR units: construction, listing, connection, tuning,
// rates, gains and the second-channel answers. Receiving:
// usrpdevice_rx.cpp; transmitting and file modulation: usrpdevice_tx.cpp;
// settings and defaults: usrpdevice_settings.cpp.
#include "devices/usrp/usrpdevice.h"

#include <cmath>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "base/tempo.h"

namespace {

// The search arguments for the library's device listing, by model index. Null marks a model that
// cannot be listed, and listDevices() then finds nothing.
const char* listingArgs(int32_t model) {
  switch (model) {
    case 26:
    case 34:
    case 37: return "type=b200";
    case 27:
    case 29: return "type=usrp2";
    case 31: return "type=ant,addr=192.168.1.10";
    default: return nullptr;
  }
}

// The transceiver type by model index. 7 stands for a model this class does not know, and
// connect() refuses it.
int transceiverOf(int32_t model) {
  switch (model) {
    case 26:
    case 31: return 2;
    case 27: return 5;
    case 29: return 6;
    case 34:
    case 37: return 3;
    default: return 7;
  }
}

// Fixed six-decimal text for the log lines of gains and attenuations.
std::string num(double v) { return numformat::printf("%.6f", v); }

}  // namespace

// Copies the context's choices and loads the settings, but opens no unit; that is left to
// connect(). harmonicMode has to be settled before RXConverter, whose value depends on it.
usrpdevice::usrpdevice(const DeviceContext& c) : sdrdevice(c) {
  api = usrplib::api();
  deviceDesc = c.descriptor;
  argsOverride = c.connectionOverride;
  xoCorr = c.xoCorrection;
  refFrequency = c.refFrequency;
  customFrameSize = c.realTime;
  calibAuto = c.autoCalib;
  // Both the model and the context must agree; a request for harmonic mode on a model without it
  // is ignored.
  harmonicMode = modelHasHarmonicMode(c.model) && c.harmonicMode;
  txWorkerEnded = c.txWorkerEnded;
  cfgDevice = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  loadSettings();
  // A harmonic tuning reaches above the converter: a positive offset would
  // move the harmonics, so it is dropped.
  RXConverter = harmonicMode && c.rxConverter > 0 ? 0 : c.rxConverter;
  TXConverter = c.txConverter;
  setDefaults();
}

usrpdevice::~usrpdevice() {
  // The worker sends through the library's handles: it ends before they go.
  stopTXWorker(false);
  // Lets go of the streamers, their metadata and the device together; api can be null when the
  // library was not obtained.
  if (api) api->clean(&dev, &rxStreamer, &rxMeta, &txStreamer, &txMeta);
  dev = nullptr;
  closeModFile();
}

void usrpdevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog(text, detail, level);
}

void usrpdevice::logModel(const char* text, const std::string& detail, int level) {
  deviceLog(getModelName() + text, detail, level);
}

// ---------------------------------------------------------------- identity

std::string usrpdevice::getModelName() {
  switch (getModelIndex()) {
    case 26: return "USRP B200mini";
    case 27: return "USRP2 (N210/2920)";
    case 29: return "USRP2 (N210/2920) w/CBX-120";
    case 31: return "AntSDR e200 (UHD)";
    case 34: return "USRP B210";
    case 37: return "USRP B200";
    default: return "unknown";
  }
}

// Fills deviceList with the descriptions the library returns and answers their number. A missing
// library, an unlisted model and a library error all give 0 with an empty list.
int usrpdevice::listDevices() {
  deviceList.clear();
  const char* args = listingArgs(getModelIndex());
  if (!args || !api) return 0;
  constexpr int kEntries = 10, kSize = 1024;
  std::vector<std::vector<char>> buffers(kEntries, std::vector<char>(kSize, '\0'));
  char* table[kEntries];
  // The library wants an array of plain character pointers, so each entry points into a buffer
  // that stays owned by the vector.
  for (int k = 0; k < kEntries; ++k) table[k] = buffers[static_cast<size_t>(k)].data();
  const int n = api->listDevices(table, kEntries, kSize, args);
  // Bounded by both numbers, since the library may report more units than the table holds: with n
  // = 12 only the first 10 are taken.
  for (int k = 0; k < n && k < kEntries; ++k) {
    // Forces an end on the text, so that an entry filled to its last byte can still be read as a
    // string.
    buffers[static_cast<size_t>(k)][kSize - 1] = '\0';
    deviceList.emplace_back(table[k]);
  }
  return n > 0 ? static_cast<int>(deviceList.size()) : 0;
}

// Opens the unit and brings it to a known state: handles, clock, antennas, oscillator correction,
// then tuning. Returns 0 on success and -1 on failure, whatever code the library gave; that code
// appears only in the log.
int usrpdevice::connect() {
  const bool overridden = !argsOverride.empty();
  connectionArgs = overridden ? argsOverride : deviceDesc;
  // The frame size is appended to an override as well, so customFrameSize applies to either source
  // of the arguments.
  if (customFrameSize) connectionArgs += numformat::printf(",recv_frame_size=%d", recvFrameSize);
  const std::string name = getModelName();
  deviceLogShort(numformat::printf(overridden ? "Connecting to %s %s (Connection args override)" : "Connecting to %s %s",
                                   name.c_str(), connectionArgs.c_str()));
  if (!api) {
    deviceLogShort(numformat::printf("Connection to %s %s failed, error %d", name.c_str(), connectionArgs.c_str(), -1));
    deviceLogShort("No SDR devices present?");
    deviceLogShort("Try to select another device with settings utility");
    return -1;
  }
  // Handles of an earlier connection are released first, because connect() below writes new ones
  // into the same members.
  int r = api->clean(&dev, &rxStreamer, &rxMeta, &txStreamer, &txMeta);
  if (r == 0) r = api->connect(&dev, &rxStreamer, &rxMeta, &txStreamer, &txMeta, connectionArgs.c_str());
  if (r != 0) {
    dev = nullptr;
    deviceLogShort(numformat::printf("Connection to %s %s failed, error %d", name.c_str(), connectionArgs.c_str(), r));
    deviceLogShort("No SDR devices present?");
    deviceLogShort("Try to select another device with settings utility");
    return -1;
  }
  deviceLogShort(numformat::printf("Successfull connection to %s %s", name.c_str(), connectionArgs.c_str()));
  transceiverType = transceiverOf(getModelIndex());
  if (transceiverType == 7) {
    deviceLogShort("Transceiver unknown");
    return -1;
  }
  // Comes before any tuning, because xoCorrection() scales by the master clock read here.
  readClockAndLimits();
  if (setAntennas() != 0) return -1;
  if (setXOCorrection() < 0) return -1;
  // -1 means no earlier frequency, so settleAfterHop() does not wait after the first tuning.
  rxLO = previousRXLO = -1;
  // Model 31 is tuned to the lower limits of both directions at once, and a failure of either one
  // fails the connection.
  if (getModelIndex() == 31 && (setfLORX(fminRX) != 0 || setfLOTX(fminTX) != 0)) return -1;
  secondChannel = false;
  // Set only after all the steps above have succeeded.
  unitOpen = true;
  return 0;
}

int usrpdevice::readClockAndLimits() {
  double clock = 0;
  // The bounds keep the cast within int64_t, whose largest value is about 9.223e18, and refuse NaN
  // and rates below 1 Hz. A refused or failed reading leaves masterClock as it was, and connect()
  // goes on.
  if (api->getMasterClockRate(dev, 0, &clock) == 0 && std::isfinite(clock) && clock >= 1.0 && clock < 9.2e18)
    masterClock = static_cast<int64_t>(clock);
  return 0;
}

// Selects the receive and transmit ports of channel 0. The first failure ends the work, so the
// transmit port is not touched when the receive port was refused.
int usrpdevice::setAntennas() {
  int r = api->setRXAntenna(dev, "RX2", 0);
  if (r != 0) {
    log("Set RX antenna error", std::to_string(r), -1);
    return -1;
  }
  r = api->setTXAntenna(dev, "TX/RX", 0);
  if (r != 0) {
    log("Set TX antenna error", std::to_string(r), -1);
    return -1;
  }
  return 0;
}

void usrpdevice::disconnessione() {
  // The worker may be sending: it ends before the library lets the handles go.
  stopTXWorker(false);
  if (api) api->clean(&dev, &rxStreamer, &rxMeta, &txStreamer, &txMeta);
  dev = nullptr;
  // The buffer pointers and the sample count are cleared together with the handles, so none of
  // them describes the closed connection.
  rxBuffer = rxCursor = rxEnd = nullptr;
  txDeviceBuffer = nullptr;
  txDeviceSamples = 0;
  unitOpen = false;
  saveDeviceSettings();
}

// Reads the serial number of the connected unit. On failure the result is false and serial is
// empty, not left at its former value.
bool usrpdevice::getSNDevice(std::string& serial) {
  log("getSNDevice", "", 10);
  serial.clear();
  if (!api || !dev) return false;
  // The buffer has one byte more than the length given to the library, which leaves room for the
  // closing zero.
  char buf[256] = {};
  if (api->getSN(dev, buf, 255, 0) != 0) return false;
  buf[255] = '\0';
  serial = buf;
  return true;
}

// Only single-board models are asked. The one sensor reading goes to both t0 and t1, and the last
// two outputs are left untouched.
bool usrpdevice::getTemp(double& t0, double& t1, double&, double&) {
  if (!isSingleBoard(getModelIndex()) || !api) return false;
  double v = 0;
  const int r = api->getRXSensorDouble(dev, "temp", 0, &v);
  if (r != 0) {
    log("get RX sensor temp error", std::to_string(r), -1);
    return false;
  }
  t0 = t1 = v;
  return true;
}

// ---------------------------------------------------------------- rates

bool usrpdevice::getfSamplingRange(int64_t& min, int64_t& max) {
  double lo = 0, hi = 0;
  const int r = api ? api->getRXfSamplingRange(dev, &lo, &hi, 0) : -1;
  if (r != 0 || !std::isfinite(lo) || !std::isfinite(hi)) {
    log("ER_getRXfSamplingRange error", std::to_string(r), -1);
    return false;
  }
  // Adding 1 before the truncation puts min above the library's lower limit: 195312.5 becomes
  // 195313. The upper limit is cut downwards, so 61440000.7 becomes 61440000 and stays inside.
  min = static_cast<int64_t>(lo + 1.0);
  max = static_cast<int64_t>(hi);
  return true;
}

// Sets the rate of channel 0. dir 0 and 2 mean receive, 1 and 3 transmit; another value changes
// nothing and still returns 0.
int usrpdevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  const bool tx = dir == 1 || dir == 3;
  if (!tx && dir != 0 && dir != 2) return 0;
  const std::string name = getModelName();
  log(numformat::printf(tx ? "%s set_sampling_frequency %lld, TX" : "%s set_sampling_frequency %lld, RX", name.c_str(),
                        static_cast<long long>(rate)),
      "", 10);
  if (!api) return -1;
  int r = 0;
  if (isUSRP2(getModelIndex())) {
    // On the USRP2 models dir 3 succeeds without a library call, so only dir 1 sets their transmit
    // rate.
    if (tx && dir == 3) return 0;
    r = tx ? api->setTXRate(dev, static_cast<double>(rate), 0) : api->setRXRate(dev, static_cast<double>(rate), 0);
  } else if (tx) {
    r = api->setTXRate(dev, static_cast<double>(rate), 0);
  } else {
    r = api->setRXRate(dev, static_cast<double>(rate), 0);
    double back = 0;
    if (r == 0) r = api->getRXRate(dev, &back, 0);
    // The unit may settle on a rate other than the requested one, and more than 1 Hz of difference
    // counts as failure. For a request of 10000000, 10000000.4 passes and 9999998 does not.
    // Written as a negation so that NaN fails too.
    if (r == 0 && !(std::fabs(back - static_cast<double>(rate)) <= 1.0)) {
      log(numformat::printf("Can't set the sampling frequency %lld, device returns %f", static_cast<long long>(rate),
                            back),
          "", -1);
      return -1;
    }
  }
  if (r != 0) {
    log("set_sampling_frequency error", std::to_string(r), -1);
    return -1;
  }
  return 0;
}

// Reads the rate of one direction back from the unit, cut to whole hertz. rate is written only on
// success.
int usrpdevice::get_sampling_frequency(int64_t& rate, bool tx) {
  if (!api) return -1;
  double v = 0;
  const int r = tx ? api->getTXRate(dev, &v, 0) : api->getRXRate(dev, &v, 0);
  if (r != 0 || !std::isfinite(v) || std::fabs(v) >= 9.2e18) {
    log("get_sampling_frequency error", std::to_string(r), -1);
    // A value that cannot be converted is an error even when the library itself reported 0, hence
    // the -1.
    return r != 0 ? r : -1;
  }
  rate = static_cast<int64_t>(v);
  log(tx ? "get_sampling_frequency,out" : "get_sampling_frequency,in", std::to_string(rate), 10);
  return 0;
}

// Sets the analog filter of channel 0 for the single-board and USRP2 models and refuses the
// others. In the transmitter role a single board ignores the requested width, whichever direction
// is asked for.
int usrpdevice::set_rf_bandwidth(int64_t bw, bool tx) {
  const int32_t m = getModelIndex();
  if (!isSingleBoard(m) && !isUSRP2(m)) return -1;
  // The single-board transmitter is cleanest with its widest analog filter.
  if (isSingleBoard(m) && isTXRole) bw = 56'000'000;
  log(tx ? "set_rf_bandwidth,out" : "set_rf_bandwidth,in", std::to_string(bw), 10);
  if (!api) return -1;
  const int r = tx ? api->setTXBandwidth(dev, static_cast<double>(bw), 0)
                   : api->setRXBandwidth(dev, static_cast<double>(bw), 0);
  if (r != 0) {
    log("set_rf_bandwidth error", std::to_string(r), -1);
    return -1;
  }
  return 0;
}

// Derives the range from the transmit rate now in effect, not from fixed limits: at 40000000 it is
// 5000000 to 40000000.
bool usrpdevice::getDDSfSamplingRange(int64_t& min, int64_t& max) {
  logModel(" getDDSfSamplingRange()");
  int64_t rate = 0;
  if (get_sampling_frequency(rate, true) != 0) return false;
  min = rate / 8;
  max = rate;
  return true;
}

// Only a single board whose directions share one sampling rate has something to do here: its
// transmit rate is brought down to 1000000. Other units return 0 unchanged.
int usrpdevice::stopTX() {
  if (isSingleBoard(getModelIndex()) && isSharedSamplingRate() && set_sampling_frequency(1'000'000, 3) != 0)
    return -1;
  return 0;
}

// ---------------------------------------------------------------- tuning

int64_t usrpdevice::xoCorrection(int64_t f) const {
  // Without a known master clock there is nothing to scale by, so the correction is 0.
  if (masterClock == 0) return 0;
  // xoCorr is an error in hertz at the master clock, scaled in proportion to f: with a clock of
  // 40000000 and xoCorr 100, a frequency of 2400000000 is corrected by 6000. Dividing first in
  // long double avoids the overflow an integer product could have.
  const long double v =
      static_cast<long double>(f) / static_cast<long double>(masterClock) * static_cast<long double>(xoCorr);
  if (!std::isfinite(v) || v >= 9.2e18L || v <= -9.2e18L) return 0;
  return static_cast<int64_t>(v);
}

// Gives the oscillator hopDelayMs to settle after a jump larger than maxHop, up or down. tuneRX()
// must store the new rxLO first, since the jump is measured from previousRXLO to it.
void usrpdevice::settleAfterHop() {
  if (previousRXLO >= 0) {
    const int64_t hop = rxLO >= previousRXLO ? rxLO - previousRXLO : previousRXLO - rxLO;
    if (hop > maxHop) tempo::sleepMs(hopDelayMs);
  }
  previousRXLO = rxLO;
}

// Polls the lock sensor until it has read locked loLockCount times in a row. Receive failures give
// -1; transmit separates a zero time-out (-2), a zero count (-3) and an expired wait (-4). A
// sensor error is passed on as the library gave it.
int usrpdevice::waitLOLock(bool tx) {
  if (loLockTimeoutMs == 0) return tx ? -2 : -1;
  if (loLockCount == 0) return tx ? -3 : -1;
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(loLockTimeoutMs));
  int consecutive = 0;
  while (!t.expiredMs(deadline)) {
    uint8_t locked = 0;
    const int r = tx ? api->getTXSensorBool(dev, "lo_locked", 0, &locked)
                     : api->getRXSensorBool(dev, "lo_locked", 0, &locked);
    if (r != 0) return r;
    // One unlocked reading starts the count again. With loLockCount 3, the readings 1, 1, 0, 1, 1,
    // 1 succeed only at the sixth.
    consecutive = locked ? consecutive + 1 : 0;
    if (consecutive == loLockCount) return 0;
  }
  return tx ? -4 : -1;
}

// The common end of setfLORX() and setfLORXSA(). d is the frequency for the hardware, with
// converter, correction and harmonic already worked in.
int usrpdevice::tuneRX(int64_t d) {
  if (!api) return -1;
  const int r = api->setRXFreq(dev, static_cast<double>(d), 0);
  if (r != 0) {
    log("setfLORX error", std::to_string(r), -1);
    return r;
  }
  if (isUSRP2(getModelIndex())) {
    if (int w = waitLOLock(false); w != 0) return w;
  }
  // Reached only after the library accepted the frequency and, on USRP2 models, the lock was seen;
  // until then rxLO keeps the previous tuning.
  rxLO = d;
  settleAfterHop();
  return 0;
}

// Ordinary receive tuning, on the fundamental. The limits apply to f as the caller gives it,
// before the converter offset is added.
int usrpdevice::setfLORX(int64_t f) {
  log("setfLORX", std::to_string(f), 20);
  if (f < fminRX || f > fmaxRX) {
    log("setfLORX out of range", std::to_string(f), -1);
    log(std::to_string(fminRX), std::to_string(fmaxRX), -1);
    return -1;
  }
  // The correction is computed from the converted frequency, because that is what the unit's
  // oscillator has to produce.
  const int64_t g = f + RXConverter;
  if (int r = tuneRX(g + xoCorrection(g)); r != 0) return r;
  harmonic = 1;
  return 0;
}

// Tuning with the wider upper limit fmaxSAHarmonic. In harmonic mode, a frequency above fmaxRX is
// received on a harmonic of a lower oscillator setting.
int usrpdevice::setfLORXSA(int64_t f) {
  log("setfLORXSA", std::to_string(f), 20);
  if (f < fminRX || f > fmaxSAHarmonic) {
    log("setfLORXSA out of range", std::to_string(f), -1);
    log(std::to_string(fminRX), std::to_string(fmaxSAHarmonic), -1);
    return -1;
  }
  // The oscillator then runs at the corrected frequency divided by this factor: if harmonicFactor
  // is 3, a corrected 9000000000 is tuned as 3000000000.
  harmonic = f > fmaxRX && harmonicMode ? harmonicFactor : 1;
  const int64_t g = f + RXConverter;
  return tuneRX((g + xoCorrection(g)) / harmonic);
}

// Transmit tuning. The converter offset is subtracted here, while the receive side adds its own.
// The computed frequency is logged before the range check, so a refused request also shows in the
// log.
int usrpdevice::setfLOTX(int64_t f) {
  const int64_t g = f - TXConverter;
  const int64_t d = g + xoCorrection(g);
  logModel(" setfLOTX()", std::to_string(f), 20);
  logModel(" setfLOTX() computed", std::to_string(d), 20);
  if (f < fminTX || f > fmaxTX || !api) return -1;
  const int r = api->setTXFreq(dev, static_cast<double>(d), 0);
  if (r != 0) return r;
  if (isUSRP2(getModelIndex())) {
    const int w = waitLOLock(true);
    if (w == -4) logModel(" setfLOTX() timeout", std::to_string(f), -1);
    // Passes on the codes of waitLOLock(), so a caller can tell -2, -3 and -4 apart; only the
    // expired wait is logged here.
    return w;
  }
  return 0;
}

// The frequency setfLOTX() would send to the unit for f, computed without tuning or checking the
// limits.
int64_t usrpdevice::getTXDeviceFreq(int64_t f) {
  const int64_t g = f - TXConverter;
  return g + xoCorrection(g);
}

// Asks the unit, not the stored rxLO. The result is the hardware frequency, with converter,
// correction and harmonic still in it; -1 means it could not be read.
int64_t usrpdevice::getfLORX() {
  double v = 0;
  const int r = api ? api->getRXFreq(dev, &v, 0) : -1;
  if (r != 0 || !std::isfinite(v) || std::fabs(v) >= 9.2e18) {
    log("getfLORX error", std::to_string(r), -1);
    return -1;
  }
  return static_cast<int64_t>(v);
}

int64_t usrpdevice::getfLOTX() {
  double v = 0;
  const int r = api ? api->getTXFreq(dev, &v, 0) : -1;
  if (r != 0 || !std::isfinite(v) || std::fabs(v) >= 9.2e18) {
    log("getfLOTX error", std::to_string(r), -1);
    return -1;
  }
  return static_cast<int64_t>(v);
}

// ---------------------------------------------------------------- gains

bool usrpdevice::getRXGainRangeFromFreqRange(int64_t, int64_t, double& min, double& max) {
  // The two frequency arguments are not used: the library's range for channel 0 is returned
  // whatever span is asked for. min and max stay untouched on failure.
  log("getRXGainRangeFromFreqRange", "", 10);
  double lo = 0, hi = 0;
  const int r = api ? api->getRXGainRange(dev, &lo, &hi, 0) : -1;
  if (r != 0) {
    log("Get RX gain range error", std::to_string(r), -1);
    return false;
  }
  log("minRXGain", num(lo), 20);
  log("maxRXGain", num(hi), 20);
  min = lo;
  max = hi;
  return true;
}

int usrpdevice::setRXGain(double gain) {
  log("setRXGain", num(gain), 10);
  if (!api) return -1;
  const int r = api->setRXGain(dev, gain, 0);
  if (r != 0) log("setRXGain error", std::to_string(r), -1);
  return r;
}

// Only the exact text "manual" switches the automatic gain off; any other mode switches it on.
int usrpdevice::setRXGainMode(const std::string& mode) {
  log("setRXGainMode", mode, 10);
  if (!api) return -1;
  const int r = api->setRXAGC(dev, mode == "manual" ? 0 : 1, 0);
  if (r != 0) log("set RX AGC error", std::to_string(r), -1);
  return r;
}

// The gain range is read for the log and does not limit the request, yet failing to read it ends
// the call before the gain is set.
int usrpdevice::setTXAtt(double att) {
  double lo = 0, hi = 0;
  const int rr = api ? api->getTXGainRange(dev, &lo, &hi, 0) : -1;
  if (rr != 0) {
    log("Get TX gain range error", std::to_string(rr), -1);
    return -1;
  }
  log("minTXGain", num(lo), 20);
  log("maxTXGain", num(hi), 20);
  // The library counts gain upwards from 0, so the scale is shifted by its lower end: if TXAttMin
  // is -80, an att of -10 becomes a gain of 70.
  const double gain = att - TXAttMin;
  log(numformat::printf("setTXatt gain=%.2f)", gain), num(att), 10);
  const int r = api->setTXGain(dev, gain, 0);
  if (r != 0) log("setTXGain error", std::to_string(r), -1);
  return r;
}

// ---------------------------------------------------------------- answers

bool usrpdevice::hasNoRXConverter() {
  // True only for models 27 and 31, and only while no converter offset is in use.
  const int32_t m = getModelIndex();
  return RXConverter == 0 && (m == 27 || m == 31);
}

int usrpdevice::setCW(int32_t, double, double, double, double) {
  logModel(" setCW()");
  return 0;
}

// Always answers -1: this class offers no register access through this call.
int usrpdevice::modregb(int32_t, const std::string&, int32_t) {
  logModel(" modregb()");
  return -1;
}

int usrpdevice::getRXIQOffset(double& I, double& Q) {
  // The lock covers both values, so a pair being changed by setRXIQOffset() is not read half old
  // and half new.
  std::lock_guard<std::mutex> g(rxLock);
  I = I_Offset;
  Q = Q_Offset;
  return 0;
}

int usrpdevice::setRXIQOffset(double I, double Q) {
  std::lock_guard<std::mutex> g(rxLock);
  I_Offset = I;
  Q_Offset = Q;
  return 0;
}

int usrpdevice::getTXIQOffset(double& I, double& Q) {
  // The transmit offsets have their own lock, so access to them does not wait for the receive
  // side.
  std::lock_guard<std::mutex> g(txLock);
  I = TX_I_Offset;
  Q = TX_Q_Offset;
  return 0;
}

int usrpdevice::setTXIQOffset(double I, double Q) {
  std::lock_guard<std::mutex> g(txLock);
  TX_I_Offset = I;
  TX_Q_Offset = Q;
  return 0;
}

// ---------------------------------------------------------------- second channel

int usrpdevice::enable2ndChannel(bool on) {
  // The refusals differ: -1 without a connected unit, -2 when either direction has fewer than two
  // channels. Nothing is sent to the unit; the flag opens the Ch2nd methods below, which return -1
  // while it is off.
  if (!dev) return -1;
  if (getRXChannels() < 2 || getTXChannels() < 2) return -2;
  secondChannel = on;
  return 0;
}

int usrpdevice::set_rf_bandwidthCh2nd(int64_t bw, bool tx) {
  if (!secondChannel) return -1;
  log(tx ? "set_rf_bandwidth Ch2nd,out" : "set_rf_bandwidth Ch2nd,in", std::to_string(bw), 10);
  // The last argument selects channel 1. Unlike set_rf_bandwidth(), the requested width is used as
  // given for every model.
  const int r = tx ? api->setTXBandwidth(dev, static_cast<double>(bw), 1)
                   : api->setRXBandwidth(dev, static_cast<double>(bw), 1);
  if (r != 0) {
    log("set_rf_bandwidth error", std::to_string(r), -1);
    return -1;
  }
  return 0;
}

int usrpdevice::setRXGainCh2nd(double gain) {
  if (!secondChannel) return -1;
  log("setRXGain Ch2nd", num(gain), 10);
  const int r = api->setRXGain(dev, gain, 1);
  if (r != 0) log("setRXGain error", std::to_string(r), -1);
  return r;
}

int usrpdevice::setRXGainModeCh2nd(const std::string& mode) {
  if (!secondChannel) return -1;
  log("setRXGainMode 2nd CH", mode, 10);
  const int r = api->setRXAGC(dev, mode == "manual" ? 0 : 1, 1);
  if (r != 0) log("set RX AGC error", std::to_string(r), -1);
  return r;
}

int usrpdevice::setCWCh2nd(int32_t, double, double, double, double) {
  if (!secondChannel) return -1;
  logModel(" setCWCh2nd()");
  return 0;
}

int usrpdevice::donoffCWCh2nd(bool on) {
  if (!secondChannel) return -1;
  logModel(" donoffCWCh2nd()", on ? "1" : "0");
  // txOn2 is changed under the second channel's own lock, apart from txLock.
  std::lock_guard<std::mutex> g(txLock2);
  txOn2 = on;
  return 0;
}

int usrpdevice::setTXAttCh2nd(double att) {
  if (!secondChannel) return -1;
  log("setTXAttCh2nd", num(att), 10);
  // The same shift by TXAttMin as in setTXAtt(), but without reading the gain range first.
  const int r = api->setTXGain(dev, att - TXAttMin, 1);
  if (r != 0) log("setTXGain error", std::to_string(r), -1);
  return r;
}

// Does not use the buffers; the answer only tells whether the second channel is enabled.
int usrpdevice::sendIQCh2nd(TXBuffer, TXBuffer) { return secondChannel ? 0 : -1; }
