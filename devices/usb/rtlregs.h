#pragma once
// The RTL2832U's register wire format, shared by the files of the access
// layer (not for its callers).
#include <cstdint>

#include "devices/usb/rtlaccess.h"

// One row per tuner type (the index is the tuner type).
extern const zrtlTunerOps kZrtlTuners[7];

namespace rtlregs {

enum Block : uint8_t { kDemod = 0, kUsb = 1, kSys = 2, kI2c = 6 };

// System block.
constexpr uint16_t kDemodCtl = 0x3000;
constexpr uint16_t kGpo = 0x3001;
constexpr uint16_t kGpoe = 0x3003;
constexpr uint16_t kGpd = 0x3004;
constexpr uint16_t kDemodCtl1 = 0x300b;
// USB block.
constexpr uint16_t kUsbSysCtl = 0x2000;
constexpr uint16_t kUsbEpaCtl = 0x2148;
constexpr uint16_t kUsbEpaMaxPkt = 0x2158;

constexpr unsigned kCtrlTimeoutMs = 300;
constexpr uint8_t kBulkEndpoint = 0x81;

// A register of a block: 0 when all len bytes moved, else a negative code.
int writeReg(zrtlDevice* dev, uint8_t block, uint16_t addr, uint16_t val, uint8_t len);
// The value read (data[0] + 256 × data[1]); 0 when the read fails.
uint16_t readReg(zrtlDevice* dev, uint8_t block, uint16_t addr, uint8_t len);
// A demodulator register, followed by the dummy read that commits it.
int demodWrite(zrtlDevice* dev, uint8_t page, uint16_t addr, uint16_t val, uint8_t len);
uint16_t demodRead(zrtlDevice* dev, uint8_t page, uint16_t addr, uint8_t len);
int setI2cRepeater(zrtlDevice* dev, bool on);
// The ppm correction of the resampler.
int setSampleFreqCorrection(zrtlDevice* dev, int ppm);
// The crystal frequencies corrected by the ppm value; -1 when unknown.
int correctedClocks(const zrtlDevice* dev, uint32_t* rtl, uint32_t* tuner);

}  // namespace rtlregs
