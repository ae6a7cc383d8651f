// The HackRF access layer: context, listing, opening and closing, the vendor
// requests and their texts. Streaming and the transfer size:
// hackrfaccess_stream.cpp.
#include "devices/usb/hackrfaccess.h"

#include <bit>
#include <cstring>
#include <new>

#include "devices/usb/hackrfaccess_internal.h"
#include "devices/usb/usbaccess.h"

using namespace qhrfinternal;

namespace {

// Drives a HackRF through the UsbBackend interface: it finds a board, takes it over, and turns
// each setting into one or two vendor control requests. Every route to a board ends in openStep,
// which owns the raw handle from then on and counts the board in openCount; _qhrfClose undoes
// that. Libusb codes are kept in the shared LayerState by usbFailed, so callers see one error
// number and _qhrfGetSError later finds the detail. _qhrfInit comes before listing or opening, and
// _qhrfExit succeeds only when openCount is back at zero.
constexpr uint16_t kVendorId = 0x1D50;
// The order matters to _qhrfOpen, which tries each id over the whole bus before the next;
// knownProduct only tests membership.
constexpr uint16_t kProductIds[] = {0x6089, 0x604B, 0xCC15};
constexpr uint16_t kHackrfOneProductId = 0x6089;
// Serials read from a board are cut to this length, so a longer search text could never match and
// is turned away before any board is opened.
constexpr size_t kMaxSerialLength = 32;

// Baseband filter bandwidths of the MAX2837, Hz, ascending.
constexpr uint32_t kFilters[] = {1750000, 2500000, 3500000, 5000000,  5500000,  6000000,  7000000,  8000000,
                                 9000000, 10000000, 12000000, 14000000, 15000000, 20000000, 24000000, 28000000};

enum Request : uint8_t {
  kSetTransceiverMode = 1,
  kSampleRateSet = 6,
  kBasebandFilterSet = 7,
  kBoardIdRead = 14,
  kVersionStringRead = 15,
  kSetFreq = 16,
  kAmpEnable = 17,
  kPartIdSerialRead = 18,
  kSetLnaGain = 19,
  kSetVgaGain = 20,
  kSetTxVgaGain = 21,
  kAntennaEnable = 23,
  kSetHwSyncMode = 29,
  kClkOutEnable = 32,
};

constexpr uint8_t kOut = 0x40;  // vendor, host to device
constexpr uint8_t kIn = 0xC0;   // vendor, device to host

bool knownProduct(const UsbDeviceDescriptor& d) {
  if (d.vendorId != kVendorId) return false;
  for (uint16_t p : kProductIds)
    if (d.productId == p) return true;
  return false;
}

// Numbers go out least significant byte first whatever the host's byte order: 433 (0x1B1) becomes
// B1 01 00 00.
void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A request that succeeds when it moves at least `need` bytes; a short answer
// counts as an I/O failure.
int request(qhrfDevice* d, uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint8_t* data, uint16_t length,
            int need) {
  int r = backend().controlTransfer(d->handle, type, req, value, index, data, length, kQhrfControlTimeoutMs);
  // A negative result keeps its own libusb code; a short but non-negative one has none, so
  // kUsbErrorIo stands in for it.
  if (r < need) return usbFailed(r < 0 ? r : kUsbErrorIo);
  return 0;
}

// With need 0 and no data stage, only a negative result counts as failure.
int outRequest(qhrfDevice* d, uint8_t req, uint16_t value) { return request(d, kOut, req, value, 0, nullptr, 0, 0); }

// A gain request answers one byte, 0 when the board refused the value.
int gainRequest(qhrfDevice* d, uint8_t req, uint16_t value) {
  uint8_t ok = 0;
  // The gain travels in the index field, not in value as in outRequest, because the data stage is
  // taken by the one-byte answer.
  int r = backend().controlTransfer(d->handle, kIn, req, 0, value, &ok, 1, kQhrfControlTimeoutMs);
  // A failed transfer and a refused gain give the same result here, and lastUsbError is left as it
  // was.
  return r == 1 && ok != 0 ? 0 : QHRF_ERROR_INVALID_PARAM;
}

// The serial of an open board (at most 32 characters), or none.
std::optional<std::string> readSerial(UsbHandle* h, uint8_t index) {
  std::string s;
  if (backend().getStringDescriptorAscii(h, index, s) < 0) return std::nullopt;
  if (s.size() > kMaxSerialLength) s.resize(kMaxSerialLength);
  return s;
}

// Detaches the kernel drivers of every interface of the active
// configuration; a platform that cannot tell has none to detach.
int detachKernelDrivers(UsbHandle* h) {
  int n = backend().activeConfigInterfaces(h);
  if (n < 0) return usbFailed(n);
  for (int i = 0; i < n; ++i) {
    int active = backend().kernelDriverActive(h, i);
    // Not supported is an answer about the platform, not about this interface, so the loop ends
    // with success at once.
    if (active == kUsbErrorNotSupported) return 0;
    if (active < 0) return usbFailed(active);
    if (active == 1) {
      int r = backend().detachKernelDriver(h, i);
      if (r != 0) return usbFailed(r);
    }
  }
  return 0;
}

// Takes over an open handle: configuration 1, interface 0, the record and
// its transfers. On failure the handle is closed.
int openStep(UsbHandle* h, qhrfDevice** out) {
  // Steps run only while r is 0, so the first failure falls through to the single close below. The
  // caller must not touch h after this call, whatever it returns.
  UsbBackend& usb = backend();
  int config = 0;
  int r = usb.getConfiguration(h, config);
  if (r != 0) r = usbFailed(r);
  if (r == 0 && config != 1) {
    // Drivers bound to interfaces of the current configuration must let go before the
    // configuration can be changed.
    r = detachKernelDrivers(h);
    if (r == 0 && (r = usb.setConfiguration(h, 1)) != 0) r = usbFailed(r);
  }
  // Needed again after a switch: the kernel may bind drivers to the interfaces of the new
  // configuration, and the claim would then fail.
  if (r == 0) r = detachKernelDrivers(h);
  if (r == 0 && (r = usb.claimInterface(h, 0)) != 0) r = usbFailed(r);
  if (r != 0) {
    usb.close(h);
    return r;
  }
  auto* d = new (std::nothrow) qhrfDevice;
  if (d) d->handle = h;
  // Undone in reverse order: record, interface claim, handle. Any failure of allocateTransfers is
  // reported as out of memory, whatever code it gave.
  if (!d || allocateTransfers(d) != 0) {
    delete d;
    usb.releaseInterface(h, 0);
    usb.close(h);
    return QHRF_ERROR_NO_MEM;
  }
  *out = d;
  // Counted only once nothing can fail any more, so that _qhrfClose is the one matching decrement.
  ++state().openCount;
  return 0;
}

// The first device of the list with this identity that opens, or null.
UsbHandle* openByIdentity(uint16_t vendor, uint16_t product) {
  UsbBackend& usb = backend();
  std::vector<UsbDevice*> list;
  UsbHandle* found = nullptr;
  if (usb.getDeviceList(state().ctx, list) < 0) return nullptr;
  for (UsbDevice* dev : list) {
    UsbDeviceDescriptor desc;
    // A device whose descriptor cannot be read is passed over like one with another identity.
    if (usb.getDeviceDescriptor(dev, desc) != 0 || desc.vendorId != vendor || desc.productId != product) continue;
    UsbHandle* h = nullptr;
    // A board that cannot be opened, for example one in use elsewhere, does not end the search;
    // the next one with the same ids gets its turn.
    if (usb.open(dev, h) == 0) {
      found = h;
      break;
    }
  }
  usb.freeDeviceList(list);
  return found;
}

}  // namespace

