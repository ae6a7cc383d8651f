#include "fakeusb.h"

namespace mvtest {

namespace {
struct FakeContext {
  int id;
};
}  // namespace

int FakeUsbDevice::control(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, unsigned) {
  return kUsbErrorPipe;
}

int FakeUsbDevice::bulk(uint8_t, uint8_t*, int, int& transferred, unsigned) {
  transferred = 0;
  return kUsbErrorPipe;
}

int FakeUsbBus::init(UsbContext*& ctx) {
  if (initResult < 0) return initResult;
  ctx = reinterpret_cast<UsbContext*>(new FakeContext{++liveContexts});
  return 0;
}

void FakeUsbBus::exit(UsbContext* ctx) {
  delete reinterpret_cast<FakeContext*>(ctx);
  --liveContexts;
}

int FakeUsbBus::getDeviceList(UsbContext*, std::vector<UsbDevice*>& out) {
  for (const auto& d : devices) out.push_back(reinterpret_cast<UsbDevice*>(d.get()));
  listedRefs += static_cast<int>(devices.size());
  return static_cast<int>(devices.size());
}

void FakeUsbBus::freeDeviceList(std::vector<UsbDevice*>& list) {
  listedRefs -= static_cast<int>(list.size());
  list.clear();
}

int FakeUsbBus::getDeviceDescriptor(UsbDevice* dev, UsbDeviceDescriptor& desc) {
  desc = reinterpret_cast<FakeUsbDevice*>(dev)->descriptor;
  return 0;
}

int FakeUsbBus::open(UsbDevice* dev, UsbHandle*& handle) {
  if (openResult < 0) return openResult;
  auto* d = reinterpret_cast<FakeUsbDevice*>(dev);
  ++d->opens;
  ++liveHandles;
  handle = reinterpret_cast<UsbHandle*>(new Handle{d});
  return 0;
}

void FakeUsbBus::close(UsbHandle* handle) {
  auto* h = reinterpret_cast<Handle*>(handle);
  --h->dev->opens;
  --liveHandles;
  delete h;
}

UsbDevice* FakeUsbBus::getDevice(UsbHandle* handle) { return reinterpret_cast<UsbDevice*>(deviceOf(handle)); }

int FakeUsbBus::kernelDriverActive(UsbHandle* handle, int interface) {
  if (interface != 0) return kUsbErrorNotFound;
  return deviceOf(handle)->kernelDriverBound ? 1 : 0;
}

int FakeUsbBus::setAutoDetachKernelDriver(UsbHandle* handle, bool enable) {
  if (!autoDetachSupported) return kUsbErrorNotSupported;
  reinterpret_cast<Handle*>(handle)->autoDetach = enable;
  return 0;
}

int FakeUsbBus::claimInterface(UsbHandle* handle, int interface) {
  auto* h = reinterpret_cast<Handle*>(handle);
  if (interface != 0) return kUsbErrorNotFound;
  if (h->dev->claimed) return kUsbErrorBusy;
  if (h->dev->kernelDriverBound) {
    if (!h->autoDetach) return kUsbErrorBusy;
    h->dev->kernelDriverBound = false;
    h->dev->detachedByClaim = true;
  }
  h->dev->claimed = true;
  return 0;
}

int FakeUsbBus::releaseInterface(UsbHandle* handle, int interface) {
  auto* h = reinterpret_cast<Handle*>(handle);
  if (interface != 0 || !h->dev->claimed) return kUsbErrorNotFound;
  h->dev->claimed = false;
  if (h->autoDetach && h->dev->detachedByClaim) {
    h->dev->kernelDriverBound = true;
    h->dev->detachedByClaim = false;
  }
  return 0;
}

int FakeUsbBus::resetDevice(UsbHandle* handle) {
  ++deviceOf(handle)->resets;
  return 0;
}

int FakeUsbBus::controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t* data, uint16_t length, unsigned timeoutMs) {
  return deviceOf(handle)->control(requestType, request, value, index, data, length, timeoutMs);
}

int FakeUsbBus::bulkTransfer(UsbHandle* handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                             unsigned timeoutMs) {
  FakeUsbDevice* d = deviceOf(handle);
  if (!d->claimed) {
    transferred = 0;
    return kUsbErrorIo;
  }
  return d->bulk(endpoint, data, length, transferred, timeoutMs);
}

int FakeUsbBus::getStringDescriptorAscii(UsbHandle* handle, uint8_t index, std::string& text) {
  const auto& strings = deviceOf(handle)->strings;
  auto it = strings.find(index);
  if (index == 0 || it == strings.end()) return kUsbErrorInvalidParam;
  text = it->second;
  return static_cast<int>(text.size());
}

}  // namespace mvtest
