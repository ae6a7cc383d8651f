#pragma once
// Element-wise loops of the spectrum path over contiguous arrays, written so
// that the compiler turns them into vector code (with an AVX2 build chosen
// at run time on processors that have it). The logarithm and exponential are
// our own polynomial forms: they keep double precision (relative error near
// 1e-15) while vectorising, where the C library's calls run one by one.
#include <complex>
#include <cstdint>

namespace spectrumkernels {

// The levels of bins in two steps, the powers kept for averaging:
// p[i] = |x[i]|² (single precision: at most FLT_MAX), returning the sum of
// the p[i]; then db[i] = 10·log10 of
// max(p[i], floor) (single precision, error below 1e-6 dB; floor 0: -inf for
// an empty bin) or of p[i] (double, -inf for an empty bin).
double binPowers(const std::complex<float>* x, float* p, int n);
double binPowers(const std::complex<double>* x, double* p, int n);
void powersToDb(const float* p, double* db, int n, float floor);
void powersToDb(const double* p, double* db, int n);

// Averaging in power: acc[i] = p[i]·gain[i] (first) or acc[i] += p[i]·gain[i],
// with emptyValue in place of the product where p[i] is 0.
void addScaledPowers(const float* p, const double* gain, double* acc, int n, double emptyValue, bool first);
void addScaledPowers(const double* p, const double* gain, double* acc, int n, double emptyValue, bool first);

// out[i] = 10·log10(p[i] / divisor) + add for p[i] > 0, else zeroValue.
void powerToDb(const double* p, double* out, int n, double divisor, double add, double zeroValue);

// out[i] = 10^(db[i]/10); acc[i] += 10^(db[i]/10).
void dbToLinear(const double* db, double* out, int n);
void addDbAsLinear(const double* db, double* acc, int n);

// The terms of the point levels: L = 20·log10|X| + K (floor for an empty
// bin) [+ tilt·position/points] − offset [+ corr[i] − corrOffset]; the tilt
// is left out when 0, the correction when corr is null.
struct LevelTerms {
  double K = 0, floor = 0, tilt = 0, offset = 0, corrOffset = 0;
  int firstPosition = 0, points = 1;
  const double* corr = nullptr;
};
void levels(const double* db, double* L, int n, const LevelTerms& terms);

// The peak detector: T = L on the first frame of a trace, else max(T, L)
// (no detector step without L); then max and min holds follow T where
// given (null: hold off).
void peakAndHolds(double* T, const double* L, int n, bool first, double* maxHold, double* minHold);

// Whether any element is at or above the threshold.
bool anyAtLeast(const double* x, int n, double threshold);

// The complex window w·(1 + j) applied to a frame: out = x·w·(1 + j).
void windowComplex(const std::complex<double>* x, const double* w, std::complex<double>* out, int n);
void windowComplex(const std::complex<double>* x, const float* w, std::complex<float>* out, int n);

// A radio's 16-bit sample pairs to doubles, ahead of the spectrum: n steps
// of `stride` words, the first two words of each step one sample (w0, w1).
// Arrays: first[k] = w0·scale + off0, second[k] = w1·scale + off1 (a reader
// that exchanges I and Q swaps the destinations, not the loop). Complex:
// (w0·scale + offRe, w1·scale + offIm), or with `exchanged`
// (w1·scale + offRe, w0·scale + offIm).
void pairsToArrays(const int16_t* s, int stride, int n, double scale, double off0, double off1, double* first,
                   double* second);
void pairsToComplex(const int16_t* s, int stride, int n, double scale, double offRe, double offIm, bool exchanged,
                    std::complex<double>* out);

// Scalar forms of the same functions, for single values.
double powerToDb(double p);  // 10·log10(p), p > 0
double dbToLinear(double db);

// The loops of one build (baseline, or AVX2 with FMA), chosen once by what
// the processor offers.
struct KernelTable {
  void (*powerToDb)(const double*, double*, int, double, double, double);
  void (*dbToLinear)(const double*, double*, int);
  void (*addDbAsLinear)(const double*, double*, int);
  bool (*anyAtLeast)(const double*, int, double);
  void (*windowD)(const std::complex<double>*, const double*, std::complex<double>*, int);
  void (*windowF)(const std::complex<double>*, const float*, std::complex<float>*, int);
  void (*levels)(const double*, double*, int, const LevelTerms&);
  void (*peakAndHolds)(double*, const double*, int, bool, double*, double*);
  void (*pairsToArrays)(const int16_t*, int, int, double, double, double, double*, double*);
  void (*pairsToComplex)(const int16_t*, int, int, double, double, double, bool, std::complex<double>*);
  double (*binPowersF)(const std::complex<float>*, float*, int);
  double (*binPowersD)(const std::complex<double>*, double*, int);
  void (*powersToDbF)(const float*, double*, int, float);
  void (*powersToDbD)(const double*, double*, int);
  void (*addScaledPowersF)(const float*, const double*, double*, int, double, bool);
  void (*addScaledPowersD)(const double*, const double*, double*, int, double, bool);
};
const KernelTable& baselineKernels();
const KernelTable& avx2Kernels();  // spectrumkernels_avx2.cpp; only where the processor has AVX2 and FMA

}  // namespace spectrumkernels
