/*
 * Carries out the UsbBackend calls with libusb, so that callers handle opaque pointers and plain
 * transfer structs instead of libusb types. Context, device and handle pointers are libusb's own,
 * cast on the way in and out, and result codes pass as the same numbers, which static_asserts
 * check at compile time. An asynchronous transfer goes through allocTransfer and submitTransfer,
 * comes back through completed while some thread is in handleEvents, and may then be submitted
 * again or freed. The class keeps no state; what it hands out goes back through it, devices and
 * handles before the context they came from.
 */
#include <libusb.h>

#include <new>

#include "devices/usb/usbbackend.h"

namespace {
// UsbError mirrors libusb's codes, so results pass through unchanged.
constexpr bool sameCode(UsbError ours, libusb_error theirs) {
  return static_cast<int>(ours) == static_cast<int>(theirs);
}
}  // namespace
// A mismatch stops the build instead of letting callers misread a result: zrtlReadSync, for one,
// compares what bulkTransfer returns directly with kUsbErrorTimeout.
static_assert(sameCode(kUsbErrorIo, LIBUSB_ERROR_IO) &&
              sameCode(kUsbErrorInvalidParam, LIBUSB_ERROR_INVALID_PARAM) &&
              sameCode(kUsbErrorAccess, LIBUSB_ERROR_ACCESS) &&
              sameCode(kUsbErrorNoDevice, LIBUSB_ERROR_NO_DEVICE) &&
              sameCode(kUsbErrorNotFound, LIBUSB_ERROR_NOT_FOUND) &&
              sameCode(kUsbErrorBusy, LIBUSB_ERROR_BUSY) &&
              sameCode(kUsbErrorTimeout, LIBUSB_ERROR_TIMEOUT) &&
              sameCode(kUsbErrorOverflow, LIBUSB_ERROR_OVERFLOW) &&
              sameCode(kUsbErrorPipe, LIBUSB_ERROR_PIPE) &&
              sameCode(kUsbErrorInterrupted, LIBUSB_ERROR_INTERRUPTED) &&
              sameCode(kUsbErrorNoMem, LIBUSB_ERROR_NO_MEM) &&
              sameCode(kUsbErrorNotSupported, LIBUSB_ERROR_NOT_SUPPORTED) &&
              sameCode(kUsbErrorOther, LIBUSB_ERROR_OTHER),
              "UsbError mirrors libusb's codes");
namespace {
constexpr bool sameStatus(UsbTransferStatus ours, libusb_transfer_status theirs) {
  return static_cast<int>(ours) == static_cast<int>(theirs);
}
}  // namespace
// completed stores libusb's status without translating it, so these values have to agree for a
// callback to tell a finished transfer from a cancelled one.
static_assert(sameStatus(kUsbTransferCompleted, LIBUSB_TRANSFER_COMPLETED) &&
                  sameStatus(kUsbTransferError, LIBUSB_TRANSFER_ERROR) &&
                  sameStatus(kUsbTransferTimedOut, LIBUSB_TRANSFER_TIMED_OUT) &&
                  sameStatus(kUsbTransferCancelled, LIBUSB_TRANSFER_CANCELLED) &&
                  sameStatus(kUsbTransferStall, LIBUSB_TRANSFER_STALL) &&
                  sameStatus(kUsbTransferNoDevice, LIBUSB_TRANSFER_NO_DEVICE) &&
                  sameStatus(kUsbTransferOverflow, LIBUSB_TRANSFER_OVERFLOW),
              "UsbTransferStatus mirrors libusb's values");

