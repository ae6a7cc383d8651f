#pragma once
// The discrete Fourier transform of a whole block of any length, in place.
// A block that a device repeats endlessly is filtered by multiplying its
// spectrum: the convolution is then circular, so the block's end runs into
// its start without a filter's start-up transient.
#include <complex>
#include <mutex>
#include <vector>

namespace dspblocks {

// FFTW's planner is not thread-safe: every plan of the process is made and
// destroyed under this one lock.
std::mutex& fftwPlannerLock();

// Forward transform (no scaling), or inverse scaled by 1/n so that the pair
// gives the block back.
void blockDFT(std::vector<std::complex<double>>& x, bool inverse = false);

}  // namespace dspblocks
