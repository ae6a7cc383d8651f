// The Airspy Mini and R2: listing, connection, rates, tuning, gains, bias,
// console and stream control. Settings and defaults: airspydevice_settings.cpp;
// the stream's writer and readers: airspydevice_stream.cpp.
#include "devices/airspy/airspydevice.h"

#include <cmath>
#include <vector>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/airspy/airspyapi.h"
#include "devices/airspy/airspycommon.h"

// Sets just what listing needs: the model decides which units listDevices keeps, and the sink
// receives its messages. The other fields keep their defaults.
DeviceContext airspydevice::listingContext(int32_t configNumber, int32_t model, LogSink sink) {
  DeviceContext c;
  c.configNumber = configNumber;
  c.model = model;
  c.logSink = std::move(sink);
  return c;
}

airspydevice::airspydevice(const DeviceContext& c) : sdrdevice(c), lib(airspyLib()) {
  modelIndex = c.model;
  autoTXCalib = c.autoCalib;
  settings = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  // The context's values are assigned after the settings are loaded, so they win where both set
  // the same member. The ring is configured last, taking bufrefillTimeout as it stands after
  // loadSettings and setDefaults.
  loadSettings();
  CurveCorrRXIni = c.rxCurve;
  deviceDesc = c.descriptor;
  ConnectionStringOverride = c.connectionOverride;
  xo_correction = static_cast<int32_t>(c.xoCorrection);
  usb = c.usbBackend;
  setDefaults();
  ring.setParams({16, minRXBufferSize, bufrefillTimeout});
}

airspydevice::~airspydevice() {
  // A unit still open (a power-on that failed after opening it) is closed,
  // its stream first, so that the library calls nothing of ours afterwards.
  if (dev) {
    if (lib.is_streaming(dev) == 1) lib.stop_rx(dev);
    lib.close(dev);
    dev = nullptr;
  }
}

void airspydevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog(text, detail, level);
}

int airspydevice::libFailure(const char* format, int result) {
  log(numformat::printf(format, lib.errorName(result).c_str(), result), "", 1);
  return -1;
}

// ---------------------------------------------------------------- identity

std::string airspydevice::getModelName() {
  switch (modelIndex) {
    case 32: return "Airspy Mini";
    case 33: return "Airspy R2";
    default: return "AirSpy";
  }
}

std::string airspydevice::getCDeviceDesc() {
  log("airspydevice getCDeviceDesc()");
  return dev ? deviceDesc : std::string();
}

bool airspydevice::getSerial(std::string& serial) {
  if (!dev) {
    serial.clear();
    return false;
  }
  serial = numformat::printf("0x%llX", static_cast<unsigned long long>(serialNumber));
  return true;
}

// Opens each listed unit briefly to read its version text, which tells the models apart, and
// closes it before going on. A unit that cannot be opened or read, or that belongs to the other
// model, is skipped without failing the listing. The result is the number of lines put into
// deviceList.
int airspydevice::listDevices() {
  deviceList.clear();
  listingHint.clear();
  if (!lib.loaded) return 0;
  uint64_t serials[16] = {};
  const int n = lib.list_devices(serials, 16);
  if (n < 0) {
    log(numformat::printf("Airspy init failed, result=%d, %s", n, lib.errorName(n).c_str()), "", 1);
    return 0;
  }
  // The second word of the version text must match this mark, and the third goes into the listing
  // line as the firmware. For a model index other than 32 or 33 there is no mark, so no unit is
  // listed.
  const char* want = modelIndex == 32 ? "MINI" : modelIndex == 33 ? "NOS" : nullptr;
  parseargument splitter;
  for (int i = 0; i < n && i < 16; ++i) {
    airspy_device* d = nullptr;
    if (lib.open_sn(&d, serials[i]) != 0 || !d) continue;
    char version[256] = {};
    // Asking for 255 characters leaves the last byte of the zeroed array as the terminator.
    const int r = lib.version_string_read(d, version, 255);
    lib.close(d);
    if (r != 0) continue;
    FieldBuffers<10, 256> fields;
    if (splitter.splitFields(version, fields.fields(), 10, 256, ' ', 1) != 4) continue;
    if (!want || std::string(fields[1]) != want) continue;
    deviceList.push_back(airspy::listingLine(serials[i], fields[2]));
  }
  // The library does not list a unit it may not open: asked of the bus.
  if (deviceList.empty()) {
    // A backend is created only if the context brought none, and it is kept for later listings.
    if (!usb) usb = makeLibUsbBackend();
    listingHint = usbAccessHint(*usb, kAirspyFamily);
  }
  return static_cast<int>(deviceList.size());
}

