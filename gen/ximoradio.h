#pragma once
// The demodulator. The spectrum processor starts it on its sample stream
// and stops it with the SA processing.
#include <complex>
#include <cstddef>
#include <cstdint>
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

class ximoradio {
 public:
  virtual ~ximoradio() = default;
  // Attaches to the source pin; 0 when demodulation runs.
  virtual int start(SAProcSourcePin* source, sdrdevice* device, unsigned fftSize, const DemodSettings& settings);
  virtual void stop();
};
