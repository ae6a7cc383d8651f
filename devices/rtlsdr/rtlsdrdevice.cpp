// The RTL-SDR dongles: construction, listing, connection and the answers of
// a receive-only unit. Samples, tuning and gains: rtlsdrdevice_rx.cpp;
// settings, defaults and gain tables: rtlsdrdevice_settings.cpp.
#include "devices/rtlsdr/rtlsdrdevice.h"

#include <charconv>
#include <chrono>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "devices/usb/rtlaccess.h"
#include "devices/usb/usbaccess.h"

// Trims the blanks, then requires from_chars to use up all that is left: " 42 " gives 42, while
// "4x", "+4" and an empty text give false. Use value only after true, since "4x" still stores 4 in
// it.
bool rtlsdrdevice::parseInteger(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last;
}

DeviceContext rtlsdrdevice::listingContext(int32_t configNumber, int32_t model, LogSink sink,
                                           std::shared_ptr<UsbBackend> usb) {
  DeviceContext c;
  c.configNumber = configNumber;
  c.model = model;
  c.logSink = std::move(sink);
  c.usbBackend = std::move(usb);
  return c;
}

rtlsdrdevice::rtlsdrdevice(const DeviceContext& c) : sdrdevice(c) {
  modelIndex = c.model;
  // A context without a backend, as listingContext makes by default, gets the libusb one.
  usb = c.usbBackend ? c.usbBackend : makeLibUsbBackend();
  // Settled before loadSettings, which chooses the stored values by direct-sampling mode. For a
  // model without that mode 0 is forced, and connect then skips the direct-sampling call.
  directSampling = isDirectSamplingModel(modelIndex) ? c.directSampling : 0;
  cfgDevice = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  loadSettings();
  TXConverter = 0;
  deviceDesc = c.descriptor;
  deviceIdOverride = c.connectionOverride;
  ppm = static_cast<int32_t>(c.xoCorrection);
  // Capturing this is fine here: the thread starts with the first enable, not with the worker's
  // construction.
  worker = std::make_unique<RetuneWorker>([this] { retune(); });
  setDefaults();
}

rtlsdrdevice::~rtlsdrdevice() {
  // The worker's thread tunes through the handle: it ends first. A dongle
  // still open (a power-on that failed after connecting) is closed, not leaked.
  worker.reset();
  closeHandle();
}

// The model name goes in front, which is why callers begin the text with a blank: " connect()" is
// logged as "RTL-SDR V3 connect()" for model 1.
void rtlsdrdevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog(getModelName() + text, detail, level);
}

int rtlsdrdevice::failure(const char* format, int code) {
  deviceLogShort(numformat::printf(format, code));
  return -1;
}

// Repeated calls do nothing, as the handle is cleared. No lock is taken, so no retune may be in
// flight: the destructor ends the worker first, and disconnessione waits for it.
void rtlsdrdevice::closeHandle() {
  if (!handle) return;
  zrtlClose(handle);
  handle = nullptr;
  unitOpen = false;
}

// ---------------------------------------------------------------- identity

std::string rtlsdrdevice::getModelName() {
  switch (modelIndex) {
    case 1: return "RTL-SDR V3";
    case 11: return "NESDR SMArt";
    case 12: return "NESDR SMArt XTR";
    case 13: return "nano three";
    case 14: return "Generic RTL2832/r820t";
    case 15: return "Generic RTL2832/E4000";
    case 35: return "RTL-SDR V4";
    default: return "unknown";
  }
}

std::string rtlsdrdevice::getCDeviceDesc() {
  log(" getCDeviceDesc()");
  return handle ? deviceDesc : std::string();
}

bool rtlsdrdevice::getSerial(std::string& serial) {
  if (!handle) {
    serial.clear();
    return false;
  }
  // The answer names the dongle by the index it was opened at, such as "Id:0", not by the serial
  // number in its USB strings.
  serial = "Id:" + std::to_string(openedIndex);
  return true;
}

bool rtlsdrdevice::hasDirectSampling() { return isDirectSamplingModel(modelIndex); }

// This text is also a key: chooseIndex compares it with the stored description, so a changed
// format would stop stored choices from matching. It is empty when the strings cannot be read.
std::string rtlsdrdevice::listingLine(uint32_t index) {
  std::string manufacturer, product, serial;
  if (zrtlGetDeviceUSBStrings(*usb, index, &manufacturer, &product, &serial) != 0) return {};
  return numformat::printf("Device %d:  %s, %s, SN: %s", static_cast<int>(index), manufacturer.c_str(),
                           product.c_str(), serial.c_str());
}

