// The fake libairspy: the calls the driver and the start-up probe make.
#include "fakeairspy.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Answers libairspy's C calls from one shared FakeAirspy object, where a test sets units, rates
// and failures and reads back what the driver did. A call that can fail goes through record()
// first, and a nonzero forced result ends it before it changes that state. Opening ties a new
// handle to a unit's index, which the version read looks up; the rate, frequency and gain calls
// ignore their handle. Starting stores the callback and, when an antenna is set, runs a thread
// that fills and pushes packets until the stop.
FakeAirspy& fake() {
  static FakeAirspy f;
  return f;
}

// Guards handleUnits(), which holds indexes into units, so units must not shrink or be reordered
// while a handle is open.
std::mutex handleLock;
std::map<airspy_device*, size_t>& handleUnits() {
  static std::map<airspy_device*, size_t> m;
  return m;
}

// Gives the serial as it appears in the call record: upper-case digits without leading zeros, as
// in "airspy_open_sn 0x1234".
std::string hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

// Ends both open calls. The caller has already checked that index is in range and that the unit
// opens; the handle counts as live until airspy_close.
int openUnit(airspy_device** dev, size_t index) {
  FakeAirspy& f = fake();
  *dev = f.newHandle<airspy_device>();
  f.openedSerial = f.units[index].serial;
  std::lock_guard<std::mutex> lock(handleLock);
  handleUnits()[*dev] = index;
  return 0;
}

int setting(const char* name, uint8_t value) { return fake().record(name, std::to_string(value)); }

}  // namespace

extern "C" {

FakeAirspy* fake_airspy_state() { return &fake(); }

struct airspy_lib_version_t {
  uint32_t major_version, minor_version, revision;
};
void airspy_lib_version(airspy_lib_version_t* v) { *v = {1, 0, 11}; }
int airspy_init(void) { return fake().record("airspy_init"); }
int airspy_exit(void) { return fake().record("airspy_exit"); }

const char* airspy_error_name(int code) {
  switch (code) {
    case 0: return "AIRSPY_SUCCESS";
    case -2: return "AIRSPY_ERROR_INVALID_PARAM";
    case -5: return "AIRSPY_ERROR_NOT_FOUND";
    case -1000: return "AIRSPY_ERROR_LIBUSB";
    default: return "AIRSPY_ERROR_OTHER";
  }
}

int airspy_list_devices(uint64_t* serials, int count) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_list_devices"); r != 0) return r;
  if (f.listResult < 0) return f.listResult;
  int n = 0;
  // Stops writing at count: three units with count 2 fill two serials and return 2.
  for (const FakeAirspyUnit& u : f.units)
    if (n < count) serials[n++] = u.serial;
  return n;
}

int airspy_open_sn(airspy_device** dev, uint64_t serial) {
  FakeAirspy& f = fake();
  *dev = nullptr;
  if (int r = f.record("airspy_open_sn", hex(serial)); r != 0) return r;
  // The first unit with the serial decides: if it refuses to open, the answer is -1000 and a later
  // duplicate is not tried.
  for (size_t i = 0; i < f.units.size(); ++i)
    if (f.units[i].serial == serial) return f.units[i].opens ? openUnit(dev, i) : -1000;
  return -5;
}

int airspy_open(airspy_device** dev) {
  FakeAirspy& f = fake();
  *dev = nullptr;
  if (int r = f.record("airspy_open"); r != 0) return r;
  // Success with a null handle, which a caller checking only the return code would miss; no live
  // handle is counted.
  if (f.openGivesNull) return 0;
  for (size_t i = 0; i < f.units.size(); ++i)
    if (f.units[i].opens) return openUnit(dev, i);
  return -5;
}

int airspy_close(airspy_device* dev) {
  FakeAirspy& f = fake();
  f.record("airspy_close");
  {
    // The entry goes before the memory is freed, because a later open may get the same address and
    // must keep its own entry.
    std::lock_guard<std::mutex> lock(handleLock);
    handleUnits().erase(dev);
  }
  f.freeHandle(dev);
  return 0;
}

