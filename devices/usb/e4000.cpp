// The E4000 tuner: start-up register set, fractional-N PLL with band and RF
// filter selection, LNA / mixer / IF-stage gains and the IF filters.
#include "devices/usb/e4000.h"

#include <cstdint>
#include <cstdlib>

#include "devices/usb/rtlaccess.h"

namespace {

constexpr int kEinval = -19;

struct Field {
  uint8_t reg;
  uint8_t shift;
  uint8_t width;
};
constexpr uint8_t kWidthMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0f, 0x1f, 0x3f, 0x7f, 0xff};

struct PllRow {
  uint32_t bound;  // exclusive
  uint8_t rReg;
  uint8_t r;
};
// Bounds must ascend, because the first row above the frequency wins. From 1.2 GHz up no row
// matches and e4000ComputePLL keeps its starting divider of 2.
constexpr PllRow kPll[] = {
    {72'400'000, 0x0f, 48},  {81'200'000, 0x0e, 40},  {108'300'000, 0x0d, 32},  {162'500'000, 0x0c, 24},
    {216'600'000, 0x0b, 16}, {325'000'000, 0x0a, 12}, {350'000'000, 0x09, 8},   {432'000'000, 0x03, 8},
    {667'000'000, 0x02, 6},  {1'200'000'000, 0x01, 4},
};

// RF filter centres, MHz, for bands 2 and 3.
constexpr int kRfFilterUhf[16] = {360, 380, 405, 425, 450, 475, 505, 540, 575, 615, 670, 720, 760, 840, 890, 970};
// The position in either list is the value written to register 0x10, so entries must not be
// reordered.
constexpr int kRfFilterL[16] = {1300, 1320, 1360, 1410, 1445, 1460, 1490, 1530,
                                1560, 1590, 1640, 1660, 1680, 1700, 1720, 1750};

// IF filters, Hz: mixer, channel and RC filter.
constexpr int kMixFilter[16] = {27'000'000, 27'000'000, 27'000'000, 27'000'000, 27'000'000, 27'000'000,
                                27'000'000, 27'000'000, 4'600'000,  4'200'000,  3'800'000,  3'400'000,
                                3'300'000,  2'700'000,  2'300'000,  1'900'000};
constexpr int kChanFilter[32] = {5'500'000, 5'300'000, 5'000'000, 4'800'000, 4'600'000, 4'400'000, 4'300'000,
                                 4'100'000, 3'900'000, 3'800'000, 3'700'000, 3'600'000, 3'400'000, 3'300'000,
                                 3'200'000, 3'100'000, 3'000'000, 2'950'000, 2'900'000, 2'800'000, 2'750'000,
                                 2'700'000, 2'600'000, 2'550'000, 2'500'000, 2'450'000, 2'400'000, 2'300'000,
                                 2'280'000, 2'240'000, 2'200'000, 2'150'000};
constexpr int kRcFilter[16] = {21'400'000, 21'000'000, 17'600'000, 14'700'000, 12'400'000, 10'600'000,
                               9'000'000,  7'700'000,  6'400'000,  5'300'000,  4'400'000,  3'400'000,
                               2'600'000,  1'800'000,  1'200'000,  1'000'000};
struct IfFilter {
  const int* list;
  int count;
  Field field;
};
// Indexed by the filter argument: 0 mixer, 1 channel, 2 RC. The position in each list is the
// field's value.
constexpr IfFilter kIfFilters[3] = {
    {kMixFilter, 16, {0x11, 4, 4}},
    {kChanFilter, 32, {0x12, 0, 5}},
    {kRcFilter, 16, {0x11, 0, 4}},
};

struct LnaGain {
  int tenths;
  uint8_t reg;
};
// The register codes skip 2 and 3, so they are stored instead of being taken from the position.
constexpr LnaGain kLnaGains[] = {{-50, 0},  {-25, 1},  {0, 4},    {25, 5},    {50, 6},    {75, 7},   {100, 8},
                                 {125, 9},  {150, 10}, {175, 11}, {200, 12}, {250, 13}, {300, 14}};

struct IfStage {
  const int* gains;
  int count;
  Field field;
};
constexpr int kStage1[] = {-3, 6};
constexpr int kStage23[] = {0, 3, 6, 9};
// Where a gain occurs twice, setIFStageGain takes the first: 2 dB is code 2 here, and 15 dB is
// code 4 in the list below.
constexpr int kStage4[] = {0, 1, 2, 2};
constexpr int kStage56[] = {3, 6, 9, 12, 15, 15, 15, 15};
// Stages count from 1; the empty entry 0 has no gains, so stage 0 is refused.
constexpr IfStage kIfStages[7] = {
    {nullptr, 0, {0, 0, 0}},        {kStage1, 2, {0x16, 0, 1}},  {kStage23, 4, {0x16, 1, 2}},
    {kStage23, 4, {0x16, 3, 2}},    {kStage4, 4, {0x16, 5, 2}},  {kStage56, 8, {0x17, 0, 3}},
    {kStage56, 8, {0x17, 3, 3}},
};

int regWrite(e4000State& e, uint8_t reg, uint8_t val) {
  const uint8_t data[2] = {reg, val};
  return zrtlI2CWrite(e.dev, e.i2cAddr, data, 2) == 2 ? 0 : -1;
}

int regRead(e4000State& e, uint8_t reg) { return zrtlI2CReadReg(e.dev, e.i2cAddr, reg); }

// Writes only when the bits under the mask differ from val.
int regSetMask(e4000State& e, uint8_t reg, uint8_t mask, uint8_t val) {
  // A failed read returns before anything is written, since the bits outside the mask would be
  // unknown.
  int old = regRead(e, reg);
  if (old < 0) return -1;
  if ((old & mask) == val) return 0;
  return regWrite(e, reg, static_cast<uint8_t>((old & ~mask) | (val & mask)));
}

// val is given unshifted. For register 0x16, shift 3, width 2, a value of 2 gives mask 0x18 and
// bits 0x10.
int fieldWrite(e4000State& e, const Field& f, uint8_t val) {
  uint8_t mask = static_cast<uint8_t>(kWidthMask[f.width] << f.shift);
  return regSetMask(e, f.reg, mask, static_cast<uint8_t>(val << f.shift));
}

// The index of the entry (times scale) nearest to value, the lower one on a tie.
int closest(const int* list, int count, int64_t value, int64_t scale = 1) {
  int best = 0;
  int64_t bestDist = INT64_MAX;
  for (int i = 0; i < count; ++i) {
    int64_t d = std::llabs(value - list[i] * scale);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

int setIFFilterBW(e4000State& e, int filter, uint32_t bandwidth) {
  if (filter < 0 || filter > 2) return kEinval;
  const IfFilter& f = kIfFilters[filter];
  // The nearest filter is taken, so no bandwidth is refused. For 8 MHz the mixer filter is entry
  // 8, 4.6 MHz, which is 3.4 MHz away against 19 MHz for the 27 MHz entries.
  return fieldWrite(e, f.field, static_cast<uint8_t>(closest(f.list, f.count, bandwidth)));
}

int setIFStageGain(e4000State& e, int stage, int gainDb) {
  if (stage < 0 || stage > 6) return kEinval;
  const IfStage& s = kIfStages[stage];
  // Needs an exact match: 4 dB on stage 2 is refused, not rounded to 3 or 6.
  for (int i = 0; i < s.count; ++i)
    if (s.gains[i] == gainDb) return fieldWrite(e, s.field, static_cast<uint8_t>(i));
  return kEinval;
}

int setMixerGain(e4000State& e, int db) {
  if (db == 4) return regSetMask(e, 0x15, 0x01, 0);
  if (db == 12) return regSetMask(e, 0x15, 0x01, 1);
  return kEinval;
}

// Returns the gain itself, which may be negative (-50, -25). Callers must therefore compare with
// kEinval and not test for a negative result.
int setLNAGain(e4000State& e, int tenths) {
  for (const LnaGain& g : kLnaGains)
    if (g.tenths == tenths) {
      regSetMask(e, 0x14, 0x0f, g.reg);
      return tenths;
    }
  return kEinval;
}

int enableManualGain(e4000State& e, int manual) {
  if (manual) {
    regSetMask(e, 0x1a, 0x0f, 0);     // serial LNA gain control
    regSetMask(e, 0x20, 0x01, 0);     // mixer gain manual
  } else {
    regSetMask(e, 0x1a, 0x0f, 9);     // LNA gain automatic
    regSetMask(e, 0x20, 0x01, 1);     // mixer gain automatic
    regSetMask(e, 0x24, 0x07, 0);
  }
  return 0;
}

void reset(e4000State& e) {
  regRead(e, 0x00);  // the first access after power-up may fail
  regWrite(e, 0x00, 0x07);  // master reset
  regWrite(e, 0x05, 0x00);  // clock out off
  regWrite(e, 0x06, 0x00);
  regWrite(e, 0x7a, 0x96);
  // Settings the chip's application notes ask for.
  regWrite(e, 0x7e, 0x01);
  regWrite(e, 0x7f, 0xfe);
  regWrite(e, 0x82, 0x00);
  regWrite(e, 0x86, 0x50);
  regWrite(e, 0x87, 0x20);
  regWrite(e, 0x88, 0x01);
  regWrite(e, 0x9f, 0x7f);
  regWrite(e, 0xa0, 0x07);
  // AGC thresholds, serial LNA gain control, no LNA gain hysteresis.
  regWrite(e, 0x1d, 0x10);
  regWrite(e, 0x1e, 0x04);
  regWrite(e, 0x1f, 0x1a);
  regSetMask(e, 0x1a, 0x0f, 0);
  regSetMask(e, 0x20, 0x01, 0);
  // The two writes above select manual gain; this call then leaves the tuner in automatic mode.
  enableManualGain(e, 0);
  // In whole dB with an unused entry 0, so that the index is the stage number. The stages add up
  // to 24 dB.
  const int stageGains[7] = {0, 6, 0, 0, 0, 9, 9};
  for (int s = 1; s <= 6; ++s) setIFStageGain(e, s, stageGains[s]);
  // These three values are the narrowest entries of the mixer, RC and channel lists.
  setIFFilterBW(e, 0, 1'900'000);
  setIFFilterBW(e, 2, 1'000'000);
  setIFFilterBW(e, 1, 2'150'000);
  regSetMask(e, 0x12, 0x20, 0);  // channel filter on
  // DC offset: automatic calibration and LUT update off.
  regSetMask(e, 0x2d, 0x03, 0);
  regSetMask(e, 0x70, 0x03, 0);
  regSetMask(e, 0x71, 0x03, 0);
}

// Needs e.pll.fosc from e4000Init; e4000ComputePLL copies it into p, so it survives the assignment
// to e.pll. An unusable clock or a frequency of 0 returns before any register is touched.
int tune(e4000State& e, uint32_t freq) {
  e4000PLL p;
  if (!e4000ComputePLL(p, e.pll.fosc, freq)) return kEinval;
  regWrite(e, 0x0d, p.rReg);
  regWrite(e, 0x09, p.z);
  regWrite(e, 0x0a, static_cast<uint8_t>(p.x & 0xff));
  regWrite(e, 0x0b, static_cast<uint8_t>(p.x >> 8));
  e.pll = p;

  // Chosen from the frequency the PLL really gives, not the requested one; near a limit the two
  // can fall into different bands.
  int band = p.flo < 140'000'000 ? 0 : p.flo < 350'000'000 ? 1 : p.flo < 1'135'000'000 ? 2 : 3;
  regWrite(e, 0x78, band == 3 ? 0x00 : 0x03);  // bias
  // regSetMask skips a write that changes nothing. Clearing the band bits first makes a nonzero
  // band be written again even when it stays the same.
  regSetMask(e, 0x07, 0x06, 0);
  if (regSetMask(e, 0x07, 0x06, static_cast<uint8_t>(band << 1)) >= 0) e.band = band;

  int rf = 0;
  // Bands 0 and 1 keep filter 0. At 600 MHz, 615 is nearer than 575, which gives index 9.
  if (band >= 2) rf = closest(band == 2 ? kRfFilterUhf : kRfFilterL, 16, p.flo, 1'000'000);
  regSetMask(e, 0x10, 0x0f, static_cast<uint8_t>(rf));

  // Success depends on bit 0 of this read-back. On -1, e.pll already holds the new values.
  int status = regRead(e, 0x07);
  return status >= 0 && (status & 0x01) ? 0 : -1;
}

e4000State& stateOf(zrtlDevice* dev) { return dev->e4k; }

}  // namespace

// Splits the oscillator frequency over fosc into a whole part z and a fraction x in 1/65536. With
// fosc 28.8 MHz and 100 MHz wanted, r is 32, fvco 3.2 GHz, z 111 and x 7281; rounding down gives a
// flo of 99,999,989 Hz. When fosc is out of range, p stays untouched.
uint32_t e4000ComputePLL(e4000PLL& p, uint32_t fosc, uint32_t intendedFlo) {
  if (fosc < 16'000'000 || fosc > 30'000'000) return 0;
  uint8_t rReg = 0x00;
  uint8_t r = 2;
  for (const PllRow& row : kPll)
    if (intendedFlo < row.bound) {
      rReg = row.rReg;
      r = row.r;
      break;
    }
  // Needs 64 bits: 1.1 GHz times 4 is already more than 32 bits hold.
  uint64_t fvco = uint64_t{intendedFlo} * r;
  uint64_t z = fvco / fosc;
  uint64_t x = ((fvco - z * fosc) * 65536) / fosc;
  uint64_t flo = (uint64_t{fosc} * z + (uint64_t{fosc} * x) / 65536) / r;
  p.fosc = fosc;
  p.intendedFlo = intendedFlo;
  p.flo = static_cast<uint32_t>(flo);
  p.x = static_cast<uint16_t>(x);
  p.z = static_cast<uint8_t>(z);
  p.r = r;
  p.rReg = rReg;
  // Bit 3 is set in the table rows below 350 MHz and clear in the others.
  p.threePhase = (rReg & 0x08) ? 1 : 0;
  return p.flo;
}

int e4000Init(zrtlDevice* dev) {
  e4000State& e = stateOf(dev);
  // The device and address must be set before reset, whose register accesses use them.
  e.dev = dev;
  e.i2cAddr = 0xc8;
  e.pll.fosc = zrtlCorrectedTunerClock(dev);
  reset(e);
  return 0;
}

int e4000Exit(zrtlDevice* dev) { return regSetMask(stateOf(dev), 0x00, 0x02, 0); }

int e4000SetFreq(zrtlDevice* dev, uint32_t hz) { return tune(stateOf(dev), hz); }

int e4000SetBW(zrtlDevice* dev, uint32_t hz) {
  e4000State& e = stateOf(dev);
  int r = setIFFilterBW(e, 0, hz);
  // Combining the results lets all three filters be tried even if one fails; any failure leaves
  // the result negative.
  r |= setIFFilterBW(e, 2, hz);
  r |= setIFFilterBW(e, 1, hz);
  return r;
}

int e4000SetGain(zrtlDevice* dev, int tenthsDb) {
  e4000State& e = stateOf(dev);
  // 340 is the highest LNA gain, 300, plus the 4 dB mixer setting; above it the mixer goes to 12
  // dB.
  int mixerDb = tenthsDb > 340 ? 12 : 4;
  int lna = tenthsDb - 10 * mixerDb;
  // The remainder must match the LNA table exactly: 370 leaves 250 and works, 350 leaves 230 and
  // returns -1. Requests above 420 are cut to 300 for the LNA.
  if (lna > 300) lna = 300;
  if (setLNAGain(e, lna) == kEinval) return -1;
  if (setMixerGain(e, mixerDb) == kEinval) return -1;
  return 0;
}

int e4000SetIFGain(zrtlDevice* dev, int stage, int tenthsDb) {
  // The division drops fractions of a dB, so 65 asks for 6 dB, which the stage must offer.
  return setIFStageGain(stateOf(dev), stage, tenthsDb / 10);
}

int e4000SetGainMode(zrtlDevice* dev, int manual) { return enableManualGain(stateOf(dev), manual); }
