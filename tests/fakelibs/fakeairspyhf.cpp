// The fake libairspyhf: the calls the driver and the start-up probe make.
#include "fakeairspyhf.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Stands in for libairspyhf with one shared FakeAirspyHF object that the driver's calls and the
// test both work on. Calls that can be forced to fail pass through record(), which logs them and
// may end them early; the gain, attenuator and calibration calls do nothing more than that. Rate
// and frequency are kept in atomics that the stream thread reads afresh for each packet, so
// retuning during a stream shows in a following packet. A handle must be opened before its version
// is read, and closed once.
FakeAirspyHF& fake() {
  static FakeAirspyHF f;
  return f;
}

// Held only around the map itself, never while record() takes its own lock, so the two locks do
// not nest.
std::mutex handleLock;
std::map<airspyhf_device*, size_t>& handleUnits() {
  static std::map<airspyhf_device*, size_t> m;
  return m;
}

std::string hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

// Expects an index already checked by the caller. openedSerial keeps the last unit opened and is
// not cleared on close.
int openUnit(airspyhf_device** dev, size_t index) {
  FakeAirspyHF& f = fake();
  *dev = f.newHandle<airspyhf_device>();
  f.openedSerial = f.units[index].serial;
  std::lock_guard<std::mutex> lock(handleLock);
  handleUnits()[*dev] = index;
  return 0;
}

}  // namespace