int rtlsdrdevice::listDevices() {
  deviceList.clear();
  const uint32_t count = zrtlGetDeviceCount(*usb);
  // Unreadable dongles are left out, so a position in deviceList can differ from the device index;
  // the index to use is the one inside the text.
  for (uint32_t i = 0; i < count; ++i)
    if (std::string line = listingLine(i); !line.empty()) deviceList.push_back(line);
  // A dongle without permission is not listed; one the DVB driver holds is,
  // but would not connect.
  listingHint = count > 0 ? usbAccessHint(*usb, kRtlFamily) : std::string();
  return static_cast<int>(deviceList.size());
}

// ---------------------------------------------------------------- connection

int rtlsdrdevice::chooseIndex() {
  const std::string name = getModelName();
  if (!deviceIdOverride.empty()) {
    int id = 0;
    // An override "1" picks index 1, and text that is not a whole number falls back to
    // defaultIndex. A negative number passes through and is refused by connect.
    const int index = parseInteger(deviceIdOverride, id) ? id : defaultIndex;
    deviceLogShort(numformat::printf("Connecting to %s id %d (Connection string override)", name.c_str(), index));
    return index;
  }
  int index = defaultIndex;
  const uint32_t count = zrtlGetDeviceCount(*usb);
  // The first dongle with the stored description wins; with no match defaultIndex stays in force.
  for (uint32_t i = 0; i < count; ++i) {
    if (listingLine(i) == deviceDesc) {
      index = static_cast<int>(i);
      break;
    }
  }
  deviceLogShort(numformat::printf("Connecting to %s id %d", name.c_str(), index));
  return index;
}

// Opens the dongle, checks board and tuner against the chosen model and only then configures it. A
// failed check, direct-sampling call or ppm correction closes the handle again, because
// isConnected looks at nothing else.
int rtlsdrdevice::connect() {
  log(" connect()");
  // A second connect starts from a closed dongle rather than leak the first.
  if (handle) {
    waitAsyncTaskCompletion();
    closeHandle();
  }
  const std::string name = getModelName();
  const int index = chooseIndex();
  zrtlDevice* opened = nullptr;
  // A negative index must not reach the cast: -1 would become 4294967295.
  const int r = index < 0 ? -1 : zrtlOpen(&opened, static_cast<uint32_t>(index), usb, logSink);
  if (r != 0 || !opened) {
    deviceLogShort(numformat::printf("Connection to %s id %d failed (returns %d)", name.c_str(), index, r));
    deviceLogShort("No SDR devices present?");
    deviceLogShort("Try to select another device with settings utility");
    return -1;
  }
  handle = opened;
  openedIndex = index;

  const bool v4Board = zrtlIsDongleModel(handle, kBlogV4Manufacturer, kBlogV4Product) != 0;
  if (modelIndex == 35 && !v4Board) {
    deviceLogShort("This device is not a RTL-SDR V4, connection failed");
    closeHandle();
    return -1;
  }
  // The reverse mismatch is refused as well, so a V4 board works under model 35 alone.
  if (modelIndex != 35 && v4Board) {
    deviceLogShort("This device is a RTL-SDR V4, connection failed");
    closeHandle();
    return -1;
  }
  const int tuner = zrtlGetTunerType(handle);
  // Model 35 was settled by the board's USB strings and needs no tuner check. The others need a
  // tuner of their family: model 14 passes with an R820T or R828D and fails with an E4000, model
  // 15 the other way round.
  const bool tunerMatches = modelIndex == 35 || (isR82xxModel() && (tuner == kTunerR820T || tuner == kTunerR828D)) ||
                            (isE4000Model() && tuner == kTunerE4000);
  if (!tunerMatches) {
    deviceLogShort("Tuner model don't match, connection failed");
    closeHandle();
    return -1;
  }
  deviceLogShort(numformat::printf("Successfull connection to %s id %d", name.c_str(), index));
  unitOpen = true;

  if (directSampling != 0) {
    if (int d = zrtlSetDirectSampling(handle, directSampling); d != 0) {
      deviceLogShort(numformat::printf("Sets direct sampling to %d failed (returns %d)", directSampling, d));
      closeHandle();
      return -1;
    }
  }
  buildGainTables(tuner);
  if (isE4000Model() && E4000OffsetTuning) {
    // One lock spans the three calls, so no other locked device access falls between them; the
    // ratio and a sample rate are in place before offset tuning is switched on.
    std::lock_guard<std::mutex> lock(deviceLock);
    zrtlsetOffsetTuningRatio(handle, static_cast<int>(E4000OffsetTuningRatio));
    zrtlsetSampleRate(handle, static_cast<uint32_t>(minSamplingRate));
    zrtlsetOffsetTuning(handle, 1);
  }
  if (setXOCorrection() < 0) {
    closeHandle();
    return -1;
  }
  if (!hasRXGain()) setRXGain(0.0);
  // Switching it off explicitly gives biasState a value that belongs to this connection, 0 or, if
  // the call fails, -1.
  biasAntenna(false);
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    // The frequency remembered from an earlier connection says nothing about a newly opened
    // dongle. The retune worker shares the field, hence the lock.
    lastTunedFreq = -1;
  }
  return 0;
}

