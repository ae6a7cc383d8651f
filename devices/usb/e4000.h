#pragma once
// The E4000 tuner of RTL2832U dongles, driven over the demodulator's I²C
// repeater (which the access layer opens around every call below).
#include <cstdint>

struct zrtlDevice;

struct e4000PLL {
  uint32_t fosc = 0;         // reference, Hz
  uint32_t intendedFlo = 0;  // requested LO, Hz
  uint32_t flo = 0;          // LO actually reached, Hz
  uint16_t x = 0;            // fractional part
  uint8_t z = 0;             // integer part
  uint8_t r = 0;             // divider
  uint8_t rReg = 0;          // divider register value (bit 3: three-phase mixing)
  uint8_t threePhase = 0;
};

struct e4000State {
  uint8_t i2cAddr = 0;
  int band = 0;  // 0 below 140 MHz, 1 to 350 MHz, 2 to 1135 MHz, 3 above
  e4000PLL pll;
  zrtlDevice* dev = nullptr;
};

// The tuner operations of the E4000 row.
int e4000Init(zrtlDevice* dev);
int e4000Exit(zrtlDevice* dev);
int e4000SetFreq(zrtlDevice* dev, uint32_t hz);
int e4000SetBW(zrtlDevice* dev, uint32_t hz);
int e4000SetGain(zrtlDevice* dev, int tenthsDb);
int e4000SetIFGain(zrtlDevice* dev, int stage, int tenthsDb);
int e4000SetGainMode(zrtlDevice* dev, int manual);

// The PLL parameters for an LO with reference fosc: the LO reached, or 0 when
// the reference is outside 16..30 MHz (p is then untouched).
uint32_t e4000ComputePLL(e4000PLL& p, uint32_t fosc, uint32_t intendedFlo);