// ---------------------------------------------------------------- connection

int64_t airspydevice::xoCorrectionAt(int64_t hz) const {
  // xo_correction is the error in Hz at the reference clock, scaled here in proportion to the
  // frequency. With a 24000000 Hz clock and a correction of 24, a tuner frequency of 240000000
  // gets 240 Hz. The fraction is cut towards zero.
  return static_cast<int64_t>(static_cast<double>(hz) / static_cast<double>(refClock) * xo_correction);
}

void airspydevice::applyRXLimits() {
  constexpr int64_t kLow = 24'000'000, kHigh = 1'700'000'000;
  // The correction grows with frequency, so each end of the tuner's range gets its own offset.
  // tune() adds the converter offset and the correction to a requested frequency, and these limits
  // have to allow for both.
  deriveRXRange(kLow, kHigh, RXConverter - xoCorrectionAt(kLow), RXConverter - xoCorrectionAt(kHigh));
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
}

// Opens the unit, then brings it to a known state: limits, sample format, bias off, gain table,
// and no rate, frequency or gain set. A caller must set the sampling rate before
// get_sampling_frequency answers.
int airspydevice::connect() {
  if (!lib.loaded) return -1;
  const bool overridden = !ConnectionStringOverride.empty();
  // An override replaces the stored description entirely: if it names no serial, the default unit
  // is opened even when the description names one.
  const std::optional<uint64_t> serial =
      airspy::serialFromConnectionText(overridden ? ConnectionStringOverride : deviceDesc);
  const std::string name = getModelName();
  airspy::announceConnecting(*this, name, serial, overridden);
  serialNumber = serial.value_or(0);

  airspy_device* d = nullptr;
  const int r = serial ? lib.open_sn(&d, *serial) : lib.open(&d);
  if (r != 0) {
    log(numformat::printf("Airspy open failed, result=%d, %s", r, lib.errorName(r).c_str()), "", 1);
    airspy::reportOpenFailure(*this, name, r);
    return -1;
  }
  if (!d) {
    log("device NULL");
    return -1;
  }
  // The handle is stored before the setup calls below, so if one of them fails the unit stays open
  // in dev for disconnessione or the destructor to close. The tick starts the guard time that
  // disconnessione waits for.
  dev = d;
  unitOpen = true;
  streamTick = tempo::tickCountMs();
  airspy::announceConnected(*this, name, serial);

  applyRXLimits();
  // Span and centre are derived from the limits, so applyRXLimits has to run first.
  SpanSAFullBand = defaultSpanSA = fmaxRX - fminRX;
  fSAFullBand = defaultCenterSA = fminRX + defaultSpanSA / 2;
  RXGainMin = RXGainMinDefault = 0.0;
  RXGainMax = RXGainMaxDefault = 62.0;

  // Type 0 delivers float I/Q pairs, the form that write() takes.
  if (int e = lib.set_sample_type(dev, 0); e != 0) return libFailure("set sample type failed: %s (%d)\n", e);
  if (int e = lib.set_rf_bias(dev, 0); e != 0) return libFailure("set RF bias failed: %s (%d)\n", e);
  if (int e = lib.set_packing(dev, 0); e != 0) return libFailure("set packing failed: %s (%d)\n", e);
  setXOCorrection();
  // The standard table is the fallback for a custom one that does not load. Without either,
  // setRXGain would have no rows to look up, so the connection fails.
  if (loadCustomRXGainTable() != 0) {
    if (int e = loadStandardRXGainTable(); e != 0) {
      deviceLogShort(numformat::printf("loadStandardRXGainTable return error %d", e));
      return -1;
    }
  }
  // These values mean "not set yet": a rate of 0 makes get_sampling_frequency fail, and a gain of
  // -1 keeps setRXGainMode from applying a gain nobody chose.
  samplingRate = 0;
  rxFreq = -1;
  rxGain = -1.0;
  return 0;
}