bool rtlsdrdevice::waitAsyncTaskCompletion(std::chrono::milliseconds limit) { return worker->waitIdle(limit); }

void rtlsdrdevice::waitAsyncTaskCompletion() { worker->waitIdle(); }

void rtlsdrdevice::disconnessione() {
  log(" disconnessione()");
  // The dongle is closed only once no retune runs on it; a slow one is
  // reported, then waited for.
  if (!waitAsyncTaskCompletion(asyncWaitLimit)) {
    deviceLog("waitAsyncTaskCompletion error", getModelName() + " disconnessione()", 1);
    waitAsyncTaskCompletion();
  }
  closeHandle();
  rxBuffer.clear();
  // clear keeps the capacity, so this asks for the memory back. With the buffer empty, RXbufReady
  // answers false until a new one is created.
  rxBuffer.shrink_to_fit();
  saveSettings();
}

// ---------------------------------------------------------------- XO correction, front end

int rtlsdrdevice::setXOCorrection() {
  if (ppm == 0) return 0;
  if (!handle) return -1;
  int r = 0;
  {
    // The lock covers the device call alone; the result is judged and logged after its release.
    std::lock_guard<std::mutex> lock(deviceLock);
    r = zrtlsetFreqCorrection(handle, ppm);
  }
  // The layer answers -2 when the value is already in force.
  if (r == -2) return 0;
  if (r < 0) deviceLogShort(numformat::printf("Failed to set ppm correction (returns %d)", r));
  return r;
}

// biasState follows what the dongle last accepted, 1 or 0, and becomes -1 after a failure.
// getBiasAntenna gives that same -1 when no dongle is open.
int rtlsdrdevice::biasAntenna(bool on) {
  if (!handle) return -1;
  log(" biasAntenna()", on ? "on" : "off");
  int r = 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    r = zrtlSetBiasTee(handle, on ? 1 : 0);
  }
  if (r != 0) {
    deviceLogShort(numformat::printf("Failed to set biasAntenna (returns %d)", r));
    biasState = -1;
    return -1;
  }
  biasState = on ? 1 : 0;
  return 0;
}

bool rtlsdrdevice::getfSamplingRange(int64_t& min, int64_t& max) {
  min = minSamplingRate;
  max = maxSamplingRate;
  return true;
}

// ---------------------------------------------------------------- TX: none

bool rtlsdrdevice::TXBufReady() {
  log(" TXBufReady()");
  return false;
}

// ---------------------------------------------------------------- calibration

int rtlsdrdevice::getRXIQOffset(double& I, double& Q) {
  std::lock_guard<std::mutex> lock(offsetLock);
  I = I_Offset;
  Q = Q_Offset;
  return 0;
}

int rtlsdrdevice::setRXIQOffset(double I, double Q) {
  std::lock_guard<std::mutex> lock(offsetLock);
  I_Offset = I;
  Q_Offset = Q;
  return 0;
}

// ---------------------------------------------------------------- registers

int rtlsdrdevice::modregb(int32_t, const std::string&, int32_t) {
  log(" modregb()");
  return -1;
}

int rtlsdrdevice::writeRTLReg(int32_t value) { return writeDemodReg(0, 0x06, value, 1); }

int rtlsdrdevice::readDemodReg(int32_t page, int32_t addr, uint8_t* value, int32_t len) {
  if (!handle) return -1;
  uint16_t v = 0;
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    v = zrtlReadDemodReg(handle, static_cast<uint8_t>(page), static_cast<uint16_t>(addr), static_cast<uint8_t>(len));
  }
  // The result is 16 bits: the low byte first.
  if (value) {
    // A result of 0x1234 gives value[0] = 0x34 and, for len above 1, value[1] = 0x12. The caller's
    // array therefore needs two bytes for such a len, and no more than two are filled.
    value[0] = static_cast<uint8_t>(v & 0xff);
    if (len > 1) value[1] = static_cast<uint8_t>(v >> 8);
  }
  return 0;
}

int rtlsdrdevice::writeDemodReg(int32_t page, int32_t addr, int32_t value, int32_t len) {
  if (!handle) return -1;
  std::lock_guard<std::mutex> lock(deviceLock);
  // The casts drop the upper bits instead of refusing the value: 0x12345 is passed on as 0x2345,
  // and page and len keep 8 bits. The layer's own result is returned unchanged.
  return zrtlWriteDemodReg(handle, static_cast<uint8_t>(page), static_cast<uint16_t>(addr),
                           static_cast<uint16_t>(value), static_cast<uint8_t>(len));
}
