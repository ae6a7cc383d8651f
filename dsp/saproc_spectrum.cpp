// Per-bin processing: levels, detectors, holds, averaging ring, publication.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "dsp/saproc_core.h"
#include "platform/dspblocks/spectrumkernels.h"

namespace {
// The unit roundoff of single precision.
constexpr double kSingleRounding = 1.0 / (1 << 24);

using spectrumkernels::addDbAsLinear;
using spectrumkernels::dbToLinear;
using spectrumkernels::powerToDb;
}  // namespace

double SAProcCore::correctionAt(int position) const {
  const int h = active_.harmonic == 3 ? 1 : active_.harmonic == 5 ? 2 : 0;
  const auto& t = corr_[h];
  if (position < 0 || size_t(position) >= t.size()) return 0;
  return t[size_t(position)] - corrOffset_;
}

void SAProcCore::setCorrectionTables(const ScanPoint* records, int count, double offset) {
  std::lock_guard<std::mutex> lk(requestsLock_);
  if (records && !postedCorr_[0].empty() && count == N_) {
    for (int i = 0; i < count; ++i) {
      postedCorr_[0][size_t(i)] = records[i].correction1;
      postedCorr_[1][size_t(i)] = records[i].correction3;
      postedCorr_[2][size_t(i)] = records[i].correction5;
    }
    reqTables_ = true;
  }
  postedOffset_ = offset;
}

void SAProcCore::applyCorrectionTables() {
  std::lock_guard<std::mutex> h(holdsLock_);
  for (int k = 0; k < 3; ++k) corr_[k] = postedCorr_[k];
  corrOffset_ = postedOffset_;
  ++corrGeneration_;
}

template <>
float* SAProcCore::points<float>() {
  pointsF_.resize(size_t(N_));
  return pointsF_.data();
}
template <>
double* SAProcCore::points<double>() {
  pointsD_.resize(size_t(N_));
  return pointsD_.data();
}

double SAProcCore::dbToLinearFloor() const { return dbToLinear(floor_); }

const double* SAProcCore::gainsFor(const spectrumkernels::LevelTerms& t, int start, int len) {
  // The factors 10^(level terms / 10) of every point, worked again only when a
  // term changes (settings, tilt, correction tables).
  GainKey key{t.K, t.tilt, t.offset, t.corrOffset, t.corr ? t.corr - start : nullptr, corrGeneration_, t.points};
  gain_.resize(size_t(N_));
  if (!gainRunValid_.empty() && key == gainKey_) {
    if (gainRunValid_[size_t(start / kPointsPerLock)]) return gain_.data() + start;
  } else {
    gainKey_ = key;
    gainRunValid_.assign(size_t((N_ + kPointsPerLock - 1) / kPointsPerLock), 0);
  }
  // The terms alone are the level of a bin at 0 dB (the run's level buffer is free here).
  std::fill(level_.begin(), level_.begin() + len, 0.0);
  spectrumkernels::levels(level_.data(), level_.data(), len, t);
  dbToLinear(level_.data(), gain_.data() + start, len);
  gainRunValid_[size_t(start / kPointsPerLock)] = 1;
  return gain_.data() + start;
}

template <typename Real>
void SAProcCore::processSpectrum(const std::complex<Real>* bins, int M) {
  if (M <= 0 || N_ <= 0 || trace_.empty()) return;
  Real* P = points<Real>();
  const double total = pointPowers(bins, M, P);
  processPoints(P, total, M);
}
template void SAProcCore::processSpectrum<float>(const std::complex<float>*, int);
template void SAProcCore::processSpectrum<double>(const std::complex<double>*, int);

int SAProcCore::startBin(int M, double d, int startOffset) const {
  // A zero or non-finite ratio would divide by zero; the half width is kept
  // within 1..M and the start bin wrapped into 0..M-1.
  double r = dev_.rateToSpanRatio;
  if (!(r > 0) || !std::isfinite(r)) r = 1.0;
  if (!(d > 0) || !std::isfinite(d)) d = 1.0;
  double cd = std::trunc(double(M) / r / d * 0.5);
  if (!(cd >= 1)) cd = 1;
  if (cd > M) cd = M;
  const int c = int(cd);
  int64_t b0 = int64_t(M) - c - startOffset;
  if (b0 < 0 || b0 > M - 1) b0 = M - c;
  b0 %= M;
  if (b0 < 0) b0 += M;
  return int(b0);
}

template <typename Real>
double SAProcCore::pointPowers(const std::complex<Real>* bins, int M, Real* P) {
  double d;
  int startOffset;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    d = active_.divisionRatio;
    startOffset = active_.startBinOffset;
  }
  return pointPowers(bins, M, P, startBin(M, d, startOffset));
}

