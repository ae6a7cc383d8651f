/*
 * Collects samples into frames of 2^order points, applies a window, runs an FFTW transform and
 * hands the bins to callbacks. Complex and real input share the path through transformFrame to
 * deliver, while processWindowed takes frames that windowFrames has already windowed and joins at
 * the transform. Each frame works from a snapshot of the properties, and a new order takes effect
 * only when no samples are staged, because the buffers are then rebuilt. The block owns its
 * buffers; the plans belong to a cache shared by the process. The input calls do nothing before
 * start or after stop, and start fixes the input kind and the precision of the run.
 */
#include "dsp/slfourier.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "platform/dspblocks/spectrumkernels.h"
#include "fourierplans.h"

namespace {

constexpr double kPiFourier = 3.14159265358979323846;

// a0..a(K-1) for K = 4..11.
const double kCosSum[8][11] = {
    {0.3635819267707608, 0.4891774371450171, 0.1365995139786921, 0.01064112210553003},
    {0.3232153788877343, 0.471492143957626, 0.1755341299601972, 0.02849699010614994,
     0.001261357088292677},
    {0.2935578950102797, 0.4519357723474506, 0.2014164714263962, 0.04792610922105837,
     0.005026196426859393, 0.0001375555679558877},
    {0.2712203605850388, 0.4334446123274422, 0.2180041228929303, 0.06578534329560609,
     0.01076186730534183, 0.0007700127105808265, 1.368088305992921e-05},
    {0.2533176817029088, 0.4163269305810218, 0.2288396213719708, 0.08157508425925879,
     0.01773592450349622, 0.002096702749032688, 0.0001067741302205525, 1.280702090361482e-06},
    {0.2384331152777942, 0.400554534864382, 0.2358242530472107, 0.09527918858383112,
     0.02537395516617152, 0.004152432907505835, 0.000368560416329818, 1.38435559391703e-05,
     1.161808358932861e-07},
    {0.2257345387130214, 0.3860122949150963, 0.2401294214106057, 0.1070542338664613,
     0.03325916184016952, 0.006873374952321475, 0.000875167323803516, 6.008598932721187e-05,
     1.710716472110202e-06, 1.027272130265191e-08},
    {0.2151527506679809, 0.3731348357785249, 0.242424335844666, 0.1166907592689211,
     0.04077422105878731, 0.01000904500852923, 0.001639806917362033, 0.0001651660820997142,
     8.88466316854148e-06, 1.938617116029048e-07, 8.48248559933047e-10},
};

// Keeps the table index legal: 3 terms become 4 (row 0), 20 become 11 (row 7).
unsigned clampTerms(unsigned k) { return std::clamp(k, 4u, 11u); }
// At least 4 points, and at most 2^30 so that 1 << order still fits an int.
int clampOrder(int o) { return std::clamp(o, 2, 30); }

// Modified Bessel function of the first kind, order 0 (power series; the
// terms fall off fast enough for every argument the Kaiser limit admits).
double besselI0(double x) {
  // Term k is (x²/4)^k / (k!)², built from the one before. For x = 2 the terms are 1, 1, 0.25,
  // 0.0278, ... and the sum tends to 2.2796.
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 1000; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
    // A term this small is below the resolution of a double sum, so later ones cannot change it
    // either.
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

// Rows are zero-padded to 11 entries, so a reader uses the same clamped term count to know where
// its row ends.
const double* cosSumCoefficients(unsigned numberTerms) { return kCosSum[clampTerms(numberTerms) - 4]; }

// The window array must hold 2^order values after clamping, and so must the spectrum array if one
// is given. Both spectrum and norm may be null.
void SLWindowCalculator::CalculateWindowForMult(bool /*complexInput*/, TSLExtendedWindowType type,
                                                std::complex<double>* spectrum, double* norm, int order,
                                                double* window, double alpha, unsigned numberTerms) {
  order = clampOrder(order);
  const int n = 1 << order;
  // Ones stand for the rectangular window, and also for a type the switch does not handle.
  std::fill(window, window + n, 1.0);
  if (n >= 3) {
    // Dividing by n - 1 makes these windows symmetric with both end points included: Bartlett with
    // n = 4 gives 0, 2/3, 2/3, 0. The cosine sum below divides by n instead and is periodic.
    const double d = double(n - 1);
    switch (type) {
      case xwtRect:
        break;
      case xwtBartlett:
        for (int i = 0; i < n; ++i) window[i] = (i <= d / 2) ? 2.0 * i / d : 2.0 - 2.0 * i / d;
        break;
      case xwtBlackman:
        // The sign of alpha matters here: the familiar 0.42, 0.5, 0.08 coefficients come from
        // alpha = -0.16. The ends are zero for any alpha.
        for (int i = 0; i < n; ++i)
          window[i] = (alpha + 1) / 2 - 0.5 * std::cos(2 * kPiFourier * i / d) - (alpha / 2) * std::cos(4 * kPiFourier * i / d);
        break;
      case xwtHamming:
        for (int i = 0; i < n; ++i) window[i] = 0.54 - 0.46 * std::cos(2 * kPiFourier * i / d);
        break;
      case xwtHanning:
        for (int i = 0; i < n; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * kPiFourier * i / d);
        break;
      case xwtKaiser: {
        const double a = double(float(alpha));
        // The argument grows with the length as well as with alpha: at 1024 points the limit is
        // reached near alpha = 0.602.
        if (std::fabs(a) * d / 2 > 308) break;  // beyond the I0 range: stays rectangular
        const double den = besselI0(a * d / 2);
        for (int i = 0; i < n; ++i) {
          // r is largest, d²/4, at the middle, where the square root gives d/2 and the ratio to
          // den becomes 1. It falls to 0 at both ends, leaving 1/den.
          const double r = double(i) * d - double(i) * double(i);
          window[i] = besselI0(a * std::sqrt(std::max(0.0, r))) / den;
        }
        break;
      }
      case xwtCosSum: {
        const unsigned k = clampTerms(numberTerms);
        const double* a = cosSumCoefficients(k);
        for (int i = 0; i < n; ++i) {
          double s = a[0];
          for (unsigned j = 1; j < k; ++j)
            s += ((j & 1) ? -a[j] : a[j]) * std::cos(2 * kPiFourier * double(j) * double(i) / double(n));
          // Dividing by a[0] gives the window a mean of 1 once n exceeds the highest cosine index,
          // so a tone centred on a bin keeps its level. The peak at n/2 is then above 1, about
          // 2.75 with four terms.
          window[i] = s / a[0];
        }
        break;
      }
      case xwtFlatTop:
        for (int i = 0; i < n; ++i)
          window[i] = 1 - 1.93 * std::cos(2 * kPiFourier * i / d) + 1.29 * std::cos(4 * kPiFourier * i / d) -
                      0.388 * std::cos(6 * kPiFourier * i / d) + 0.032 * std::cos(8 * kPiFourier * i / d);
        break;
    }
  }
  // A direct sum over all pairs, so the cost grows with n². With the 1/n scale, norm equals the
  // window's RMS value: 1 for the rectangular window. Without a spectrum array the norm is not
  // computed and reads 0.
  if (spectrum) {
    double sq = 0;
    for (int k = 0; k < n; ++k) {
      std::complex<double> acc = 0;
      for (int i = 0; i < n; ++i) acc += window[i] * std::polar(1.0, -2 * kPiFourier * double(k) * i / n);
      spectrum[k] = acc / double(n);
      sq += std::norm(spectrum[k]);
    }
    if (norm) *norm = std::sqrt(sq);
  } else if (norm) {
    *norm = 0;
  }
}

// ---- properties ----

void TSLFourierBase::SetOrder(int order) { set(&Props::order, clampOrder(order), true); }
void TSLFourierBase::SetNumberTerms(unsigned terms) { set(&Props::numberTerms, clampTerms(terms), true); }

// ---- the block ----

TSLFourier::TSLFourier() = default;
TSLFourier::~TSLFourier() { release(); }

// Each array goes back through the free function of the precision that allocated it. Pointers are
// cleared so a second call is harmless, and any partly filled frame is lost.
void TSLFourier::release() {
  fftw_free(frame_);
  fftw_free(frameReal_);
  fftw_free(workReal_);
  fftw_free(out_);
  fftwf_free(outSingle_);
  fftwf_free(windowSingle_);
  fftw_free(window_);
  fftw_free(magnitude_);
  frame_ = out_ = nullptr;
  outSingle_ = nullptr;
  windowSingle_ = nullptr;
  frameReal_ = workReal_ = window_ = magnitude_ = nullptr;
  plan_ = nullptr;  // cached for the process, never destroyed here
  n_ = 0;
  fill_ = 0;
  windowValid_ = false;
}

// Sizes every buffer for the new order from complexInput_ and single_, which must be set
// beforehand. Staged samples are discarded, so callers come here only with an empty frame or at
// start.
void TSLFourier::rebuild(int order) {
  release();
  activeOrder_ = order;
  n_ = 1 << order;
  const size_t n = size_t(n_);
  if (complexInput_) {
    frame_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(n));
  } else {
    frameReal_ = fftw_alloc_real(n);
    workReal_ = fftw_alloc_real(n);
  }
  if (single_) {
    // Two frames long: the transform reads its input from the upper half and writes bins to the
    // lower.
    outSingle_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(2 * n));
    windowSingle_ = fftwf_alloc_real(n);
    // deliver writes here whenever spectrumOutput_ is set, so in single precision that callback
    // has to be in place before the buffers are built.
    if (spectrumOutput_) magnitude_ = fftw_alloc_real(n / 2);
  } else {
    // Real input is transformed from workReal_, so only the bins need room here.
    out_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(complexInput_ ? 2 * n : n));
    magnitude_ = fftw_alloc_real(n / 2);
  }
  window_ = fftw_alloc_real(n);
  // Plans are made once per length and kind for the whole process and run
  // on this block's own (equally aligned) arrays; a better plan made later
  // off this thread replaces it at a frame boundary (refreshPlan).
  planGeneration_ = fourierplans::generation();
  plan_ = fourierplans::plan(n_, fourierplans::Kind(planKind()));
  windowValid_ = false;
}

