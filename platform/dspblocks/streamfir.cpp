#include "platform/dspblocks/streamfir.h"

#include <algorithm>

namespace dspblocks {

template <typename T>
void StreamFir<T>::setTaps(const std::vector<double>& taps) {
  const bool sameLength = taps.size() == taps_.size();
  taps_ = taps;
  rev_.assign(taps_.rbegin(), taps_.rend());
  if (!sameLength) buf_.assign(taps_.empty() ? 0 : taps_.size() - 1, T{});
}

template <typename T>
void StreamFir<T>::reset() {
  buf_.assign(taps_.empty() ? 0 : taps_.size() - 1, T{});
}

template <typename T>
void StreamFir<T>::load(const T* x, size_t n) {
  const size_t h = taps_.size() - 1;
  buf_.resize(h + n);
  std::copy(x, x + n, buf_.begin() + long(h));
}

template <typename T>
T StreamFir<T>::dot(size_t i) const {
  // Output i: the taps over the inputs i-h .. i, oldest first. Four
  // independent sums keep the adds from waiting on one another.
  const double* c = rev_.data();
  const T* p = buf_.data() + i;
  T a0{}, a1{}, a2{}, a3{};
  const size_t t = rev_.size();
  size_t k = 0;
  for (; k + 4 <= t; k += 4) {
    a0 += c[k] * p[k];
    a1 += c[k + 1] * p[k + 1];
    a2 += c[k + 2] * p[k + 2];
    a3 += c[k + 3] * p[k + 3];
  }
  for (; k < t; ++k) a0 += c[k] * p[k];
  return (a0 + a1) + (a2 + a3);
}

template <typename T>
void StreamFir<T>::keepHistory(size_t n) {
  const size_t h = taps_.size() - 1;
  std::copy(buf_.begin() + long(n), buf_.begin() + long(n + h), buf_.begin());
  buf_.resize(h);
}

template <typename T>
void StreamFir<T>::accumulate(size_t first, size_t count, T* out) const {
  // Tap by tap over a tile of outputs: each pass is a plain multiply-add of
  // two straight rows of doubles (a complex sample is two of them, both
  // scaled by the same real tap), which the compiler turns into vector code;
  // the tile stays in the first-level cache across the passes.
  constexpr size_t kPerSample = sizeof(T) / sizeof(double);
  const double* __restrict in = reinterpret_cast<const double*>(buf_.data());
  double* __restrict y = reinterpret_cast<double*>(out);
  const size_t len = count * kPerSample;
  std::fill(y, y + len, 0.0);
  const size_t t = rev_.size();
  for (size_t k = 0; k < t; ++k) {
    const double c = rev_[k];
    const double* __restrict src = in + (first + k) * kPerSample;
    for (size_t j = 0; j < len; ++j) y[j] += c * src[j];
  }
}

template <typename T>
void StreamFir<T>::process(T* x, size_t n) {
  if (taps_.empty() || n == 0) return;
  load(x, n);
  constexpr size_t kTile = 256;
  for (size_t i = 0; i < n; i += kTile) accumulate(i, std::min(kTile, n - i), x + i);
  keepHistory(n);
}

template <typename T>
size_t StreamFir<T>::decimate(const T* x, size_t n, int D, int& counter, T* out) {
  if (D < 1) D = 1;
  size_t written = 0;
  if (taps_.empty()) {
    for (size_t i = 0; i < n; ++i) {
      if (counter == 0) out[written++] = x[i];
      if (++counter >= D) counter = 0;
    }
    return written;
  }
  if (n == 0) return 0;
  load(x, n);
  if (D <= 4) {
    // Most outputs are kept: filter them all a tile at a time, then pick.
    constexpr size_t kTile = 256;
    T tile[kTile];
    for (size_t i = 0; i < n; i += kTile) {
      const size_t m = std::min(kTile, n - i);
      accumulate(i, m, tile);
      for (size_t j = 0; j < m; ++j) {
        if (counter == 0) out[written++] = tile[j];
        if (++counter >= D) counter = 0;
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (counter == 0) out[written++] = dot(i);
      if (++counter >= D) counter = 0;
    }
  }
  keepHistory(n);
  return written;
}

template class StreamFir<double>;
template class StreamFir<std::complex<double>>;

}  // namespace dspblocks