namespace qhrfinternal {

// One instance for the whole process, built on first call, so it does not depend on the order in
// which static objects are initialised.
LayerState& state() {
  static LayerState s;
  return s;
}

UsbBackend& backend() {
  LayerState& s = state();
  // Also reached by calls made before _qhrfInit, such as the access hint, so the default backend
  // is created wherever it is first needed.
  if (!s.usb) s.usb = makeLibUsbBackend();
  return *s.usb;
}

int usbFailed(int code) {
  state().lastUsbError = code;
  return QHRF_ERROR_LIBUSB;
}

}  // namespace qhrfinternal

std::string _qhrfAccessHint() { return usbAccessHint(qhrfinternal::backend(), kHackrfFamily); }

int qhrfUseBackend(std::shared_ptr<UsbBackend> usb) {
  LayerState& s = state();
  // The context belongs to the backend that made it, so the backend may change only while there is
  // none.
  if (s.ctx) return QHRF_ERROR_BUSY;
  s.usb = std::move(usb);
  s.openCount = 0;
  s.lastUsbError = 0;
  s.transferSize = kQhrfMaxTransferSize;
  return 0;
}

// ---- Context ----

int _qhrfInit() {
  LayerState& s = state();
  // Calls are not counted: a second init does nothing, and a single _qhrfExit ends the context for
  // all users.
  if (s.ctx) return 0;
  UsbContext* ctx = nullptr;
  int r = backend().init(ctx);
  if (r != 0) return usbFailed(r);
  s.ctx = ctx;
  return 0;
}