template <typename Real>
double SAProcCore::pointPowers(const std::complex<Real>* bins, int M, Real* P, int b0) {
  const int N = N_;
  // The points' powers |X|² in display order: bins b0.. wrapping from M-1 to 0.
  double total = 0;
  for (int pos = 0, bin = b0; pos < N; bin = 0) {
    const int run = std::min(N - pos, M - bin);
    total += spectrumkernels::binPowers(bins + bin, P + pos, run);
    pos += run;
  }
  return total;
}
template double SAProcCore::pointPowers<float>(const std::complex<float>*, int, float*, int);

template <typename Real>
void SAProcCore::processPoints(const Real* P, double total, int M) {
  if (M <= 0 || N_ <= 0 || trace_.empty()) return;
  const int N = N_;
  int frameType;
  double deepSmoothing;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    frameType = active_.VFType;
    deepSmoothing = active_.VFDeepSmoothing;
    signalPresent_ = !(active_.videoTrigger && active_.VTType == 1);
  }
  // A bin of the own single-precision transform never reaches the logarithm
  // as zero: its power is raised to a floor of ε²·ΣP/M (ε = 2^-24, the sum
  // over the shown bins), the power one rounding of every input sample
  // would leave in each bin. The transform's own rounding noise (several
  // roundings per sample) lies above it, so the floor hides no signal; an
  // all-zero frame reads the smallest normal float. Callers' double bins
  // keep the exact path: an empty bin takes the floor level.
  float powerFloor = 0;
  if constexpr (std::is_same_v<Real, float>)
    powerFloor = std::max(FLT_MIN, float(total * kSingleRounding * kSingleRounding / M));
  binDb_.resize(size_t(N));
  auto toDb = [&](int start, int len) {
    if constexpr (std::is_same_v<Real, float>)
      spectrumkernels::powersToDb(P + start, binDb_.data() + start, len, powerFloor);
    else
      spectrumkernels::powersToDb(P + start, binDb_.data() + start, len);
  };

  ++frameCount_;
  int f = frameCount_;
  double s = 0;
  if (frameType == 3) {
    double ft;
    {
      std::lock_guard<std::mutex> rl(ratesLock_);
      ft = frameTime_;
    }
    s = ft > 0 && deepSmoothing > 0 ? ft / (deepSmoothing * 1000.0) : 0;
  }

  level_.resize(size_t(std::min(N, kPointsPerLock)));
  for (int start = 0, run = 0; start < N; start += kPointsPerLock, ++run) {
    const int len = std::min(N, start + kPointsPerLock) - start;
    std::lock_guard<std::mutex> sl(settingsLock_);
    std::lock_guard<std::mutex> hl(holdsLock_);
    const SAProcSettings& a = active_;
    const int n = std::max(1, a.rnVF);
    const int type = a.VFType;
    const double K = a.levelK;
    double* L = level_.data();
    double* T = trace_.data() + start;
    double* acc = linAcc_.data() + start;

    // Levels: 20·log10|X| + K (the floor for an empty bin), tilt, offset, corrections.
    spectrumkernels::LevelTerms terms;
    terms.K = K;
    terms.floor = floor_;
    terms.tilt = dev_.offsetTuning ? tilt_ : 0.0;
    terms.offset = a.RXLevOffset;
    terms.firstPosition = start;
    terms.points = N;
    if (a.fRXCalibSA) {
      const auto& table = corr_[a.harmonic == 3 ? 1 : a.harmonic == 5 ? 2 : 0];
      if (table.size() >= size_t(start + len)) {
        terms.corr = table.data() + start;
        terms.corrOffset = corrOffset_;
      }
    }

    // The average of several frames needs no level per frame: the powers,
    // scaled by the level terms as factors, are summed as they are, and the
    // trace is taken in dB only when it is read (the last frame, or another
    // detector taking over mid-trace). Per-frame levels are still worked
    // where something looks at them: the spectrum trigger and the folding sum.
    const bool inPower = (type == 1 || type == 4) && n > 1 && signalPresent_ && !cumulativeFolding_;
    if (inPower) {
      const double* g = gainsFor(terms, start, len);
      spectrumkernels::addScaledPowers(P + start, g, acc, len, dbToLinearFloor(), f == 1);
      if (f >= n) powerToDb(acc, T, len, double(f), 0.0, -HUGE_VAL);
      traceBehind_[size_t(run)] = f < n;
    } else {
      if (traceBehind_[size_t(run)] && f > 1) {
        // The average so far (f - 1 frames), for a detector that carries the trace on.
        powerToDb(acc, T, len, double(f - 1), 0.0, -HUGE_VAL);
      }
      traceBehind_[size_t(run)] = 0;

      toDb(start, len);
      spectrumkernels::levels(binDb_.data() + start, L, len, terms);
      if (!signalPresent_ && spectrumkernels::anyAtLeast(L, len, a.triggerSATHFFT)) signalPresent_ = true;
      if (cumulativeFolding_) addDbAsLinear(L, cumAcc_.data() + start, len);

      // Detector.
      if (f == 1) {
        if (type == 2) {
          for (int i = 0; i < len; ++i) T[i] = T[i] == floor_ ? L[i] : T[i];
        } else if (type == 3) {
          for (int i = 0; i < len; ++i) T[i] = T[i] == floor_ ? K : T[i];
        } else {
          std::copy(L, L + len, T);
          if (n > 1) dbToLinear(L, acc, len);
        }
      } else if (type == 0) {
        spectrumkernels::peakAndHolds(T, L, len, false, nullptr, nullptr);
      } else if (type == 1 || type == 4) {
        addDbAsLinear(L, acc, len);
        powerToDb(acc, T, len, double(f), 0.0, -HUGE_VAL);
      }
      if (type == 2) {
        const double wa = a.VFSmoothingAttackWindow, wd = a.VFSmoothingDecayWindow;
        const double up = a.VFSmoothingAttack, down = a.VFSmoothingDecay;
        for (int i = 0; i < len; ++i) {
          double t = T[i];
          const double l = L[i];
          if (t + wa < l || t - wd > l) t = l;
          else if (l > t) t = std::min(t + up, l);
          else if (l < t) t = std::max(t - down, l);
          T[i] = t;
        }
      } else if (type == 3) {
        for (int i = 0; i < len; ++i) {
          double t = T[i];
          const double l = L[i];
          if (l > t) t = std::min(t + s, l);
          else if (l < t) t = std::max(t - s, l);
          T[i] = t;
        }
      }
    }
    if (type != 4 && f >= n)
      spectrumkernels::peakAndHolds(T, nullptr, len, false, a.maxHold ? maxHold_.data() + start : nullptr,
                                    a.minHold ? minHold_.data() + start : nullptr);
  }

  framesProcessed.fetch_add(1, std::memory_order_relaxed);
  int n;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    n = std::max(1, active_.rnVF);
  }
  if (f < n) return;
  frameCount_ = 0;
  {
    // A trace ended by a shorter count posted during the frame: its average as it stands.
    std::lock_guard<std::mutex> hl(holdsLock_);
    for (size_t run = 0; run < traceBehind_.size(); ++run) {
      if (!traceBehind_[run]) continue;
      const size_t start = run * kPointsPerLock, len = std::min(size_t(N) - start, size_t(kPointsPerLock));
      powerToDb(linAcc_.data() + start, trace_.data() + start, int(len), double(f), 0.0, -HUGE_VAL);
      traceBehind_[run] = 0;
    }
  }
  if (!signalPresent_) return;
  {
    std::lock_guard<std::mutex> sl(settingsLock_);
    std::lock_guard<std::mutex> hl(holdsLock_);
    if (active_.VFType == 4)
      ring_.addWithHolds(trace_.data(), active_.maxHold ? maxHold_.data() : nullptr,
                         active_.minHold ? minHold_.data() : nullptr);
  }
  {
    std::lock_guard<std::mutex> tl(triggerLock_);
    triggered_ = false;
  }
  frameTick();
  publish();
}
template void SAProcCore::processPoints<float>(const float*, double, int);

