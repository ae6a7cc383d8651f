// The RTL2832U access layer: the wire format, enumeration, open and close,
// streaming and raw register access. Tuning and rates: rtlaccess_tuning.cpp.
#include "devices/usb/rtlaccess.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "devices/usb/rtlregs.h"

using namespace rtlregs;

namespace {

// Both ids have to match for a device to count as a dongle.
struct KnownDongle {
  uint16_t vendor;
  uint16_t product;
  const char* name;
};
constexpr KnownDongle kKnownDongles[] = {
    {0x0bda, 0x2832, "RTL2832U"},
    {0x0bda, 0x2838, "RTL2832U_OEM"},
};

// Also the tuner's clock unless zrtlOpen finds an R828D that is not on a V4, which gets
// kR828DXtal.
constexpr uint32_t kRtlXtal = 28'800'000;
constexpr uint32_t kR828DXtal = 16'000'000;
// The first eight have to fit a signed byte and the last eight signed 12 bits, the widths setFir
// packs them into.
constexpr int kDefaultFir[16] = {-54, -36, -41, -40, -32, -14, 14, 53, 101, 156, 215, 273, 327, 372, 404, 421};

const KnownDongle* findKnown(const UsbDeviceDescriptor& d) {
  for (const KnownDongle& k : kKnownDongles)
    if (k.vendor == d.vendorId && k.product == d.productId) return &k;
  return nullptr;
}

// The index-th known device of a list, or null.
UsbDevice* nthKnown(UsbBackend& usb, const std::vector<UsbDevice*>& list, uint32_t index,
                    const KnownDongle** which = nullptr) {
  // Counts only known devices with a readable descriptor, the same test as zrtlGetDeviceCount, so
  // its indexes run from 0 to that count less one. The result is borrowed from list and lives no
  // longer than it.
  uint32_t count = 0;
  for (UsbDevice* d : list) {
    UsbDeviceDescriptor desc;
    if (usb.getDeviceDescriptor(d, desc) < 0) continue;
    const KnownDongle* k = findKnown(desc);
    if (!k) continue;
    if (count++ == index) {
      if (which) *which = k;
      return d;
    }
  }
  return nullptr;
}

// A context with its device list, released on scope exit.
struct ScopedList {
  // A failed init leaves ctx null and a failed listing leaves the list empty, so callers see
  // either as no dongles.
  explicit ScopedList(UsbBackend& u) : usb(u) {
    if (usb.init(ctx) < 0) {
      ctx = nullptr;
      return;
    }
    if (usb.getDeviceList(ctx, list) < 0) list.clear();
  }
  ~ScopedList() {
    if (!ctx) return;
    // The devices belong to the context, so their references go before it.
    usb.freeDeviceList(list);
    usb.exit(ctx);
  }
  // A copy would release the same list and context a second time.
  ScopedList(const ScopedList&) = delete;
  ScopedList& operator=(const ScopedList&) = delete;
  UsbBackend& usb;
  UsbContext* ctx = nullptr;
  std::vector<UsbDevice*> list;
};

// Packs 16 coefficients into 20 bytes: eight of one byte each, then four pairs of 12-bit values in
// three bytes each. A value out of range returns -1 before anything is written.
int setFir(zrtlDevice* dev) {
  uint8_t fir[20];
  for (int i = 0; i < 8; ++i) {
    if (dev->fir[i] < -128 || dev->fir[i] > 127) return -1;
    fir[i] = static_cast<uint8_t>(dev->fir[i]);
  }
  for (int i = 0; i < 8; i += 2) {
    int a = dev->fir[8 + i], b = dev->fir[8 + i + 1];
    if (a < -2048 || a > 2047 || b < -2048 || b > 2047) return -1;
    // The pair 101 and 156, 0x065 and 0x09c, becomes 0x06, 0x50, 0x9c. As i is even, i * 3 / 2
    // gives the offsets 0, 3, 6 and 9.
    fir[8 + i * 3 / 2] = static_cast<uint8_t>(a >> 4);
    fir[8 + i * 3 / 2 + 1] = static_cast<uint8_t>(((a << 4) | ((b >> 8) & 0x0f)) & 0xff);
    fir[8 + i * 3 / 2 + 2] = static_cast<uint8_t>(b & 0xff);
  }
  // One byte at a time, to registers 0x1c to 0x2f, because vendorOut takes no more than two.
  for (int i = 0; i < 20; ++i)
    if (demodWrite(dev, 1, static_cast<uint16_t>(0x1c + i), fir[i], 1)) return -1;
  return 0;
}

// Brings the USB endpoint and the demodulator to a known state. zrtlOpen calls it before the tuner
// is probed, and dev->fir must be filled by then.
void initBaseband(zrtlDevice* dev) {
  writeReg(dev, kUsb, kUsbSysCtl, 0x09, 1);
  writeReg(dev, kUsb, kUsbEpaMaxPkt, 0x0002, 2);
  writeReg(dev, kUsb, kUsbEpaCtl, 0x1002, 2);
  writeReg(dev, kSys, kDemodCtl1, 0x22, 1);
  writeReg(dev, kSys, kDemodCtl, 0xe8, 1);
  // Soft reset, then spectrum inversion off and the IF cleared.
  demodWrite(dev, 1, 0x01, 0x14, 1);
  // Ends the reset begun by the write before it. This is also the value setI2cRepeater writes for
  // off, so the tuner can't be reached until zrtlOpen turns the repeater on.
  demodWrite(dev, 1, 0x01, 0x10, 1);
  demodWrite(dev, 1, 0x15, 0x00, 1);
  demodWrite(dev, 1, 0x16, 0x0000, 2);
  for (uint16_t a = 0x16; a <= 0x1b; ++a) demodWrite(dev, 1, a, 0x00, 1);
  setFir(dev);
  demodWrite(dev, 0, 0x19, 0x05, 1);  // SDR mode, AGC off
  demodWrite(dev, 1, 0x93, 0xf0, 1);  // FSM state holding
  demodWrite(dev, 1, 0x94, 0x0f, 1);
  demodWrite(dev, 1, 0x11, 0x00, 1);  // DAGC off
  demodWrite(dev, 1, 0x04, 0x00, 1);  // no reset of the RF and IF AGC loops
  demodWrite(dev, 0, 0x61, 0x60, 1);  // no PID filter
  demodWrite(dev, 0, 0x06, 0x80, 1);  // default ADC-I/ADC-Q datapath
  demodWrite(dev, 1, 0xb1, 0x1b, 1);  // zero-IF on, DC cancellation, IQ estimation
  demodWrite(dev, 0, 0x0d, 0x83, 1);  // test-mode clock off
}

// Makes one pin an output by clearing its bit in one register and setting it in another; the other
// pins keep the bits read back. gpio must be 0 to 7, which zrtlSetGPIO checks.
int gpioOutput(zrtlDevice* dev, int gpio) {
  uint16_t bit = static_cast<uint16_t>(1u << gpio);
  int r = writeReg(dev, kSys, kGpd, readReg(dev, kSys, kGpd, 1) & ~bit, 1);
  r |= writeReg(dev, kSys, kGpoe, readReg(dev, kSys, kGpoe, 1) | bit, 1);
  return r;
}

// Sets the level only. The pin has to be an output already, hence gpioOutput first in both
// callers.
int gpioSetBit(zrtlDevice* dev, int gpio, int on) {
  uint16_t bit = static_cast<uint16_t>(1u << gpio);
  uint16_t v = readReg(dev, kSys, kGpo, 1);
  return writeReg(dev, kSys, kGpo, on ? (v | bit) : (v & ~bit), 1);
}

// Needs the I²C repeater on. Each candidate is known by its address and one register value, and
// the first match wins; an address that does not answer reads as -1 and matches nothing.
int probeTuner(zrtlDevice* dev) {
  if (zrtlI2CReadReg(dev, 0xc8, 0x02) == 0x40) return kTunerE4000;
  if (zrtlI2CReadReg(dev, 0x34, 0x00) == 0x69) return kTunerR820T;
  if (zrtlI2CReadReg(dev, 0x74, 0x00) == 0x69) return kTunerR828D;
  // No tuner answered: pulse its reset line.
  gpioOutput(dev, 4);
  gpioSetBit(dev, 4, 1);
  gpioSetBit(dev, 4, 0);
  return kTunerNone;
}

// Takes a device at whatever stage zrtlOpen had reached, skipping what is still null. The handle
// is closed before its context ends, and the backend is last used before the delete drops our
// share of it.
void freeDevice(zrtlDevice* dev) {
  if (dev->handle) dev->usb->close(dev->handle);
  if (dev->ctx) dev->usb->exit(dev->ctx);
  delete dev;
}

}  // namespace

