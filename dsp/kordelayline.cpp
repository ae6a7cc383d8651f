/*
 * Averages traces as linear power while storing them in dB, keeping a running sum per point so
 * that no trace needs the whole ring added up again. The first trace sets the sums, the next ones
 * add to them, and once the ring is full each replaces the oldest. init has to create the arrays
 * before a trace is accepted.
 */
#include "dsp/kordelayline.h"

#include <cmath>

TKorDelayLine::TKorDelayLine(double floorLevel, uint32_t memoryCap) : cap_(memoryCap), floor_(floorLevel) {
  (void)floor_;
}

int TKorDelayLine::init(int L, int P) {
  if (L == L_ && P == P_ && haveRing_) return 0;
  if (L < 0) L = 0;
  if (P < 0) P = 0;
  const uint64_t bytes = uint64_t(L) * uint64_t(P) * 8u;
  // Too many rows are cut to what fits: a cap of 8000 bytes with P = 100 leaves 10 rows.
  if (bytes > cap_) L = P > 0 ? int(cap_ / (uint64_t(P) * 8u)) : 0;
  free();
  sum_.assign(size_t(P), 0.0);
  haveSum_ = true;
  first_ = true;
  if (L > 0 && P > 0) {
    ring_.assign(size_t(L) * size_t(P), 0.0);
    haveRing_ = true;
  }
  L_ = L;
  P_ = P;
  writeIndex_ = 0;
  filling_ = true;
  return L_;
}

int TKorDelayLine::add(double* trace) { return addWithHolds(trace, nullptr, nullptr); }

int TKorDelayLine::addWithHolds(double* x, double* max, double* min) {
  if (!haveRing_ || !haveSum_ || !x) return -1;
  uint32_t k = writeIndex_;
  if (k == uint32_t(L_)) {
    k = 0;
    filling_ = false;
  } else if (k > 0) {
    first_ = false;
  }
  double* row = &ring_[size_t(k) * size_t(P_)];
  if (first_) {
    for (int i = 0; i < P_; ++i) {
      sum_[i] = std::pow(10.0, x[i] / 10.0);
      row[i] = x[i];
    }
    // A ring of one row is full after its first trace: left "first" it would
    // restart on every trace and never reach the state that updates the holds.
    if (L_ == 1) first_ = false;
  } else if (filling_) {
    for (int i = 0; i < P_; ++i) {
      sum_[i] += std::pow(10.0, x[i] / 10.0);
      row[i] = x[i];
      // Traces of 0 and 10 dB average to 10 log10(11 / 2), about 7.4 dB.
      x[i] = 10.0 * std::log10(sum_[i] / double(k + 1));
    }
  } else {
    for (int i = 0; i < P_; ++i) {
      // The row still holds the trace from L traces ago, so it must leave the sum before it is
      // overwritten.
      sum_[i] = sum_[i] - std::pow(10.0, row[i] / 10.0) + std::pow(10.0, x[i] / 10.0);
      row[i] = x[i];
      x[i] = 10.0 * std::log10(sum_[i] / double(L_));
      if (max && x[i] > max[i]) max[i] = x[i];
      if (min && x[i] < min[i]) min[i] = x[i];
    }
  }
  writeIndex_ = k + 1;
  return int(k);
}

void TKorDelayLine::restart() {
  if (!haveRing_ || !haveSum_) return;
  // Old rows and sums can stay: the first trace sets the sums afresh, and no row is subtracted
  // while filling.
  writeIndex_ = 0;
  filling_ = true;
  first_ = true;
}

void TKorDelayLine::free() {
  ring_.clear();
  ring_.shrink_to_fit();
  sum_.clear();
  sum_.shrink_to_fit();
  haveRing_ = haveSum_ = false;
}
