#pragma once
// The two SA FFT chains and their callbacks. Chain A takes I as real and Q
// as imaginary input and sees the upper half of the band (bin k at
// LO + k x fStepSA); chain B takes Q as real and I as imaginary input and
// sees the mirror image, the lower half (bin k at LO - k x fStepSA). The
// callbacks pick the bins that belong to the span and feed them in frequency
// order to processSAPoint, with the per-chunk video filter and the
// unwanted-components combination on the way.
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/slfourier.h"
#include "engine/sapoint.h"

// A component whose level agrees in both acquisitions within the tolerance
// keeps the level of the normal acquisition x; any other becomes the lower.
// Where the other acquisition has no value (NaN) x stays as it is.
double combineUnwanted(double x, double r, double tolerance);

// How the two chains treat the next spectrum: the normal acquisition, or a
// stage of the unwanted-components filter. The filter reads the chunk with
// the tuning half a band lower (stored from chain A), half a band higher
// with I and Q exchanged (stored from chain A), then at the normal tuning
// on both chains, combined with the two stored stages.
enum SARouteMode : int {
  kRouteUnwantedLow = 0,
  kRouteUnwantedCombine = 1,
  kRouteUnwantedHigh = 2,
  kRouteNormal = 3,
};

class SASpectrumRouter {
 public:
  explicit SASpectrumRouter(SAPointProcessor& proc) : proc_(proc) {}

  SARouteMode saRouteMode = kRouteNormal;
  double RXHFDiscriminatorLevel = 0.5;
  int diffSAData = 0;
  int64_t fLOOffsetSA = 0;
  double fStepSA = 1;
  double centreBinFraction = 0;
  double binFractionCarry = 0;

  bool vfPerChunk = false;
  int vfFrameCount = 0;
  std::vector<double> vfFrameAccumulator;
  std::vector<double> hfStoreLow, hfStoreHigh;

  // External scope window in its spectrum mode: receives each whole spectrum
  // in frequency order (chain B from its last bin down). Empty: none.
  std::function<void(const std::vector<double>&)> spectrumSink;

  // Chain A (upper half) and chain B (mirror image) data handlers.
  void SLGenericReal7ProcessData(double* spectrum, int n);
  void SLGenericReal8ProcessData(double* spectrum, int n);

  // Per-chunk video filter; false while frames are still being gathered.
  bool perChunkVideoFilter(double* spectrum, int n);

 private:
  void sendToSink(const double* spectrum, int n, bool reversed);
  double loOffsetBins() const;
  SAPointProcessor& proc_;
};

// One FFT chain: the spectrum transform (window, FFT), amplitude dB, and the
// data handler. Frames of N complex samples give N/2 bins.
class SAFFTChain {
 public:
  using Handler = std::function<void(double* spectrum, int n)>;
  explicit SAFFTChain(Handler handler);

  TSLFourier& fourier() { return fourier_; }
  void start() { fourier_.start(true); }
  void stop() { fourier_.stop(); }
  // Real and imaginary input streams of equal length.
  void process(const double* re, const double* im, size_t count);

 private:
  TSLFourier fourier_;
  TSLRealTodB todB_;
  Handler handler_;
  std::vector<std::complex<double>> in_;
  std::vector<double> db_;
};

// Sends one read to a chain: the frame counter of the per-chunk filter is
// cleared first; a buffer of exactly one frame goes at once, a longer one in
// consecutive frames of frameLength samples (a tail shorter than a frame
// stays in the chain until the next feed).
void feedSAChains(SASpectrumRouter& router, SAFFTChain& chain, const double* re, const double* im, size_t count,
                  int frameLength);
