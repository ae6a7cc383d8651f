#pragma once
// Trace-averaging ring: keeps the last L traces and replaces each new trace
// by the power average of the traces it holds, optionally updating max and
// min holds with that average once the ring is full.
#include <cstdint>
#include <vector>

class TKorDelayLine {
 public:
  TKorDelayLine(double floorLevel, uint32_t memoryCap);
  ~TKorDelayLine() = default;

  // Sizes the ring for L traces of P points, limited to memoryCap bytes.
  // Returns 0 when nothing changed, otherwise the resulting L.
  int init(int L, int P);
  // Returns the row used, or -1 when the ring has no arrays.
  int add(double* trace);
  int addWithHolds(double* trace, double* max, double* min);
  void restart();
  void free();

  int size() const { return L_; }
  int count() const { return P_; }
  bool filling() const { return filling_; }

 private:
  std::vector<double> ring_;  // L rows of P values
  std::vector<double> sum_;
  bool haveRing_ = false, haveSum_ = false;
  uint32_t writeIndex_ = 0;
  int L_ = 0, P_ = 0;
  uint32_t cap_;
  bool filling_ = true;
  bool first_ = true;
  double floor_;
};
