#pragma once
// The half-rate stage of the Airspy receivers: a 31-tap half-band low-pass
// that keeps every second input sample, for the rates the hardware lacks.
// It runs on the library's stream packets and filters across their seams
// over the last 31 inputs of the stream followed by the packet, so packets
// of any length (shorter than the filter included) give the same output as
// one continuous stream.
#include <array>
#include <cstddef>
#include <cstdint>

class HalfRateFilter {
 public:
  static constexpr int kTaps = 31;
  // Hamming-windowed half-band taps, not renormalised (they sum to 0.998386).
  static const std::array<double, kTaps>& taps();

  // Switches the stage on or off and restarts its phase: the next input is
  // kept. The history of past inputs stays.
  void configure(bool on);
  bool isOn() const { return skip_ != 0; }

  // One packet of n I/Q pairs (float I, float Q, ...). Calls emit(I, Q) for
  // every output: each input while off, the filtered even inputs while on.
  // emit returns false to drop the rest of the packet's outputs.
  template <class Emit>
  void process(const float* iq, int n, Emit&& emit) {
    const auto& h = taps();
    for (int i = 0; i < n; ++i) {
      if (skip_ == 0) {
        if (!emit(iq[2 * i], iq[2 * i + 1])) break;
        continue;
      }
      if (keepLeft_ == 0 && skipLeft_ == 0) {
        skipLeft_ = skip_;
        keepLeft_ = keep_;
      }
      if (keepLeft_ == 0 && skipLeft_ > 0) {
        --skipLeft_;
        continue;
      }
      --keepLeft_;
      double sumI = 0, sumQ = 0;
      for (int k = 0; k < kTaps; ++k) {
        const int j = i - k;
        const float* x = j >= 0 ? iq + 2 * j : history_.data() + 2 * (kTaps + j);
        sumI += h[static_cast<std::size_t>(k)] * x[0];
        sumQ += h[static_cast<std::size_t>(k)] * x[1];
      }
      if (!emit(static_cast<float>(sumI), static_cast<float>(sumQ))) break;
    }
    remember(iq, n);
  }

 private:
  // Keeps the last kTaps inputs of the stream, oldest first.
  void remember(const float* iq, int n);

  uint8_t skip_ = 0, keep_ = 0, skipLeft_ = 0, keepLeft_ = 0;
  std::array<float, 2 * kTaps> history_{};
};
