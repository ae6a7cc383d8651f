// The fake USRP access library (see fakeerdll.h).
#include "devices/usrp/fakeerdll.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace mvtest {

// The one instance shared by the tests and the C entry points below. It is built on the first
// call, so it does not depend on the order in which other globals are initialised. Its fields are
// guarded by its mutex m, which each user takes for itself.
FakeEr& fakeEr() {
  static FakeEr f;
  return f;
}

// Restores the defaults between tests under the lock. The sample buffers are left alone because
// the set-up calls assign them afresh.
void FakeEr::reset() {
  std::lock_guard<std::mutex> g(m);
  calls.clear();
  fail.clear();
  units.clear();
  masterClock = 16'000'000.0;
  rxRate = txRate = rxFreq = txFreq = 0;
  // With no rounding function, setRXRate keeps exactly the rate it was given.
  rxRateRounding = nullptr;
  temperature = 41.5;
  // With no function here, sensorBool reports the oscillator as locked.
  loLocked = nullptr;
  sensorReads = 0;
  frameSize = 8;
  streamCmds.clear();
  recvScript.clear();
  nextSample = 1;
  receives = 0;
  fillSamples = true;
  txSamples = 5;
  sent.clear();
  // A negative value turns send failures off; 0 would fail from the very first send.
  failSendFrom = -1;
  onSend = nullptr;
  sendsAfterClean = 0;
  cleaned = false;
}

// Matches a whole recorded line, arguments included: a gain of 30 on channel 0 is found as
// "setRXGain 30.0 0", not as "setRXGain".
bool FakeEr::called(const std::string& text) {
  std::lock_guard<std::mutex> g(m);
  for (const auto& c : calls)
    if (c == text) return true;
  return false;
}

// Returns at once if n packets are already stored, and false if the time runs out. A failed send
// also wakes the wait but stores nothing, so the wait goes on.
bool FakeEr::waitSent(size_t n) {
  std::unique_lock<std::mutex> g(m);
  // A failsafe only: a working worker sends without pause.
  return sentChanged.wait_for(g, std::chrono::seconds(30), [&] { return sent.size() >= n; });
}

// Returns a copy, since a worker may append to sent, and so move its elements, once the lock is
// released. An index past the end gives an empty vector.
std::vector<int16_t> FakeEr::sentAt(size_t k) {
  std::lock_guard<std::mutex> g(m);
  return k < sent.size() ? sent[k] : std::vector<int16_t>{};
}

}  // namespace mvtest

using mvtest::fakeEr;

namespace {

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
void record(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The caller must hold m: the mutex is not recursive, so locking here would deadlock. Lines longer
// than 511 characters are cut.
void record(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  fakeEr().calls.emplace_back(buf);
}

// Looks up the result a test has set for this call, 0 meaning success. Uses find so that asking
// never adds an entry. The caller must hold m.
int failure(const char* name) {
  auto& f = fakeEr();
  auto it = f.fail.find(name);
  return it == f.fail.end() ? 0 : it->second;
}

// Distinct non-null handles.
int devHandle, rxStreamerHandle, rxMetaHandle, txStreamerHandle, txMetaHandle;

using Guard = std::lock_guard<std::mutex>;

}  // namespace

// C linkage keeps the names unmangled and default visibility keeps them exported, so they can be
// looked up by name in a shared library.
#define FAKE_API extern "C" __attribute__((visibility("default")))

// Each table entry must have room for size bytes; longer texts are cut to fit. The result is
// capped by entries: three units with room for two give 2.
FAKE_API int _ER_listDevices(char** table, int entries, int size, const char* args) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("listDevices %d %d %s", entries, size, args);
  int n = 0;
  for (const auto& u : f.units) {
    if (n == entries) break;
    std::snprintf(table[n++], static_cast<size_t>(size), "%s", u.c_str());
  }
  return n;
}

FAKE_API int _ER_clean(void** dev, void** rxs, void** rxm, void** txs, void** txm) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("clean");
  if (int r = failure("clean")) return r;
  // From here until the next successful connect, streamSend counts each send in sendsAfterClean. A
  // failing clean leaves both this flag and the handles unchanged.
  f.cleaned = true;
  *dev = *rxs = *rxm = *txs = *txm = nullptr;
  return 0;
}

FAKE_API int _ER_connect(void** dev, void** rxs, void** rxm, void** txs, void** txm, const char* args) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("connect %s", args);
  if (int r = failure("connect")) return r;
  f.cleaned = false;
  *dev = &devHandle;
  *rxs = &rxStreamerHandle;
  *rxm = &rxMetaHandle;
  *txs = &txStreamerHandle;
  *txm = &txMetaHandle;
  return 0;
}

