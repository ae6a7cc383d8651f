#pragma once
// Our own access layer for USB dongles built on the RTL2832U demodulator with
// an E4000, R820T or R828D tuner: vendor control transfers for registers and
// I²C, one bulk endpoint for 8-bit I/Q samples. It brings the demodulator up,
// finds the tuner and exposes tuning, rate, bandwidth, gain, ppm, offset
// tuning, direct sampling, bias-T and raw register access.
//
// Results: 0 success, -1 null handle or general failure, -2/-3 as stated per
// function, -8 out of memory, -19 an argument outside the accepted set, other
// negatives libusb codes passed through. The layer holds no lock: the caller
// serialises the control operations on one handle; the bulk read may run
// beside them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/usb/e4000.h"
#include "devices/usb/r82xx.h"
#include "devices/usb/usbbackend.h"

struct zrtlDevice;

// Receives the layer's log lines: text, detail, level (the device log's form).
using zrtlLogSink = std::function<void(const std::string&, const std::string&, int)>;

enum zrtlTunerType : int { kTunerNone = 0, kTunerE4000 = 1, kTunerR820T = 5, kTunerR828D = 6 };

// One row per tuner type; a missing operation is null.
struct zrtlTunerOps {
  int (*init)(zrtlDevice*);
  int (*exit)(zrtlDevice*);
  int (*setFreq)(zrtlDevice*, uint32_t hz);
  int (*setBW)(zrtlDevice*, uint32_t hz);
  int (*setGain)(zrtlDevice*, int tenthsDb);
  int (*setIFGain)(zrtlDevice*, int stage, int tenthsDb);
  int (*setGainMode)(zrtlDevice*, int manual);
};

struct zrtlDevice {
  std::shared_ptr<UsbBackend> usb;
  UsbContext* ctx = nullptr;
  UsbHandle* handle = nullptr;
  zrtlLogSink log;
  std::atomic<uint32_t> sampleRate = 0;  // also read by the bulk reader's thread
  uint32_t rtlClock = 0;
  int fir[16] = {};
  int directMode = 0;
  int tunerType = kTunerNone;
  const zrtlTunerOps* tuner = nullptr;
  uint32_t tunerClock = 0;
  uint32_t centerFreq = 0;
  uint32_t tunerBandwidth = 0;
  uint32_t offsetHz = 0;
  int ppm = 0;
  int tunerGain = 0;
  e4000State e4k;
  r82xxState r82xx;
  int offsetTuningRatio = 0;
  int deviceGone = 0;
  int kernelDriverSeen = 0;
  std::string manufacturer;
  std::string product;
};

// The magic board whose R828D keeps the 28.8 MHz clock and has an HF up-converter.
inline constexpr const char* kBlogV4Manufacturer = "RTLSDRBlog";
inline constexpr const char* kBlogV4Product = "Blog V4";

// ---- Enumeration (each call opens and closes its own context) ----
uint32_t zrtlGetDeviceCount(UsbBackend& usb);
std::string zrtlGetDeviceName(UsbBackend& usb, uint32_t index);
// Fills each non-null text from the index-th known device's string
// descriptors; the result of opening it (0 also when there is no such
// device, texts untouched).
int zrtlGetDeviceUSBStrings(UsbBackend& usb, uint32_t index, std::string* manufacturer, std::string* product,
                            std::string* serial);
// -1 null text, -2 no device, -3 no match.
int zrtlGetIndexBySerial(UsbBackend& usb, const char* serial);

// ---- Handle ----
int zrtlOpen(zrtlDevice** out, uint32_t index, std::shared_ptr<UsbBackend> usb, zrtlLogSink log = {});
int zrtlClose(zrtlDevice* dev);

// ---- Tuning and rate ----
// Frequencies that do not fit the tuner's 32 bits are refused (-1, logged).
int zrtlsetFreq(zrtlDevice* dev, uint64_t hz);
uint32_t zrtlGetCenterFreq(zrtlDevice* dev);
int zrtlsetFreqCorrection(zrtlDevice* dev, int ppm);
int zrtlGetTunerType(zrtlDevice* dev);
int zrtlsetBW(zrtlDevice* dev, uint32_t hz);
int zrtlsetGain(zrtlDevice* dev, int tenthsDb);
int zrtlsetGainMode(zrtlDevice* dev, int manual);
// Whether the resampler takes a rate: 225,001..300,000 or 900,001..3,200,000 Hz.
bool zrtlSampleRateAccepted(uint64_t hz);
// -19 for a rate the resampler does not take.
int zrtlsetSampleRate(zrtlDevice* dev, uint32_t hz);
uint32_t zrtlGetSampleRate(zrtlDevice* dev);
int zrtlsetOffsetTuning(zrtlDevice* dev, int on);
int zrtlGetOffsetTuning(zrtlDevice* dev);
// Percent of half the sample rate, kept within 0..100.
int zrtlsetOffsetTuningRatio(zrtlDevice* dev, int percent);
int zrtlSetDirectSampling(zrtlDevice* dev, int mode);
int zrtlGetDirectSampling(zrtlDevice* dev);
int zrtlSetAGCMode(zrtlDevice* dev, int on);
uint32_t zrtlGetTunerClock(zrtlDevice* dev);

// ---- Streaming ----
int zrtlResetBuf(zrtlDevice* dev);
// One bulk transfer into buf; -2 when the dongle delivers nothing within the
// time-out (a stalled dongle), else the libusb result. nRead: bytes moved.
int zrtlReadSync(zrtlDevice* dev, void* buf, int len, int* nRead);
// The time-out of one read of len bytes at the current rate, ms.
unsigned zrtlReadTimeoutMs(const zrtlDevice* dev, int len);

// ---- Raw access and board ----
int zrtlWriteDemodReg(zrtlDevice* dev, uint8_t page, uint16_t addr, uint16_t value, uint8_t len);
uint16_t zrtlReadDemodReg(zrtlDevice* dev, uint8_t page, uint16_t addr, uint8_t len);
int zrtlSetDemodGain(zrtlDevice* dev, uint8_t value);
int zrtlResetDemodGain(zrtlDevice* dev);
int zrtlSetGPIO(zrtlDevice* dev, int gpio, int on);
int zrtlSetBiasTee(zrtlDevice* dev, int on);
int zrtlIsDongleModel(zrtlDevice* dev, const char* manufacturer, const char* product);

// ---- For the tuner drivers ----
// Block-6 transfers at an 8-bit I²C address: the bytes moved or a negative code.
int zrtlI2CWrite(zrtlDevice* dev, uint8_t i2cAddr, const uint8_t* buf, int len);
int zrtlI2CRead(zrtlDevice* dev, uint8_t i2cAddr, uint8_t* buf, int len);
// One register: writes its number, reads one byte; the byte or -1.
int zrtlI2CReadReg(zrtlDevice* dev, uint8_t i2cAddr, uint8_t reg);
// Programs the demodulator's IF; -2 when the clock is unknown.
int zrtlSetIFFreq(zrtlDevice* dev, int64_t hz);
// The reference of the tuner corrected by the ppm value (0 when unknown).
uint32_t zrtlCorrectedTunerClock(const zrtlDevice* dev);
// Writes a log line through the handle's sink.
void zrtlLog(const zrtlDevice* dev, const std::string& text, int level);