// ---- Wire format ----

namespace {

// A 1- or 2-byte register value goes out high byte first: the bytes moved, or
// a negative code.
int vendorOut(zrtlDevice* dev, uint16_t value, uint16_t index, uint16_t val, uint8_t len) {
  // The buffer holds two bytes, and len goes out as the transfer length.
  if (len != 1 && len != 2) return -1;
  // 0x1002 with length 2 goes out as 0x10, 0x02. With length 1 the low byte comes first and the
  // second one is not sent.
  uint8_t data[2] = {static_cast<uint8_t>(len == 1 ? val & 0xff : val >> 8), static_cast<uint8_t>(val & 0xff)};
  return dev->usb->controlTransfer(dev->handle, 0x40, 0, value, index, data, len, kCtrlTimeoutMs);
}

// A value read back is data[0] + 256 × data[1]; 0 when the read fails.
uint16_t vendorIn(zrtlDevice* dev, uint16_t value, uint16_t index, uint8_t len) {
  if (len != 1 && len != 2) return 0;
  uint8_t data[2] = {};
  // 0xc0 is a vendor request towards the host, 0x40 in vendorOut one towards the device. A short
  // read counts as failed.
  if (dev->usb->controlTransfer(dev->handle, 0xc0, 0, value, index, data, len, kCtrlTimeoutMs) != len) return 0;
  return static_cast<uint16_t>(data[0] | (len == 2 ? data[1] << 8 : 0));
}

// The register goes in the high byte: 0x15 becomes 0x1520.
uint16_t demodValue(uint16_t addr) { return static_cast<uint16_t>((addr << 8) | 0x20); }

}  // namespace