int TSLFourier::planKind() const {
  using fourierplans::Kind;
  return int(single_ ? Kind::ComplexSingle : complexInput_ ? Kind::ComplexDouble : Kind::RealDouble);
}

void TSLFourier::refreshPlan() {
  // The generation is read before the cache: a plan that arrives in between changes the number
  // again and is picked up at the next frame. If the cache has nothing, the current plan stays.
  const uint64_t g = fourierplans::generation();
  if (g == planGeneration_) return;
  planGeneration_ = g;
  if (void* p = fourierplans::cached(n_, fourierplans::Kind(planKind()))) plan_ = p;
}

// False while a better plan is waiting in the cache but this block still runs its old one.
bool TSLFourier::planRefined() const {
  return plan_ && plan_ == fourierplans::cached(n_, fourierplans::Kind(planKind())) &&
         fourierplans::refined(n_, fourierplans::Kind(planKind()));
}

void TSLFourier::start(bool complexInput) {
  if (running_) stop();
  complexInput_ = complexInput;
  // Single precision needs complex input and a singleOutput_ callback already set; setting the
  // callback later has no effect until the next start.
  single_ = complexInput && singleOutput_;
  rebuild(Order());
  running_ = true;
}

void TSLFourier::stop() {
  running_ = false;
  release();
}

