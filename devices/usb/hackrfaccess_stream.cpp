// HackRF streaming: four bulk transfers in flight, their completions handed
// to the sample callback on the board's event thread, and a stop that takes
// every transfer back from the library before anything reuses or frees it.
#include <cstring>
#include <new>
#include <system_error>

#include "devices/usb/hackrfaccess.h"
#include "devices/usb/hackrfaccess_internal.h"

using namespace qhrfinternal;

namespace {

constexpr int kEventTimeoutUs = 500000;
constexpr uint8_t kRxEndpoint = 0x81;
constexpr uint8_t kTxEndpoint = 0x02;
// Event-handling rounds without a returning transfer before a drain gives up.
constexpr int kDrainRounds = 10;

int slotOf(const qhrfDevice* d, const UsbTransfer* t) {
  for (int i = 0; i < kTransfers; ++i)
    if (d->transfers[i] == t) return i;
  return -1;
}

// Under flightLock.
void cancelInFlight(qhrfDevice* d) {
  for (int i = 0; i < kTransfers; ++i)
    if (d->inFlight[i]) backend().cancelTransfer(d->transfers[i]);
}

void requestExit(qhrfDevice* d) {
  std::lock_guard<std::mutex> lock(d->flightLock);
  d->exitRequested = 1;
  cancelInFlight(d);
}

// A transfer came back (on whichever thread handles events).
void transferDone(UsbTransfer* t) {
  auto* d = static_cast<qhrfDevice*>(t->userData);
  const bool completed = t->status == kUsbTransferCompleted && !d->exitRequested;
  int refused = 0;
  if (completed) {
    qhrfTransfer x{d, t->buffer, t->length, t->actualLength, d->rxContext, d->txContext};
    refused = d->callback(&x);
  }
  std::lock_guard<std::mutex> lock(d->flightLock);
  if (completed && refused == 0 && !d->exitRequested) {
    const int r = backend().submitTransfer(t);
    if (r == 0) return;
    usbFailed(r);
  }
  const int slot = slotOf(d, t);
  if (slot >= 0 && d->inFlight[slot]) {
    d->inFlight[slot] = false;
    --d->flying;
  }
  // A stream that ends by itself takes its other transfers back at once.
  if (!d->exitRequested) {
    d->exitRequested = 1;
    cancelInFlight(d);
  }
}

void eventLoop(qhrfDevice* d) {
  // After an exit request the loop goes on until every transfer is back.
  while (d->streaming && !(d->exitRequested && d->flying == 0)) {
    const int r = backend().handleEvents(state().ctx, kEventTimeoutUs);
    if (r != 0 && r != kUsbErrorInterrupted) {
      usbFailed(r);
      d->streaming = 0;
    }
  }
}

// Handles events on this thread until every cancelled transfer is back.
int drain(qhrfDevice* d) {
  int idle = 0;
  while (d->flying > 0 && idle < kDrainRounds) {
    const int before = d->flying;
    const int r = backend().handleEvents(state().ctx, kEventTimeoutUs);
    if (r != 0 && r != kUsbErrorInterrupted) usbFailed(r);
    idle = d->flying < before ? 0 : idle + 1;
  }
  return d->flying == 0 ? 0 : QHRF_ERROR_THREAD;
}

// Asks the stream to end, takes the event thread and every transfer back.
int endEventThread(qhrfDevice* d) {
  requestExit(d);
  if (d->threadRunning) {
    try {
      d->eventThread.join();
    } catch (const std::system_error&) {
      return QHRF_ERROR_THREAD;
    }
    d->threadRunning = 0;
  }
  return drain(d);
}

int startStream(qhrfDevice* d, uint8_t endpoint, qhrfSampleCallback callback) {
  if (drain(d) != 0) return QHRF_ERROR_BUSY;
  d->streaming = 0;
  d->exitRequested = 0;
  // Another board's event thread may complete these transfers at once.
  d->callback = callback;
  for (int i = 0; i < kTransfers; ++i) {
    UsbTransfer* t = d->transfers[i];
    t->endpoint = endpoint;
    t->callback = transferDone;
    int r = 0;
    {
      std::lock_guard<std::mutex> lock(d->flightLock);
      r = backend().submitTransfer(t);
      if (r == 0) {
        d->inFlight[i] = true;
        ++d->flying;
      }
    }
    if (r != 0) {
      // The transfers already out come back before the failure is told.
      requestExit(d);
      drain(d);
      return usbFailed(r);
    }
  }
  d->streaming = 1;
  try {
    d->eventThread = std::thread(eventLoop, d);
  } catch (const std::system_error&) {
    requestExit(d);
    drain(d);
    d->streaming = 0;
    return QHRF_ERROR_THREAD;
  }
  d->threadRunning = 1;
  return 0;
}

int stop(qhrfDevice* d) {
  if (!d) return QHRF_ERROR_INVALID_PARAM;
  const int r = endEventThread(d);
  return r != 0 ? r : setTransceiverMode(d, 0);
}

}  // namespace