namespace rtlregs {

// The block goes in the index's high byte, and 0x10 marks a write; readReg sends the same index
// without it. Returns 0 when len bytes went out, otherwise a negative code.
int writeReg(zrtlDevice* dev, uint8_t block, uint16_t addr, uint16_t val, uint8_t len) {
  int r = vendorOut(dev, addr, static_cast<uint16_t>((block << 8) | 0x10), val, len);
  return r == len ? 0 : (r < 0 ? r : -1);
}

uint16_t readReg(zrtlDevice* dev, uint8_t block, uint16_t addr, uint8_t len) {
  return vendorIn(dev, addr, static_cast<uint16_t>(block << 8), len);
}

// Here the page is the low part of the index. The read after each write is made for its own sake,
// its value is dropped, and the write alone decides the result, with -1 for any failure.
int demodWrite(zrtlDevice* dev, uint8_t page, uint16_t addr, uint16_t val, uint8_t len) {
  int r = vendorOut(dev, demodValue(addr), static_cast<uint16_t>(page | 0x10), val, len);
  demodRead(dev, 0x0a, 0x01, 1);
  return r == len ? 0 : -1;
}

uint16_t demodRead(zrtlDevice* dev, uint8_t page, uint16_t addr, uint8_t len) {
  return vendorIn(dev, demodValue(addr), page, len);
}

// Tuner traffic passes only while this is on, so zrtlOpen and zrtlClose switch it on around their
// tuner calls and off again after them.
int setI2cRepeater(zrtlDevice* dev, bool on) { return demodWrite(dev, 1, 0x01, on ? 0x18 : 0x10, 1); }

}  // namespace rtlregs

// ---- Enumeration ----

uint32_t zrtlGetDeviceCount(UsbBackend& usb) {
  ScopedList s(usb);
  uint32_t n = 0;
  for (UsbDevice* d : s.list) {
    UsbDeviceDescriptor desc;
    if (usb.getDeviceDescriptor(d, desc) >= 0 && findKnown(desc)) ++n;
  }
  return n;
}

