#pragma once
// The loops behind spectrumkernels.h, included by two translation units:
// one built for the baseline processor, one for AVX2 with FMA. Everything
// here has internal linkage, so the two builds never mix.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <complex>
#include <cstdint>
#include <cstring>

#include "platform/dspblocks/spectrumkernels.h"

namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSqrt2 = 1.41421356237309504880;
constexpr double kDbPerNeper = 4.3429448190325182765;      // 10 / ln 10
constexpr double kLog2TenthOf10 = 0.33219280948873623479;  // log2(10) / 10
constexpr double kRoundMagic = 6755399441055744.0;          // 1.5·2^52: adding it rounds to an integer

inline uint64_t bitsOf(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline double fromBits(uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// ln x for a normal positive x: x = m·2^e with m in [√½, √2), then
// ln m = 2·atanh(s), s = (m-1)/(m+1), |s| ≤ 0.172, by its odd series to s^15
// (the next term is below 6e-15 of the result). Branch-free, so it vectorises.
inline double lnNormal(double x) {
  const uint64_t b = bitsOf(x);
  // The biased exponent as a double, without a 64-bit integer conversion:
  // 2^52 + e is exact in the mantissa of 0x433...
  double e = fromBits((b >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0);
  double m = fromBits((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const bool high = m > kSqrt2;
  const double half = m * 0.5, next = e + 1.0;
  m = high ? half : m;
  e = high ? next : e;
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  const double series =
      1.0 +
      s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 * (1.0 / 11 + s2 * (1.0 / 13 + s2 / 15))))));
  return e * kLn2 + 2.0 * s * series;
}

// 10^(db/10) = 2^t, t = db·log2(10)/10, as 2^k·e^r with k = round(t) and
// |r| ≤ ln2/2, e^r by its Taylor series to r^12 (error below 2e-16).
// Results below 2^-1020 (levels under about -3070 dB) are 0.
inline double exp10Tenth(double db) {
  double t = db * kLog2TenthOf10;
  const bool tiny = t < -1020.0;
  t = t < -1020.0 ? -1020.0 : (t > 1020.0 ? 1020.0 : t);
  const double big = t + kRoundMagic;
  const double k = big - kRoundMagic;
  const int64_t ki = int64_t(bitsOf(big) - bitsOf(kRoundMagic));
  const double r = (t - k) * kLn2;
  double p = 1.0 / 479001600;  // 1/12!
  p = p * r + 1.0 / 39916800;
  p = p * r + 1.0 / 3628800;
  p = p * r + 1.0 / 362880;
  p = p * r + 1.0 / 40320;
  p = p * r + 1.0 / 5040;
  p = p * r + 1.0 / 720;
  p = p * r + 1.0 / 120;
  p = p * r + 1.0 / 24;
  p = p * r + 1.0 / 6;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  const double scale = fromBits(uint64_t(ki + 1023) << 52);
  return tiny ? 0.0 : p * scale;
}

inline uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline float fromBits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// The same logarithm in single precision for a normal positive float: the
// exponent e comes back apart (exact) and the mantissa's part r =
// ln m, |r| ≤ 0.35, with an error near 4e-8; the caller adds e·ln 2 in
// double precision.
inline float lnMantissaF(float x, float& e) {
  const uint32_t b = bitsOf(x);
  e = float(int32_t(b >> 23) - 127);
  float m = fromBits((b & 0x007FFFFFu) | 0x3F800000u);
  const bool high = m > 1.41421356f;
  const float half = m * 0.5f, next = e + 1.0f;
  m = high ? half : m;
  e = high ? next : e;
  const float s = (m - 1.0f) / (m + 1.0f);
  const float s2 = s * s;
  return 2.0f * s * (1.0f + s2 * (1.0f / 3 + s2 * (1.0f / 5 + s2 * (1.0f / 7 + s2 * (1.0f / 9)))));
}


// |x|² per bin into p, and the sum of the powers (accumulated in double per
// run of single-precision partial sums, which vectorise). A power beyond the
// range of a float is held at the largest float.
inline double binPowersF(const std::complex<float>* x, float* __restrict p, int n) {
  const float* f = reinterpret_cast<const float*>(x);
  double total = 0;
  // Eight partial sums side by side (vectors of them), in double so that
  // powers near the top of the float range cannot overflow the sum.
  constexpr int kRun = 1024;
  for (int base = 0; base < n; base += kRun) {
    const int len = n - base < kRun ? n - base : kRun;
    const float* g = f + 2 * base;
    float* q = p + base;
    double part[8] = {};
    int i = 0;
    for (; i + 8 <= len; i += 8)
      for (int j = 0; j < 8; ++j) {
        const float re = g[2 * (i + j)], im = g[2 * (i + j) + 1], v = re * re + im * im;
        q[i + j] = v < FLT_MAX ? v : FLT_MAX;
        part[j] += q[i + j];
      }
    for (; i < len; ++i) {
      const float v = g[2 * i] * g[2 * i] + g[2 * i + 1] * g[2 * i + 1];
      q[i] = v < FLT_MAX ? v : FLT_MAX;
      part[0] += q[i];
    }
    for (double v : part) total += v;
  }
  return total;
}

inline double binPowersD(const std::complex<double>* x, double* __restrict p, int n) {
  const double* d = reinterpret_cast<const double*>(x);
  double total = 0;
  for (int i = 0; i < n; ++i) {
    p[i] = d[2 * i] * d[2 * i] + d[2 * i + 1] * d[2 * i + 1];
    total += p[i];
  }
  return total;
}

// 10·log10(max(p, floor)) per power in single precision (error below 1e-6
// dB); with floor 0 an empty power gives -inf. Powers a float cannot hold
// as a normal number (other than 0) go the slow exact way.
inline void powersToDbF(const float* p, double* __restrict db, int n, float floor) {
  int rare = 0;
  constexpr int kRun = 256;
  alignas(32) float E[kRun], R[kRun];
  for (int base = 0; base < n; base += kRun) {
    const int len = n - base < kRun ? n - base : kRun;
    const float* q = p + base;
    for (int i = 0; i < len; ++i) {
      const float v = q[i] > floor ? q[i] : floor;
      rare |= (int(v < FLT_MIN) & int(v > 0.0f)) | int(v > FLT_MAX);
      const float safe = (v >= FLT_MIN) & (v <= FLT_MAX) ? v : 1.0f;
      float e;
      R[i] = lnMantissaF(safe, e);
      E[i] = v > 0.0f ? e : -HUGE_VALF;
    }
    double* out = db + base;
    for (int i = 0; i < len; ++i) out[i] = kDbPerNeper * (double(E[i]) * kLn2 + double(R[i]));
  }
  if (rare) {
    for (int i = 0; i < n; ++i) {
      const float v = p[i] > floor ? p[i] : floor;
      if ((v < FLT_MIN && v > 0.0f) || v > FLT_MAX) db[i] = kDbPerNeper * std::log(double(v));
    }
  }
}

// The same in double precision, without a floor: an empty power gives -inf.
inline void powersToDbD(const double* p, double* __restrict db, int n) {
  int subnormal = 0;
  for (int i = 0; i < n; ++i) {
    subnormal |= int(p[i] > 0) & int(p[i] < DBL_MIN);
    const double safe = p[i] >= DBL_MIN ? p[i] : 1.0;
    const double v = kDbPerNeper * lnNormal(safe);
    db[i] = p[i] > 0 ? v : -HUGE_VAL;
  }
  if (subnormal) {
    for (int i = 0; i < n; ++i)
      if (p[i] > 0 && p[i] < DBL_MIN) db[i] = kDbPerNeper * std::log(p[i]);
  }
}

// acc[i] (=, or += when !first) p[i]·gain[i], or emptyValue for p[i] = 0.
template <typename Real>
inline void addScaledPowersT(const Real* p, const double* gain, double* __restrict acc, int n, double emptyValue,
                             bool first) {
  if (first) {
    for (int i = 0; i < n; ++i) acc[i] = p[i] > 0 ? double(p[i]) * gain[i] : emptyValue;
  } else {
    for (int i = 0; i < n; ++i) acc[i] += p[i] > 0 ? double(p[i]) * gain[i] : emptyValue;
  }
}
inline void addScaledPowersF(const float* p, const double* gain, double* acc, int n, double emptyValue, bool first) {
  addScaledPowersT(p, gain, acc, n, emptyValue, first);
}
inline void addScaledPowersD(const double* p, const double* gain, double* acc, int n, double emptyValue, bool first) {
  addScaledPowersT(p, gain, acc, n, emptyValue, first);
}

inline void powerToDb(const double* p, double* __restrict out, int n, double divisor, double add,
                                double zeroValue) {
  int subnormal = 0;
  for (int i = 0; i < n; ++i) {
    const double v = p[i] / divisor;
    subnormal += int(v > 0) & int(v < DBL_MIN);
    const double safe = v >= DBL_MIN ? v : 1.0;
    const double db = kDbPerNeper * lnNormal(safe) + add;
    out[i] = v > 0 ? db : zeroValue;
  }
  if (subnormal > 0) {
    // Values below the normal range are too rare to vectorise for.
    for (int i = 0; i < n; ++i) {
      const double v = p[i] / divisor;
      if (v > 0 && v < DBL_MIN) out[i] = kDbPerNeper * std::log(v) + add;
    }
  }
}

inline void dbToLinear(const double* db, double* __restrict out, int n) {
  for (int i = 0; i < n; ++i) out[i] = exp10Tenth(db[i]);
}

inline void addDbAsLinear(const double* db, double* __restrict acc, int n) {
  for (int i = 0; i < n; ++i) acc[i] += exp10Tenth(db[i]);
}

inline bool anyAtLeast(const double* x, int n, double threshold) {
  int hits = 0;
  for (int i = 0; i < n; ++i) hits |= int(x[i] >= threshold);
  return hits != 0;
}

inline void windowD(const std::complex<double>* x, const double* w, std::complex<double>* __restrict out,
                                    int n) {
  const double* in = reinterpret_cast<const double*>(x);
  double* o = reinterpret_cast<double*>(out);
  for (int i = 0; i < n; ++i) {
    const double re = in[2 * i], im = in[2 * i + 1];
    o[2 * i] = w[i] * (re - im);
    o[2 * i + 1] = w[i] * (re + im);
  }
}

inline void windowF(const std::complex<double>* x, const float* w, std::complex<float>* __restrict out,
                                    int n) {
  const double* in = reinterpret_cast<const double*>(x);
  float* o = reinterpret_cast<float*>(out);
  for (int i = 0; i < n; ++i) {
    const double re = in[2 * i], im = in[2 * i + 1];
    o[2 * i] = float(w[i] * (re - im));
    o[2 * i + 1] = float(w[i] * (re + im));
  }
}


// Levels of a run of points: 20·log10|X| + K (the floor for an empty bin),
// then the tilt across the span, the level offset and the correction table,
// each step rounded as it would be on its own.
template <bool Tilt, bool Corr>
inline void levelsT(const double* db, double* __restrict L, int n, const spectrumkernels::LevelTerms& t) {
  for (int i = 0; i < n; ++i) {
    double v = db[i] > -HUGE_VAL ? db[i] + t.K : t.floor;
    if constexpr (Tilt) v += t.tilt * (t.firstPosition + i) / t.points;
    v -= t.offset;
    if constexpr (Corr) v += t.corr[i] - t.corrOffset;
    L[i] = v;
  }
}
inline void levels(const double* db, double* __restrict L, int n, const spectrumkernels::LevelTerms& t) {
  if (t.tilt != 0) {
    if (t.corr) levelsT<true, true>(db, L, n, t);
    else levelsT<true, false>(db, L, n, t);
  } else {
    if (t.corr) levelsT<false, true>(db, L, n, t);
    else levelsT<false, false>(db, L, n, t);
  }
}

// The peak detector over a run of points (T = L on a trace's first frame,
// else the larger; none without L) and the holds, each only when given.
inline void peakAndHolds(double* __restrict T, const double* L, int n, bool first, double* __restrict maxHold,
                         double* __restrict minHold) {
  if (L && first) {
    for (int i = 0; i < n; ++i) T[i] = L[i];
  } else if (L) {
    for (int i = 0; i < n; ++i) T[i] = T[i] < L[i] ? L[i] : T[i];
  }
  if (maxHold)
    for (int i = 0; i < n; ++i) maxHold[i] = T[i] > maxHold[i] ? T[i] : maxHold[i];
  if (minHold)
    for (int i = 0; i < n; ++i) minHold[i] = T[i] < minHold[i] ? T[i] : minHold[i];
}

// Sample pairs to doubles. The stride is a constant for the two layouts a
// radio's buffer has (one channel's pairs back to back, or two channels
// interleaved), so those loops vectorise; other strides take the general loop.
template <int Stride>
inline void pairsToArraysT(const int16_t* __restrict s, int stride, int n, double scale, double off0, double off1,
                           double* __restrict first, double* __restrict second) {
  const ptrdiff_t st = Stride ? Stride : stride;
  for (int k = 0; k < n; ++k) {
    first[k] = s[k * st] * scale + off0;
    second[k] = s[k * st + 1] * scale + off1;
  }
}
inline void pairsToArrays(const int16_t* s, int stride, int n, double scale, double off0, double off1, double* first,
                          double* second) {
  if (stride == 2) pairsToArraysT<2>(s, stride, n, scale, off0, off1, first, second);
  else if (stride == 4) pairsToArraysT<4>(s, stride, n, scale, off0, off1, first, second);
  else pairsToArraysT<0>(s, stride, n, scale, off0, off1, first, second);
}

template <int Stride, bool Exchanged>
inline void pairsToComplexT(const int16_t* __restrict s, int stride, int n, double scale, double offRe, double offIm,
                            std::complex<double>* __restrict out) {
  const ptrdiff_t st = Stride ? Stride : stride;
  double* o = reinterpret_cast<double*>(out);
  for (int k = 0; k < n; ++k) {
    o[2 * k] = s[k * st + (Exchanged ? 1 : 0)] * scale + offRe;
    o[2 * k + 1] = s[k * st + (Exchanged ? 0 : 1)] * scale + offIm;
  }
}
template <bool Exchanged>
inline void pairsToComplexE(const int16_t* s, int stride, int n, double scale, double offRe, double offIm,
                            std::complex<double>* out) {
  if (stride == 2) pairsToComplexT<2, Exchanged>(s, stride, n, scale, offRe, offIm, out);
  else if (stride == 4) pairsToComplexT<4, Exchanged>(s, stride, n, scale, offRe, offIm, out);
  else pairsToComplexT<0, Exchanged>(s, stride, n, scale, offRe, offIm, out);
}
inline void pairsToComplex(const int16_t* s, int stride, int n, double scale, double offRe, double offIm,
                           bool exchanged, std::complex<double>* out) {
  if (exchanged) pairsToComplexE<true>(s, stride, n, scale, offRe, offIm, out);
  else pairsToComplexE<false>(s, stride, n, scale, offRe, offIm, out);
}

constexpr spectrumkernels::KernelTable kKernels{powerToDb,      dbToLinear,
                                               addDbAsLinear, anyAtLeast,    windowD,        windowF,
                                               levels,        peakAndHolds,  pairsToArrays,  pairsToComplex,
                                               binPowersF,    binPowersD,    powersToDbF,    powersToDbD,
                                               addScaledPowersF, addScaledPowersD};

}  // namespace