void airspydevice::disconnessione() {
  log("airspydevice disconnessione()");
  if (!dev) return;
  // The library's thread must not run our callback once the unit is gone.
  if (lib.is_streaming(dev) == 1) stopRX();
  // stopRX renews streamTick, so after a running stream the guard counts from the stop, otherwise
  // from the opening or an earlier stop. With closedevsafems at 2000, a unit idle for 1200 ms
  // waits another 800.
  airspy::waitCloseGuard(streamTick, closedevsafems);
  lib.close(dev);
  dev = nullptr;
  unitOpen = false;
  saveDeviceSettings();
}

// ---------------------------------------------------------------- rates

int airspydevice::readSampleRates(std::vector<uint32_t>& rates) {
  rates.clear();
  uint32_t count = 0;
  // A length of 0 makes the library write the number of rates into the buffer, and the second call
  // then fetches that many.
  if (int e = lib.get_samplerates(dev, &count, 0); e != 0) {
    libFailure("get sample rates available failed: %s (%d)\n", e);
    return -3;
  }
  rates.assign(count, 0);
  if (count > 0) {
    if (int e = lib.get_samplerates(dev, rates.data(), count); e != 0) {
      libFailure("get sample rates failed: %s (%d)\n", e);
      rates.clear();
      return -4;
    }
  }
  return 0;
}

bool airspydevice::getfSamplingRange(int64_t& min, int64_t& max) {
  log("airspydevice getfSamplingRange()");
  if (!dev) return false;
  std::vector<uint32_t> rates;
  // The list runs from highest to lowest, so its ends are the range. These are the hardware's
  // rates: the halved ones lie outside what is reported.
  if (readSampleRates(rates) != 0 || rates.size() < 2) return false;
  min = rates.back();
  max = rates.front();
  log(numformat::printf("min=%lld max=%lld", static_cast<long long>(min), static_cast<long long>(max)), "", 20);
  return true;
}

int airspydevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  log("airspydevice set_sampling_frequency()", std::to_string(rate));
  if (!dev) return -1;
  if (dir != 0 && dir != 2) return -2;
  log("airspydevice getfSamplingRange()");
  std::vector<uint32_t> rates;
  if (int e = readSampleRates(rates); e != 0) return e;
  // The unit must offer exactly the two rates expected for the model. The lower one is twice
  // minSamplingRate because the half-rate stage reaches the minimum from it.
  if (rates.size() != 2 || rates[0] != maxSamplingRate || rates[1] != 2 * minSamplingRate) return -1;

  const int64_t chosen = airspy::chooseRate(rates, rate);
  // A rate above every listed one goes to the library as asked, but only
  // when it fits the call: a cut-off rate would clock something else.
  const std::optional<uint32_t> hz = airspy::asLibraryHz(chosen);
  if (!hz) return -1;
  if (int e = lib.set_samplerate(dev, *hz); e != 0) return libFailure("set sample rate failed: %s (%d)\n", e);

  // The request decides on halving, not the rate chosen for the hardware. If 3000000 is the lowest
  // listed rate, model 32 asked for 1500000 runs the hardware at 3000000, and samplingRate becomes
  // 1500000, the rate readers really get.
  const bool half = (modelIndex == 32 && rate == 1'500'000) ||
                    (modelIndex == 33 && (rate == 5'000'000 || rate == 3'750'000 || rate == 1'250'000));
  // The streaming thread may be inside the filter at this moment, so it is reconfigured only under
  // the ring's lock.
  ring.underLock([&] { halfRate.configure(half); });
  samplingRate = half ? chosen / 2 : chosen;
  return 0;
}

int airspydevice::get_sampling_frequency(int64_t& rate, bool tx) {
  log("airspydevice get_sampling_frequency()");
  if (!dev || tx || samplingRate == 0) return -1;
  rate = samplingRate;
  return 0;
}

// Nothing is sent to the unit: the call just accepts an RX request while one is open.
int airspydevice::set_rf_bandwidth(int64_t bw, bool tx) {
  log("airspydevice set_rf_bandwidth()", std::to_string(bw));
  return dev && !tx ? 0 : -1;
}

