#pragma once
// Drives a VNAProc the way the sweep does (readings through a reference
// channel, then the point is finished) and builds or parses calibration
// payloads for the tests.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/vnaproc.h"

namespace vnatest {

using cplx = std::complex<double>;

// The four doubles of one reading whose value (c + j·d) / (b − j·a) is v,
// taken through the reference r.
struct Reading {
  double a, b, c, d;
};
inline Reading readingFor(cplx v, cplx r) {
  cplx m = v * r;
  return {-r.imag(), r.real(), m.real(), m.imag()};
}

class Rig {
 public:
  Rig(int n, bool singlePath, uint32_t seed = 1, int64_t f0 = 10'000'000, int64_t f1 = 3'000'000'000)
      : proc(2, 50.0, singlePath), rng(seed) {
    proc.setPointCount(n);
    for (int i = 0; i < n; ++i) {
      freq.push_back(n == 1 ? f0 : f0 + (f1 - f0) / (n - 1) * i);
      proc.setPointFrequency(freq.back(), i);
    }
  }

  int points() const { return static_cast<int>(freq.size()); }

  // Adds `count` readings that all have the value v, each through a different
  // reference of random magnitude and phase.
  int feed(int row, int p, cplx v, int count = 2) {
    std::uniform_real_distribution<double> mag(0.5, 2.0), ph(-M_PI, M_PI);
    for (int k = 0; k < count; ++k) {
      Reading r = readingFor(v, std::polar(mag(rng), ph(rng)));
      if (int rc = proc.addReading(r.a, r.b, r.c, r.d, row, p)) return rc;
    }
    return 0;
  }

  // One sweep of one row; the first non-zero result ends it.
  int sweep(int row, const std::function<cplx(int)>& value) {
    for (int p = 0; p < points(); ++p) {
      if (int rc = feed(row, p, value(p))) return rc;
      if (int rc = proc.finishPoint(row, p, freq[p])) return rc;
    }
    return 0;
  }

  // One sweep measuring both rows at each point, reflection first.
  int sweepBoth(const std::function<cplx(int)>& s11, const std::function<cplx(int)>& s21) {
    for (int p = 0; p < points(); ++p) {
      if (int rc = feed(0, p, s11(p))) return rc;
      if (int rc = proc.finishPoint(0, p, freq[p])) return rc;
      if (int rc = feed(1, p, s21(p))) return rc;
      if (int rc = proc.finishPoint(1, p, freq[p])) return rc;
    }
    return 0;
  }

  cplx value(int row, int p) const { return {proc.getRe(row, p), proc.getIm(row, p)}; }

  VNAProc proc;
  std::vector<int64_t> freq;
  std::mt19937 rng;
};

// A calibration payload: status and the ten rows of terms.
struct Payload {
  uint16_t status = 0;
  int n = 0;
  std::vector<cplx> terms;  // [10][n]

  Payload() = default;
  Payload(uint16_t s, int points) : status(s), n(points), terms(static_cast<size_t>(10 * points)) {}

  cplx& at(int row, int p) { return terms[static_cast<size_t>(row * n + p)]; }

  std::string bytes() const {
    std::string out;
    out.push_back(static_cast<char>(status & 0xFF));
    out.push_back(static_cast<char>(status >> 8));
    for (cplx v : terms)
      for (double x : {v.real(), v.imag()}) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
      }
    return out;
  }

  static Payload parse(const std::string& b, int points) {
    Payload pl(static_cast<uint16_t>(static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8),
               points);
    for (size_t i = 0; i < pl.terms.size() * 2; ++i) {
      uint64_t u = 0;
      for (int k = 0; k < 8; ++k) u |= static_cast<uint64_t>(static_cast<unsigned char>(b[2 + 8 * i + k])) << (8 * k);
      double x;
      std::memcpy(&x, &u, 8);
      cplx& v = pl.terms[i / 2];
      v = (i % 2 == 0) ? cplx(x, v.imag()) : cplx(v.real(), x);
    }
    return pl;
  }
};

// The processor's payload as bytes.
inline std::string payloadOf(const VNAProc& proc) {
  std::ostringstream out;
  EXPECT_EQ(proc.writeCalTerms(&out), 0);
  return out.str();
}

// Loads a payload into the processor; returns readCalTerms's result.
inline int load(VNAProc& proc, const Payload& pl) {
  std::istringstream in(pl.bytes());
  return proc.readCalTerms(&in);
}

}  // namespace vnatest
