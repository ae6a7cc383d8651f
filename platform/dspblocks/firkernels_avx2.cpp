// The stream FIR's loops built for AVX2 with FMA (see firkernels_body.h);
// used only on processors that report both. Eight sums of four doubles
// take half the sixteen vector registers.
#define MV_FIR_LANES 4
#include "platform/dspblocks/firkernels_body.h"

const dspblocks::firkernels::FirKernelTable& dspblocks::firkernels::avx2() {
  static const FirKernelTable table{&firAll<8>, &firPicked};
  return table;
}
