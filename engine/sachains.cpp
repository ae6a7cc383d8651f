#include "engine/sachains.h"

#include <algorithm>
#include <cmath>
#include <limits>

double combineUnwanted(double x, double r, double tolerance) {
  // A bin the other acquisition did not cover has nothing to agree with.
  if (std::isnan(r)) return x;
  if (r - tolerance < x && x < r + tolerance) return x;
  return std::min(x, r);
}

namespace {
// A stored bin the shifted acquisition did not reach.
const double kMissing = std::numeric_limits<double>::quiet_NaN();
}  // namespace

double SASpectrumRouter::loOffsetBins() const {
  // A bin step of 0 or less (nothing laid out yet) gives no LO clamp shift.
  return fStepSA > 0 ? static_cast<double>(fLOOffsetSA) / fStepSA : 0.0;
}

bool SASpectrumRouter::perChunkVideoFilter(double* spectrum, int n) {
  if (!vfPerChunk || proc_.rnVF <= 1 || n <= 0) return true;
  if (vfFrameCount == 0) {
    vfFrameAccumulator.assign(spectrum, spectrum + n);
    vfFrameCount = 1;
    return false;
  }
  const int m = std::min(n, static_cast<int>(vfFrameAccumulator.size()));
  if (proc_.VFType == kVFPeakHold) {
    for (int i = 0; i < m; ++i) vfFrameAccumulator[i] = std::max(vfFrameAccumulator[i], spectrum[i]);
  } else if (proc_.VFType == kVFAverage) {
    for (int i = 0; i < m; ++i) vfFrameAccumulator[i] += spectrum[i];
  }
  ++vfFrameCount;
  if (vfFrameCount < proc_.rnVF) return false;
  if (proc_.VFType == kVFPeakHold) {
    std::copy(vfFrameAccumulator.begin(), vfFrameAccumulator.begin() + m, spectrum);
  } else if (proc_.VFType == kVFAverage) {
    for (int i = 0; i < m; ++i) spectrum[i] = vfFrameAccumulator[i] / vfFrameCount;
  }
  return true;
}

void SASpectrumRouter::sendToSink(const double* spectrum, int n, bool reversed) {
  if (!spectrumSink) return;
  std::vector<double> s(spectrum, spectrum + n);
  if (reversed) std::reverse(s.begin(), s.end());
  spectrumSink(s);
}

// Chain B: the lower half of the chunk, written from its lower edge up to
// the bin below the LO. Point i of the half stands for LO - (E - i) bins, so
// the walk runs from bin E down to bin 1: the LO bin itself is chain A's
// first point (walking down to bin 0 would show every level of the lower
// half one bin too low and the LO twice).
void SASpectrumRouter::SLGenericReal8ProcessData(double* spectrum, int n) {
  if (!perChunkVideoFilter(spectrum, n) || n <= 0) return;
  binFractionCarry += centreBinFraction;
  const double E = spanBinsOf(n, proc_.ratioSA, proc_.SASDivRett);
  const double C = std::round(binFractionCarry);

  if (saRouteMode == kRouteNormal) {
    const long long first = std::llround(C + E + loOffsetBins() + diffSAData);
    // Calls past the end of the table are no-ops: stop the walk there.
    const long long remaining = std::max(0, proc_.saPointCount - proc_.saPointIndex);
    const long long last = std::max<long long>(diffSAData + 1, first - remaining + 1);
    for (long long i = first; i >= last; --i) proc_.processSAPoint(spectrum[std::min<long long>(i, n - 1)]);
    sendToSink(spectrum, n, true);
  } else if (saRouteMode == kRouteUnwantedCombine) {
    // As in the normal walk, a carry past the last bin repeats the last bin.
    const long long top = std::llround(C + E - 1);
    const long long stored = static_cast<long long>(hfStoreLow.size());
    for (long long i = top; i >= 0; --i)
      proc_.processSAPoint(combineUnwanted(spectrum[std::min<long long>(i, n - 1)], i < stored ? hfStoreLow[i] : kMissing,
                                           RXHFDiscriminatorLevel));
  }
  binFractionCarry -= std::round(binFractionCarry);
}

// Chain A: the upper half of the chunk, from the LO up.
void SASpectrumRouter::SLGenericReal7ProcessData(double* spectrum, int n) {
  if (!perChunkVideoFilter(spectrum, n) || n <= 0) return;
  binFractionCarry += centreBinFraction;
  const double E = spanBinsOf(n, proc_.ratioSA, proc_.SASDivRett);
  const double C = std::round(binFractionCarry);
  const long long B = std::llround(E) + static_cast<long long>(C);

  switch (saRouteMode) {
    case kRouteNormal: {
      const double end = C + std::round(E) - loOffsetBins() + diffSAData;
      // Bounded by the spectrum: a carry or LO shift must not read past N/2 bins.
      for (long long k = std::max(diffSAData, 0); k < end && k < n; ++k) proc_.processSAPoint(spectrum[k]);
      sendToSink(spectrum, n, false);
      break;
    }
    case kRouteUnwantedLow: {
      hfStoreLow.assign(static_cast<size_t>(n), kMissing);
      const long long top = std::llround(C + E - 1);
      for (long long j = 0; j <= top && j < n; ++j)
        if (top - j < n) hfStoreLow[j] = spectrum[top - j];
      break;
    }
    case kRouteUnwantedHigh: {
      hfStoreHigh.assign(static_cast<size_t>(n), kMissing);
      const long long top = std::llround(E - 1);
      for (long long j = 0; j < B && j < n; ++j)
        if (top - j >= 0 && top - j < n) hfStoreHigh[top - j] = spectrum[j];
      break;
    }
    case kRouteUnwantedCombine: {
      const long long stored = static_cast<long long>(hfStoreHigh.size());
      for (long long k = 0; k < B && k < n; ++k)
        proc_.processSAPoint(combineUnwanted(spectrum[k], k < stored ? hfStoreHigh[k] : kMissing, RXHFDiscriminatorLevel));
      break;
    }
    default:
      break;
  }
  binFractionCarry -= std::round(binFractionCarry);
}

SAFFTChain::SAFFTChain(Handler handler) : handler_(std::move(handler)) {
  todB_.Mode = dbmAmplitude;
  fourier_.setSpectrumOutput([this](const double* mags, int n) {
    db_.resize(static_cast<size_t>(n));
    todB_.process(mags, db_.data(), static_cast<size_t>(n));
    if (handler_) handler_(db_.data(), n);
  });
}

void SAFFTChain::process(const double* re, const double* im, size_t count) {
  in_.resize(count);
  for (size_t i = 0; i < count; ++i) in_[i] = {re[i], im[i]};
  fourier_.process(in_.data(), count);
}

void feedSAChains(SASpectrumRouter& router, SAFFTChain& chain, const double* re, const double* im, size_t count,
                  int frameLength) {
  router.vfFrameCount = 0;
  if (frameLength <= 0 || count == static_cast<size_t>(frameLength)) {
    chain.process(re, im, count);
    return;
  }
  for (size_t at = 0; at < count; at += static_cast<size_t>(frameLength))
    chain.process(re + at, im + at, std::min(count - at, static_cast<size_t>(frameLength)));
}