int airspy_version_string_read(airspy_device* dev, char* version, uint8_t length) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_version_string_read"); r != 0) return r;
  size_t index;
  {
    std::lock_guard<std::mutex> lock(handleLock);
    // at() throws for a handle that is not open, such as one already closed.
    index = handleUnits().at(dev);
  }
  const FakeAirspyUnit& u = f.units[index];
  if (!u.versionReads) return -1000;
  std::snprintf(version, length, "%s", u.version.c_str());
  return 0;
}

int airspy_get_samplerates(airspy_device*, uint32_t* buffer, uint32_t length) {
  FakeAirspy& f = fake();
  // The count query is recorded under its own name, so a test can fail either step alone.
  if (int r = f.record(length == 0 ? "airspy_get_samplerates_count" : "airspy_get_samplerates"); r != 0) return r;
  if (length == 0) {
    buffer[0] = static_cast<uint32_t>(f.rates.size());
    return 0;
  }
  for (uint32_t i = 0; i < length && i < f.rates.size(); ++i) buffer[i] = f.rates[i];
  return 0;
}

int airspy_set_samplerate(airspy_device*, uint32_t rate) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_set_samplerate", std::to_string(rate)); r != 0) return r;
  f.rate = rate;
  return 0;
}

int airspy_set_freq(airspy_device*, uint32_t hz) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_set_freq", std::to_string(hz)); r != 0) return r;
  f.freq = hz;
  return 0;
}

int airspy_r820t_read(airspy_device*, uint8_t reg, uint8_t* value) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_r820t_read"); r != 0) return r;
  *value = 0;
  if (reg != 2) return 0;
  // Counts down the reads that still find the PLL unlocked: with 2, two reads give 0 and the third
  // gives 0x40. A negative count is left as it is, so the lock never comes.
  int left = f.unlockedReads.load();
  if (left < 0) return 0;
  if (left > 0) {
    f.unlockedReads = left - 1;
    return 0;
  }
  *value = 0x40;
  return 0;
}

int airspy_set_sample_type(airspy_device*, int type) { return setting("airspy_set_sample_type", static_cast<uint8_t>(type)); }
int airspy_set_packing(airspy_device*, uint8_t v) { return setting("airspy_set_packing", v); }
int airspy_set_rf_bias(airspy_device*, uint8_t v) { return setting("airspy_set_rf_bias", v); }
int airspy_set_lna_gain(airspy_device*, uint8_t v) { return setting("airspy_set_lna_gain", v); }
int airspy_set_mixer_gain(airspy_device*, uint8_t v) { return setting("airspy_set_mixer_gain", v); }
int airspy_set_vga_gain(airspy_device*, uint8_t v) { return setting("airspy_set_vga_gain", v); }
int airspy_set_lna_agc(airspy_device*, uint8_t v) { return setting("airspy_set_lna_agc", v); }
int airspy_set_mixer_agc(airspy_device*, uint8_t v) { return setting("airspy_set_mixer_agc", v); }
int airspy_set_linearity_gain(airspy_device*, uint8_t v) { return setting("airspy_set_linearity_gain", v); }
int airspy_set_sensitivity_gain(airspy_device*, uint8_t v) { return setting("airspy_set_sensitivity_gain", v); }

int airspy_start_rx(airspy_device*, airspy_sample_block_cb_fn callback, void* ctx) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_start_rx"); r != 0) return r;
  // Stored before the thread starts, since push() reads both fields from that thread without a
  // lock.
  f.callback = callback;
  f.ctx = ctx;
  if (!f.streamStarts) return 0;
  // Without an antenna only the flag is set; the test delivers packets itself through push().
  if (!f.antenna) {
    f.streaming = true;
    return 0;
  }
  const int n = f.packetSamples;
  f.startStream(
      [&f, n, buf = std::vector<float>(2 * static_cast<size_t>(n))]() mutable {
        f.antenna(buf.data(), n, f.freq.load(), f.rate.load());
        f.push(buf.data(), n);
      },
      1000);
  return 0;
}

int airspy_stop_rx(airspy_device*) {
  FakeAirspy& f = fake();
  if (int r = f.record("airspy_stop_rx"); r != 0) return r;
  // Joins the stream thread, so no callback runs after the return unless the stop came from that
  // thread itself.
  if (f.streamStarts) f.stopStream();
  return 0;
}

int airspy_is_streaming(airspy_device*) { return fake().streaming.load() ? 1 : 0; }

}  // extern "C"
