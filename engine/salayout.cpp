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
