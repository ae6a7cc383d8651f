#pragma once
// Decimation by two for the board's low receive rates: a 31-tap half-band
// low-pass over signed 8-bit I/Q pairs, of whose outputs every second one is
// kept. The filter runs over the last 31 samples of the previous transfer
// followed by the new transfer, so transfers of any length, even shorter
// than the filter, join without a seam; the history is taken from the
// transfer only after it has been filtered.
//
// Not thread-safe: the receiver's ring lock guards it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class HalfBandDecimator {
 public:
  static constexpr int kTaps = 31;
  // Symmetric (h[k] = h[30 - k]); they sum to 0.99838615481237.
  static const std::array<double, kTaps> kCoefficients;

  HalfBandDecimator();

  // Keep and skip counts: (1, 1) keeps every second filtered sample, from
  // the next sample on; (0, 0) passes every sample unfiltered. The running
  // counters restart from the new counts.
  void setRatio(uint8_t keep, uint8_t skip);
  bool decimating() const { return keep_ != 0; }
  // Zeros the history (the samples before the first transfer).
  void clearHistory();

  // Hands out(I, Q) every sample that reaches the output, in order, as
  // floats; out returns false to drop the rest of the transfer. Afterwards
  // the history holds the transfer's last 31 samples (with the older
  // history in front when it was shorter).
  template <class Out>
  void process(const int8_t* iq, int samples, Out&& out);

 private:
  // Filters a chunk of at most kChunk samples into outs_: the outputs' count.
  int filterChunk(const int8_t* iq, int n);
  void keepHistory(const int8_t* iq, int n);

  static constexpr int kChunk = 4096;
  uint8_t keep_ = 0, skip_ = 0;
  uint8_t keepLeft_ = 0, skipLeft_ = 0;
  // The last 31 samples, I and Q interleaved, oldest first.
  std::array<int8_t, 2 * kTaps> history_{};
  // History then chunk as doubles, I and Q interleaved; the chunk's outputs.
  std::vector<double> work_;
  std::vector<float> outs_;
};

template <class Out>
void HalfBandDecimator::process(const int8_t* iq, int samples, Out&& out) {
  bool open = true;
  for (int start = 0; start < samples; start += kChunk) {
    const int n = samples - start < kChunk ? samples - start : kChunk;
    const int8_t* chunk = iq + 2 * static_cast<std::ptrdiff_t>(start);
    if (open) {
      if (keep_ == 0) {
        for (int i = 0; i < n && open; ++i) open = out(static_cast<float>(chunk[2 * i]), static_cast<float>(chunk[2 * i + 1]));
      } else {
        const int made = filterChunk(chunk, n);
        for (int k = 0; k < made && open; ++k)
          open = out(outs_[2 * static_cast<std::size_t>(k)], outs_[2 * static_cast<std::size_t>(k) + 1]);
      }
    }
    keepHistory(chunk, n);
  }
}
