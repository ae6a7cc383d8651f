/*
 * Pure steps that each take a layout by value and return it with one part replaced, so they can be
 * chained. Both sweep functions read the rate and the frame size, so the span and transform parts
 * have to be in place first.
 */
#include "engine/salayout.h"

SALayout withSpan(SALayout l, const SpanLayout& span) {
  l.nspan = span.nspan;
  l.SampleSA = span.SampleSA;
  l.SASDivRett = span.SASDivRett;
  return l;
}

SALayout withFFTSize(SALayout l, int size, double refGainSA, double refGainAutoSA) {
  l.saFFTOrder = fftOrder(size);
  l.sRxBufferSA = 1 << l.saFFTOrder;
  l.refGainSA = refGainSA;
  l.refGainAutoSA = refGainAutoSA;
  return l;
}

SALayout withSweepEdges(SALayout l, int64_t fSA, int64_t SpanSA) {
  l.fStartSA = fSA - SpanSA / 2;
  l.fStopSA = l.fStartSA + SpanSA;
  l.fStepSA = l.sRxBufferSA > 0 ? static_cast<double>(l.SampleSA) / l.sRxBufferSA : 0.0;
  return l;
}

SALayout withCoveredSweep(SALayout l, int64_t fSA, double ratio, bool zeroSpan) {
  if (zeroSpan) {
    l.fStartSA = l.fStopSA = fSA;
    l.fStepSA = 0;
    return l;
  }
  const double r = ratio > 0 ? ratio : 1.0;
  const double div = l.SASDivRett > 0 ? l.SASDivRett : 1.0;
  // Whole hertz per chunk before multiplying: 2400000 / 2 / 1 with 3 chunks covers 3600000 Hz.
  const int64_t w = static_cast<int64_t>(static_cast<double>(l.SampleSA) / r / div) * l.nspan;
  l.fStartSA = fSA - w / 2;
  if (l.fStartSA < 0) l.fStartSA = 0;
  l.fStopSA = fSA + w / 2;
  const double bins = static_cast<double>(l.sRxBufferSA) / r / div * l.nspan;
  l.fStepSA = bins > 0 ? static_cast<double>(l.fStopSA - l.fStartSA) / bins : 0.0;
  return l;
}
