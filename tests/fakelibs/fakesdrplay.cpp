// The fake SDRplay API (see fakesdrplay.h).
#include "fakesdrplay.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

using namespace sdrplayapi;

namespace {

// Holds what both the SDRplay C calls and the test functions in fakesdrplay work on, under one
// mutex. The driver gets pointers to the parameters here, writes through them directly, and then
// calls Update, which stores a copy of them for the test to read. Init keeps the callbacks and
// marks the stream as running; packets flow only when stream() is called, by a test or from within
// Update, until Uninit or reset(). The test functions take the mutex themselves, so none may be
// called with it held.
struct State {
  std::mutex mutex;
  std::vector<Unit> units;
  std::map<std::string, std::pair<int, int>> failures;  // name -> (err, times)
  std::map<int32_t, std::pair<int, int>> updateFailures;
  bool nullRecord = false, nullChannelA = false;
  DeviceParams device{};
  ChannelParams channelA{}, channelB{};
  Params params{};
  Callbacks callbacks{};
  void* context = nullptr;
  bool streaming = false;
  int32_t reportDuringUpdate = 0;
  std::vector<fakesdrplay::UpdateCall> updates;
  fakesdrplay::Counts counts;
};

State& state() {
  static State s;
  return s;
}

// Under the state's mutex: the result of a call that may have been told to fail.
int result(State& s, const std::string& name) {
  // With times 2, two calls return err and the third returns 0. The spent entry stays in the map
  // with a count of 0.
  auto it = s.failures.find(name);
  if (it == s.failures.end() || it->second.second == 0) return 0;
  --it->second.second;
  return it->second.first;
}

// Gives each unit a distinct non-null value, 0x1000 for the first and 0x1001 for the second. It is
// not a real address and must not be dereferenced.
Handle handleOf(size_t index) { return reinterpret_cast<Handle>(0x1000 + index); }

}  // namespace

extern "C" {

int sdrplay_api_Open() { return 0; }
int sdrplay_api_Close() { return 0; }
int sdrplay_api_ApiVersion(float* v) {
  *v = 3.15f;
  return 0;
}

const char* sdrplay_api_GetErrorString(int err) {
  // One buffer per thread, so threads do not overwrite each other's text; it lasts until the same
  // thread asks again.
  static thread_local char text[32];
  std::snprintf(text, sizeof text, "fake error %d", err);
  return text;
}

int sdrplay_api_LockDeviceApi() {
  std::lock_guard<std::mutex> lock(state().mutex);
  // Only counts, and holds nothing after the return: a second caller is not blocked, and a test
  // compares lock with unlock to find an unpaired call.
  ++state().counts.lock;
  return 0;
}

int sdrplay_api_UnlockDeviceApi() {
  std::lock_guard<std::mutex> lock(state().mutex);
  ++state().counts.unlock;
  return 0;
}

int sdrplay_api_DebugEnable(Handle, int32_t level) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().counts.debugLevel = level;
  return 0;
}

int sdrplay_api_GetDevices(Unit* units, uint32_t* count, uint32_t max) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Counted before the forced failure, so refused listings are included, while select, init and
  // uninit count successes only.
  ++s.counts.getDevices;
  if (int err = result(s, "GetDevices")) return err;
  uint32_t n = 0;
  // With three units and max 2, two are copied and count becomes 2.
  for (; n < max && n < s.units.size(); ++n) units[n] = s.units[n];
  *count = n;
  return 0;
}

int sdrplay_api_SelectDevice(Unit*) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (int err = result(s, "SelectDevice")) return err;
  ++s.counts.select;
  return 0;
}

int sdrplay_api_ReleaseDevice(Unit*) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.counts.release;
  return 0;
}

int sdrplay_api_GetDeviceParams(Handle, Params** params) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (int err = result(s, "GetDeviceParams")) return err;
  // These point into the state itself, so what the driver writes is what Update and deviceParams()
  // see. They stay valid across reset(), which clears the values in place.
  s.params = {&s.device, s.nullChannelA ? nullptr : &s.channelA, &s.channelB};
  *params = s.nullRecord ? nullptr : &s.params;
  return 0;
}

int sdrplay_api_Init(Handle, Callbacks* callbacks, void* context) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (int err = result(s, "Init")) return err;
  ++s.counts.init;
  // The callback table is copied, but context is kept as a bare pointer and must stay valid while
  // packets can arrive.
  s.callbacks = *callbacks;
  s.context = context;
  s.streaming = true;
  return 0;
}