void TSLFourier::applyPendingOrder() {
  const int want = Order();
  if (want != activeOrder_) rebuild(want);
}

// With 1024 points, no overlap and nothing staged, 2500 samples give two frames straight from the
// input and leave 452 staged; the next 572 complete the third.
void TSLFourier::process(const std::complex<double>* samples, size_t count) {
  if (!running_ || !complexInput_) return;
  while (count > 0) {
    if (fill_ == 0) {
      // A frame boundary: one look at the properties serves the whole frame.
      const Props p = snapshot();
      if (p.order != activeOrder_) rebuild(p.order);
      if (count >= size_t(n_) && p.samplingWindowStep == 0) {
        // A whole frame in the input: windowed straight from it, no staging copy.
        transformFrame(samples, p);
        samples += n_;
        count -= size_t(n_);
        continue;
      }
    }
    const size_t take = std::min(count, size_t(n_) - fill_);
    std::memcpy(frame_ + fill_, samples, take * sizeof(*samples));
    fill_ += take;
    samples += take;
    count -= take;
    // The properties are read again because they may have changed while the frame filled.
    // transformFrame also resets fill_, to zero or to the overlap it kept, which lets this loop go
    // on.
    if (fill_ == size_t(n_)) transformFrame(frame_, snapshot());
  }
}

