// The Airspy HF+: listing, connection, rates, tuning (direct and on the
// worker), gains, AGC, bias, calibration, library DSP, console and stream
// control. Settings and defaults: airspyhfdevice_settings.cpp; the ring's
// writer and readers: airspyhfdevice_stream.cpp.
#include "devices/airspy/airspyhfdevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "base/tempo.h"
#include "devices/airspy/airspyapi.h"
#include "devices/airspy/airspycommon.h"
#include "devices/rtlsdr/retuneworker.h"

// Fills in just what a listing needs; the remaining fields keep the defaults of DeviceContext.
DeviceContext airspyhfdevice::listingContext(int32_t configNumber, int32_t model, LogSink sink) {
  DeviceContext c;
  c.configNumber = configNumber;
  c.model = model;
  c.logSink = std::move(sink);
  return c;
}

// The order matters: the settings object must exist before loadSettings(), and the values taken
// from the context are assigned after the stored settings and defaults, so that neither overwrites
// them.
airspyhfdevice::airspyhfdevice(const DeviceContext& c) : sdrdevice(c), lib(airspyHFLib()) {
  modelIndex = c.model;
  autoTXCalib = c.autoCalib;
  settings = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  loadSettings();
  setDefaults();
  TXConverter = 0;
  deviceDesc = c.descriptor;
  ConnectionStringOverride = c.connectionOverride;
  xo_correction = static_cast<int32_t>(c.xoCorrection);
  noiseInject = c.noiseInject;
  // Hands over minRXBufferSize and bufrefillTimeout as they are now, so the settings and defaults
  // must be in place before this line.
  ring.setParams({16, minRXBufferSize, bufrefillTimeout});
  // Created last, because its jobs run on this object from another thread and use the fields set
  // above.
  worker = std::make_unique<RetuneWorker>([this] { runAsyncJob(); });
}

airspyhfdevice::~airspyhfdevice() {
  // The worker ends first; a unit still open is stopped and closed so that
  // neither the worker nor the library's thread touches a freed object.
  worker.reset();
  // After disconnessione() dev is null and nothing is left to do here. A unit closed on this path
  // does not have its settings saved.
  if (dev) {
    if (lib.is_streaming(dev) == 1) lib.stop(dev);
    lib.close(dev);
    dev = nullptr;
  }
}

void airspyhfdevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog(text, detail, level);
}

// Returns -1 whatever the library's code was, so callers can log and fail in one statement; the
// code itself appears only in the log. The format must take exactly one int.
int airspyhfdevice::libFailure(const char* format, int result) {
  log(numformat::printf(format, result), "", 1);
  return -1;
}

// Uses dev without a test, so callers check it first. They compare the result with 1, which means
// streaming.
int airspyhfdevice::streaming() { return lib.is_streaming(dev); }

// ---------------------------------------------------------------- identity

std::string airspyhfdevice::getModelName() { return modelIndex == 44 ? "Airspy HF +" : "AirSpy HF"; }

std::string airspyhfdevice::getCDeviceDesc() {
  log("airspyhfdevice getCDeviceDesc()");
  return dev ? deviceDesc : std::string();
}

// The number is written in hexadecimal, so 31 gives "0x1F". A unit opened without a known serial
// reports "0x0", since connect() then stores zero.
bool airspyhfdevice::getSerial(std::string& serial) {
  if (!dev) {
    serial.clear();
    return false;
  }
  serial = numformat::printf("0x%llX", static_cast<unsigned long long>(serialNumber));
  return true;
}

