#pragma once
// What the spectrum processor offers a demodulator: the stream its worker
// sends the sample blocks into, and the start and stop it calls. The
// demodulator itself lives with the generator and receiver (gen/).
#include <complex>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "dsp/saprocargs.h"

class sdrdevice;

// The stream the spectrum processor's worker sends its blocks into; taps
// attached beside the Fourier block receive every block.
class SAProcSourcePin {
 public:
  using Tap = std::function<void(const std::complex<double>* samples, size_t count)>;
  int attach(Tap tap);
  void detach(int id);
  void detachAll();
  void send(const std::complex<double>* samples, size_t count);

 private:
  std::mutex m_;
  std::vector<std::pair<int, Tap>> taps_;
  int next_ = 1;
};

class SADemodulator {
 public:
  virtual ~SADemodulator() = default;
  // Attaches to the source pin; 0 when demodulation runs.
  virtual int start(SAProcSourcePin* source, sdrdevice* device, unsigned fftSize, const DemodSettings& settings) = 0;
  // 0, or -1 when the demodulator's input did not end in time (it has still
  // stopped its output and let go of the device).
  virtual int stop() = 0;
};
