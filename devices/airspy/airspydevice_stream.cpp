// The Airspy's stream: the library's callback writes each packet through
// the half-rate stage into the ring; the reads and the ring's life.
#include "devices/airspy/airspyapi.h"
#include "devices/airspy/airspydevice.h"

int airspydevice::streamCallback(airspy_transfer* transfer) {
  auto* self = static_cast<airspydevice*>(transfer->ctx);
  if (self && transfer->samples && transfer->sample_count > 0)
    self->write(static_cast<const float*>(transfer->samples), transfer->sample_count);
  return 0;
}

void airspydevice::write(const float* iq, int n) {
  SampleBlockRing::Packet packet = ring.begin();
  // A dropped packet still passes the stage, so that its history stays the
  // stream's own; only its outputs are lost.
  const bool accepting = packet.accepting();
  halfRate.process(iq, n, [&](float i, float q) { return accepting && packet.put(i, q); });
}

void airspydevice::restartRing() { ring.restart(); }

int airspydevice::createRXbuf(int32_t samples, int32_t) {
  log("airspydevice createRXbuf()", std::to_string(samples));
  const int32_t block = ring.blockSamplesFor(samples);
  if (block != samples) log("airspydevice createRXbuf() to", std::to_string(block));
  return ring.create(samples) == 0 ? 0 : -1;
}

void airspydevice::destroyRXbuf() {
  log("airspydevice destroyRXbuf()");
  ring.destroy();
}

int airspydevice::readRX(double* I, double* Q, int32_t count, bool stabilize) {
  if (!dev) return -1;
  return ring.read(I, Q, count, stabilize);
}

int airspydevice::readRXComplex(std::complex<double>* out, int32_t count) {
  if (!dev) return -1;
  return ring.readComplex(out, count);
}

int airspydevice::startOverrunCount() {
  ring.startOverrunCount();
  return 0;
}

int airspydevice::stopOverrunCount() {
  ring.stopOverrunCount();
  return 0;
}
