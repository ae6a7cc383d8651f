#pragma once
// The SA sweep layout: one value that mode control owns and recomputes on
// every span, rate-limit, FFT-size and centre change, and that the SA step,
// the SA panel and the processor's control read as const&. The pure
// functions here compute its parts; the span part is saspan's.
#include <cstdint>

#include "engine/saspan.h"

struct SALayout {
  // Rate and chunks.
  int64_t fCampLimitSA = 0;  // per-chunk sample-rate limit in force, Hz
  int64_t SampleSA = 0;      // sample rate, Hz
  int nspan = 1;             // chunks of a sweep
  double SASDivRett = 1.0;   // sample-rate division ratio
  // The SA transform: order, and the samples of a frame (its bins).
  int saFFTOrder = 10;
  int sRxBufferSA = 1024;
  // The tracking analyzer's frame.
  int sRxBuffer = 1024;
  // Reference gains of the FFT sizes in force, dB.
  double refGainSA = 0, refGainAutoSA = 0, refGainTSA = 0;
  // The sweep: first and last frequency, and the bin spacing.
  int64_t fStartSA = 0, fStopSA = 0;
  double fStepSA = 0;

  int fftSize() const { return 1 << saFFTOrder; }
  bool operator==(const SALayout&) const = default;
};

// The span part: chunks, rate and division ratio.
SALayout withSpan(SALayout l, const SpanLayout& span);
// The transform part for an FFT size (a valid one) and the device's
// reference gains of that size.
SALayout withFFTSize(SALayout l, int size, double refGainSA, double refGainAutoSA);
// The sweep around the centre fSA for the span: its edges and bin spacing.
SALayout withSweepEdges(SALayout l, int64_t fSA, int64_t SpanSA);
// The sweep the chunks really cover around fSA: nspan chunks of the usable
// width (rate / ratio / SASDivRett, whole hertz), never below 0 Hz, and the
// spacing of their bins; in zero span one frequency and no spacing.
SALayout withCoveredSweep(SALayout l, int64_t fSA, double ratio, bool zeroSpan);
