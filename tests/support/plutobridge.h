#pragma once
// The RF side of the simulated Pluto board (support/fakeiio.h) with a
// reflection bridge on its first transmitter: TX1 drives the bridge, RX2
// receives the bridge's reference port (a sample of what TX1 sends) and RX1
// its measurement port (what the device under test reflects, shaped by the
// bridge's error terms, support/bridgemodel.h).
//
// It answers every RX refill of the board from what the driver last wrote
// to it, as the transceiver would: the TX and RX LOs, TX1's DDS tones
// (frequency, phase, scale, on), TX1's attenuation, both RX gains and the RX
// sample rate. A tone leaves at the TX LO plus the DDS frequency (the DDS
// sends sines: I at 90° and Q at 0° is a tone above the LO, the other way
// round one below it) and lands at its distance from the RX LO; the words
// go into the buffer interleaved in the order of the enabled RX channels.
// A 0 dB TX1 attenuation with a 0 dB RX gain gives a full-scale DDS tone
// countsAt0dB counts; the ADC holds 12 bits.
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/bridgemodel.h"
#include "support/fakeiio.h"

namespace mvtest {

class PlutoBridge {
 public:
  // Becomes the board's RX source.
  explicit PlutoBridge(FakeIio& board);
  PlutoBridge(const PlutoBridge&) = delete;
  PlutoBridge& operator=(const PlutoBridge&) = delete;

  std::function<ErrorModel(int64_t)> bridge = typicalBridge;
  // Reflection coefficient of what is connected to the bridge, at an RF frequency.
  std::function<std::complex<double>(int64_t)> dut = [](int64_t) { return kIdealLoad; };
  double countsAt0dB = 500;

  // Refills answered while TX1's DDS was on; samples the ADC clipped.
  int toneRefills = 0;
  int64_t clipped = 0;

  // The tone components TX1 sends now: RF frequency and complex amplitude
  // (1 is a full-scale DDS tone at 0 dB attenuation).
  struct Component {
    int64_t rf;
    std::complex<double> amplitude;
  };
  std::vector<Component> transmitted() const;

 private:
  void fill(std::vector<int16_t>& words);
  FakeIio& board_;
  int64_t sample_ = 0;
};

}  // namespace mvtest