// The name comes from our table, not from the device's strings, so the dongle is not opened. An
// index without a dongle gives an empty string.
std::string zrtlGetDeviceName(UsbBackend& usb, uint32_t index) {
  ScopedList s(usb);
  const KnownDongle* k = nullptr;
  if (!nthKnown(usb, s.list, index, &k)) return {};
  return k->name;
}

int zrtlGetDeviceUSBStrings(UsbBackend& usb, uint32_t index, std::string* manufacturer, std::string* product,
                            std::string* serial) {
  ScopedList s(usb);
  UsbDevice* d = nthKnown(usb, s.list, index);
  if (!d) return 0;
  UsbDeviceDescriptor desc;
  usb.getDeviceDescriptor(d, desc);
  UsbHandle* h = nullptr;
  int r = usb.open(d, h);
  if (r < 0) return r;
  const std::pair<std::string*, uint8_t> wanted[] = {
      {manufacturer, desc.iManufacturer}, {product, desc.iProduct}, {serial, desc.iSerialNumber}};
  for (const auto& [text, idx] : wanted) {
    if (!text) continue;
    // Cleared first, because a failed read leaves the text as it was.
    text->clear();
    usb.getStringDescriptorAscii(h, idx, *text);
  }
  usb.close(h);
  return 0;
}

// Returns the index of the first exact match, -1 for a null serial, -2 when there are no dongles
// and -3 when none matches. Each dongle is opened in turn to read its serial.
int zrtlGetIndexBySerial(UsbBackend& usb, const char* serial) {
  if (!serial) return -1;
  uint32_t count = zrtlGetDeviceCount(usb);
  if (count == 0) return -2;
  for (uint32_t i = 0; i < count; ++i) {
    // Declared inside the loop, so a dongle that can't be opened is not compared with the serial
    // of the one before it.
    std::string s;
    zrtlGetDeviceUSBStrings(usb, i, nullptr, nullptr, &s);
    if (s == serial) return static_cast<int>(i);
  }
  return -3;
}

// ---- Open and close ----