// Opens each unit briefly to read its version; one that cannot be opened or read is left out of
// the list. A missing library and a failed listing both return 0, and only the second is logged.
int airspyhfdevice::listDevices() {
  deviceList.clear();
  if (!lib.loaded) return 0;
  uint64_t serials[16] = {};
  const int n = lib.list_devices(serials, 16);
  if (n < 0) {
    log(numformat::printf("airspyhf init failed, result=%d", n), "", 1);
    return 0;
  }
  // The second bound keeps the loop inside the array should the library report more than 16 units.
  for (int i = 0; i < n && i < 16; ++i) {
    airspyhf_device* d = nullptr;
    if (lib.open_sn(&d, serials[i]) != 0 || !d) continue;
    // The buffer is zeroed and one byte longer than the length passed, so the text stays
    // terminated even when it fills all 255.
    char version[256] = {};
    const int r = lib.version_string_read(d, version, 255);
    lib.close(d);
    if (r == 0) deviceList.push_back(airspy::listingLine(serials[i], version));
  }
  return static_cast<int>(deviceList.size());
}

// ---------------------------------------------------------------- connection

int airspyhfdevice::connect() {
  if (!lib.loaded) return -1;
  const bool overridden = !ConnectionStringOverride.empty();
  // A connection override replaces the descriptor completely: if no serial can be read from it,
  // the descriptor is not tried, and lib.open chooses the unit.
  const std::optional<uint64_t> serial =
      airspy::serialFromConnectionText(overridden ? ConnectionStringOverride : deviceDesc);
  const std::string name = getModelName();
  serialNumber = serial.value_or(0);
  airspy::announceConnecting(*this, name, serial, overridden);

  airspyhf_device* d = nullptr;
  const int r = serial ? lib.open_sn(&d, *serial) : lib.open(&d);
  if (r != 0) {
    log(numformat::printf("Airspy open failed, result=%d", r), "", 1);
    airspy::reportOpenFailure(*this, name, r);
    return -1;
  }
  if (!d) {
    log("device NULL");
    return -1;
  }
  // Set before the steps below, because setXOCorrection() does nothing while dev is null.
  dev = d;
  unitOpen = true;
  streamTick = tempo::tickCountMs();
  airspy::announceConnected(*this, name, serial);
  applyDeviceRanges();
  if (setXOCorrection() != 0) return -1;
  // Zero means that no rate has been set on this connection; get_sampling_frequency() fails until
  // set_sampling_frequency() succeeds.
  samplingRate = 0;
  ring.underLock([&] {
    rxFreq = -1;
    rxGain = -1.0;
  });
  return 0;
}

bool airspyhfdevice::waitAsyncTaskCompletion(int limitMs) {
  return worker->waitIdle(std::chrono::milliseconds(limitMs));
}

void airspyhfdevice::disconnessione() {
  log("airspyhfdevice disconnessione()");
  if (!dev) return;
  if (!waitAsyncTaskCompletion(asyncWaitLimitMs)) {
    log(getModelName() + " disconnessione()", "waitAsyncTaskCompletion error", 1);
    // The job uses the unit: it is never closed under it. A job always ends
    // (a tune after its settle time, a read at its time-out).
    worker->waitIdle();
  }
  // Nor is the unit closed while the library's thread still calls us.
  if (streaming() == 1) stopRX();
  // The guard counts from streamTick, which connect() sets and stopRX() renews, so the stream has
  // to be stopped before this wait.
  airspy::waitCloseGuard(streamTick, closedevsafems);
  lib.close(dev);
  dev = nullptr;
  unitOpen = false;
  saveDeviceSettings();
}

// ---------------------------------------------------------------- rates

int airspyhfdevice::readSampleRates(std::vector<uint32_t>& rates) {
  // Asks twice: a length of 0 makes the library return the number of rates, and the second call
  // fills a list of that size. The lock is held for each call but not while a failure is logged.
  rates.clear();
  uint32_t count = 0;
  int e;
  {
    std::lock_guard<std::mutex> lock(libLock);
    e = lib.get_samplerates(dev, &count, 0);
  }
  if (e != 0) {
    libFailure("get sample rates available failed: (%d)\n", e);
    return -3;
  }
  // Still a success, but with an empty list, so callers test the size as well as the result.
  if (count < 2) return 0;
  rates.assign(count, 0);
  {
    std::lock_guard<std::mutex> lock(libLock);
    e = lib.get_samplerates(dev, rates.data(), count);
  }
  if (e != 0) {
    libFailure("get sample rates failed: (%d)\n", e);
    rates.clear();
    return -4;
  }
  return 0;
}