void SAProcCore::publish() {
  std::lock_guard<std::mutex> o(outputLock_);
  std::lock_guard<std::mutex> p(persistenceLock_);
  std::lock_guard<std::mutex> s(settingsLock_);
  std::lock_guard<std::mutex> h(holdsLock_);
  const size_t n = trace_.size();
  if (!active_.displayHold) addToPersistence(trace_.data());
  if (published_ == 0) {
    outLevel_ = trace_;
    outMax_ = maxHold_;
    outMin_ = minHold_;
    if (waterfallAccumulation_) {
      dbToLinear(trace_.data(), outLin_.data(), int(n));
      outPeak_ = trace_;
    }
    if (cumulativeFolding_) {
      outCum_ = cumAcc_;
      std::fill(cumAcc_.begin(), cumAcc_.end(), 0.0);
    }
  } else {
    if (waterfallAccumulation_) {
      for (size_t i = 0; i < n; ++i) {
        outLin_[i] += dbToLinear(trace_[i]);
        outPeak_[i] = std::max(outPeak_[i], trace_[i]);
      }
    }
    if (cumulativeFolding_) {
      for (size_t i = 0; i < n; ++i) outCum_[i] += cumAcc_[i];
      std::fill(cumAcc_.begin(), cumAcc_.end(), 0.0);
    }
  }
  ++published_;
}

int SAProcCore::getTrace(ScanPoint* records, int count) {
  std::lock_guard<std::mutex> o(outputLock_);
  if (published_ == 0) return 0;
  if (!records || count != N_) {
    published_ = 0;
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    ScanPoint& r = records[i];
    r.level = outLevel_[size_t(i)];
    r.maxHold = outMax_[size_t(i)];
    r.minHold = outMin_[size_t(i)];
    if (cumulativeFolding_) r.foldingPowerSum = outCum_[size_t(i)];
    if (waterfallAccumulation_) {
      r.averageDb = 10.0 * std::log10(outLin_[size_t(i)] / published_);
      r.peak = outPeak_[size_t(i)];
    }
  }
  published_ = 0;
  return 1;
}
