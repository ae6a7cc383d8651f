#pragma once
// The seam between the USB radio access layers and libusb-1.0: one method per
// library call the layers make, with the library's own results (0 or a byte
// count for success, one of the UsbError codes for failure). LibUsbBackend
// passes each call to the system's libusb; the tests put simulated devices
// behind it instead. Handles are opaque: only the backend that made them
// reads them.
//
// The calls are the synchronous ones a register-and-bulk dongle needs. A
// driver that streams through asynchronous transfers adds their calls here
// (allocate, submit, cancel, free, handle events with a time-out) in the
// same style; nothing below depends on their absence.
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
};

// The system's libusb-1.0.
std::shared_ptr<UsbBackend> makeLibUsbBackend();