int _qhrfExit() {
  LayerState& s = state();
  if (s.openCount != 0) return QHRF_ERROR_NOT_LAST_DEVICE;
  if (s.ctx) backend().exit(s.ctx);
  s.ctx = nullptr;
  return 0;
}

// ---- Lists and opening ----

qhrfDeviceList* _qhrfDList() {
  auto* list = new (std::nothrow) qhrfDeviceList;
  if (!list) return nullptr;
  UsbBackend& usb = backend();
  int n = usb.getDeviceList(state().ctx, list->usbDevices);
  if (n < 0) {
    // The caller still gets a list, with count 0; the reason is found only in lastUsbError.
    usbFailed(n);
    list->usbDevices.clear();
    return list;
  }
  list->usbDeviceCount = static_cast<int>(list->usbDevices.size());
  for (int i = 0; i < list->usbDeviceCount; ++i) {
    UsbDeviceDescriptor desc;
    if (usb.getDeviceDescriptor(list->usbDevices[i], desc) != 0 || !knownProduct(desc)) continue;
    std::optional<std::string> serial;
    UsbHandle* h = nullptr;
    // Reading a serial needs the board open for a moment. If that fails the board is still listed,
    // just without a serial.
    if (desc.iSerialNumber != 0 && usb.open(list->usbDevices[i], h) == 0) {
      serial = readSerial(h, desc.iSerialNumber);
      usb.close(h);
    }
    // The three vectors grow together, so one index below count addresses the same board in each.
    // usbDeviceIndices leads back to the raw list, which holds other devices too: a board at raw
    // position 5 may be entry 0.
    list->serialNumbers.push_back(std::move(serial));
    list->usbProductIds.push_back(desc.productId);
    list->usbDeviceIndices.push_back(i);
    ++list->count;
  }
  return list;
}

void _qhrfDList_free(qhrfDeviceList* list) {
  if (!list) return;
  // The raw device pointers must stay referenced until here, since _qhrfDList_open opens boards
  // through them.
  backend().freeDeviceList(list->usbDevices);
  delete list;
}

int _qhrfDList_open(qhrfDeviceList* list, int index, qhrfDevice** device) {
  if (!device || !list || index < 0 || index >= list->count) return QHRF_ERROR_INVALID_PARAM;
  UsbHandle* h = nullptr;
  int r = backend().open(list->usbDevices[static_cast<size_t>(list->usbDeviceIndices[index])], h);
  if (r != 0) return usbFailed(r);
  return openStep(h, device);
}

int _qhrfOpen(qhrfDevice** device) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  for (uint16_t product : kProductIds)
    if (UsbHandle* h = openByIdentity(kVendorId, product)) return openStep(h, device);
  return QHRF_ERROR_NOT_FOUND;
}

