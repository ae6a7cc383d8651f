// The RX device calls of the spectrum processor.
#include "dsp/saproc_core.h"

#include "devices/sdrdevice.h"

namespace saprocdev {

// A null device yields the defaults of SAProcDeviceView, such as a minBufSize of 8192. Otherwise
// each field is copied by value, so a later change in the device shows only after another call.
SAProcDeviceView view(sdrdevice* d) {
  SAProcDeviceView v;
  if (!d) return v;
  v.minBufSize = d->SAProcThreadMinBufSize;
  v.dropData = d->SAProcThreadFFTDropData;
  v.queueSize = d->SAProcThreadFFTQueueSize;
  v.queueSizeZS = d->SAProcThreadFFTQueueSizeZS;
  v.rateToSpanRatio = d->rateToSpanRatio;
  v.sampleScale = d->sampleScale;
  v.offsetTuning = d->isE4000OffsetTuning();
  return v;
}
// Needs a non-null device, as do the calls below. The old buffer is given up first, and only the
// result of the create reaches the caller.
int createBuffer(sdrdevice* d, int samples) {
  d->destroyRXbuf();
  return d->createRXbuf2Ch(samples);
}
int startOverrunCount(sdrdevice* d) { return d->startOverrunCount(); }
int stopOverrunCount(sdrdevice* d) { return d->stopOverrunCount(); }
int readRXComplex(sdrdevice* d, cplx* out, int count) { return d->readRXComplex(out, count); }
int samplingFrequency(sdrdevice* d, int64_t& rate) { return d->get_sampling_frequency(rate, false); }

}  // namespace saprocdev