namespace {

// These casts only undo the ones made when init, getDeviceList and open handed the pointer out; a
// pointer from anywhere else must not come through here.
libusb_context* ctxOf(UsbContext* c) { return reinterpret_cast<libusb_context*>(c); }
libusb_device* devOf(UsbDevice* d) { return reinterpret_cast<libusb_device*>(d); }
libusb_device_handle* handleOf(UsbHandle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

// Our transfer with the library's own behind it.
struct LibUsbTransfer : UsbTransfer {
  // Owned by this object: allocTransfer creates the pair and freeTransfer ends it. The
  // static_casts down to LibUsbTransfer below rely on each UsbTransfer having come from
  // allocTransfer.
  libusb_transfer* lt = nullptr;
};

// Runs on the thread that is handling events. The outcome is copied before the callback, which
// reads it, and nothing touches t afterwards, because the callback may already have submitted it
// again.
void LIBUSB_CALL completed(libusb_transfer* lt) {
  auto* t = static_cast<LibUsbTransfer*>(lt->user_data);
  t->status = lt->status;
  t->actualLength = lt->actual_length;
  if (t->callback) t->callback(t);
}

class LibUsbBackend final : public UsbBackend {
 public:
  // ctx is written only on success, so a caller that needs null after a failure sets it itself.
  int init(UsbContext*& ctx) override {
    libusb_context* c = nullptr;
    int r = libusb_init(&c);
    if (r == 0) ctx = reinterpret_cast<UsbContext*>(c);
    return r;
  }
  void exit(UsbContext* ctx) override { libusb_exit(ctxOf(ctx)); }

  // Appends to devices without clearing it, and returns the count or libusb's negative code.
  int getDeviceList(UsbContext* ctx, std::vector<UsbDevice*>& devices) override {
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctxOf(ctx), &list);
    if (n < 0) return static_cast<int>(n);
    // Each entry keeps its own reference; the list itself goes at once.
    for (ssize_t i = 0; i < n; ++i) devices.push_back(reinterpret_cast<UsbDevice*>(libusb_ref_device(list[i])));
    // The 1 drops the list's own reference on each device. The reference taken in the loop keeps
    // the pointers valid until freeDeviceList drops it in turn.
    libusb_free_device_list(list, 1);
    return static_cast<int>(n);
  }
  void freeDeviceList(std::vector<UsbDevice*>& devices) override {
    for (UsbDevice* d : devices) libusb_unref_device(devOf(d));
    devices.clear();
  }
  int getDeviceDescriptor(UsbDevice* dev, UsbDeviceDescriptor& desc) override {
    libusb_device_descriptor d{};
    int r = libusb_get_device_descriptor(devOf(dev), &d);
    if (r == 0) desc = {d.idVendor, d.idProduct, d.iManufacturer, d.iProduct, d.iSerialNumber};
    return r;
  }

  int open(UsbDevice* dev, UsbHandle*& handle) override {
    libusb_device_handle* h = nullptr;
    int r = libusb_open(devOf(dev), &h);
    if (r == 0) handle = reinterpret_cast<UsbHandle*>(h);
    return r;
  }
  void close(UsbHandle* handle) override { libusb_close(handleOf(handle)); }
  // The device is borrowed from the handle with no reference added, so it must not be put through
  // freeDeviceList.
  UsbDevice* getDevice(UsbHandle* handle) override {
    return reinterpret_cast<UsbDevice*>(libusb_get_device(handleOf(handle)));
  }

  int kernelDriverActive(UsbHandle* handle, int interface) override {
    return libusb_kernel_driver_active(handleOf(handle), interface);
  }
  int setAutoDetachKernelDriver(UsbHandle* handle, bool enable) override {
    return libusb_set_auto_detach_kernel_driver(handleOf(handle), enable ? 1 : 0);
  }
  int claimInterface(UsbHandle* handle, int interface) override {
    return libusb_claim_interface(handleOf(handle), interface);
  }
  int releaseInterface(UsbHandle* handle, int interface) override {
    return libusb_release_interface(handleOf(handle), interface);
  }
  int resetDevice(UsbHandle* handle) override { return libusb_reset_device(handleOf(handle)); }

  // A result of zero or more is the number of bytes moved, so callers compare it with the length
  // they asked for.
  int controlTransfer(UsbHandle* handle, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                      uint8_t* data, uint16_t length, unsigned timeoutMs) override {
    return libusb_control_transfer(handleOf(handle), requestType, request, value, index, data, length, timeoutMs);
  }
  int bulkTransfer(UsbHandle* handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                   unsigned timeoutMs) override {
    // Zeroed first so that a call that fails early reports no bytes.
    transferred = 0;
    return libusb_bulk_transfer(handleOf(handle), endpoint, data, length, &transferred, timeoutMs);
  }
  // The length comes from libusb's result. On failure text keeps its old content, so callers clear
  // it beforehand.
  int getStringDescriptorAscii(UsbHandle* handle, uint8_t index, std::string& text) override {
    unsigned char buf[256] = {};
    int r = libusb_get_string_descriptor_ascii(handleOf(handle), index, buf, sizeof buf - 1);
    if (r >= 0) text.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(r));
    return r;
  }

