#pragma once
// Windowed-sinc FIR designers and a FIR filter for complex streams (the I
// and Q parts filtered as two real streams with the same taps).
#include <complex>
#include <mutex>
#include <vector>

namespace dspblocks {

enum class FirWindow { Hamming };

// Low-pass with the cutoff in Hz at the given sample rate.
std::vector<double> designLowPass(int taps, double cutoffHz, double rateHz, FirWindow w = FirWindow::Hamming);
// Band-pass over [lowHz, highHz].
std::vector<double> designBandPass(int taps, double lowHz, double highHz, double rateHz,
                                   FirWindow w = FirWindow::Hamming);
// Band-stop over [lowHz, highHz] (a low band from 0 when lowHz <= 0): the
// taps' centre impulse less the band-pass (low-pass) of that band, so the
// taps should be odd in number.
std::vector<double> designBandStop(int taps, double lowHz, double highHz, double rateHz,
                                   FirWindow w = FirWindow::Hamming);
// The taps of two filters in a row (full convolution, a.size() + b.size() - 1).
std::vector<double> cascade(const std::vector<double>& a, const std::vector<double>& b);
// |H(w)|² of the taps at the angular frequency w (radians per sample).
double powerResponse(const std::vector<double>& taps, double w);

class FirFilter {
 public:
  FirFilter() = default;
  explicit FirFilter(std::vector<double> taps) { setTaps(std::move(taps)); }

  // Replaces the taps; safe while another thread filters (the change applies
  // between two blocks, the history is kept when the length stays).
  void setTaps(std::vector<double> taps);
  std::vector<double> taps() const;
  // Filters in place.
  void process(std::complex<double>* x, size_t n);
  void reset();

 private:
  mutable std::mutex m_;
  std::vector<double> taps_;
  std::vector<std::complex<double>> hist_;  // last taps-1 inputs, doubled for a linear read
  size_t pos_ = 0;
};

}  // namespace dspblocks