extern "C" {

FakeAirspyHF* fake_airspyhf_state() { return &fake(); }

struct airspyhf_lib_version_t {
  uint32_t major_version, minor_version, revision;
};
void airspyhf_lib_version(airspyhf_lib_version_t* v) { *v = {1, 6, 8}; }

int airspyhf_list_devices(uint64_t* serials, int count) {
  FakeAirspyHF& f = fake();
  if (int r = f.record("airspyhf_list_devices"); r != 0) return r;
  // Checked after record(), so a listing that fails this way still shows in the call log.
  if (f.listResult < 0) return f.listResult;
  int n = 0;
  for (const FakeAirspyHFUnit& u : f.units)
    if (n < count) serials[n++] = u.serial;
  return n;
}

int airspyhf_open_sn(airspyhf_device** dev, uint64_t serial) {
  FakeAirspyHF& f = fake();
  *dev = nullptr;
  if (int r = f.record("airspyhf_open_sn", hex(serial)); r != 0) return r;
  for (size_t i = 0; i < f.units.size(); ++i)
    if (f.units[i].serial == serial) return f.units[i].opens ? openUnit(dev, i) : -1;
  return -1;
}

int airspyhf_open(airspyhf_device** dev) {
  FakeAirspyHF& f = fake();
  *dev = nullptr;
  if (int r = f.record("airspyhf_open"); r != 0) return r;
  if (f.openGivesNull) return 0;
  // Units that refuse to open are passed over: if the first refuses and the second opens, the
  // second is used. With none left the answer is -1.
  for (size_t i = 0; i < f.units.size(); ++i)
    if (f.units[i].opens) return openUnit(dev, i);
  return -1;
}

int airspyhf_close(airspyhf_device* dev) {
  FakeAirspyHF& f = fake();
  // The forced result is dropped here, so a close frees the handle whatever the test has forced.
  f.record("airspyhf_close");
  {
    std::lock_guard<std::mutex> lock(handleLock);
    handleUnits().erase(dev);
  }
  f.freeHandle(dev);
  return 0;
}

int airspyhf_version_string_read(airspyhf_device* dev, char* version, uint8_t length) {
  FakeAirspyHF& f = fake();
  if (int r = f.record("airspyhf_version_string_read"); r != 0) return r;
  size_t index;
  {
    std::lock_guard<std::mutex> lock(handleLock);
    index = handleUnits().at(dev);
  }
  const FakeAirspyHFUnit& u = f.units[index];
  // Lets a unit open and still fail its version read; the caller's buffer is left untouched.
  if (!u.versionReads) return -1;
  // Cuts the text to length - 1 characters and ends it with a null: length 4 turns "R3.0.7-CD"
  // into "R3.".
  std::snprintf(version, length, "%s", u.version.c_str());
  return 0;
}

int airspyhf_get_samplerates(airspyhf_device*, uint32_t* buffer, uint32_t length) {
  FakeAirspyHF& f = fake();
  if (int r = f.record(length == 0 ? "airspyhf_get_samplerates_count" : "airspyhf_get_samplerates"); r != 0) return r;
  // A length of 0 asks for the number of rates, so buffer must still have room for one value.
  if (length == 0) {
    buffer[0] = static_cast<uint32_t>(f.rates.size());
    return 0;
  }
  for (uint32_t i = 0; i < length && i < f.rates.size(); ++i) buffer[i] = f.rates[i];
  return 0;
}

int airspyhf_set_samplerate(airspyhf_device*, uint32_t rate) {
  FakeAirspyHF& f = fake();
  if (int r = f.record("airspyhf_set_samplerate", std::to_string(rate)); r != 0) return r;
  // The rate is not checked against the offered list; the antenna gets whatever was set last.
  f.rate = rate;
  return 0;
}

int airspyhf_is_low_if(airspyhf_device*) { return fake().lowIf ? 1 : 0; }

int airspyhf_set_freq(airspyhf_device*, uint32_t hz) {
  FakeAirspyHF& f = fake();
  // Runs on the caller's thread before the call is recorded or the frequency stored. While a test
  // holds it here, the log lacks the call and the stream keeps the old frequency.
  if (f.onSetFreq) f.onSetFreq();
  if (int r = f.record("airspyhf_set_freq", std::to_string(hz)); r != 0) return r;
  f.freq = hz;
  return 0;
}

int airspyhf_set_hf_att(airspyhf_device*, uint8_t v) { return fake().record("airspyhf_set_hf_att", std::to_string(v)); }
int airspyhf_set_hf_lna(airspyhf_device*, uint8_t v) { return fake().record("airspyhf_set_hf_lna", std::to_string(v)); }
// A search with callsOf() for this name also finds the threshold calls below, because it matches
// by prefix.
int airspyhf_set_hf_agc(airspyhf_device*, uint8_t v) { return fake().record("airspyhf_set_hf_agc", std::to_string(v)); }
int airspyhf_set_hf_agc_threshold(airspyhf_device*, uint8_t v) {
  return fake().record("airspyhf_set_hf_agc_threshold", std::to_string(v));
}
int airspyhf_set_calibration(airspyhf_device*, int32_t ppb) {
  return fake().record("airspyhf_set_calibration", std::to_string(ppb));
}
int airspyhf_set_lib_dsp(airspyhf_device*, uint8_t v) { return fake().record("airspyhf_set_lib_dsp", std::to_string(v)); }
int airspyhf_set_att(airspyhf_device*, float dB) {
  char b[32];
  // Fixes one decimal, so 6 dB is recorded as "airspyhf_set_att 6.0"; std::to_string would give
  // six decimals.
  std::snprintf(b, sizeof b, "%.1f", static_cast<double>(dB));
  return fake().record("airspyhf_set_att", b);
}
int airspyhf_set_bias_tee(airspyhf_device*, int8_t v) {
  return fake().record("airspyhf_set_bias_tee", std::to_string(v));
}

int airspyhf_start(airspyhf_device*, airspyhf_sample_block_cb_fn callback, void* ctx) {
  FakeAirspyHF& f = fake();
  if (int r = f.record("airspyhf_start"); r != 0) return r;
  f.callback = callback;
  f.ctx = ctx;
  // The start succeeds but streaming stays false, as with a device that never gets going. The
  // callback is already stored, so push() still reaches it.
  if (!f.streamStarts) return 0;
  if (!f.antenna) {
    f.streaming = true;
    return 0;
  }
  const int n = f.packetSamples;
  // The lambda owns its buffer and needs mutable to write to it. Holding f by reference works
  // because the object is a static that outlives the call. The thread pauses 1000 microseconds
  // after each packet.
  f.startStream(
      [&f, n, buf = std::vector<float>(2 * static_cast<size_t>(n))]() mutable {
        f.antenna(buf.data(), n, f.freq.load(), f.rate.load());
        f.push(buf.data(), n);
      },
      1000);
  return 0;
}

int airspyhf_stop(airspyhf_device*) {
  FakeAirspyHF& f = fake();
  if (int r = f.record("airspyhf_stop"); r != 0) return r;
  // A forced failure returns before this point and leaves the stream running.
  if (f.streamStarts) f.stopStream();
  return 0;
}

int airspyhf_is_streaming(airspyhf_device*) { return fake().streaming.load() ? 1 : 0; }

}  // extern "C"