bool airspyhfdevice::getfSamplingRange(int64_t& min, int64_t& max) {
  log("airspyhfdevice getfSamplingRange()");
  if (!dev) return false;
  std::vector<uint32_t> rates;
  if (readSampleRates(rates) != 0 || rates.size() < 2) return false;
  // Relies on the list running from highest to lowest: with 912,000 first and 192,000 last, min is
  // 192,000 and max is 912,000.
  min = rates.back();
  max = rates.front();
  log(numformat::printf("min=%lld max=%lld", static_cast<long long>(min), static_cast<long long>(max)), "", 20);
  return true;
}

int airspyhfdevice::set_sampling_frequency(int64_t rate, int32_t dir) {
  log("airspyhfdevice set_sampling_frequency()", std::to_string(rate));
  if (!dev) return -1;
  // Remembered before the stop below, so that a stream that was running is started again after the
  // change and an idle unit stays idle.
  bool wasStreaming;
  {
    std::lock_guard<std::mutex> lock(libLock);
    wasStreaming = streaming() == 1;
  }
  if (dir != 0 && dir != 2) return -2;
  log("airspyhfdevice getfSamplingRange()");
  std::vector<uint32_t> rates;
  if (int e = readSampleRates(rates); e != 0) return e;
  if (rates.size() < 2) return -1;
  // The unit's own extremes must equal the limits held by the device base; otherwise the request
  // is refused before the stream is touched.
  if (rates.front() != maxSamplingRate || rates.back() != minSamplingRate) return -1;
  const int64_t chosen = airspy::chooseRate(rates, rate);
  const std::optional<uint32_t> hz = airspy::asLibraryHz(chosen);
  if (!hz) return -1;
  if (stopRX() != 0) return -1;
  int e;
  {
    std::lock_guard<std::mutex> lock(libLock);
    e = lib.set_samplerate(dev, *hz);
  }
  if (e != 0) return libFailure("set sample rate failed: (%d)\n", e);
  if (wasStreaming && startRX() != 0) return -1;
  // Keeps the rate picked from the list and not the one requested, so get_sampling_frequency()
  // reports what the library was given.
  samplingRate = chosen;
  log(numformat::printf("airspyhfdevice set_sampling_frequency(), MSPS=%lld, %s", static_cast<long long>(chosen),
                        lib.is_low_if(dev) ? "Low-IF" : "Zero-IF"));
  return 0;
}

int airspyhfdevice::get_sampling_frequency(int64_t& rate, bool tx) {
  log("airspyhfdevice get_sampling_frequency()");
  if (!dev || tx || samplingRate == 0) return -1;
  rate = samplingRate;
  return 0;
}

// Nothing is sent to the unit: any width is accepted for reception while a unit is connected, and
// transmission is refused.
int airspyhfdevice::set_rf_bandwidth(int64_t bw, bool tx) {
  log("airspyhfdevice set_rf_bandwidth()", std::to_string(bw));
  return dev && !tx ? 0 : -1;
}

// ---------------------------------------------------------------- tuning

