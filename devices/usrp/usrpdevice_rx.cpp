// Receiving on the caller's thread: buffers, block reads with their own
// bursts, continuous reads from the running stream, and the stabilizer.
#include "base/tempo.h"
#include "devices/usrp/usrpdevice.h"

// Both arguments are ignored: the library decides the frame size. The members change only once the
// streamer and the buffer are both ready, so a failed call leaves the earlier buffer pointers as
// they were.
int usrpdevice::createRXbuf(int32_t, int32_t) {
  log("Set up streamer", "", 10);
  if (!api) return -1;
  const int r = api->setUpRXStreamer(dev, &rxStreamer, "sc16", "sc16", "", 0);
  if (r != 0) {
    log("Set up streamer error", std::to_string(r), -1);
    return r;
  }
  int frame = 0;
  int16_t* buffer = api->setUpRXBuffer(rxStreamer, &frame);
  if (!buffer || frame <= 0) {
    log("RX device buffer allocation error", "", -1);
    return -1;
  }
  rxBuffer = buffer;
  rxFrameSize = frame;
  log("RX device buffer allocation", std::to_string(frame), 10);
  rxCursor = rxEnd = rxBuffer + 2 * static_cast<size_t>(frame);
  return 0;
}

// Nulling the pointers makes a second call return at once and later reads fail with -1.
void usrpdevice::destroyRXbuf() {
  if (!rxBuffer) return;
  if (api) api->cleanRXBuffer(rxBuffer);
  rxBuffer = rxCursor = rxEnd = nullptr;
  rxFrameSize = 0;
}

// Receives one-frame bursts and throws them away until stabilizeBuffers are done or stabilizeMs
// has run out. An overflow is accepted here because these samples are discarded anyway.
int usrpdevice::bufferStabilize() {
  if (stabilizeMs == 0) return 0;
  if (!api || !rxBuffer) return -1;
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(stabilizeMs));
  for (int k = 0; k < stabilizeBuffers && !t.expiredMs(deadline); ++k) {
    if (api->streamCmd(rxStreamer, rxFrameSize, 1) != 0) return -1;
    int code = 0;
    const int n = api->streamRecv(rxStreamer, rxMeta, rxBuffer, rxFrameSize, &code);
    if (n < 0 && !(n == usrplib::kOverflowResult && code == usrplib::kOverflowCode)) return -1;
  }
  return 0;
}

template <class Put>
int32_t usrpdevice::takePending(int32_t stored, int32_t count, double iOff, double qOff, Put put) {
  // Only the third harmonic arrives with I and Q exchanged; every other
  // number is taken as the fundamental, so no read waits for samples that
  // would never be stored.
  const bool swapped = harmonic == 3;
  int32_t k = stored;
  for (; k < count && rxCursor < rxEnd; ++k, rxCursor += 2) {
    const double a = rxCursor[0], b = rxCursor[1];
    if (swapped)
      put(k, b + iOff, a + qOff);
    else
      put(k, a + iOff, b + qOff);
  }
  return k;
}

template <class Put>
int usrpdevice::readFrames(int32_t count, Put put, bool block) {
  if (!api || !rxBuffer) return -1;
  double iOff, qOff;
  {
    // One copy gives the whole read a consistent pair of offsets without holding the lock while
    // receiving.
    std::lock_guard<std::mutex> g(rxLock);
    iOff = I_Offset;
    qOff = Q_Offset;
  }
  int32_t stored = 0;
  if (block) {
    // The extra frame makes up for the one dropped below: for 10000 samples and frames of 2000,
    // 12000 are requested and 10000 remain.
    if (api->streamCmd(rxStreamer, static_cast<int64_t>(count) + rxFrameSize, 1) != 0) return -1;
    rxCursor = rxEnd;
  } else {
    // Leftovers of the previous receive go first, which keeps successive reads continuous; if they
    // suffice, nothing is received.
    stored = takePending(0, count, iOff, qOff, put);
  }
  // The first frame of a block's burst carries samples from before the
  // retune: it is thrown away.
  bool dropNext = block;
  int restarts = 0, empty = 0;
  while (stored < count) {
    int code = 0;
    const int n = api->streamRecv(rxStreamer, rxMeta, rxBuffer, rxFrameSize, &code);
    if (n == usrplib::kOverflowResult && code == usrplib::kOverflowCode) {
      // The samples so far are no longer continuous: the read starts again.
      if (!block) {
        std::lock_guard<std::mutex> g(rxLock);
        ++overflowCount;
      }
      // Sixteen restarts are allowed; the seventeenth overflow ends the read.
      if (++restarts > kMaxOverflowRestarts) {
        log("streamRecv overflow, read given up", std::to_string(restarts - 1), -1);
        return -1;
      }
      stored = 0;
      rxCursor = rxEnd;
      // A burst asked again after an overflow keeps its first frame.
      dropNext = false;
      if (block && api->streamCmd(rxStreamer, static_cast<int64_t>(count) + rxFrameSize, 1) != 0) return -1;
      continue;
    }
    if (n < 0) return -1;
    if (n == 0) {
      // Only empty receives in a row count, since a frame with samples resets the counter.
      if (++empty > kMaxEmptyReceives) {
        log("streamRecv returns no samples", "", -1);
        return -1;
      }
      continue;
    }
    empty = 0;
    if (dropNext) {
      dropNext = false;
      continue;
    }
    rxCursor = rxBuffer;
    // The cap keeps the end pointer inside the allocated buffer.
    rxEnd = rxBuffer + 2 * static_cast<size_t>(n < rxFrameSize ? n : rxFrameSize);
    stored = takePending(stored, count, iOff, qOff, put);
  }
  return 0;
}

int usrpdevice::readRX(double* I, double* Q, int32_t count, bool stabilize) {
  return readRX2Ch(I, Q, nullptr, nullptr, count, stabilize);
}

int usrpdevice::readRX2Ch(double* I, double* Q, double*, double*, int32_t count, bool stabilize) {
  if (count <= 0) return 0;
  // A failed stabilization returns -2, which tells it apart from a failed read, -1.
  if (stabilize && isSingleBoard(getModelIndex()) && bufferStabilize() != 0) return -2;
  return readFrames(
      count,
      [I, Q](int32_t k, double i, double q) {
        I[k] = i;
        Q[k] = q;
      },
      true);
}

int usrpdevice::readRXComplex(std::complex<double>* out, int32_t count) {
  return readRXComplex2Ch(out, nullptr, count);
}

int usrpdevice::readRXComplex2Ch(std::complex<double>* out, std::complex<double>*, int32_t count) {
  if (count <= 0) return 0;
  return readFrames(
      count, [out](int32_t k, double i, double q) { out[k] = {i, q}; }, false);
}

int usrpdevice::startOverrunCount() {
  {
    // The count is cleared before the stream starts, so it holds only overflows of the new run.
    std::lock_guard<std::mutex> g(rxLock);
    overflowCount = 0;
  }
  return api && api->streamCmd(rxStreamer, 0, 0) == 0 ? 0 : -1;
}

int usrpdevice::stopOverrunCount() { return api && api->stopRXStream(rxStreamer) == 0 ? 0 : -1; }

int32_t usrpdevice::getOverrunCount() {
  std::lock_guard<std::mutex> g(rxLock);
  return overflowCount;
}