  int getConfiguration(UsbHandle* handle, int& config) override {
    return libusb_get_configuration(handleOf(handle), &config);
  }
  int setConfiguration(UsbHandle* handle, int config) override {
    return libusb_set_configuration(handleOf(handle), config);
  }
  int activeConfigInterfaces(UsbHandle* handle) override {
    libusb_config_descriptor* c = nullptr;
    int r = libusb_get_active_config_descriptor(libusb_get_device(handleOf(handle)), &c);
    if (r != 0) return r;
    // Copied out because the descriptor is freed before the return.
    int n = c->bNumInterfaces;
    libusb_free_config_descriptor(c);
    return n;
  }
  int detachKernelDriver(UsbHandle* handle, int interface) override {
    return libusb_detach_kernel_driver(handleOf(handle), interface);
  }

  UsbTransfer* allocTransfer() override {
    auto* t = new (std::nothrow) LibUsbTransfer;
    if (!t) return nullptr;
    // Zero isochronous packets, since submitTransfer fills in bulk transfers.
    t->lt = libusb_alloc_transfer(0);
    if (!t->lt) {
      delete t;
      return nullptr;
    }
    return t;
  }
  // Null is accepted. A transfer still in flight must come back through completed first, as libusb
  // would otherwise write to freed memory.
  void freeTransfer(UsbTransfer* transfer) override {
    auto* t = static_cast<LibUsbTransfer*>(transfer);
    if (!t) return;
    libusb_free_transfer(t->lt);
    delete t;
  }
  int submitTransfer(UsbTransfer* transfer) override {
    auto* t = static_cast<LibUsbTransfer*>(transfer);
    // Filled in anew at each submit, so a changed endpoint, buffer or length takes effect then.
    // Passing t as user data lets completed find our struct.
    libusb_fill_bulk_transfer(t->lt, handleOf(t->handle), t->endpoint, t->buffer, t->length, completed, t,
                              t->timeoutMs);
    return libusb_submit_transfer(t->lt);
  }
  // Only asks for the cancellation: the transfer and its buffer stay in use until completed has
  // run for it.
  int cancelTransfer(UsbTransfer* transfer) override {
    return libusb_cancel_transfer(static_cast<LibUsbTransfer*>(transfer)->lt);
  }
  int handleEvents(UsbContext* ctx, int timeoutUs) override {
    // Splits microseconds into seconds and a remainder: 500,000 becomes 0 s and 500,000 µs,
    // 1,500,000 becomes 1 s and 500,000 µs.
    timeval tv{timeoutUs / 1'000'000, timeoutUs % 1'000'000};
    return libusb_handle_events_timeout_completed(ctxOf(ctx), &tv, nullptr);
  }

  std::string errorText(int code) override { return libusb_strerror(code); }
};

}  // namespace

std::shared_ptr<UsbBackend> makeLibUsbBackend() { return std::make_shared<LibUsbBackend>(); }
