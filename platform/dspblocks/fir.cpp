/*
 * Designs FIR taps as Hamming-windowed sinc pulses and runs complex samples through them. The
 * band-stop is built from the low-pass or band-pass, which scales itself through powerResponse.
 * FirFilter holds one mutex for a whole process call, so new taps or a reset take effect between
 * blocks, and the history carries a stream across them.
 */
#include "platform/dspblocks/fir.h"

#include <cmath>

namespace dspblocks {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Rises from 0.08 at the ends to 1.0 in the middle: with 5 taps, i = 0 gives 0.54 - 0.46 and i = 2
// gives 0.54 + 0.46. One tap returns early, as taps - 1 would be a zero divisor.
double windowAt(FirWindow, int i, int taps) {
  if (taps <= 1) return 1.0;
  return 0.54 - 0.46 * std::cos(2 * kPi * i / double(taps - 1));
}

double sinc(double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }
}  // namespace

std::vector<double> designLowPass(int taps, double cutoffHz, double rateHz, FirWindow w) {
  if (taps < 1) taps = 1;
  std::vector<double> h(size_t(taps), 0.0);
  if (rateHz <= 0) return h;
  const double fc = cutoffHz / rateHz;  // cycles per sample
  const double mid = (taps - 1) / 2.0;
  double sum = 0;
  for (int i = 0; i < taps; ++i) {
    h[size_t(i)] = 2 * fc * sinc(2 * fc * (i - mid)) * windowAt(w, i, taps);
    sum += h[size_t(i)];
  }
  // A zero cutoff makes every tap 0; dividing by that sum would give NaN.
  if (sum != 0)
    for (auto& v : h) v /= sum;  // unity gain at DC
  return h;
}

std::vector<double> designBandPass(int taps, double lowHz, double highHz, double rateHz, FirWindow w) {
  if (taps < 1) taps = 1;
  std::vector<double> h(size_t(taps), 0.0);
  if (rateHz <= 0) return h;
  if (lowHz < 0) lowHz = 0;
  const double f1 = lowHz / rateHz, f2 = highHz / rateHz;
  const double mid = (taps - 1) / 2.0;
  for (int i = 0; i < taps; ++i) {
    const double t = i - mid;
    h[size_t(i)] = (2 * f2 * sinc(2 * f2 * t) - 2 * f1 * sinc(2 * f1 * t)) * windowAt(w, i, taps);
  }
  // Unity gain at the band centre.
  const double fc = 2 * kPi * (f1 + f2) / 2;
  // powerResponse returns the squared magnitude, hence the root.
  const double g = std::sqrt(powerResponse(h, fc));
  if (g > 0)
    for (auto& v : h) v /= g;
  return h;
}

std::vector<double> designBandStop(int taps, double lowHz, double highHz, double rateHz, FirWindow w) {
  std::vector<double> h = lowHz <= 0 ? designLowPass(taps, highHz, rateHz, w) : designBandPass(taps, lowHz, highHz, rateHz, w);
  for (auto& v : h) v = -v;
  // With 5 taps this index and the designers' mid are both 2, so the impulse sits on the band's
  // centre tap.
  h[h.size() / 2] += 1.0;
  return h;
}

std::vector<double> cascade(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.empty() || b.empty()) return {};
  std::vector<double> c(a.size() + b.size() - 1, 0.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
  return c;
}

double powerResponse(const std::vector<double>& taps, double w) {
  double re = 0, im = 0;
  for (size_t i = 0; i < taps.size(); ++i) {
    re += taps[i] * std::cos(w * double(i));
    im -= taps[i] * std::sin(w * double(i));
  }
  return re * re + im * im;
}

void FirFilter::setTaps(std::vector<double> taps) {
  std::lock_guard<std::mutex> lk(m_);
  const bool sameLength = taps.size() == taps_.size();
  taps_ = std::move(taps);
  // The ring's size follows the tap count, so a new length starts from silence.
  if (!sameLength) {
    hist_.assign(taps_.empty() ? 0 : 2 * (taps_.size() - 1), {0, 0});
    pos_ = 0;
  }
}

std::vector<double> FirFilter::taps() const {
  std::lock_guard<std::mutex> lk(m_);
  return taps_;
}

void FirFilter::reset() {
  std::lock_guard<std::mutex> lk(m_);
  std::fill(hist_.begin(), hist_.end(), std::complex<double>(0, 0));
  pos_ = 0;
}

void FirFilter::process(std::complex<double>* x, size_t n) {
  std::lock_guard<std::mutex> lk(m_);
  const size_t t = taps_.size();
  if (t == 0) return;
  // One tap needs no history: hist_ is empty and h - 1 below would wrap.
  if (t == 1) {
    for (size_t i = 0; i < n; ++i) x[i] *= taps_[0];
    return;
  }
  const size_t h = t - 1;  // history length; hist_ holds it twice (ring mirrored)
  const double* c = taps_.data();
  for (size_t i = 0; i < n; ++i) {
    // y = c0·x[i] + Σ_{k=1}^{t-1} c_k·x[i-k]; history newest first from pos_.
    const std::complex<double> in = x[i];
    double re = c[0] * in.real(), im = c[0] * in.imag();
    const std::complex<double>* past = &hist_[pos_];
    for (size_t k = 1; k < t; ++k) {
      re += c[k] * past[k - 1].real();
      im += c[k] * past[k - 1].imag();
    }
    // Writing each input twice keeps the h entries from pos_ contiguous. With 4 taps h is 3: pos_
    // goes from 0 to 2, slots 2 and 5 are written, and the next sample reads 2, 3 and 4.
    pos_ = (pos_ == 0) ? h - 1 : pos_ - 1;
    hist_[pos_] = in;
    hist_[pos_ + h] = in;
    x[i] = {re, im};
  }
}

}  // namespace dspblocks