int zrtlOpen(zrtlDevice** out, uint32_t index, std::shared_ptr<UsbBackend> usb, zrtlLogSink log) {
  // The caller gets the device only at the very end and gives it back with zrtlClose. After this
  // check, each failure leaves *out null and releases what had been taken.
  if (!out || !usb) return -1;
  *out = nullptr;
  zrtlDevice* dev = new (std::nothrow) zrtlDevice{};
  if (!dev) return -8;
  dev->usb = std::move(usb);
  dev->log = std::move(log);
  std::copy(std::begin(kDefaultFir), std::end(kDefaultFir), dev->fir);
  UsbContext* ctx = nullptr;
  if (dev->usb->init(ctx) < 0) {
    delete dev;
    return -1;
  }
  dev->ctx = ctx;
  // Counts as gone until the baseband is set up; zrtlClose writes no registers on a device marked
  // so.
  dev->deviceGone = 1;

  std::vector<UsbDevice*> list;
  if (dev->usb->getDeviceList(dev->ctx, list) < 0) list.clear();
  UsbDevice* found = nthKnown(*dev->usb, list, index);
  if (!found) {
    dev->usb->freeDeviceList(list);
    freeDevice(dev);
    return -1;
  }
  int r = dev->usb->open(found, dev->handle);
  // The open handle holds its own reference in libusb, so the list can go at once.
  dev->usb->freeDeviceList(list);
  if (r < 0) {
    // Keeps freeDevice from closing a handle that was never opened.
    dev->handle = nullptr;
    freeDevice(dev);
    return r;
  }

  // Debian's DVB-T driver takes the dongle when it is plugged in: let libusb
  // detach it for the claim and attach it again at release.
  if (dev->usb->kernelDriverActive(dev->handle, 0) == 1) {
    dev->kernelDriverSeen = 1;
    int d = dev->usb->setAutoDetachKernelDriver(dev->handle, true);
    if (d == 0)
      zrtlLog(dev, "zrtlOpen: a kernel driver holds the dongle, detaching it", 0);
    else
      zrtlLog(dev, "zrtlOpen: a kernel driver holds the dongle and cannot be detached (" + std::to_string(d) + ")",
              -1);
  }
  r = dev->usb->claimInterface(dev->handle, 0);
  if (r < 0) {
    zrtlLog(dev, "zrtlOpen: claiming interface 0 failed (" + std::to_string(r) + ")", -1);
    freeDevice(dev);
    return r;
  }

  dev->rtlClock = kRtlXtal;
  // A dummy write tells whether the dongle answers; one that is stuck from
  // an earlier session is reset.
  if (writeReg(dev, kUsb, kUsbSysCtl, 0x09, 1) < 0) dev->usb->resetDevice(dev->handle);

  initBaseband(dev);
  dev->deviceGone = 0;
  zrtlResetDemodGain(dev);
  UsbDeviceDescriptor desc;
  // These strings are read before the tuner is set up because zrtlIsDongleModel compares them,
  // both for the clock choice below and each time r82xx.cpp sets a frequency.
  if (dev->usb->getDeviceDescriptor(dev->usb->getDevice(dev->handle), desc) >= 0) {
    dev->usb->getStringDescriptorAscii(dev->handle, desc.iManufacturer, dev->manufacturer);
    dev->usb->getStringDescriptorAscii(dev->handle, desc.iProduct, dev->product);
  }

  // On for the probe as well as for the tuner's init, and off again before the device is handed
  // out.
  setI2cRepeater(dev, true);
  dev->tunerType = probeTuner(dev);
  dev->tunerClock = dev->rtlClock;
  // The type is used as the index, so the rows of kZrtlTuners must follow the values of the tuner
  // types, the one for no tuner included.
  dev->tuner = &kZrtlTuners[dev->tunerType];
  if (dev->tunerType == kTunerR828D && !zrtlIsDongleModel(dev, kBlogV4Manufacturer, kBlogV4Product))
    dev->tunerClock = kR828DXtal;
  // These tuners deliver an IF, so the demodulator leaves zero-IF mode. The 3.57 MHz is what the
  // tuner's own start-up, run just below, also assumes.
  if (dev->tunerType == kTunerR820T || dev->tunerType == kTunerR828D) {
    demodWrite(dev, 1, 0xb1, 0x1a, 1);  // zero-IF off
    demodWrite(dev, 0, 0x08, 0x4d, 1);  // I ADC input only
    zrtlSetIFFreq(dev, 3'570'000);
    demodWrite(dev, 1, 0x15, 0x01, 1);  // spectrum inversion
  }
  if (dev->tuner->init) dev->tuner->init(dev);
  setI2cRepeater(dev, false);
  *out = dev;
  return 0;
}

int zrtlClose(zrtlDevice* dev) {
  if (!dev) return -1;
  // With the dongle gone the register writes are skipped, but the interface, handle and context
  // are still given back.
  if (!dev->deviceGone) {
    // Registers come first, while the interface is still claimed, and the tuner goes to standby
    // before the demodulator that relays its I²C traffic is switched off.
    zrtlResetDemodGain(dev);
    if (dev->tuner && dev->tuner->exit) {
      setI2cRepeater(dev, true);
      dev->tuner->exit(dev);
      setI2cRepeater(dev, false);
    }
    writeReg(dev, kSys, kDemodCtl, 0x20, 1);  // demodulator and ADCs off
  }
  dev->usb->releaseInterface(dev->handle, 0);
  freeDevice(dev);
  return 0;
}

// ---- Streaming ----

int zrtlResetBuf(zrtlDevice* dev) {
  if (!dev) return -1;
  // Writes the value initBaseband set and then 0, in that order. The results are ORed, so test the
  // return for nonzero rather than for a particular code.
  int r = writeReg(dev, kUsb, kUsbEpaCtl, 0x1002, 2);
  r |= writeReg(dev, kUsb, kUsbEpaCtl, 0x0000, 2);
  return r;
}

