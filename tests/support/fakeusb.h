#pragma once
// A simulated USB bus behind the UsbBackend seam: devices in a list, opened,
// claimed (with a kernel driver that may hold them) and spoken to through
// control and bulk transfers that each simulated device answers itself.
// Asynchronous transfers wait in one queue; handleEvents completes those
// whose device is ready (or that were cancelled) on the calling thread, and
// the bus notes every misuse a real library would punish: a transfer freed
// or a handle closed while a transfer is in flight, a transfer submitted
// twice.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/usb/usbbackend.h"

namespace mvtest {

class FakeUsbBus;

// One simulated device: its descriptor and strings, and its answers.
class FakeUsbDevice {
 public:
  virtual ~FakeUsbDevice() = default;

  virtual int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, unsigned timeoutMs);
  virtual int bulk(uint8_t endpoint, uint8_t* data, int length, int& transferred, unsigned timeoutMs);
  // Whether an asynchronous transfer on the endpoint can complete now (it
  // then completes through bulk, with no time-out). Called under the bus's
  // lock: a device whose readiness changes calls wakeBus afterwards.
  virtual bool bulkReady(uint8_t endpoint);
  void wakeBus();

  UsbDeviceDescriptor descriptor;
  std::map<uint8_t, std::string> strings;  // string descriptors by index
  bool kernelDriverBound = false;          // a kernel driver holds interface 0
  bool detachedByClaim = false;
  bool claimed = false;
  int resets = 0;
  int opens = 0;
  int configuration = 1;          // the active configuration
  int configurationsSet = 0;      // setConfiguration calls
  int interfaces = 1;             // interfaces of the active configuration
  int kernelDriverQuery = 0;      // when not 0, what the kernel-driver query answers
  FakeUsbBus* bus = nullptr;      // the bus that opened it last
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
  int getConfiguration(UsbHandle* handle, int& config) override;
  int setConfiguration(UsbHandle* handle, int config) override;
  int activeConfigInterfaces(UsbHandle* handle) override;
  int detachKernelDriver(UsbHandle* handle, int interface) override;
  UsbTransfer* allocTransfer() override;
  void freeTransfer(UsbTransfer* transfer) override;
  int submitTransfer(UsbTransfer* transfer) override;
  int cancelTransfer(UsbTransfer* transfer) override;
  int handleEvents(UsbContext* ctx, int timeoutUs) override;
  std::string errorText(int code) override;

  // Wakes a handleEvents that waits for a device to become ready.
  void wake();
  // Transfers submitted whose callback has not run yet.
  int inFlight();
  // Misuses seen so far, one line each.
  std::vector<std::string> faults();
  // Completions run so far, and those of them that reported a cancel.
  int completions();
  int cancelledCompletions();

  std::vector<std::shared_ptr<FakeUsbDevice>> devices;
  int initResult = 0;               // what init answers (a failure leaves no context)
  int openResult = 0;               // what open answers
  bool autoDetachSupported = true;  // some platforms cannot detach
  int liveContexts = 0;
  int liveHandles = 0;
  int listedRefs = 0;  // device references a list still holds
  int liveTransfers();

  // Injected failures of the asynchronous calls; safe while a stream runs.
  void failAllocs(bool on);
  // After that many more successful submits each submit fails with code (n < 0: none fails).
  void failSubmitsAfter(int n, int code = kUsbErrorIo);
  // Every handleEvents fails with code (0: none fails).
  void failEvents(int code);

 private:
  struct Handle {
    FakeUsbDevice* dev;
    bool autoDetach = false;
  };
  struct Transfer;
  FakeUsbDevice* deviceOf(UsbHandle* h) const { return reinterpret_cast<Handle*>(h)->dev; }
  Transfer* dueLocked();
  void noteLocked(std::string fault);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Transfer*> queue_;  // in flight, in the order of submission
  std::vector<std::string> faults_;
  bool allocFails_ = false;
  int submitsBeforeFailure_ = -1;
  int submitFailure_ = kUsbErrorIo;
  int eventsFailure_ = 0;
  int liveTransfers_ = 0;
  int completions_ = 0;
  int cancelled_ = 0;
};

}  // namespace mvtest