void TSLFourier::processReal(const double* samples, size_t count) {
  if (!running_ || complexInput_) return;
  while (count > 0) {
    if (fill_ == 0) applyPendingOrder();
    const size_t take = std::min(count, size_t(n_) - fill_);
    std::memcpy(frameReal_ + fill_, samples, take * sizeof(*samples));
    fill_ += take;
    samples += take;
    count -= take;
    // No source is passed because the real path reads frameReal_ directly.
    if (fill_ == size_t(n_)) transformFrame(nullptr, snapshot());
  }
}

// Uses the requested order rather than the active one and touches none of the block's buffers,
// only the caller's cache. Returns the number of samples windowed, in whole frames: 2048 of 2500
// at 1024 points. The rest is left to the caller.
size_t TSLFourier::windowFrames(const std::complex<double>* src, std::complex<float>* dst, size_t count,
                                WindowCache& cache) const {
  const Props p = snapshot();
  const int n = 1 << p.order;
  if (cache.order != p.order || cache.generation != p.windowGeneration) {
    std::vector<double> w(size_t(n), 1.0);
    SLWindowCalculator::CalculateWindowForMult(true, p.windowType, nullptr, nullptr, p.order, w.data(), p.alpha,
                                               p.numberTerms);
    cache.window.assign(w.begin(), w.end());
    cache.order = p.order;
    cache.generation = p.windowGeneration;
  }
  size_t done = 0;
  for (; done + size_t(n) <= count; done += size_t(n))
    spectrumkernels::windowComplex(src + done, cache.window.data(), dst + done, n);
  return done;
}

// The window and overlap settings are not applied here, and a tail shorter than a frame is
// dropped, not staged.
void TSLFourier::processWindowed(std::complex<float>* frames, size_t count) {
  if (!running_ || !single_) return;
  for (size_t off = 0; off < count;) {
    const Props p = snapshot();
    // Must precede the length check, which needs the new n_.
    if (p.order != activeOrder_) rebuild(p.order);
    if (off + size_t(n_) > count) break;
    refreshPlan();
    // A frame handed over from another core is read once, front to back,
    // into the transform's own buffer: a sequential read the prefetchers
    // stream in, where the transform's strided first pass would wait on
    // each line in turn.
    std::memcpy(outSingle_ + n_, frames + off, size_t(n_) * sizeof(*frames));
    auto* b = reinterpret_cast<fftwf_complex*>(outSingle_);
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_), b + n_, b);
    deliver(outSingle_, p);
    off += size_t(n_);
  }
}

// Scales the bins in place, so both callbacks see normalized values; magnitudes go out before the
// bins. The arrays are reused for the next frame, so a receiver that needs the data longer must
// copy it.
template <typename Complex>
void TSLFourier::deliver(Complex* bins, const Props& p) {
  const int n = n_;
  if (p.normalization != fnNone) {
    using Real = typename Complex::value_type;
    // For 1024 points the factor is 1/1024 with fnNormalize and 1/32 with the other scaling.
    const Real s = Real(p.normalization == fnNormalize ? 1.0 / n : 1.0 / std::sqrt(double(n)));
    for (int k = 0; k < n; ++k) bins[k] *= s;
  }
  ++frames_;
  if (spectrumOutput_) {
    // Covers the lower half of the bins only; for complex input the negative frequencies appear
    // just in the bin output.
    for (int k = 0; k < n / 2; ++k) magnitude_[k] = std::abs(std::complex<double>(bins[k]));
    // Only the magnitude is cleared; the bins keep their DC value.
    if (p.ignoreDC) magnitude_[0] = 0;
    spectrumOutput_(magnitude_, n / 2);
  }
  if constexpr (std::is_same_v<Complex, std::complex<float>>) {
    // Needs no null check, since start selects single precision only when this callback is set.
    singleOutput_(bins, n);
  } else {
    if (output_) output_(bins, n);
  }
}