unsigned zrtlReadTimeoutMs(const zrtlDevice* dev, int len) {
  // Twice the time the dongle needs for the bytes at its rate (the lowest
  // rate before one is set), plus a second for the USB round trip.
  uint64_t rate = std::max<uint32_t>(dev ? dev->sampleRate.load() : 0, 225'001);
  // A sample is two bytes, hence 2 * rate. 262,144 bytes at 2,400,000 samples a second take 54 ms,
  // so the limit is 1108 ms. It never exceeds a minute, and a negative length counts as 0.
  uint64_t ms = static_cast<uint64_t>(std::max(len, 0)) * 1000 / (2 * rate);
  return static_cast<unsigned>(std::min<uint64_t>(2 * ms + 1000, 60'000));
}

int zrtlReadSync(zrtlDevice* dev, void* buf, int len, int* nRead) {
  if (!dev) return -1;
  int moved = 0;
  int r = dev->usb->bulkTransfer(dev->handle, kBulkEndpoint, static_cast<uint8_t*>(buf), len, moved,
                                 zrtlReadTimeoutMs(dev, len));
  // Stored even when the transfer failed, so bytes that arrived before a timeout are not lost to
  // the caller.
  if (nRead) *nRead = moved;
  return r == kUsbErrorTimeout ? -2 : r;
}

// ---- Raw access and board ----

int zrtlWriteDemodReg(zrtlDevice* dev, uint8_t page, uint16_t addr, uint16_t value, uint8_t len) {
  if (!dev) return -1;
  return demodWrite(dev, page, addr, value, len);
}

uint16_t zrtlReadDemodReg(zrtlDevice* dev, uint8_t page, uint16_t addr, uint8_t len) {
  // A null device gives 0xffff, a value no one-byte read can return.
  if (!dev) return 0xffff;
  uint16_t v = demodRead(dev, page, addr, len);
  return len == 1 ? (v & 0xff) : v;
}

int zrtlSetDemodGain(zrtlDevice* dev, uint8_t value) {
  if (!dev) return -1;
  return demodWrite(dev, 0, 0x18, value, 1);
}

int zrtlResetDemodGain(zrtlDevice* dev) { return zrtlSetDemodGain(dev, 0x10); }

int zrtlSetGPIO(zrtlDevice* dev, int gpio, int on) {
  if (!dev) return -1;
  // The GPIO registers are one byte wide, one bit for each pin.
  if (gpio < 0 || gpio > 7) return -19;
  int r = gpioOutput(dev, gpio);
  r |= gpioSetBit(dev, gpio, on);
  return r;
}

int zrtlSetBiasTee(zrtlDevice* dev, int on) { return zrtlSetGPIO(dev, 0, on); }

int zrtlIsDongleModel(zrtlDevice* dev, const char* manufacturer, const char* product) {
  if (!dev || !manufacturer || !product) return 0;
  // Both strings have to match exactly. They were read once, in zrtlOpen, so this costs no USB
  // traffic.
  return dev->manufacturer == manufacturer && dev->product == product ? 1 : 0;
}

int zrtlI2CWrite(zrtlDevice* dev, uint8_t i2cAddr, const uint8_t* buf, int len) {
  if (!dev) return -1;
  // The length field of a control transfer has 16 bits, so a larger value would be cut by the cast
  // below.
  if (len < 0 || len > 0xffff) return -19;
  // An OUT transfer only reads its data.
  return dev->usb->controlTransfer(dev->handle, 0x40, 0, i2cAddr, static_cast<uint16_t>((kI2c << 8) | 0x10),
                                   const_cast<uint8_t*>(buf), static_cast<uint16_t>(len), kCtrlTimeoutMs);
}

int zrtlI2CRead(zrtlDevice* dev, uint8_t i2cAddr, uint8_t* buf, int len) {
  if (!dev) return -1;
  if (len < 0 || len > 0xffff) return -19;
  return dev->usb->controlTransfer(dev->handle, 0xc0, 0, i2cAddr, static_cast<uint16_t>(kI2c << 8), buf,
                                   static_cast<uint16_t>(len), kCtrlTimeoutMs);
}

// Sends the register number, then reads one byte. The result is 0 to 255, or -1 when either step
// fails, so a failure can't be taken for a register value.
int zrtlI2CReadReg(zrtlDevice* dev, uint8_t i2cAddr, uint8_t reg) {
  uint8_t data = 0;
  if (zrtlI2CWrite(dev, i2cAddr, &reg, 1) != 1) return -1;
  if (zrtlI2CRead(dev, i2cAddr, &data, 1) != 1) return -1;
  return data;
}

void zrtlLog(const zrtlDevice* dev, const std::string& text, int level) {
  // Without a device or a log sink the text is dropped.
  if (dev && dev->log) dev->log(text, "", level);
}