FAKE_API int _ER_getMasterClockRate(void*, int mboard, double* rate) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("getMasterClockRate %d", mboard);
  if (int r = failure("getMasterClockRate")) return r;
  *rate = f.masterClock;
  return 0;
}

// The function name serves both as the recorded text and as the key into fail. The call is
// recorded before the failure is looked up, so failed attempts show in calls too.
#define FAKE_SET_TEXT(fn)                                    \
  FAKE_API int _ER_##fn(void*, const char* name, int ch) {   \
    auto& f = fakeEr();                                      \
    Guard g(f.m);                                            \
    record(#fn " %s %d", name, ch);                          \
    return failure(#fn);                                     \
  }
FAKE_SET_TEXT(setRXAntenna)
FAKE_SET_TEXT(setTXAntenna)

FAKE_API int _ER_getSN(void*, char* buffer, int size, int mboard) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("getSN %d %d", size, mboard);
  if (int r = failure("getSN")) return r;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", f.serial.c_str());
  return 0;
}

FAKE_API int _ER_getRXfSamplingRange(void*, double* min, double* max, int ch) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("getRXfSamplingRange %d", ch);
  if (int r = failure("getRXfSamplingRange")) return r;
  *min = 195312.5;
  *max = 61'440'000.0;
  return 0;
}

// Setters of one double: the value is kept where the fake has a field.
#define FAKE_SET_DOUBLE(fn, field)                        \
  FAKE_API int _ER_##fn(void*, double v, int ch) {        \
    auto& f = fakeEr();                                   \
    Guard g(f.m);                                         \
    record(#fn " %.1f %d", v, ch);                        \
    if (int r = failure(#fn)) return r;                   \
    field;                                                \
    return 0;                                             \
  }
// The rounding function lets the device settle on another rate than requested, which getRXRate
// then reports. It runs with m held, so it must not call back into the fake. A failing setter
// leaves the field as it was.
FAKE_SET_DOUBLE(setRXRate, f.rxRate = f.rxRateRounding ? f.rxRateRounding(v) : v)
FAKE_SET_DOUBLE(setTXRate, f.txRate = v)
FAKE_SET_DOUBLE(setRXBandwidth, (void)v)
FAKE_SET_DOUBLE(setTXBandwidth, (void)v)
FAKE_SET_DOUBLE(setRXFreq, f.rxFreq = v)
FAKE_SET_DOUBLE(setTXFreq, f.txFreq = v)
FAKE_SET_DOUBLE(setRXGain, (void)v)
FAKE_SET_DOUBLE(setTXGain, (void)v)

#define FAKE_GET_DOUBLE(fn, value)                        \
  FAKE_API int _ER_##fn(void*, double* v, int ch) {       \
    auto& f = fakeEr();                                   \
    Guard g(f.m);                                         \
    record(#fn " %d", ch);                                \
    if (int r = failure(#fn)) return r;                   \
    *v = value;                                           \
    return 0;                                             \
  }
FAKE_GET_DOUBLE(getRXRate, f.rxRate)
FAKE_GET_DOUBLE(getTXRate, f.txRate)
FAKE_GET_DOUBLE(getRXFreq, f.rxFreq)
FAKE_GET_DOUBLE(getTXFreq, f.txFreq)

FAKE_API int _ER_getRXGainRange(void*, double* min, double* max, int ch) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("getRXGainRange %d", ch);
  if (int r = failure("getRXGainRange")) return r;
  *min = 0.0;
  *max = 76.0;
  return 0;
}

FAKE_API int _ER_getTXGainRange(void*, double* min, double* max, int ch) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("getTXGainRange %d", ch);
  if (int r = failure("getTXGainRange")) return r;
  *min = 0.0;
  *max = 89.75;
  return 0;
}

FAKE_API int _ER_setRXAGC(void*, int on, int ch) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("setRXAGC %d %d", on, ch);
  return failure("setRXAGC");
}

namespace {
// Polls are counted in sensorReads instead of being added to calls. An injected failure takes
// precedence over the check of name and channel.
int sensorBool(bool tx, const char* name, int ch, uint8_t* value) {
  auto& f = fakeEr();
  std::function<bool(bool)> locked;
  {
    Guard g(f.m);
    ++f.sensorReads;
    if (int r = failure(tx ? "getTXSensorBool" : "getRXSensorBool")) return r;
    if (std::strcmp(name, "lo_locked") != 0 || ch != 0) return -5;
    // Copied under the lock but called after its release, so the test's function may itself use
    // the fake.
    locked = f.loLocked;
  }
  *value = !locked || locked(tx) ? 1 : 0;
  return 0;
}
}  // namespace

FAKE_API int _ER_getRXSensorBool(void*, const char* name, int ch, uint8_t* value) {
  return sensorBool(false, name, ch, value);
}
FAKE_API int _ER_getTXSensorBool(void*, const char* name, int ch, uint8_t* value) {
  return sensorBool(true, name, ch, value);
}

FAKE_API int _ER_getRXSensorDouble(void*, const char* name, int ch, double* value) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("getRXSensorDouble %s %d", name, ch);
  if (int r = failure("getRXSensorDouble")) return r;
  *value = f.temperature;
  return 0;
}