int _qhrfOpenbSerial(const char* serial, qhrfDevice** device) {
  if (!serial) return _qhrfOpen(device);
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  const std::string wanted(serial);
  if (wanted.size() > kMaxSerialLength) return QHRF_ERROR_NOT_FOUND;
  UsbBackend& usb = backend();
  std::vector<UsbDevice*> list;
  if (usb.getDeviceList(state().ctx, list) < 0) return QHRF_ERROR_NOT_FOUND;
  UsbHandle* found = nullptr;
  for (UsbDevice* dev : list) {
    UsbDeviceDescriptor desc;
    if (usb.getDeviceDescriptor(dev, desc) != 0 || !knownProduct(desc) || desc.iSerialNumber == 0) continue;
    UsbHandle* h = nullptr;
    if (usb.open(dev, h) != 0) continue;
    std::optional<std::string> s = readSerial(h, desc.iSerialNumber);
    // Compares the tail only, so the last few digits are enough: "2c5f" matches a serial ending in
    // 2c5f, case included. The size test comes first because the subtraction would wrap for a
    // serial shorter than the text.
    if (s && s->size() >= wanted.size() && s->compare(s->size() - wanted.size(), wanted.size(), wanted) == 0) {
      found = h;
      break;
    }
    usb.close(h);
  }
  // Runs on both outcomes; the search relies on an open handle outliving the list it came from.
  usb.freeDeviceList(list);
  if (!found) return QHRF_ERROR_NOT_FOUND;
  return openStep(found, device);
}

int _qhrfClose(qhrfDevice* device) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  // Both stops run before anything is released, whichever direction was in use, and their results
  // are kept for the return value.
  int rx = _qhrfStopRx(device);
  int tx = _qhrfStopTx(device);
  // Transfers the library still holds write into the record: it stays.
  if (device->threadRunning || !transfersIdle(device)) return QHRF_ERROR_THREAD;
  UsbBackend& usb = backend();
  usb.releaseInterface(device->handle, 0);
  usb.close(device->handle);
  device->handle = nullptr;
  freeTransfers(device);
  delete device;
  --state().openCount;
  // The board is gone by now even when this is an error; the TX result takes precedence over the
  // RX one.
  return tx != 0 ? tx : rx;
}

// ---- Requests ----

qhrfRateChoice qhrfChooseRate(double rate) {
  // rate × n is whole when the fraction of the rate, added up n times,
  // wraps to all zeros or all ones in the bits that carry its precision.
  constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
  // Adding 1 and taking the whole part away leaves a value from 1 up to 2, whose mantissa bits are
  // exactly the fraction of the rate.
  const double whole = static_cast<double>(static_cast<uint64_t>(rate));
  const uint64_t v = std::bit_cast<uint64_t>((1.0 + rate) - whole) & kFraction;
  const int e = static_cast<int>((std::bit_cast<uint64_t>(rate) >> 52) & 0x7ff) - 1023;
  // The larger the rate, the fewer of its bits are left for the fraction. The low e + 4 bits are
  // therefore ignored as rounding noise; at 1000000.5, e is 19 and 23 bits are dropped.
  const uint64_t mask = kFraction & ~((uint64_t{1} << ((e + 4) & 31)) - 1);
  uint64_t a = 0;
  uint32_t n = 1;
  for (; n < 32; ++n) {
    a += v;
    // For 1000000.5 the fraction is half, so two additions wrap to zero: divider 2, clock 2000001.
    // For 3333333.33… three additions end just short of a whole, all ones, giving divider 3 and
    // clock 10000000.
    if ((a & mask) == 0 || (~a & mask) == 0) break;
  }
  if (n == 32) n = 1;
  return {static_cast<uint32_t>(rate * n + 0.5), n};
}

uint32_t qhrfChooseFilter(uint32_t requestHz) {
  for (size_t i = 0; i < std::size(kFilters); ++i) {
    if (kFilters[i] < requestHz) continue;
    // The first filter at or above the request is used only on an exact match or when it is the
    // smallest; otherwise the one below is taken: 7500000 finds 8000000 and gives 7000000.
    return i > 0 && kFilters[i] > requestHz ? kFilters[i - 1] : kFilters[i];
  }
  // Above the widest filter the widest one serves.
  return kFilters[std::size(kFilters) - 1];
}

