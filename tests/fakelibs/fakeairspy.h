#pragma once
// The fake libairspy the tests load by soname: attached units with their
// serials and version texts, the rates the unit offers, the tuner's PLL,
// and an antenna that fills the stream's packets for the tuned frequency
// and rate. Tests reach it through fake_airspy_state() of the loaded library.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/airspy/airspyapi.h"
#include "fakevendor.h"

struct FakeAirspyUnit {
  uint64_t serial = 0;
  std::string version;
  bool opens = true;
  bool versionReads = true;
};

struct FakeAirspy : fakelib::VendorCore {
  std::vector<FakeAirspyUnit> units;
  int listResult = 0;  // negative: the listing fails with it
  bool openGivesNull = false;
  // Rates offered, highest first (an R2's by default).
  std::vector<uint32_t> rates{10'000'000, 2'500'000};
  // Reads of the PLL register that still find it unlocked; -1: never locks.
  std::atomic<int> unlockedReads{0};
  // Whether the library reports streaming after a start (and stops).
  bool streamStarts = true;

  std::atomic<uint32_t> freq{0}, rate{0};
  uint64_t openedSerial = 0;
  airspy_sample_block_cb_fn callback = nullptr;
  void* ctx = nullptr;
  // Fills n I/Q float pairs of the stream at the tuned frequency and rate;
  // set before a start for the library's thread to stream.
  std::function<void(float* iq, int n, uint32_t freq, uint32_t rate)> antenna;
  int packetSamples = 16384;

  // Hands one packet to the registered callback on the caller's thread.
  int push(const float* iq, int n) {
    airspy_transfer t{nullptr, ctx, const_cast<float*>(iq), n, 0, 0};
    return callback ? callback(&t) : -1;
  }
  void reset() {
    resetCore();
    units = {{0x1234, "AirSpy NOS v1.0.0-rc10-6 2020-05-08"}};
    listResult = 0;
    openGivesNull = false;
    rates = {10'000'000, 2'500'000};
    unlockedReads = 0;
    streamStarts = true;
    freq = rate = 0;
    openedSerial = 0;
    callback = nullptr;
    ctx = nullptr;
    antenna = nullptr;
    packetSamples = 16384;
  }
};

extern "C" FakeAirspy* fake_airspy_state();
