// The Airspy HF+'s stream: the library's callback writes each transfer into
// the ring as it comes; the reads with the gap's noise floor and the noise
// injection; the ring's life.
#include <cmath>
#include <random>

#include "devices/airspy/airspyapi.h"
#include "devices/airspy/airspyhfdevice.h"

// The library knows nothing of the object, so ctx carries it into this static function. A transfer
// without object, samples or a positive count is ignored, and the 0 returned tells the library to
// go on streaming.
int airspyhfdevice::streamCallback(airspyhf_transfer* transfer) {
  auto* self = static_cast<airspyhfdevice*>(transfer->ctx);
  if (self && transfer->samples && transfer->sample_count > 0)
    self->ring.writeInterleaved(reinterpret_cast<const float*>(transfer->samples), transfer->sample_count);
  return 0;
}

// The caller must hold noiseLock, since each draw changes the shared generator. 128 of the 255
// values are negative, so the signs are almost evenly split.
double airspyhfdevice::noiseSign() {
  // An integer of 0..254: up to 127 negative, above it positive.
  return std::uniform_int_distribution<int>(0, 254)(noise) <= 127 ? -1.0 : 1.0;
}

// Common path of both public reads; put(index, I, Q) stores one pair in the caller's format. Gives
// -1 without a device or when stabilising fails, 0 for a read in the gap, otherwise the ring's own
// result.
template <class Put>
int airspyhfdevice::read(int32_t count, bool stabilize, Put put) {
  if (!dev) return -1;
  int64_t f = 0;
  bool inject = false;
  double offI = 0, offQ = 0;
  // One snapshot under the ring's lock, so a retune or a change of offset during the read cannot
  // mix old and new values within it.
  ring.underLock([&] {
    f = rxFreq;
    inject = noiseInject && rxGain != -1.0 && rxGain < 30.0;
    offI = I_Offset;
    offQ = Q_Offset;
  });
  const double th = MinNoiseTh;
  // Decided before the ring is touched, so a read in the gap neither stabilises nor takes samples.
  // The I/Q offsets are not added here.
  if (inGap(f)) {
    // The unit was never tuned there: a floor of the noise amplitude.
    std::lock_guard<std::mutex> lock(noiseLock);
    for (int32_t k = 0; k < count; ++k) {
      const double i = noiseSign() * th;
      put(k, i, noiseSign() * th);
    }
    return 0;
  }
  if (stabilize && ring.stabilize() != 0) return -1;
  return ring.readWith(count, [&](const float* iq, int32_t first, int32_t n) {
    // Locked only when noise is injected, and then once per piece rather than once per sample.
    std::unique_lock<std::mutex> lock(noiseLock, std::defer_lock);
    if (inject) lock.lock();
    for (int32_t k = 0; k < n; ++k) {
      const double i = iq[2 * k], q = iq[2 * k + 1];
      double outI = i + offI, outQ = q + offQ;
      // Tests the raw sample, before the offsets, and needs both parts small. With th = 5e-07, the
      // pair 2e-07 and 3e-07 gets noise, while 2e-07 and 6e-07 passes with only the offsets added.
      if (inject && std::fabs(i) < th && std::fabs(q) < th) {
        outI += noiseSign() * th;
        outQ += noiseSign() * th;
      }
      // The ring may deliver the request in pieces; first is where the piece starts within the
      // whole request.
      put(first + k, outI, outQ);
    }
  });
}

int airspyhfdevice::readRX(double* I, double* Q, int32_t count, bool stabilize) {
  return read(count, stabilize, [I, Q](int32_t k, double i, double q) {
    I[k] = i;
    Q[k] = q;
  });
}

int airspyhfdevice::readRXComplex(std::complex<double>* out, int32_t count) {
  return read(count, false, [out](int32_t k, double i, double q) { out[k] = {i, q}; });
}

// The ring is given the requested size; the block size is computed here only to log a difference.
// Any failure of the ring becomes -1.
int airspyhfdevice::createRXbuf(int32_t samples, int32_t) {
  log("airspyhfdevice createRXbuf()", std::to_string(samples));
  const int32_t block = ring.blockSamplesFor(samples);
  if (block != samples) log("airspyhfdevice createRXbuf() to", std::to_string(block));
  return ring.create(samples) == 0 ? 0 : -1;
}

void airspyhfdevice::destroyRXbuf() {
  log("airspyhfdevice destroyRXbuf()");
  ring.destroy();
}

int airspyhfdevice::startOverrunCount() {
  ring.startOverrunCount();
  return 0;
}

int airspyhfdevice::stopOverrunCount() {
  ring.stopOverrunCount();
  return 0;
}