int airspyhfdevice::tune(int64_t f, bool noSettle) {
  if (!dev) return -1;
  log("airspyhfdevice setfLORX()", std::to_string(static_cast<uint32_t>(f)), 20);
  // The edges themselves are tuned: with the default gap, 31,000,000 goes to the unit and
  // 31,000,001 does not. The test uses the frequency before the converter offset is added.
  if (inGap(f)) {
    // Never tuned: the reads serve the noise floor for this frequency, not
    // the samples of the previous one.
    ring.restart();
    ring.underLock([&] { rxFreq = f; });
    return 0;
  }
  // Only the library sees the converter offset. With RXConverter at 125,000,000, a request for
  // 7,000,000 tunes 132,000,000 while rxFreq becomes 7,000,000.
  const std::optional<uint32_t> hz = airspy::asLibraryHz(f + RXConverter);
  if (!hz) {
    log("airspyhfdevice setfLORX()", "frequency out of range", 1);
    return -1;
  }
  int e;
  {
    std::lock_guard<std::mutex> lock(libLock);
    e = lib.set_freq(dev, *hz);
  }
  if (e != 0) return libFailure("set freq failed: (%d)\n", e);
  // noSettle skips just this wait; the ring is restarted and the frequency recorded in either
  // case.
  if (!noSettle) tempo::sleepMs(SleepAfterSetFreq);
  // What arrived before and during the settle time belongs to the old frequency.
  ring.restart();
  // Recorded after the restart, so whoever sees the new frequency no longer gets samples queued
  // for the old one. A refused tune returns earlier and leaves rxFreq as it was.
  ring.underLock([&] { rxFreq = f; });
  return 0;
}

// Gives the last frequency accepted, including one inside the gap that the unit never received.
// Before the first tune of a connection it is -1, as it is without a unit.
int64_t airspyhfdevice::getfLORX() {
  log("airspyhfdevice getfLORX()");
  return dev ? rxFreq.load() : -1;
}

int airspyhfdevice::setfLORXSAAsync(int64_t f, bool) {
  log(getModelName() + " setfLORXSAAsync()", std::to_string(static_cast<uint32_t>(f)), 20);
  if (!dev) return -1;
  // The job fields are plain variables shared with the worker, so they may be written only while
  // it is idle. A busy worker gives -2 and leaves its job untouched.
  if (worker->enabled()) return -2;
  asyncJob = Job::tune;
  asyncTarget = f;
  return worker->enable() ? 0 : -2;
}

int airspyhfdevice::readRXAsync(double* I, double* Q, int32_t count, bool stabilize) {
  if (worker->enabled()) return -2;
  asyncJob = Job::read;
  asyncResult = 0;
  asyncRead.I = I;
  asyncRead.Q = Q;
  asyncRead.count = count;
  asyncRead.stabilize = stabilize;
  return worker->enable() ? 0 : -2;
}

// Reports 1 while a job runs, then the job's result: 0 or -1 for a tune, the value returned by
// readRX() for a read.
int32_t airspyhfdevice::getAsyncState() { return worker->enabled() ? 1 : asyncResult.load(); }

void airspyhfdevice::runAsyncJob() {
  // A read leaves before libLock is taken, so waiting for samples does not hold up the library
  // calls of other threads.
  if (asyncJob == Job::read) {
    asyncResult = readRX(asyncRead.I, asyncRead.Q, asyncRead.count, asyncRead.stabilize);
    return;
  }
  const int64_t f = asyncTarget;
  // Held to the end of the job, settle time included, so a direct tune() or a gain change waits
  // until this tune is complete. The ring's lock is taken inside it, in the order the class
  // requires.
  std::lock_guard<std::mutex> lib_(libLock);
  if (inGap(f)) {
    ring.underLock([&] { rxFreq = f; });
    asyncResult = 0;
    return;
  }
  const std::optional<uint32_t> hz = airspy::asLibraryHz(f + RXConverter);
  // On any of these failures rxFreq keeps the previous frequency and the caller learns of it
  // through getAsyncState().
  if (!hz || !dev || lib.set_freq(dev, *hz) != 0) {
    asyncResult = -1;
    return;
  }
  tempo::sleepMs(SleepAfterSetFreq);
  ring.restart();
  ring.underLock([&] { rxFreq = f; });
  asyncResult = 0;
}

// ---------------------------------------------------------------- gains

