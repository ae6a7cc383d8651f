#pragma once
// The seam between the USB radio access layers and libusb-1.0: one method per
// library call the layers make, with the library's own results (0 or a byte
// count for success, one of the UsbError codes for failure). LibUsbBackend
// passes each call to the system's libusb; the tests put simulated devices
// behind it instead. Handles are opaque: only the backend that made them
// reads them.
//
// Beside the synchronous calls of a register-and-bulk dongle, the seam
// carries libusb's asynchronous bulk transfers: allocate, submit, cancel,
// free, and event handling with a time-out, during which the completions of
// finished transfers run on the calling thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct UsbContext;
struct UsbDevice;
struct UsbHandle;

// libusb's error codes, with the same values, so that a result can be passed
// up through a layer unchanged.
enum UsbError : int {
  kUsbSuccess = 0,
  kUsbErrorIo = -1,
  kUsbErrorInvalidParam = -2,
  kUsbErrorAccess = -3,
  kUsbErrorNoDevice = -4,
  kUsbErrorNotFound = -5,
  kUsbErrorBusy = -6,
  kUsbErrorTimeout = -7,
  kUsbErrorOverflow = -8,
  kUsbErrorPipe = -9,
  kUsbErrorInterrupted = -10,
  kUsbErrorNoMem = -11,
  kUsbErrorNotSupported = -12,
  kUsbErrorOther = -99,
};

// The parts of a device descriptor the layers read.
struct UsbDeviceDescriptor {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint8_t iManufacturer = 0;
  uint8_t iProduct = 0;
  uint8_t iSerialNumber = 0;
  uint16_t bcdDevice = 0;  // the device's release number (binary-coded decimal)
};

// libusb's transfer status values, with the same values.
enum UsbTransferStatus : int {
  kUsbTransferCompleted = 0,
  kUsbTransferError = 1,
  kUsbTransferTimedOut = 2,
  kUsbTransferCancelled = 3,
  kUsbTransferStall = 4,
  kUsbTransferNoDevice = 5,
  kUsbTransferOverflow = 6,
};

// One asynchronous bulk transfer. The caller fills the request fields before
// each submit; the backend sets status and actualLength before it calls
// callback (during handleEvents, on the thread that handles them). A
// submitted transfer belongs to the backend until its callback has run, also
// after a cancel: only then may it be submitted again or freed.
struct UsbTransfer {
  UsbHandle* handle = nullptr;
  uint8_t endpoint = 0;  // IN when bit 7 is set
  uint8_t* buffer = nullptr;
  int length = 0;
  unsigned timeoutMs = 0;  // 0 waits without limit
  void (*callback)(UsbTransfer*) = nullptr;
  void* userData = nullptr;

  int status = kUsbTransferCompleted;
  int actualLength = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;

  // A context of its own for the caller; ctx is set only on success.
  virtual int init(UsbContext*& ctx) = 0;
  virtual void exit(UsbContext* ctx) = 0;

  // The attached devices, in the library's order, each referenced until
  // freeDeviceList; the count or an error.
  virtual int getDeviceList(UsbContext* ctx, std::vector<UsbDevice*>& devices) = 0;
  virtual void freeDeviceList(std::vector<UsbDevice*>& devices) = 0;
  virtual int getDeviceDescriptor(UsbDevice* dev, UsbDeviceDescriptor& desc) = 0;

  // An open handle keeps its device referenced until close.
  virtual int open(UsbDevice* dev, UsbHandle*& handle) = 0;
  virtual void close(UsbHandle* handle) = 0;
  virtual UsbDevice* getDevice(UsbHandle* handle) = 0;

  // 1 when a kernel driver holds the interface, 0 when none, or an error.
  virtual int kernelDriverActive(UsbHandle* handle, int interface) = 0;
  // With auto-detach on, claiming an interface detaches its kernel driver and
  // releasing it attaches the driver again.
  virtual int setAutoDetachKernelDriver(UsbHandle* handle, bool enable) = 0;
  virtual int claimInterface(UsbHandle* handle, int interface) = 0;
  virtual int releaseInterface(UsbHandle* handle, int interface) = 0;
  virtual int resetDevice(UsbHandle* handle) = 0;

  // A control transfer: the bytes moved or an error. timeoutMs 0 waits
  // without limit.
  virtual int controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                              uint16_t index, uint8_t* data, uint16_t length, unsigned timeoutMs) = 0;
  // A bulk transfer on one endpoint (IN when bit 7 is set): 0 or an error;
  // transferred holds the bytes moved either way (a time-out may have moved
  // some). timeoutMs 0 waits without limit.
  virtual int bulkTransfer(UsbHandle* handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                           unsigned timeoutMs) = 0;
  // The string descriptor as ASCII: its length or an error (text untouched).
  virtual int getStringDescriptorAscii(UsbHandle* handle, uint8_t index, std::string& text) = 0;

  // The active configuration's number (0 when unconfigured) or an error.
  virtual int getConfiguration(UsbHandle* handle, int& config) = 0;
  virtual int setConfiguration(UsbHandle* handle, int config) = 0;
  // The number of interfaces of the active configuration, or an error.
  virtual int activeConfigInterfaces(UsbHandle* handle) = 0;
  virtual int detachKernelDriver(UsbHandle* handle, int interface) = 0;

  // Asynchronous transfers. alloc answers null when out of memory.
  virtual UsbTransfer* allocTransfer() = 0;
  virtual void freeTransfer(UsbTransfer* transfer) = 0;
  virtual int submitTransfer(UsbTransfer* transfer) = 0;
  // Asks for an early completion with kUsbTransferCancelled; the callback
  // still runs in a later handleEvents. Not in flight: kUsbErrorNotFound.
  virtual int cancelTransfer(UsbTransfer* transfer) = 0;
  // Waits up to timeoutUs for events and runs the completions that are
  // due; 0 also when the time passed without any.
  virtual int handleEvents(UsbContext* ctx, int timeoutUs) = 0;

  // The library's text for one of its codes.
  virtual std::string errorText(int code) = 0;
};

// The system's libusb-1.0.
std::shared_ptr<UsbBackend> makeLibUsbBackend();
