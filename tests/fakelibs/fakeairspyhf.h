#pragma once
// The fake libairspyhf the tests load by soname: attached units, the rates
// offered, the settings the driver makes, and an antenna that fills the
// stream's packets for the tuned frequency and rate. Tests reach it through
// fake_airspyhf_state() of the loaded library.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/airspy/airspyapi.h"
#include "fakevendor.h"

struct FakeAirspyHFUnit {
  uint64_t serial = 0;
  std::string version;
  bool opens = true;
  bool versionReads = true;
};

struct FakeAirspyHF : fakelib::VendorCore {
  std::vector<FakeAirspyHFUnit> units;
  int listResult = 0;  // negative: the listing fails with it
  bool openGivesNull = false;
  std::vector<uint32_t> rates{912'000, 768'000, 456'000, 384'000, 256'000, 192'000};
  bool lowIf = true;
  bool streamStarts = true;

  std::atomic<uint32_t> freq{0}, rate{0};
  uint64_t openedSerial = 0;
  airspyhf_sample_block_cb_fn callback = nullptr;
  void* ctx = nullptr;
  std::function<void(float* iq, int n, uint32_t freq, uint32_t rate)> antenna;
  int packetSamples = 2048;
  // Runs inside every frequency change (a test may hold the caller there).
  std::function<void()> onSetFreq;

  int push(const float* iq, int n) {
    airspyhf_transfer t{nullptr, ctx, reinterpret_cast<airspyhf_complex_float*>(const_cast<float*>(iq)), n, 0};
    return callback ? callback(&t) : -1;
  }
  void reset() {
    resetCore();
    units = {{0x3C0012345678ULL, "R3.0.7-CD"}};
    listResult = 0;
    openGivesNull = false;
    rates = {912'000, 768'000, 456'000, 384'000, 256'000, 192'000};
    lowIf = true;
    streamStarts = true;
    freq = rate = 0;
    openedSerial = 0;
    callback = nullptr;
    ctx = nullptr;
    antenna = nullptr;
    packetSamples = 2048;
    onSetFreq = nullptr;
  }
};

extern "C" FakeAirspyHF* fake_airspyhf_state();
