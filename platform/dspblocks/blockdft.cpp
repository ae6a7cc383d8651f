#include "platform/dspblocks/blockdft.h"

#include <fftw3.h>

namespace dspblocks {

std::mutex& fftwPlannerLock() {
  static std::mutex m;
  return m;
}

void blockDFT(std::vector<std::complex<double>>& x, bool inverse) {
  if (x.empty()) return;
  const int n = static_cast<int>(x.size());
  auto* p = reinterpret_cast<fftw_complex*>(x.data());
  fftw_plan plan;
  {
    // An estimated plan: measuring would overwrite the block and, for the
    // long blocks this serves, take longer than the transform.
    std::lock_guard<std::mutex> lk(fftwPlannerLock());
    plan = fftw_plan_dft_1d(n, p, p, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
  }
  fftw_execute(plan);
  {
    std::lock_guard<std::mutex> lk(fftwPlannerLock());
    fftw_destroy_plan(plan);
  }
  if (inverse) {
    const double k = 1.0 / n;
    for (auto& v : x) v *= k;
  }
}

}  // namespace dspblocks
