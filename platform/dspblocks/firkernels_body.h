#pragma once
// The loops behind firkernels.h, included by two translation units built
// with different instruction sets. Everything here has internal linkage, so
// the two builds never mix. The loops are written with the compiler's vector
// types (four doubles: two SSE2 registers, or one AVX2 register) so that the
// accumulators stay in registers across the taps.
#include <cstddef>

#include "platform/dspblocks/firkernels.h"

// Four doubles are passed between the inlined helpers below, never across a
// call that another build could make, so the note that their passing differs
// without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef double v4 __attribute__((vector_size(32)));
typedef double v4u __attribute__((vector_size(32), aligned(8), may_alias));

inline v4 load4(const double* p) { return *reinterpret_cast<const v4u*>(p); }
inline void store4(double* p, v4 v) { *reinterpret_cast<v4u*>(p) = v; }
inline v4 splat(double c) { return v4{c, c, c, c}; }

// One tile of NV * 4 consecutive output doubles, tap by tap: the tile's sums
// live in registers while the taps pass, each tap one broadcast and NV
// multiply-adds over straight unaligned rows.
template <int NV>
inline void tileAll(const double* in, const double* rev, size_t taps, size_t stride, double* out) {
  v4 acc[NV];
  for (int a = 0; a < NV; ++a) acc[a] = splat(0.0);
  const double* s = in;
  for (size_t k = 0; k < taps; ++k, s += stride) {
    const v4 c = splat(rev[k]);
    for (int a = 0; a < NV; ++a) acc[a] += c * load4(s + 4 * a);
  }
  for (int a = 0; a < NV; ++a) store4(out + 4 * a, acc[a]);
}

template <int NV>
void firAll(const double* in, const double* rev, size_t taps, size_t stride, size_t len, double* out) {
  size_t j = 0;
  for (; j + 4 * NV <= len; j += 4 * NV) tileAll<NV>(in + j, rev, taps, stride, out + j);
  for (; j + 4 <= len; j += 4) tileAll<1>(in + j, rev, taps, stride, out + j);
  for (; j < len; ++j) {
    double acc = 0;
    for (size_t k = 0; k < taps; ++k) acc += rev[k] * in[k * stride + j];
    out[j] = acc;
  }
}

// Folds a sum of four lanes into one sample: a real sample adds all four, a
// complex one adds the even lanes (real parts) and the odd lanes (imaginary).
inline void fold(v4 a, size_t stride, double* out) {
  if (stride == 1) {
    out[0] = (a[0] + a[1]) + (a[2] + a[3]);
  } else {
    out[0] = a[0] + a[2];
    out[1] = a[1] + a[3];
  }
}

// Four picked outputs at a time share every load of the taps; two sums per
// output (even and odd groups of four) keep the multiply-adds independent.
void firPicked(const double* in, const double* spread, size_t len, size_t stride, size_t first, size_t step,
               size_t count, double* out) {
  const size_t pitch = step * stride;
  const double* s0 = in + first * stride;
  size_t q = 0;
  for (; q + 4 <= count; q += 4, s0 += 4 * pitch) {
    const double* s1 = s0 + pitch;
    const double* s2 = s1 + pitch;
    const double* s3 = s2 + pitch;
    v4 a0 = splat(0), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    size_t c = 0;
    for (; c + 8 <= len; c += 8) {
      const v4 t = load4(spread + c), u = load4(spread + c + 4);
      a0 += t * load4(s0 + c);
      a1 += t * load4(s1 + c);
      a2 += t * load4(s2 + c);
      a3 += t * load4(s3 + c);
      b0 += u * load4(s0 + c + 4);
      b1 += u * load4(s1 + c + 4);
      b2 += u * load4(s2 + c + 4);
      b3 += u * load4(s3 + c + 4);
    }
    if (c < len) {
      const v4 t = load4(spread + c);
      a0 += t * load4(s0 + c);
      a1 += t * load4(s1 + c);
      a2 += t * load4(s2 + c);
      a3 += t * load4(s3 + c);
    }
    fold(a0 + b0, stride, out + (q + 0) * stride);
    fold(a1 + b1, stride, out + (q + 1) * stride);
    fold(a2 + b2, stride, out + (q + 2) * stride);
    fold(a3 + b3, stride, out + (q + 3) * stride);
  }
  for (; q < count; ++q, s0 += pitch) {
    v4 a = splat(0);
    for (size_t c = 0; c < len; c += 4) a += load4(spread + c) * load4(s0 + c);
    fold(a, stride, out + q * stride);
  }
}

}  // namespace