// ---------------------------------------------------------------- tuning

int airspydevice::pllLocked() {
  if (!dev) return -1;
  uint8_t v = 0;
  if (lib.r820t_read(dev, 2, &v) != 0) return -2;
  // Bit 0x40 of tuner register 2 is taken as the lock flag.
  return (v & 0x40) ? 1 : 0;
}

// A lock counts only if it still holds 4 ms after it was first seen. Each of up to three rounds
// polls about every 5 ms for 200 ms and then makes that second reading, so a lock arriving just
// after the deadline is still accepted. A failed register read ends the wait at once.
bool airspydevice::waitPllLock() {
  tempo t;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint64_t deadline = t.deadlineMs(200);
    for (int s = pllLocked(); s != 1; s = pllLocked()) {
      if (s < 0) return false;
      t.waitMicroseconds(5000);
      if (t.expiredMs(deadline)) break;
    }
    t.waitMicroseconds(4000);
    const int s = pllLocked();
    if (s == 1) return true;
    if (s < 0) return false;
  }
  return false;
}

int airspydevice::tune(int64_t f, bool noWait) {
  log("airspydevice setfLORX()", std::to_string(f), 20);
  if (!dev) return -1;
  // The converter offset comes first, because the correction depends on the frequency the tuner
  // really runs at, not on the one requested.
  const int64_t lo = f + RXConverter;
  // Beyond 32 bits the tuner would be given another frequency than asked.
  const std::optional<uint32_t> hz = airspy::asLibraryHz(lo + xoCorrectionAt(lo));
  if (!hz) {
    log("airspydevice setfLORX()", "frequency out of range", 1);
    return -1;
  }
  if (int e = lib.set_freq(dev, *hz); e != 0) return libFailure("set freq failed: %s (%d)\n", e);
  // rxFreq changes only once the lock is confirmed, or directly when noWait is set. The ring is
  // emptied after that, so that readers do not get samples taken at the previous frequency.
  if (!noWait && !waitPllLock()) return -1;
  rxFreq = f;
  restartRing();
  return 0;
}

int64_t airspydevice::getfLORX() {
  log("airspydevice getfLORX()");
  return dev ? rxFreq : -1;
}

// ---------------------------------------------------------------- gains

int airspydevice::setRXGain(double gain) {
  if (!dev || !gainTableList) return -1;
  // Converting NaN or infinity to an integer is undefined in C++, so such a gain is logged as 0.
  log(getModelName() + " setRXGain()", std::to_string(static_cast<int64_t>(std::isfinite(gain) ? std::trunc(gain) : 0)));
  IXMLGTType row;
  if (!findGainRow(gainTableList, gain, -1, GainTableScope::AllTables, row)) return -1;
  int lna = 0, mixer = 0, vga = 0;
  // Reading a row may throw, so the three values are fetched before the first library call: a bad
  // row then leaves the gain stages untouched.
  try {
    lna = row.LNA();
    mixer = row.Mixer();
    vga = row.VGA();
  } catch (const GainTableError&) {
    return -1;
  }
  if (int e = lib.set_lna_gain(dev, static_cast<uint8_t>(lna)); e != 0)
    return libFailure("set LNA gain failed: %s (%d)\n", e);
  if (int e = lib.set_mixer_gain(dev, static_cast<uint8_t>(mixer)); e != 0)
    return libFailure("set Mixer gain failed: %s (%d)\n", e);
  if (int e = lib.set_vga_gain(dev, static_cast<uint8_t>(vga)); e != 0)
    return libFailure("set VGA gain failed: %s (%d)\n", e);
  // Recorded only after the three stages accepted their values, since setRXGainMode applies this
  // gain again when the AGC is switched off.
  rxGain = gain;
  return 0;
}

