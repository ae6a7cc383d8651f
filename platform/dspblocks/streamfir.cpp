#include "platform/dspblocks/streamfir.h"

#include <algorithm>

#include "platform/dspblocks/firkernels.h"

namespace dspblocks {

template <typename T>
void StreamFir<T>::setTaps(const std::vector<double>& taps) {
  const bool sameLength = taps.size() == taps_.size();
  taps_ = taps;
  rev_.assign(taps_.rbegin(), taps_.rend());
  // The picked outputs read whole groups of four doubles: the leading zeros
  // meet inputs older than the filter's span, which the history holds too.
  spread_.clear();
  if (!taps_.empty()) {
    const size_t len = (taps_.size() * kStride + 3) / 4 * 4;
    spread_.assign(len - taps_.size() * kStride, 0.0);
    for (double c : rev_) spread_.insert(spread_.end(), kStride, c);
  }
  if (!sameLength) reset();
}

template <typename T>
void StreamFir<T>::reset() {
  buf_.assign(taps_.empty() ? 0 : history(), T{});
}

template <typename T>
void StreamFir<T>::load(const T* x, size_t n) {
  const size_t h = history();
  buf_.resize(h + n);
  std::copy(x, x + n, buf_.begin() + long(h));
}

template <typename T>
void StreamFir<T>::keepHistory(size_t n) {
  const size_t h = history();
  std::copy(buf_.begin() + long(n), buf_.begin() + long(n + h), buf_.begin());
  buf_.resize(h);
}

template <typename T>
void StreamFir<T>::process(T* x, size_t n) {
  if (taps_.empty() || n == 0) return;
  load(x, n);
  // The unpadded taps start where the padding's inputs end.
  const size_t skip = history() + 1 - taps_.size();
  const double* in = reinterpret_cast<const double*>(buf_.data() + skip);
  firkernels::active().all(in, rev_.data(), rev_.size(), kStride, n * kStride, reinterpret_cast<double*>(x));
  keepHistory(n);
}

template <typename T>
size_t StreamFir<T>::decimate(const T* x, size_t n, int D, int& counter, T* out) {
  if (D < 1) D = 1;
  if (counter < 0 || counter >= D) counter = 0;
  // The counter is 0 at the kept inputs: the first one comes after D -
  // counter more inputs (at once when it is 0), then every D-th.
  const size_t first = counter == 0 ? 0 : size_t(D - counter);
  const size_t count = first < n ? (n - 1 - first) / size_t(D) + 1 : 0;
  counter = int((size_t(counter) + n) % size_t(D));
  if (taps_.empty()) {
    for (size_t q = 0; q < count; ++q) out[q] = x[first + q * size_t(D)];
    return count;
  }
  if (n == 0) return 0;
  load(x, n);
  double* y = reinterpret_cast<double*>(out);
  if (D == 1) {
    const double* in = reinterpret_cast<const double*>(buf_.data() + (history() + 1 - taps_.size()));
    firkernels::active().all(in, rev_.data(), rev_.size(), kStride, n * kStride, y);
  } else {
    firkernels::active().picked(reinterpret_cast<const double*>(buf_.data()), spread_.data(), spread_.size(),
                                kStride, first, size_t(D), count, y);
  }
  keepHistory(n);
  return count;
}

template class StreamFir<double>;
template class StreamFir<std::complex<double>>;

}  // namespace dspblocks