int sdrplay_api_Uninit(Handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A forced failure leaves streaming set, so stream() goes on delivering packets.
  if (int err = result(s, "Uninit")) return err;
  ++s.counts.uninit;
  s.streaming = false;
  return 0;
}

int sdrplay_api_Update(Handle, int32_t tuner, int32_t reason, int32_t reason2) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  // Recorded before the failure check, so updates() also lists refused ones. Tuner 2 saves channel
  // B; other values save channel A.
  s.updates.push_back({tuner, reason, reason2, s.device, tuner == 2 ? s.channelB : s.channelA});
  auto it = s.updateFailures.find(reason);
  if (it != s.updateFailures.end() && it->second.second > 0) {
    --it->second.second;
    return it->second.first;
  }
  // The mutex has to be released before the report, because stream() locks it on another thread
  // and the join would otherwise wait forever.
  if (reason == s.reportDuringUpdate && s.streaming) {
    // The library's own thread reports the change before the call returns.
    lock.unlock();
    const bool rate = reason == sdrplay_api_Update_Dev_Fs;
    // Joining means the callback has finished before Update returns, so a driver that holds a lock
    // its callback also needs would hang here. The packet has 16 samples and one change flag: rate
    // for a sample-rate update, tuner for other reasons.
    std::thread([rate] { fakesdrplay::stream(16, 0, 0, !rate, rate); }).join();
  }
  return 0;
}

}  // extern "C"

namespace fakesdrplay {

void reset() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.units.clear();
  s.failures.clear();
  s.updateFailures.clear();
  s.nullRecord = s.nullChannelA = false;
  s.device = {};
  s.channelA = s.channelB = {};
  s.callbacks = {};
  s.context = nullptr;
  s.streaming = false;
  s.reportDuringUpdate = 0;
  s.updates.clear();
  s.counts = {};
}

void reportDuringUpdate(int32_t reason) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().reportDuringUpdate = reason;
}

void addUnit(const std::string& serial, uint8_t hwVer, int32_t tuner) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Unit u{};
  // Copies one byte less than the field, and the zeroed Unit supplies the ending null even for a
  // serial that is cut.
  std::strncpy(u.SerNo, serial.c_str(), sizeof u.SerNo - 1);
  u.hwVer = hwVer;
  u.tuner = tuner;
  u.valid = 1;
  // Taken before the push, so the size is the new unit's own index.
  u.dev = handleOf(s.units.size());
  s.units.push_back(u);
}

void failCall(const std::string& name, int err, int times) {
  std::lock_guard<std::mutex> lock(state().mutex);
  // Replaces an earlier setting for the name; times 0 cancels it.
  state().failures[name] = {err, times};
}

void failUpdate(int32_t reason, int err, int times) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().updateFailures[reason] = {err, times};
}

void nullParams(bool record, bool channelA) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().nullRecord = record;
  state().nullChannelA = channelA;
}

std::vector<UpdateCall> updates() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().updates;
}

Counts counts() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().counts;
}

DeviceParams deviceParams() {
  // The mutex does not cover the driver's writes through its pointers, so read this when the
  // driver is not changing parameters.
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().device;
}

ChannelParams channelParams(int tuner) {
  std::lock_guard<std::mutex> lock(state().mutex);
  return tuner == 2 ? state().channelB : state().channelA;
}

bool stream(int32_t n, int16_t firstI, int16_t q, bool tunerChanged, bool rateChanged) {
  Callbacks cb;
  void* context;
  {
    // Copies the callback and releases the mutex before calling it, so the callback may itself
    // make API calls that lock.
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().streaming) return false;
    cb = state().callbacks;
    context = state().context;
  }
  std::vector<int16_t> I(static_cast<size_t>(n)), Q(static_cast<size_t>(n), q);
  for (int32_t k = 0; k < n; ++k) I[size_t(k)] = int16_t(firstI + k);
  StreamNotes notes{};
  notes.tunerChanged = tunerChanged ? 1 : 0;
  notes.rateChanged = rateChanged ? 1 : 0;
  // The sample buffers and notes live only for this call, so the callback must copy what it wants
  // to keep.
  cb.streamA(I.data(), Q.data(), &notes, uint32_t(n), 0, context);
  return true;
}

bool streaming() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().streaming;
}

}  // namespace fakesdrplay
