// The spectrum loops built for AVX2 with FMA (see spectrumkernels_body.h);
// used only on processors that report both.
#include "platform/dspblocks/spectrumkernels_body.h"

const spectrumkernels::KernelTable& spectrumkernels::avx2Kernels() { return kKernels; }
