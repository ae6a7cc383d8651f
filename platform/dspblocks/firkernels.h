#pragma once
// The inner loops of the stream FIR over straight arrays of doubles, built
// twice: for the baseline processor and for AVX2 with FMA, chosen once at
// run time by what the processor offers. A complex sample is two doubles
// (stride 2) filtered by the same real taps, a real sample one (stride 1).
#include <cstddef>

namespace dspblocks::firkernels {

struct FirKernelTable {
  // Every output: out[j] = sum over k < taps of rev[k] * in[k * stride + j]
  // for j < len (len counts doubles), rev being the taps in reverse (oldest
  // input first). out either overlaps nothing of in or is in + (taps - 1) *
  // stride, the row of the newest inputs (filtering in place).
  void (*all)(const double* in, const double* rev, size_t taps, size_t stride, size_t len, double* out);
  // Picked outputs: output q (q < count) is the filter at the input sample
  // first + q * step, i.e. over in[(first + q * step) * stride ...]. The taps
  // come as `spread`: each reversed tap repeated stride times, zero-padded in
  // front to a length (in doubles) that is a multiple of 4; len is that
  // length. Writes count samples (count * stride doubles) to out.
  void (*picked)(const double* in, const double* spread, size_t len, size_t stride, size_t first, size_t step,
                 size_t count, double* out);
};

const FirKernelTable& baseline();
const FirKernelTable& avx2();    // only on processors with AVX2 and FMA
const FirKernelTable& active();  // the one the stream FIRs run
bool avx2Available();
// Makes the stream FIRs run the given build (the baseline on any processor,
// for comparison); null goes back to the choice by processor.
void select(const FirKernelTable* table);

}  // namespace dspblocks::firkernels