namespace qhrfinternal {

int allocateTransfers(qhrfDevice* d) {
  if (d->transfers) return QHRF_ERROR_BUSY;
  auto** table = new (std::nothrow) UsbTransfer* [kTransfers] {};
  if (!table) return QHRF_ERROR_NO_MEM;
  const int size = state().transferSize;
  std::memset(d->buffers, 0, static_cast<size_t>(kTransfers) * static_cast<size_t>(size));
  for (int i = 0; i < kTransfers; ++i) {
    UsbTransfer* t = backend().allocTransfer();
    if (!t) {
      for (int k = 0; k < i; ++k) backend().freeTransfer(table[k]);
      delete[] table;
      return QHRF_ERROR_LIBUSB;
    }
    t->handle = d->handle;
    t->buffer = d->buffers + static_cast<size_t>(i) * static_cast<size_t>(size);
    t->length = size;
    t->timeoutMs = 0;
    t->userData = d;
    t->callback = transferDone;
    table[i] = t;
  }
  d->transfers = table;
  d->transferSize = size;
  return 0;
}

void freeTransfers(qhrfDevice* d) {
  if (!d->transfers) return;
  for (int i = 0; i < kTransfers; ++i) {
    backend().freeTransfer(d->transfers[i]);
    d->transfers[i] = nullptr;
  }
  delete[] d->transfers;
  d->transfers = nullptr;
}

bool transfersIdle(const qhrfDevice* d) { return d->flying == 0; }

}  // namespace qhrfinternal

namespace {
// Whether a start may switch the board's mode: not under a running stream
// (its board would change direction under it), nor without transfers.
int canStart(const qhrfDevice* d, qhrfSampleCallback callback) {
  if (!d || !callback) return QHRF_ERROR_INVALID_PARAM;
  if (d->threadRunning) return QHRF_ERROR_BUSY;
  if (!d->transfers) return QHRF_ERROR_NO_MEM;
  return 0;
}
}  // namespace

int _qhrfStartRx(qhrfDevice* device, qhrfSampleCallback callback, uint32_t context) {
  if (int r = canStart(device, callback); r != 0) return r;
  int r = setTransceiverMode(device, 1);
  if (r != 0) return r;
  device->rxContext = context;
  return startStream(device, kRxEndpoint, callback);
}

int _qhrfStartTx(qhrfDevice* device, qhrfSampleCallback callback, uint32_t context) {
  if (int r = canStart(device, callback); r != 0) return r;
  int r = setTransceiverMode(device, 2);
  if (r != 0) return r;
  device->txContext = context;
  return startStream(device, kTxEndpoint, callback);
}

int _qhrfStopRx(qhrfDevice* device) { return stop(device); }

int _qhrfStopTx(qhrfDevice* device) { return stop(device); }

int _qhrfStreaming(qhrfDevice* device) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  if (device->threadRunning && device->streaming && !device->exitRequested) return QHRF_TRUE;
  if (!device->threadRunning) return QHRF_ERROR_STREAMING_THREAD_ERR;
  if (!device->streaming) return QHRF_ERROR_STREAMING_STOPPED;
  return QHRF_ERROR_STREAMING_EXIT_CALLED;
}

// ---- Transfer size ----

void _setUTBSize(int size) {
  int& s = state().transferSize;
  if (size <= 0 || size > kQhrfMaxTransferSize)
    s = kQhrfMaxTransferSize;
  else if (size < kQhrfMinTransferSize)
    s = kQhrfMinTransferSize;
  else
    s = size;
}

int _getUTBSize() { return state().transferSize; }

int _setUserTransferBufferSize(qhrfDevice* device, int size) {
  if (!device) return -1;
  if (_qhrfStreaming(device) == QHRF_TRUE) return -2;
  // A stream that ended by itself may still hold its thread and transfers.
  if (endEventThread(device) != 0) return -2;
  freeTransfers(device);
  _setUTBSize(size);
  return allocateTransfers(device) == 0 ? 0 : -3;
}
