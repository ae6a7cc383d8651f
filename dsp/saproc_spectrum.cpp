// Per-bin processing: levels, detectors, holds, averaging ring, publication.
#include <algorithm>
#include <cmath>

#include "dsp/saproc_core.h"

namespace {
// The settings and holds locks are taken per run of points rather than per
// point: a posted change still applies from the middle of a frame, while the
// lock traffic stays small beside the level arithmetic.
constexpr int kPointsPerLock = 64;

// 10·log10(p) and 10^(L/10) through the natural logarithm and exponential,
// which the C library computes several times faster than log10 and pow.
constexpr double kDbPerNeper = 4.3429448190325182765;  // 10 / ln 10
inline double powerDb(double p) { return kDbPerNeper * std::log(p); }
inline double toLinear(double db) { return std::exp(db / kDbPerNeper); }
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
}

void SAProcCore::processSpectrum(const cplx* bins, int M) {
  if (M <= 0 || N_ <= 0 || trace_.empty()) return;
  const int N = N_;

  // Start bin. A zero or non-finite ratio would divide by zero; the half
  // width is kept within 1..M and the start bin wrapped into 0..M-1.
  double r, d;
  int startOffset;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    d = active_.divisionRatio;
    startOffset = active_.startBinOffset;
  }
  r = dev_.rateToSpanRatio;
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

  ++frameCount_;
  int f = frameCount_;
  double s = 0;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    if (active_.VFType == 3) {
      double ft;
      {
        std::lock_guard<std::mutex> rl(ratesLock_);
        ft = frameTime_;
      }
      s = ft > 0 && active_.VFDeepSmoothing > 0 ? ft / (active_.VFDeepSmoothing * 1000.0) : 0;
    }
    signalPresent_ = !(active_.videoTrigger && active_.VTType == 1);
  }

  int bin = int(b0);
  for (int start = 0; start < N; start += kPointsPerLock) {
    const int end = std::min(N, start + kPointsPerLock);
    std::lock_guard<std::mutex> sl(settingsLock_);
    std::lock_guard<std::mutex> hl(holdsLock_);
    const SAProcSettings& a = active_;
    const int n = std::max(1, a.rnVF);
    const int type = a.VFType;
    const double K = a.levelK;
    for (int pos = start; pos < end; ++pos) {
      const cplx x = bins[bin];
      if (++bin == M) bin = 0;
      const double p = x.real() * x.real() + x.imag() * x.imag();
      double L = p > 0 ? powerDb(p) + K : floor_;
      if (dev_.offsetTuning) L += tilt_ * pos / N;
      L -= a.RXLevOffset;
      if (a.fRXCalibSA) L += correctionAt(pos);
      if (!signalPresent_ && L >= a.triggerSATHFFT) signalPresent_ = true;
      if (cumulativeFolding_) cumAcc_[size_t(pos)] += toLinear(L);

      double T = trace_[size_t(pos)];
      if (f == 1) {
        if (type == 2) {
          if (T == floor_) T = L;
        } else if (type == 3) {
          if (T == floor_) T = K;
        } else {
          T = L;
          if (n > 1) linAcc_[size_t(pos)] = toLinear(L);
        }
      } else if (type == 0) {
        T = std::max(T, L);
      } else if (type == 1 || type == 4) {
        linAcc_[size_t(pos)] += toLinear(L);
        T = powerDb(linAcc_[size_t(pos)] / f);
      }
      if (type == 2) {
        if (T + a.VFSmoothingAttackWindow < L || T - a.VFSmoothingDecayWindow > L) T = L;
        else if (L > T) T = std::min(T + a.VFSmoothingAttack, L);
        else if (L < T) T = std::max(T - a.VFSmoothingDecay, L);
      } else if (type == 3) {
        if (L > T) T = std::min(T + s, L);
        else if (L < T) T = std::max(T - s, L);
      }
      trace_[size_t(pos)] = T;
      if (type != 4 && f >= n) {
        if (a.maxHold && T > maxHold_[size_t(pos)]) maxHold_[size_t(pos)] = T;
        if (a.minHold && T < minHold_[size_t(pos)]) minHold_[size_t(pos)] = T;
      }
    }
  }

  framesProcessed.fetch_add(1, std::memory_order_relaxed);
  int n;
  {
    std::lock_guard<std::mutex> lk(settingsLock_);
    n = std::max(1, active_.rnVF);
  }
  if (f < n) return;
  frameCount_ = 0;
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
      for (size_t i = 0; i < n; ++i) outLin_[i] = toLinear(trace_[i]);
      outPeak_ = trace_;
    }
    if (cumulativeFolding_) {
      outCum_ = cumAcc_;
      std::fill(cumAcc_.begin(), cumAcc_.end(), 0.0);
    }
  } else {
    if (waterfallAccumulation_) {
      for (size_t i = 0; i < n; ++i) {
        outLin_[i] += toLinear(trace_[i]);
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