void TSLFourier::transformFrame(const std::complex<double>* src, const Props& p) {
  const int n = n_;
  refreshPlan();
  if (!windowValid_ || p.windowGeneration != windowGeneration_) {
    // Built for activeOrder_, not p.order: the order may have been changed while the frame filled,
    // and the window must match the buffers in use.
    SLWindowCalculator::CalculateWindowForMult(complexInput_, p.windowType, nullptr, nullptr, activeOrder_,
                                               window_, p.alpha, p.numberTerms);
    if (windowSingle_) std::copy(window_, window_ + n, windowSingle_);
    windowValid_ = true;
    windowGeneration_ = p.windowGeneration;
  }
  if (single_) {
    // The complex window is w[n]·(1 + j): x·w·(1+j) = w·(re - im) + j·w·(re + im).
    // Out of place: the windowed frame in the upper half, the bins in the lower.
    spectrumkernels::windowComplex(src, windowSingle_, outSingle_ + n, n);
    auto* b = reinterpret_cast<fftwf_complex*>(outSingle_);
    fftwf_execute_dft(static_cast<fftwf_plan>(plan_), b + n, b);
    deliver(outSingle_, p);
  } else if (complexInput_) {
    spectrumkernels::windowComplex(src, window_, out_ + n, n);
    auto* b = reinterpret_cast<fftw_complex*>(out_);
    fftw_execute_dft(static_cast<fftw_plan>(plan_), b + n, b);
    deliver(out_, p);
  } else {
    // The product goes to a separate array because overlap reuses the unwindowed samples in
    // frameReal_.
    for (int i = 0; i < n; ++i) workReal_[i] = frameReal_[i] * window_[i];
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), workReal_, reinterpret_cast<fftw_complex*>(out_));
    // The real transform yields bins 0 to n/2 only; the others are mirrored conjugates. With n =
    // 8, bin 5 is the conjugate of bin 3.
    for (int k = n / 2 + 1; k < n; ++k) out_[k] = std::conj(out_[n - k]);
    deliver(out_, p);
  }

  // Overlapping frames keep the last N - S samples; otherwise the next frame starts empty.
  const size_t step = p.samplingWindowStep;
  // The frame came straight from the caller's memory, so nothing is staged to keep.
  if (src != frame_ && complexInput_) {
    fill_ = 0;
  } else if (step > 0 && step < size_t(n)) {
    // With 1024 points and a step of 256, the last 768 samples move to the front and 256 new ones
    // complete the next frame. The ranges can overlap, hence memmove. A step of n or more behaves
    // like no overlap.
    if (complexInput_)
      std::memmove(frame_, frame_ + step, (size_t(n) - step) * sizeof(*frame_));
    else
      std::memmove(frameReal_, frameReal_ + step, (size_t(n) - step) * sizeof(*frameReal_));
    fill_ = size_t(n) - step;
  } else {
    fill_ = 0;
  }
}

double TSLRealTodB::convert(double x) const {
  // Written as a negated test so that NaN is caught along with zero and negative values.
  if (!(x > 0)) return kNoValue;
  // An input of 100 gives 40 dB as an amplitude and 20 dB otherwise.
  return Mode == dbmAmplitude ? 20.0 * std::log10(x) : 10.0 * std::log10(x);
}

// Each value is read before its result is written, so in and out may be the same array.
void TSLRealTodB::process(const double* in, double* out, size_t count) const {
  for (size_t i = 0; i < count; ++i) out[i] = convert(in[i]);
}
