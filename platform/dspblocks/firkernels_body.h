#pragma once
// The loops behind firkernels.h, included by two translation units built
// with different instruction sets; each defines MV_FIR_LANES, the doubles in
// one vector register of its build (2 for SSE2, 4 for AVX2). Everything here
// has internal linkage, so the two builds never mix. The loops use the
// compiler's vector types of exactly one register, so that the sums stay in
// registers across the taps.
#include <cstddef>

#include "platform/dspblocks/firkernels.h"

#ifndef MV_FIR_LANES
#error "MV_FIR_LANES must be set by the including file"
#endif

namespace {

constexpr size_t kLanes = MV_FIR_LANES;
typedef double vec __attribute__((vector_size(8 * MV_FIR_LANES)));
typedef double vecu __attribute__((vector_size(8 * MV_FIR_LANES), aligned(8), may_alias));

inline vec load(const double* p) { return *reinterpret_cast<const vecu*>(p); }
inline void store(double* p, vec v) { *reinterpret_cast<vecu*>(p) = v; }
inline vec splat(double c) {
  vec v;
  for (size_t l = 0; l < kLanes; ++l) v[l] = c;
  return v;
}

// One tile of NV registers of consecutive output doubles, tap by tap: the
// tile's sums live in registers while the taps pass, each tap one broadcast
// and NV multiply-adds over straight unaligned rows.
template <int NV>
inline void tileAll(const double* in, const double* rev, size_t taps, size_t stride, double* out) {
  vec acc[NV];
  for (int a = 0; a < NV; ++a) acc[a] = splat(0.0);
  const double* s = in;
  for (size_t k = 0; k < taps; ++k, s += stride) {
    const vec c = splat(rev[k]);
    for (int a = 0; a < NV; ++a) acc[a] += c * load(s + kLanes * a);
  }
  for (int a = 0; a < NV; ++a) store(out + kLanes * a, acc[a]);
}

// From the last output to the first, so that out may be the row of the
// newest inputs (in + (taps - 1) * stride) and the filter run in place: an
// output reads no input after its own place, and a tile loads all it reads
// before it stores.
template <int NV>
void firAll(const double* in, const double* rev, size_t taps, size_t stride, size_t len, double* out) {
  size_t j = len;
  while (j >= kLanes * NV) {
    j -= kLanes * NV;
    tileAll<NV>(in + j, rev, taps, stride, out + j);
  }
  while (j >= kLanes) {
    j -= kLanes;
    tileAll<1>(in + j, rev, taps, stride, out + j);
  }
  while (j > 0) {
    --j;
    double acc = 0;
    for (size_t k = 0; k < taps; ++k) acc += rev[k] * in[k * stride + j];
    out[j] = acc;
  }
}

// Folds the lanes of a sum into one sample: a real sample adds them all, a
// complex one adds the even lanes (real parts) and the odd lanes (imaginary).
inline void fold(vec a, size_t stride, double* out) {
  if (stride == 1) {
    double s = 0;
    for (size_t l = 0; l < kLanes; ++l) s += a[l];
    out[0] = s;
  } else {
    double re = 0, im = 0;
    for (size_t l = 0; l < kLanes; l += 2) {
      re += a[l];
      im += a[l + 1];
    }
    out[0] = re;
    out[1] = im;
  }
}

// Four picked outputs at a time share every load of the taps; two sums per
// output (alternate registers of the taps) keep the multiply-adds
// independent. len is a multiple of 4 doubles, so of kLanes.
void firPicked(const double* in, const double* spread, size_t len, size_t stride, size_t first, size_t step,
               size_t count, double* out) {
  const size_t pitch = step * stride;
  const double* s0 = in + first * stride;
  size_t q = 0;
  for (; q + 4 <= count; q += 4, s0 += 4 * pitch) {
    const double* s1 = s0 + pitch;
    const double* s2 = s1 + pitch;
    const double* s3 = s2 + pitch;
    vec a0 = splat(0), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    size_t c = 0;
    for (; c + 2 * kLanes <= len; c += 2 * kLanes) {
      const vec t = load(spread + c), u = load(spread + c + kLanes);
      a0 += t * load(s0 + c);
      a1 += t * load(s1 + c);
      a2 += t * load(s2 + c);
      a3 += t * load(s3 + c);
      b0 += u * load(s0 + c + kLanes);
      b1 += u * load(s1 + c + kLanes);
      b2 += u * load(s2 + c + kLanes);
      b3 += u * load(s3 + c + kLanes);
    }
    if (c < len) {
      const vec t = load(spread + c);
      a0 += t * load(s0 + c);
      a1 += t * load(s1 + c);
      a2 += t * load(s2 + c);
      a3 += t * load(s3 + c);
    }
    fold(a0 + b0, stride, out + (q + 0) * stride);
    fold(a1 + b1, stride, out + (q + 1) * stride);
    fold(a2 + b2, stride, out + (q + 2) * stride);
    fold(a3 + b3, stride, out + (q + 3) * stride);
  }
  for (; q < count; ++q, s0 += pitch) {
    vec a = splat(0);
    for (size_t c = 0; c < len; c += kLanes) a += load(spread + c) * load(s0 + c);
    fold(a, stride, out + q * stride);
  }
}

}  // namespace