FAKE_API int _ER_setUpRXStreamer(void*, void** streamer, const char* host, const char* wire, const char* args,
                                 int ch) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("setUpRXStreamer %s %s '%s' %d", host, wire, args, ch);
  if (int r = failure("setUpRXStreamer")) return r;
  *streamer = &rxStreamerHandle;
  return 0;
}

FAKE_API int16_t* _ER_setUpRXBuffer(void*, int* frameSize) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("setUpRXBuffer");
  // Only the presence of an entry matters here, since the failure is a null pointer and not a
  // code.
  if (f.fail.count("setUpRXBuffer")) return nullptr;
  f.rxBuffer.assign(2 * static_cast<size_t>(f.frameSize), 0);
  *frameSize = f.frameSize;
  return f.rxBuffer.data();
}

// Frees nothing, because the buffer belongs to the fake's own vector.
FAKE_API int _ER_cleanRXBuffer(int16_t*) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("cleanRXBuffer");
  return 0;
}

// Kept as pairs in streamCmds, not in calls, and stored even when the command is set to fail.
FAKE_API int _ER_streamCmd(void*, int64_t count, int mode) {
  auto& f = fakeEr();
  Guard g(f.m);
  f.streamCmds.emplace_back(count, mode);
  return failure("streamCmd");
}

// Each call uses up one entry of recvScript; once that is empty, every call delivers a full frame.
// A scripted count is not limited to frameSize, so it must fit the caller's buffer.
FAKE_API int _ER_streamRecv(void*, void*, int16_t* buffer, int frameSize, int* code) {
  auto& f = fakeEr();
  Guard g(f.m);
  ++f.receives;
  *code = 0;
  int n = frameSize;
  if (!f.recvScript.empty()) {
    n = f.recvScript.front();
    f.recvScript.pop_front();
    // The one scripted value that also sets the code; other negative values are returned with code
    // 0.
    if (n == -977) {
      *code = 8;
      return n;
    }
    if (n < 0) return n;
  }
  // With fillSamples off the count is still returned, but the buffer stays untouched.
  for (int k = 0; f.fillSamples && k < n; ++k) {
    buffer[2 * k] = f.nextSample;
    buffer[2 * k + 1] = static_cast<int16_t>(-f.nextSample);
    // The counter runs on across calls, so a lost or repeated sample shows. After the pair 30000,
    // -30000 comes 1, -1; zero never occurs.
    f.nextSample = static_cast<int16_t>(f.nextSample == 30000 ? 1 : f.nextSample + 1);
  }
  return n;
}

FAKE_API int _ER_stopRXStream(void*) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("stopRXStream");
  return failure("stopRXStream");
}

FAKE_API int _ER_setUpTXStreamer(void*, void** streamer, const char* host, const char* wire, const char* args,
                                 int ch) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("setUpTXStreamer %s %s '%s' %d", host, wire, args, ch);
  if (int r = failure("setUpTXStreamer")) return r;
  *streamer = &txStreamerHandle;
  return 0;
}

FAKE_API int16_t* _ER_setUpTXBuffer(void*, int* samples) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("setUpTXBuffer");
  if (f.fail.count("setUpTXBuffer")) return nullptr;
  f.txBuffer.assign(2 * static_cast<size_t>(f.txSamples), 0);
  *samples = f.txSamples;
  return f.txBuffer.data();
}

FAKE_API int _ER_streamSend(void*, void*, int16_t* buffer, int samples) {
  auto& f = fakeEr();
  std::function<void()> hold;
  {
    Guard g(f.m);
    // Copied here and called without the lock, so the hook can hold up the sender while the test
    // goes on using the fake.
    hold = f.onSend;
  }
  if (hold) hold();
  int r = 0;
  {
    Guard g(f.m);
    if (f.cleaned) ++f.sendsAfterClean;
    // With failSendFrom at 2, two packets are stored and every later send fails, because sent
    // stops growing.
    if (f.failSendFrom >= 0 && static_cast<int>(f.sent.size()) >= f.failSendFrom) {
      r = -1;
    } else {
      // Stores a copy, as the caller may refill the same buffer for its next packet.
      f.sent.emplace_back(buffer, buffer + 2 * samples);
    }
  }
  f.sentChanged.notify_all();
  // A device takes its buffer at the sample rate: the worker is paced.
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return r;
}

FAKE_API int _ER_cleanTXBuffer(int16_t*) {
  auto& f = fakeEr();
  Guard g(f.m);
  record("cleanTXBuffer");
  return 0;
}
