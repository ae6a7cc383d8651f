#include "platform/dspblocks/streamfir.h"

#include <algorithm>

#include "platform/dspblocks/firkernels.h"

namespace dspblocks {

namespace {

template <typename T>
const double* flat(const T* p) {
  return reinterpret_cast<const double*>(p);
}
template <typename T>
double* flat(T* p) {
  return reinterpret_cast<double*>(p);
}

}  // namespace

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
  hist_.assign(taps_.empty() ? 0 : history(), T{});
}

template <typename T>
size_t StreamFir<T>::advance(const T* x, size_t n) {
  const size_t h = history();
  const size_t m = std::min(n, h);
  head_.assign(hist_.begin(), hist_.end());
  head_.insert(head_.end(), x, x + m);
  if (n >= h)
    hist_.assign(x + (n - h), x + n);
  else
    hist_.assign(head_.begin() + long(n), head_.end());
  return m;
}

template <typename T>
void StreamFir<T>::process(T* x, size_t n) {
  if (taps_.empty() || n == 0) return;
  const firkernels::FirKernelTable& k = firkernels::active();
  const size_t h = history();
  const size_t skip = h + 1 - taps_.size();  // the padding's inputs, before the taps' span
  const size_t m = advance(x, n);
  // The outputs from h on read the block alone: filtered in place, last
  // first, before the first ones overwrite the inputs they read.
  if (n > h) k.all(flat(x + skip), rev_.data(), rev_.size(), kStride, (n - h) * kStride, flat(x + h));
  k.all(flat(head_.data() + skip), rev_.data(), rev_.size(), kStride, m * kStride, flat(x));
}

template <typename T>
size_t StreamFir<T>::decimate(const T* x, size_t n, int D, int& counter, T* out) {
  if (D < 1) D = 1;
  if (counter < 0 || counter >= D) counter = 0;
  // The counter is 0 at the kept inputs: the first one comes after D -
  // counter more inputs (at once when it is 0), then every D-th.
  const size_t step = size_t(D);
  const size_t first = counter == 0 ? 0 : step - size_t(counter);
  const size_t count = first < n ? (n - 1 - first) / step + 1 : 0;
  counter = int((size_t(counter) + n) % step);
  if (taps_.empty()) {
    for (size_t q = 0; q < count; ++q) out[q] = x[first + q * step];
    return count;
  }
  if (n == 0) return 0;
  const firkernels::FirKernelTable& k = firkernels::active();
  const size_t h = history();
  const size_t m = advance(x, n);
  // The kept outputs before m read the history (through head_), the others
  // the block alone: the window of the input at p starts at p - h.
  const size_t inHead = first < m ? (m - 1 - first) / step + 1 : 0;
  if (D == 1) {
    const size_t skip = h + 1 - taps_.size();
    k.all(flat(head_.data() + skip), rev_.data(), rev_.size(), kStride, m * kStride, flat(out));
    if (n > h) k.all(flat(x + skip), rev_.data(), rev_.size(), kStride, (n - h) * kStride, flat(out + h));
  } else {
    k.picked(flat(head_.data()), spread_.data(), spread_.size(), kStride, first, step, inHead, flat(out));
    if (count > inHead) {
      const size_t p = first + inHead * step;  // at or after h
      k.picked(flat(x + (p - h)), spread_.data(), spread_.size(), kStride, 0, step, count - inHead,
               flat(out + inHead));
    }
  }
  return count;
}

template class StreamFir<double>;
template class StreamFir<std::complex<double>>;

}  // namespace dspblocks
