/*
 * Forwards the public array functions to one table of loops, picked for the processor during
 * static initialisation, so a call costs an indirect jump and no processor test. The two
 * single-value functions at the end bypass the table and use this unit's own inline maths.
 */
#include "platform/dspblocks/spectrumkernels.h"

#include "platform/dspblocks/spectrumkernels_body.h"

namespace spectrumkernels {
namespace {

// Both features are tested because the other build uses both; its code would fault on a processor
// lacking either.
const KernelTable& chooseKernels() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return avx2Kernels();
  return kKernels;
}
const KernelTable& k = chooseKernels();

}  // namespace

const KernelTable& baselineKernels() { return kKernels; }

double binPowers(const std::complex<float>* x, float* p, int n) { return k.binPowersF(x, p, n); }
double binPowers(const std::complex<double>* x, double* p, int n) { return k.binPowersD(x, p, n); }
void powersToDb(const float* p, double* db, int n, float floor) { k.powersToDbF(p, db, n, floor); }
void powersToDb(const double* p, double* db, int n) { k.powersToDbD(p, db, n); }
void addScaledPowers(const float* p, const double* gain, double* acc, int n, double emptyValue, bool first) {
  k.addScaledPowersF(p, gain, acc, n, emptyValue, first);
}
void addScaledPowers(const double* p, const double* gain, double* acc, int n, double emptyValue, bool first) {
  k.addScaledPowersD(p, gain, acc, n, emptyValue, first);
}
// Zero is judged after the division, so a quotient that underflows to 0 also yields zeroValue. For
// p = 50, divisor = 5 and add = -3 the result is 7.
void powerToDb(const double* p, double* out, int n, double divisor, double add, double zeroValue) {
  k.powerToDb(p, out, n, divisor, add, zeroValue);
}
void dbToLinear(const double* db, double* out, int n) { k.dbToLinear(db, out, n); }
void addDbAsLinear(const double* db, double* acc, int n) { k.addDbAsLinear(db, acc, n); }
bool anyAtLeast(const double* x, int n, double threshold) { return k.anyAtLeast(x, n, threshold); }
void windowComplex(const std::complex<double>* x, const double* w, std::complex<double>* out, int n) {
  k.windowD(x, w, out, n);
}
void windowComplex(const std::complex<double>* x, const float* w, std::complex<float>* out, int n) {
  k.windowF(x, w, out, n);
}

// A run may be split if firstPosition advances with it; corr must advance too, since it is indexed
// from the run's start.
void levels(const double* db, double* L, int n, const LevelTerms& terms) { k.levels(db, L, n, terms); }
void peakAndHolds(double* T, const double* L, int n, bool first, double* maxHold, double* minHold) {
  k.peakAndHolds(T, L, n, first, maxHold, minHold);
}

void pairsToArrays(const int16_t* s, int stride, int n, double scale, double off0, double off1, double* first,
                   double* second) {
  k.pairsToArrays(s, stride, n, scale, off0, off1, first, second);
}
void pairsToComplex(const int16_t* s, int stride, int n, double scale, double offRe, double offIm, bool exchanged,
                    std::complex<double>* out) {
  k.pairsToComplex(s, stride, n, scale, offRe, offIm, exchanged, out);
}

// lnNormal reads the exponent bits, which only works for normal numbers; smaller values go to
// std::log, where 0 gives -inf.
double powerToDb(double p) { return p >= DBL_MIN ? kDbPerNeper * lnNormal(p) : kDbPerNeper * std::log(p); }
double dbToLinear(double db) { return exp10Tenth(db); }

}  // namespace spectrumkernels
