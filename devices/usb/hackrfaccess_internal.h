#pragma once
// What the two halves of the HackRF access layer share: the process-wide
// state and the board record. Nothing outside the layer includes this.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/usb/hackrfaccess.h"
#include "devices/usb/usbbackend.h"

namespace qhrfinternal {

inline constexpr int kTransfers = 4;

struct LayerState {
  std::shared_ptr<UsbBackend> usb;  // null: the system's libusb, made on first use
  UsbContext* ctx = nullptr;
  uint16_t openCount = 0;
  std::atomic<int> lastUsbError = 0;  // also written by the event thread
  int transferSize = kQhrfMaxTransferSize;
};

LayerState& state();
UsbBackend& backend();
// Keeps a libusb failure as the last USB error; -1000.
int usbFailed(int code);

int setTransceiverMode(qhrfDevice* device, uint16_t mode);

// The transfers of a board: -6 when present, -11 without memory for their
// table, -1000 when the library cannot allocate one (none is kept then).
int allocateTransfers(qhrfDevice* device);
void freeTransfers(qhrfDevice* device);
// No transfer of the board is in the library's hands.
bool transfersIdle(const qhrfDevice* device);

}  // namespace qhrfinternal

struct qhrfDevice {
  UsbHandle* handle = nullptr;
  UsbTransfer** transfers = nullptr;  // table of four, none before allocation
  int transferSize = 0;               // bytes per transfer, fixed at allocation
  qhrfSampleCallback callback = nullptr;
  std::atomic<uint8_t> threadRunning = 0;
  std::thread eventThread;
  std::atomic<uint8_t> streaming = 0;
  uint32_t rxContext = 0;
  uint32_t txContext = 0;
  std::atomic<uint8_t> exitRequested = 0;

  // A resubmit on the event thread and the cancels of a stop exclude each
  // other, so no transfer goes out again after the stop has cancelled it.
  std::mutex flightLock;
  bool inFlight[qhrfinternal::kTransfers] = {};  // under flightLock
  std::atomic<int> flying = 0;                   // how many are in flight

  alignas(64) uint8_t buffers[qhrfinternal::kTransfers * kQhrfMaxTransferSize];
};