int airspyhfdevice::setRXGain(double gain) {
  if (!dev) return -1;
  // A NaN, an infinity or a huge value cannot be converted to an integer in a defined way, so it
  // becomes -1 and fails the range test below. Other values lose their fraction: 30.7 counts as
  // 30.
  const int64_t g = std::isfinite(gain) && std::fabs(gain) < 1e9 ? static_cast<int64_t>(gain) : -1;
  log(getModelName() + " setRXGain()", std::to_string(g));
  // gain = 6 x (8 - attenuator step) + 6 x LNA, in 6 dB steps from 0 to 54.
  if (g >= 0 && g <= 54 && g % 6 == 0) {
    // From 30 up the LNA supplies 6 dB and the attenuator the rest. A gain of 24 gives step 8 -
    // 24/6 = 4 without the LNA, 30 gives step 4 with it, 54 gives step 0 with it, and 0 gives step
    // 8 without it.
    const bool lna = g >= 30;
    const int step = 8 - static_cast<int>(lna ? g - 6 : g) / 6;
    std::lock_guard<std::mutex> lock(libLock);
    if (int e = lib.set_hf_att(dev, static_cast<uint8_t>(step)); e != 0)
      return libFailure("airspyhf_set_hf_att failed: (%d)\n", e);
    if (int e = lib.set_hf_lna(dev, lna ? 1 : 0); e != 0) return libFailure("airspyhf_set_hf_lna failed: (%d)\n", e);
  }
  // Stored with its fraction and under the ring's lock, because the reads use it. A library
  // failure returns before this line, so the earlier gain stays recorded.
  ring.underLock([&] { rxGain = gain; });
  return 0;
}

int airspyhfdevice::setRXGainMode(const std::string& mode) {
  if (!dev) return -1;
  log("airspyhfdevice setRXGainMode()", mode);
  // One lock spans both library calls, so no other locked call comes between switching the AGC on
  // and choosing its threshold. A mode text that matches none of the three sends nothing and still
  // returns 0.
  std::lock_guard<std::mutex> lock(libLock);
  if (mode == "manual") {
    if (int e = lib.set_hf_agc(dev, 0); e != 0) return libFailure("airspyhf_set_hf_agc failed: (%d)\n", e);
  } else if (mode == "AGC Low" || mode == "AGC High") {
    if (int e = lib.set_hf_agc(dev, 1); e != 0) return libFailure("airspyhf_set_hf_agc failed: (%d)\n", e);
    if (int e = lib.set_hf_agc_threshold(dev, mode == "AGC High" ? 1 : 0); e != 0)
      return libFailure("airspyhf_set_hf_agc_threshold failed: (%d)\n", e);
  }
  return 0;
}

// ---------------------------------------------------------------- stream control

int airspyhfdevice::startRX() {
  if (!dev) return -1;
  // A stream already running counts as success, so callers need not test for it.
  if (streaming() == 1) return 0;
  log("startRX");
  // The library keeps this object's address for its callback, so the object must not go away
  // before the stream is stopped.
  if (int e = lib.start(dev, &airspyhfdevice::streamCallback, this); e != 0)
    return libFailure("start RX failed: (%d)\n", e);
  // A successful start call is not taken as proof of streaming: the state is polled until the
  // library reports it or the wait gives up.
  if (!airspy::waitStreamingState([this] { return streaming(); }, true)) {
    log("Start RX timeout!!!", "", 1);
    return -1;
  }
  return 0;
}

