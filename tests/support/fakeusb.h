#pragma once
// A simulated USB bus behind the UsbBackend seam: devices in a list, opened,
// claimed (with a kernel driver that may hold them) and spoken to through
// control and bulk transfers that each simulated device answers itself.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/usb/usbbackend.h"

namespace mvtest {

// One simulated device: its descriptor and strings, and its answers.
class FakeUsbDevice {
 public:
  virtual ~FakeUsbDevice() = default;

  virtual int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, unsigned timeoutMs);
  virtual int bulk(uint8_t endpoint, uint8_t* data, int length, int& transferred, unsigned timeoutMs);

  UsbDeviceDescriptor descriptor;
  std::map<uint8_t, std::string> strings;  // string descriptors by index
  bool kernelDriverBound = false;          // a kernel driver holds interface 0
  bool detachedByClaim = false;
  bool claimed = false;
  int resets = 0;
  int opens = 0;
};

class FakeUsbBus final : public UsbBackend {
 public:
  int init(UsbContext*& ctx) override;
  void exit(UsbContext* ctx) override;
  int getDeviceList(UsbContext* ctx, std::vector<UsbDevice*>& devices) override;
  void freeDeviceList(std::vector<UsbDevice*>& devices) override;
  int getDeviceDescriptor(UsbDevice* dev, UsbDeviceDescriptor& desc) override;
  int open(UsbDevice* dev, UsbHandle*& handle) override;
  void close(UsbHandle* handle) override;
  UsbDevice* getDevice(UsbHandle* handle) override;
  int kernelDriverActive(UsbHandle* handle, int interface) override;
  int setAutoDetachKernelDriver(UsbHandle* handle, bool enable) override;
  int claimInterface(UsbHandle* handle, int interface) override;
  int releaseInterface(UsbHandle* handle, int interface) override;
  int resetDevice(UsbHandle* handle) override;
  int controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                      uint8_t* data, uint16_t length, unsigned timeoutMs) override;
  int bulkTransfer(UsbHandle* handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                   unsigned timeoutMs) override;
  int getStringDescriptorAscii(UsbHandle* handle, uint8_t index, std::string& text) override;

  std::vector<std::shared_ptr<FakeUsbDevice>> devices;
  int initResult = 0;               // what init answers (a failure leaves no context)
  int openResult = 0;               // what open answers
  bool autoDetachSupported = true;  // some platforms cannot detach
  int liveContexts = 0;
  int liveHandles = 0;
  int listedRefs = 0;  // device references a list still holds

 private:
  struct Handle {
    FakeUsbDevice* dev;
    bool autoDetach = false;
  };
  FakeUsbDevice* deviceOf(UsbHandle* h) const { return reinterpret_cast<Handle*>(h)->dev; }
};

}  // namespace mvtest
