#pragma once
// A FIR filter for one stream of real or complex samples. The inner loops
// (firkernels.h) read the block where it lies; only the outputs within one
// filter length of the block's start read the kept history, through a small
// buffer of the history and the block's first inputs. Owned by one thread at
// a time: the caller serialises setTaps against process.
#include <complex>
#include <cstddef>
#include <vector>

namespace dspblocks {

template <typename T>
class StreamFir {
 public:
  StreamFir() = default;
  explicit StreamFir(const std::vector<double>& taps) { setTaps(taps); }

  // New taps; the history is kept when the length stays, else cleared.
  void setTaps(const std::vector<double>& taps);
  const std::vector<double>& taps() const { return taps_; }
  void reset();

  // Filters in place.
  void process(T* x, size_t n);
  // Filters x and keeps only the outputs where the counter is 0 (the counter
  // counts the input samples and wraps at D), so only the kept outputs are
  // computed; returns how many were written to out.
  size_t decimate(const T* x, size_t n, int D, int& counter, T* out);

 private:
  size_t history() const { return spread_.size() / kStride - 1; }
  // The history and the block's first min(n, history) inputs into head_;
  // the last history inputs of both into hist_. Returns how many of the
  // block's inputs head_ holds.
  size_t advance(const T* x, size_t n);

  static constexpr size_t kStride = sizeof(T) / sizeof(double);  // doubles per sample

  std::vector<double> taps_;
  std::vector<double> rev_;     // taps in reverse (oldest input first)
  std::vector<double> spread_;  // the same, each tap kStride times, zeros in front to a multiple of 4 doubles
  std::vector<T> hist_;         // the last inputs: one less than spread_ holds taps
  std::vector<T> head_;         // the history, then the block's first inputs
};

extern template class StreamFir<double>;
extern template class StreamFir<std::complex<double>>;

// y = x - x[-1] + r * y[-1]: removes the DC of a real stream; r sets the
// corner (about (1 - r) * rate / 2pi Hz).
class DCBlocker {
 public:
  explicit DCBlocker(double r = 0.999) : r_(r) {}
  void setPole(double r) { r_ = r; }
  double step(double x) {
    const double y = x - x1_ + r_ * y1_;
    x1_ = x;
    y1_ = y;
    return y;
  }
  void reset() { x1_ = y1_ = 0; }

 private:
  double r_, x1_ = 0, y1_ = 0;
};

// A delay of a whole number of samples.
class SampleDelay {
 public:
  void setLength(size_t n) {
    ring_.assign(n, 0.0);
    pos_ = 0;
  }
  double step(double x) {
    if (ring_.empty()) return x;
    const double y = ring_[pos_];
    ring_[pos_] = x;
    if (++pos_ == ring_.size()) pos_ = 0;
    return y;
  }

 private:
  std::vector<double> ring_;
  size_t pos_ = 0;
};

}  // namespace dspblocks