int _qhrfSetSampleRate(qhrfDevice* device, double rate) {
  // Written as a negation so that NaN is rejected along with zero and negative rates.
  if (!device || !(rate > 0)) return QHRF_ERROR_INVALID_PARAM;
  const qhrfRateChoice c = qhrfChooseRate(rate);
  uint8_t data[8];
  putLe32(data, c.frequencyHz);
  putLe32(data + 4, c.divider);
  int r = request(device, kOut, kSampleRateSet, 0, 0, data, 8, 8);
  if (r != 0) return r;
  // The filter follows at three quarters of the rate: 10 MHz asks for 7.5 MHz and gets 7 MHz.
  // Every rate change thus replaces a bandwidth set earlier, so a custom _qhrfSbfbw must come
  // after it.
  const auto want = static_cast<uint32_t>(0.75 * c.frequencyHz / c.divider);
  return _qhrfSbfbw(device, qhrfChooseFilter(want));
}

int _qhrfSbfbw(qhrfDevice* device, uint32_t bandwidthHz) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  // The 32-bit width is split over the two 16-bit setup fields: 7000000 (0x6ACFC0) goes as value
  // 0xCFC0 and index 0x006A. It is not checked against kFilters here.
  return request(device, kOut, kBasebandFilterSet, static_cast<uint16_t>(bandwidthHz & 0xffff),
                 static_cast<uint16_t>(bandwidthHz >> 16), nullptr, 0, 0);
}

int _qhrfSetFreq(qhrfDevice* device, uint64_t frequencyHz) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  const uint64_t mhz = frequencyHz / 1000000;
  uint8_t data[8];
  putLe32(data, static_cast<uint32_t>(mhz));
  // Whole megahertz and the remaining hertz go separately, so frequencies above 32 bits of hertz
  // still fit: 433920000 is sent as 433 and 920000.
  putLe32(data + 4, static_cast<uint32_t>(frequencyHz - mhz * 1000000));
  return request(device, kOut, kSetFreq, 0, 0, data, 8, 8);
}

int _qhrfSetAmpEnable(qhrfDevice* device, uint8_t on) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  return outRequest(device, kAmpEnable, on ? 1 : 0);
}

int _qhrfSetAntenna(qhrfDevice* device, uint8_t on) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  return outRequest(device, kAntennaEnable, on ? 1 : 0);
}

int _qhrfSetLNA(qhrfDevice* device, uint32_t gain) {
  if (!device || gain > 40) return QHRF_ERROR_INVALID_PARAM;
  // Rounded down to a step of 8, so 20 becomes 16.
  return gainRequest(device, kSetLnaGain, static_cast<uint16_t>(gain & ~7u));
}

int _qhrfSetVGA(qhrfDevice* device, uint32_t gain) {
  if (!device || gain > 62) return QHRF_ERROR_INVALID_PARAM;
  // Rounded down to an even value, so 31 becomes 30.
  return gainRequest(device, kSetVgaGain, static_cast<uint16_t>(gain & ~1u));
}

int _qhrfSetTXVGA(qhrfDevice* device, uint32_t gain) {
  if (!device || gain > 47) return QHRF_ERROR_INVALID_PARAM;
  return gainRequest(device, kSetTxVgaGain, static_cast<uint16_t>(gain));
}

int _qhrfGetBoardID(qhrfDevice* device, uint8_t* id) {
  if (!device || !id) return QHRF_ERROR_INVALID_PARAM;
  return request(device, kIn, kBoardIdRead, 0, 0, id, 1, 1);
}

int _qhrfGetSVer(qhrfDevice* device, char* buffer, uint8_t length) {
  if (!device || !buffer) return QHRF_ERROR_INVALID_PARAM;
  int r = backend().controlTransfer(device->handle, kIn, kVersionStringRead, 0, 0, reinterpret_cast<uint8_t*>(buffer),
                                    length, kQhrfControlTimeoutMs);
  if (r < 0) return usbFailed(r);
  // A short answer is ended right after its last byte, a full one at buffer[length], which is why
  // the caller provides one byte more.
  buffer[r < length ? r : length] = '\0';
  return 0;
}

