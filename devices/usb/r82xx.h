#pragma once
// The R820T and R828D tuners of RTL2832U dongles (the R82xx family), driven
// over the demodulator's I²C repeater with a write-through register shadow.
#include <cstdint>

struct zrtlDevice;

enum r82xxChip : int { kR820T = 0, kR828D = 2 };

struct r82xxConfig {
  uint8_t i2cAddr = 0;
  uint32_t xtal = 0;  // corrected tuner clock, Hz
  int chip = kR820T;
  int maxI2cMsgLen = 8;  // register byte included
  int usePredetect = 0;
};

constexpr int kR82xxShadowStart = 0x05;
constexpr int kR82xxNumRegs = 30;

struct r82xxState {
  r82xxConfig cfg;
  uint8_t regs[kR82xxNumRegs] = {};  // shadow of registers 0x05..0x22
  uint8_t buf[kR82xxNumRegs + 1] = {};
  uint8_t xtalCapSel = 0;
  uint32_t intFreq = 0;
  uint8_t filCalCode = 0;
  uint8_t input = 0;  // V4: 1 HF, 2 VHF, 3 UHF; other R828D: register 0x05 bits 5-6
  int hasLock = 0;
  int initDone = 0;
  int bw = 0, type = 0, std = 0;
  zrtlDevice* dev = nullptr;
};

// The tuner operations of the R820T and R828D rows (no IF-stage gain).
int r82xxInit(zrtlDevice* dev);
int r82xxExit(zrtlDevice* dev);
int r82xxSetFreq(zrtlDevice* dev, uint32_t hz);
int r82xxSetBW(zrtlDevice* dev, uint32_t hz);
int r82xxSetGain(zrtlDevice* dev, int tenthsDb);
int r82xxSetGainMode(zrtlDevice* dev, int manual);