int airspyhfdevice::stopRX() {
  if (!dev) return -1;
  // Stopping an idle unit succeeds and leaves streamTick alone, which lets the rate and DSP
  // changes call this unconditionally.
  if (streaming() != 1) return 0;
  log("stopRX");
  if (int e = lib.stop(dev); e != 0) return libFailure("stop RX failed: (%d)\n", e);
  const bool stopped = airspy::waitStreamingState([this] { return streaming(); }, false);
  // Taken even when the wait ran out, because the guard before closing counts from the last
  // attempt to stop.
  streamTick = tempo::tickCountMs();
  if (!stopped) {
    log("Stop RX timeout!!!", "", 1);
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- front end, calibration

int airspyhfdevice::biasAntenna(bool on) {
  if (!dev) return -1;
  log("airspyhf DC bias", on ? "on" : "off");
  std::lock_guard<std::mutex> lock(libLock);
  // The library may lack this function, in which case its pointer is null and the request is
  // reported as a failure with -1.
  const int e = lib.set_bias_tee ? lib.set_bias_tee(dev, on ? 1 : 0) : -1;
  return e != 0 ? libFailure("set DC bias failed: (%d)\n", e) : 0;
}

int airspyhfdevice::setXOCorrection() {
  // A correction of zero is not sent, and counts as success so that connect() can go on.
  if (xo_correction == 0 || !dev) return 0;
  std::lock_guard<std::mutex> lock(libLock);
  if (int e = lib.set_calibration(dev, xo_correction); e != 0)
    return libFailure("airspyhf_set_calibration failed: (%d)\n", e);
  return 0;
}

int airspyhfdevice::getRXIQOffset(double& I, double& Q) {
  // The fields hold a thousandth of what callers see: a stored 0.005 is returned as 5, and
  // setRXIQOffset() turns 5 back into 0.005. Both offsets are read under one lock, so they belong
  // to the same setting.
  ring.underLock([&] {
    I = I_Offset * 1000.0;
    Q = Q_Offset * 1000.0;
  });
  return 0;
}

int airspyhfdevice::setRXIQOffset(double I, double Q) {
  ring.underLock([&] {
    I_Offset = I * 0.001;
    Q_Offset = Q * 0.001;
  });
  return 0;
}

// The switch is made with the stream stopped, and a stream that was running is started again
// afterwards. Nothing is returned, so a failure shows only in the log.
void airspyhfdevice::setLibDSP(bool on) {
  if (!dev) return;
  bool wasStreaming;
  {
    std::lock_guard<std::mutex> lock(libLock);
    wasStreaming = streaming() == 1;
  }
  // stopRX() waits for the stream to end, so libLock is released before it and taken again for the
  // switch alone.
  if (stopRX() != 0) return;
  int e;
  {
    std::lock_guard<std::mutex> lock(libLock);
    e = lib.set_lib_dsp(dev, on ? 1 : 0);
  }
  if (e != 0) {
    libFailure(on ? "airspyhf_set_lib_dsp to ON: (%d)\n" : "airspyhf_set_lib_dsp to OFF: (%d)\n", e);
    return;
  }
  if (wasStreaming) startRX();
}

// ---------------------------------------------------------------- console

int airspyhfdevice::modregb(int32_t block, const std::string& name, int32_t value) {
  // Passes one console command to the library and returns its code unchanged. The gain commands do
  // not update rxGain, so the reads go on using the gain last given to setRXGain().
  log("airspyhfdevice modregb()");
  if (!dev || block != 0) return -1;
  std::string n = name;
  // The unsigned char parameter matters, since tolower() is undefined for the negative values a
  // plain char can hold.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Keeps the low eight bits only, so 256 arrives as 0.
  const auto v8 = static_cast<uint8_t>(value);
  std::lock_guard<std::mutex> lock(libLock);
  // The console takes whole numbers, so this value is given in tenths: 25 is passed as 2.5.
  if (n == "set_att") return lib.set_att ? lib.set_att(dev, static_cast<float>(value * 0.1)) : -1;
  if (n == "set_calibration") return lib.set_calibration(dev, value);
  if (n == "set_hf_agc") return lib.set_hf_agc(dev, v8);
  if (n == "set_hf_agc_threshold") return lib.set_hf_agc_threshold(dev, v8);
  if (n == "set_hf_att") return lib.set_hf_att(dev, v8);
  if (n == "set_hf_lna") return lib.set_hf_lna(dev, v8);
  if (n == "bias_tee") return lib.set_bias_tee ? lib.set_bias_tee(dev, static_cast<int8_t>(value)) : -1;
  return -1;
}