int airspydevice::setRXGainMode(const std::string& mode) {
  if (!dev) return -1;
  log("airspydevice setRXGainMode()", mode);
  if (mode == "LNA+Mixer AGC") {
    // The AGC governs the LNA and the mixer only, so the VGA gets a fixed value from VGAsetAGC.
    if (int e = lib.set_vga_gain(dev, static_cast<uint8_t>(VGAsetAGC)); e != 0)
      return libFailure("set VGA gain failed: %s (%d)\n", e);
    if (int e = lib.set_lna_agc(dev, 1); e != 0) return libFailure("set LNA AGC failed: %s (%d)\n", e);
    if (int e = lib.set_mixer_agc(dev, 1); e != 0) return libFailure("set Mixer AGC failed: %s (%d)\n", e);
    return 0;
  }
  // Any other mode text means manual gain. Both AGCs go off first, then the last gain is written
  // again, because the AGC mode had replaced its VGA setting.
  if (int e = lib.set_lna_agc(dev, 0); e != 0) return libFailure("set LNA AGC failed: %s (%d)\n", e);
  if (int e = lib.set_mixer_agc(dev, 0); e != 0) return libFailure("set Mixer AGC failed: %s (%d)\n", e);
  return rxGain != -1.0 ? setRXGain(rxGain) : 0;
}

bool airspydevice::getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
  if (!dev || !gainTableList) return false;
  log(getModelName() + " getRXGainRangeFromFreqRange()");
  return gainRangeForFrequencies(gainTableList, fStart, fStop, min, max);
}

// ---------------------------------------------------------------- bias, console

int airspydevice::biasAntenna(bool on) {
  if (!dev) return -1;
  log("airspy DC bias", on ? "on" : "off");
  if (int e = lib.set_rf_bias(dev, on ? 1 : 0); e != 0) {
    // After a failed call the supply's state is unknown, so getBiasAntenna answers -1, as it does
    // without a unit.
    biasT = -1;
    return libFailure("set DC bias failed: %s (%d)\n", e);
  }
  biasT = on ? 1 : 0;
  return 0;
}

// Passes a value straight to the library call of that name and returns the library's own result,
// or -1 for an unknown name. The driver's record is bypassed: rxGain and biasT keep their former
// values. Only the low 8 bits are passed on.
int airspydevice::modregb(int32_t flag, const std::string& name, int32_t value) {
  log("airspydevice modregb()");
  if (!dev || flag != 0) return -1;
  using Call = int (*)(airspy_device*, uint8_t);
  const struct {
    const char* name;
    Call call;
  } calls[] = {
      {"lna_gain", lib.set_lna_gain},       {"vga_gain", lib.set_vga_gain},
      {"mixer_gain", lib.set_mixer_gain},   {"lna_agc", lib.set_lna_agc},
      {"mixer_agc", lib.set_mixer_agc},     {"linearity_gain", lib.set_linearity_gain},
      {"sensitivity_gain", lib.set_sensitivity_gain}, {"rf_bias", lib.set_rf_bias},
  };
  for (const auto& c : calls)
    if (name == c.name) return c.call(dev, static_cast<uint8_t>(value));
  return -1;
}

// ---------------------------------------------------------------- stream control

int airspydevice::startRX() {
  if (!dev) return -1;
  log("startRX");
  // The library keeps this object's address as the callback's context, so the object must outlive
  // the stream. A successful return does not yet prove that samples flow, hence the wait below
  // with its default limit of 3000 ms.
  if (int e = lib.start_rx(dev, &airspydevice::streamCallback, this); e != 0)
    return libFailure("start RX failed: %s (%d)\n", e);
  if (!airspy::waitStreamingState([this] { return lib.is_streaming(dev); }, true)) {
    log("Start RX timeout!!!", "", 1);
    return -1;
  }
  return 0;
}

int airspydevice::stopRX() {
  if (!dev) return -1;
  log("stopRX");
  if (int e = lib.stop_rx(dev); e != 0) return libFailure("stop RX failed: %s (%d)\n", e);
  const bool stopped = airspy::waitStreamingState([this] { return lib.is_streaming(dev); }, false);
  // Taken even if the wait timed out, so that the guard before closing counts from this attempt.
  streamTick = tempo::tickCountMs();
  if (!stopped) {
    log("Stop RX timeout!!!", "", 1);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- calibration

int airspydevice::getRXIQOffset(double& I, double& Q) {
  // The ring belongs to this object, so the offsets can be read and set without an open unit.
  ring.offsets(I, Q);
  return 0;
}

int airspydevice::setRXIQOffset(double I, double Q) {
  ring.setOffsets(I, Q);
  return 0;
}
