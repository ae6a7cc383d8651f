#pragma once
// The demodulator. The spectrum processor starts it on its sample stream
// and stops it with the SA processing.
#include "dsp/sademod.h"

class ximoradio : public SADemodulator {
 public:
  int start(SAProcSourcePin* source, sdrdevice* device, unsigned fftSize, const DemodSettings& settings) override;
  void stop() override;
};
