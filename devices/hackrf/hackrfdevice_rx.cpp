// HackRF One: receiving into the class-wide sample-block ring, through the
// half-band decimator at the low rates; the reads with the offsets of the
// tuned band; start and stop of the receive stream.
#include "devices/hackrf/halfbanddecimator.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/usb/hackrfaccess.h"
#include "devices/usb/sampleblockring.h"

namespace {

// The layer's RX callback reaches no object: the ring and the decimator
// are the class's own. The decimator is touched only under the ring's lock.
struct RxShared {
  SampleBlockRing ring{{HACKRFdevice::kRingBlocks, HACKRFdevice::kMinBlockSamples, 1000}};
  HalfBandDecimator decimator;
};

RxShared& rxShared() {
  static RxShared shared;
  return shared;
}

// Runs on the layer's event thread for every completed RX transfer of
// signed 8-bit I/Q pairs. A transfer that finds no free block is lost as a
// whole (an overrun); streaming always goes on.
int rxWriter(qhrfTransfer* t) {
  RxShared& rx = rxShared();
  SampleBlockRing::Packet packet = rx.ring.begin();
  if (!packet.accepting()) return 0;
  rx.decimator.process(reinterpret_cast<const int8_t*>(t->buffer), t->validLength / 2,
                       [&packet](float i, float q) { return packet.put(i, q); });
  return 0;
}

}  // namespace

void HACKRFdevice::resetRing(bool release) {
  RxShared& rx = rxShared();
  rx.ring.destroy();
  if (release) return;
  rx.ring.setParams({kRingBlocks, kMinBlockSamples, bufrefillTimeout});
  rx.ring.stopOverrunCount();
  rx.ring.underLock([&rx] {
    rx.decimator.setRatio(0, 0);
    rx.decimator.clearHistory();
  });
}

void HACKRFdevice::setDecimation(bool on) {
  RxShared& rx = rxShared();
  rx.ring.underLock([&rx, on] { rx.decimator.setRatio(on ? 1 : 0, on ? 1 : 0); });
  // Samples of the old rate are not read as the new one's.
  if (rx.ring.ready() && rxStreaming && board && _qhrfStreaming(board) == QHRF_TRUE) rx.ring.restart();
}

// ---------------------------------------------------------------- ring

int HACKRFdevice::createRXbuf(int32_t samples, int32_t) {
  log(" createRXbuf()", std::to_string(samples));
  SampleBlockRing& ring = rxShared().ring;
  if (samples < kMinBlockSamples) {
    samples = ring.blockSamplesFor(samples);
    log(" createRXbuf() to", std::to_string(samples));
  }
  return ring.create(samples) == 0 ? 0 : -1;
}

bool HACKRFdevice::RXbufReady() { return rxShared().ring.ready(); }

void HACKRFdevice::destroyRXbuf() {
  log(" destroyRXbuf()");
  rxShared().ring.destroy();
}

int HACKRFdevice::bufferStabilize() { return rxShared().ring.stabilize(); }

int HACKRFdevice::startOverrunCount() {
  rxShared().ring.startOverrunCount();
  return 0;
}

int HACKRFdevice::stopOverrunCount() {
  rxShared().ring.stopOverrunCount();
  return 0;
}

int32_t HACKRFdevice::getOverrunCount() { return rxShared().ring.getOverrunCount(); }

// ---------------------------------------------------------------- reads

void HACKRFdevice::bandOffsets(double& I, double& Q) {
  int64_t f = rxFrequency + RXConverter;
  f += xoCorrectionOf(f);
  if (f > kHighBandThreshold) {
    I = iOffsetHigh;
    Q = qOffsetHigh;
  } else {
    std::lock_guard<std::mutex> lock(offsetLock);
    I = iOffset;
    Q = qOffset;
  }
}

int HACKRFdevice::readRX(double* I, double* Q, int32_t count, bool stabilize) {
  if (!board) return -1;
  if (stabilize && bufferStabilize() != 0) return -1;
  double oi = 0, oq = 0;
  bandOffsets(oi, oq);
  // A stopped stream delivers nothing: the read waits out its time-out.
  if (!waitStreaming(true, bufrefillTimeout)) return -2;
  return rxShared().ring.readWith(count, [&](const float* iq, int32_t first, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
      I[first + k] = iq[2 * k] + oi;
      Q[first + k] = iq[2 * k + 1] + oq;
    }
  });
}

int HACKRFdevice::readRXComplex(std::complex<double>* out, int32_t count) {
  if (!board) return -1;
  double oi = 0, oq = 0;
  bandOffsets(oi, oq);
  if (!waitStreaming(true, bufrefillTimeout)) return -2;
  return rxShared().ring.readWith(count, [&](const float* iq, int32_t first, int32_t n) {
    for (int32_t k = 0; k < n; ++k) out[first + k] = {iq[2 * k] + oi, iq[2 * k + 1] + oq};
  });
}

int HACKRFdevice::getRXIQOffset(double& I, double& Q) {
  std::lock_guard<std::mutex> lock(offsetLock);
  I = iOffset;
  Q = qOffset;
  return 0;
}

int HACKRFdevice::setRXIQOffset(double I, double Q) {
  std::lock_guard<std::mutex> lock(offsetLock);
  iOffset = I;
  qOffset = Q;
  return 0;
}

int HACKRFdevice::getRXIQOffsetHi(double& I, double& Q) {
  I = iOffsetHigh;
  Q = qOffsetHigh;
  return 0;
}

int HACKRFdevice::setRXIQOffsetHi(double I, double Q) {
  iOffsetHigh = I;
  qOffsetHigh = Q;
  return 0;
}

// ---------------------------------------------------------------- stream

int HACKRFdevice::startRX() {
  if (!board) return -1;
  deviceLog("startRX", "", 10);
  if (streamChange(_qhrfStartRx(board, rxWriter, 0), "qhrfStartRx()", true) != 0) return -1;
  rxStreaming = true;
  return 0;
}

int HACKRFdevice::stopRX() {
  if (!board) return -1;
  deviceLog("stopRX", "", 10);
  if (streamChange(_qhrfStopRx(board), "qhrfStopRx()", false) != 0) return -1;
  rxStreaming = false;
  return 0;
}