int _qhrfGetUSBAPIVer(qhrfDevice* device, uint16_t* version) {
  if (!device || !version) return QHRF_ERROR_INVALID_PARAM;
  UsbDeviceDescriptor desc;
  // The API version is the device release number in the USB descriptor, so no vendor request is
  // needed.
  int r = backend().getDeviceDescriptor(backend().getDevice(device->handle), desc);
  if (r != 0) return usbFailed(r);
  *version = desc.bcdDevice;
  return 0;
}

int _qhrfGetBoardPartidSN(qhrfDevice* device, qhrfPartIdSerial* record) {
  if (!device || !record) return QHRF_ERROR_INVALID_PARAM;
  // Laid out as six little-endian words: two of part id, then four of serial number from byte 8.
  // The record is filled only after all 24 bytes have arrived.
  uint8_t data[24] = {};
  int r = request(device, kIn, kPartIdSerialRead, 0, 0, data, sizeof data, sizeof data);
  if (r != 0) return r;
  for (int i = 0; i < 2; ++i) record->partId[i] = getLe32(data + 4 * i);
  for (int i = 0; i < 4; ++i) record->serialNo[i] = getLe32(data + 8 + 4 * i);
  return 0;
}

namespace {
// A request that firmware older than the given USB API does not know.
int requestFromApi(qhrfDevice* device, uint16_t api, uint8_t req, uint8_t value) {
  if (!device) return QHRF_ERROR_INVALID_PARAM;
  uint16_t version = 0;
  // Versions are binary-coded decimal and compare as plain numbers: 0x0102 is below 0x0103. A
  // version that cannot be read counts as too old, and the request is not sent.
  if (_qhrfGetUSBAPIVer(device, &version) != 0 || version < api) return QHRF_ERROR_USB_API_VERSION;
  return outRequest(device, req, value);
}
}  // namespace

int _qhrfSetHWSync(qhrfDevice* device, uint8_t value) { return requestFromApi(device, 0x0102, kSetHwSyncMode, value); }

int _qhrfSetClkOutEnable(qhrfDevice* device, uint8_t value) {
  return requestFromApi(device, 0x0103, kClkOutEnable, value);
}

int qhrfinternal::setTransceiverMode(qhrfDevice* device, uint16_t mode) {
  // Defined here rather than beside the streaming code because the request numbers and outRequest
  // are local to this file.
  return outRequest(device, kSetTransceiverMode, mode);
}

// ---- Texts ----

std::string _qhrfGetSError(int code) {
  switch (code) {
    case QHRF_SUCCESS: return "QHRF SUCCESS";
    case QHRF_TRUE: return "QHRF TRUE";
    case QHRF_ERROR_INVALID_PARAM: return "invalid parameter(s)";
    case QHRF_ERROR_NOT_FOUND: return "HackRF not found";
    case QHRF_ERROR_BUSY: return "HackRF busy";
    case QHRF_ERROR_NO_MEM: return "insufficient memory";
    case QHRF_ERROR_LIBUSB: {
      // Describes the latest libusb failure of the whole layer, which may be newer than the call
      // that returned this code; ask for the text right after the failure.
      const int last = state().lastUsbError;
      return last == 0 ? "USB error" : backend().errorText(last);
    }
    case QHRF_ERROR_THREAD: return "transfer thread error";
    case QHRF_ERROR_STREAMING_THREAD_ERR: return "streaming thread encountered an error";
    case QHRF_ERROR_STREAMING_STOPPED: return "streaming stopped";
    case QHRF_ERROR_STREAMING_EXIT_CALLED: return "streaming terminated";
    case QHRF_ERROR_USB_API_VERSION: return "feature not supported by firmware";
    case QHRF_ERROR_NOT_LAST_DEVICE: return "still one or more HackRFs in use";
    case QHRF_ERROR_OTHER: return "unspecified error";
    default: return "unknown error code";
  }
}

const char* _qhrfGetSBoardID(uint8_t boardId) {
  switch (boardId) {
    case 2: return "HackRF One";
    case 255: return "ID error";
    default: return "Unknown BID";
  }
}

const char* _qhrfGetSUSBBoardID(uint16_t productId) {
  return productId == kHackrfOneProductId ? "HackRF One" : "Unknown BID";
}
