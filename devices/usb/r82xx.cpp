// The R820T / R828D tuners: write-through register shadow, start-up with the
// IF filter calibration, tracking filters by band, fractional PLL, gains,
// IF bandwidth, standby, and the RTL-SDR V4's HF up-converter with its input
// switching.
#include "devices/usb/r82xx.h"

#include <algorithm>
#include <cstring>

#include "devices/usb/rtlaccess.h"

namespace {

// Entry i belongs to register 0x05 + i, so the seventh entry, 0x6c, is for register 0x0b. The same
// image serves as the chip's start values and as the shadow that filterCalibrate begins from.
constexpr uint8_t kInitImage[kR82xxNumRegs] = {0x83, 0x32, 0x75, 0xc0, 0x40, 0xd6, 0x6c, 0xf5, 0x63, 0x75,
                                               0x68, 0x6c, 0x83, 0x80, 0x00, 0x0f, 0x00, 0xc0, 0x30, 0x48,
                                               0xcc, 0x60, 0x00, 0x54, 0xae, 0x4a, 0xc0, 0x00, 0x00, 0x00};

// A row holds from fromMhz, inclusive, up to the next row's fromMhz.
struct BandRow {
  uint32_t fromMhz;
  uint8_t openD;     // register 0x17 bit 3
  uint8_t rfMuxPoly;  // register 0x1a under 0xc3
  uint8_t tfC;        // register 0x1b
};
// Must stay in ascending order and begin at 0, because selectBandFilters takes the last row that
// is not above the frequency.
constexpr BandRow kBands[] = {
    {0, 0x08, 0x02, 0xdf},   {50, 0x08, 0x02, 0xbe},  {55, 0x08, 0x02, 0x8b},  {60, 0x08, 0x02, 0x7b},
    {65, 0x08, 0x02, 0x69},  {70, 0x08, 0x02, 0x58},  {75, 0x00, 0x02, 0x44},  {80, 0x00, 0x02, 0x44},
    {90, 0x00, 0x02, 0x34},  {100, 0x00, 0x02, 0x34}, {110, 0x00, 0x02, 0x24}, {120, 0x00, 0x02, 0x24},
    {140, 0x00, 0x02, 0x14}, {180, 0x00, 0x02, 0x13}, {220, 0x00, 0x02, 0x13}, {250, 0x00, 0x02, 0x11},
    {280, 0x00, 0x02, 0x00}, {310, 0x00, 0x41, 0x00}, {450, 0x00, 0x41, 0x00}, {588, 0x00, 0x40, 0x00},
    {650, 0x00, 0x40, 0x00},
};

// Tenths of a dB gained by going from index i - 1 to index i, not absolute gains. The last mixer
// step is negative, so index 15 gives less than index 14.
constexpr int kLnaSteps[16] = {0, 9, 13, 40, 38, 13, 31, 22, 26, 31, 26, 14, 19, 5, 35, 13};
constexpr int kMixerSteps[16] = {0, 5, 10, 10, 19, 9, 10, 25, 17, 10, 8, 16, 13, 6, 3, -8};
// Low-pass widths in Hz, widest first; the search in applyBandwidth depends on that order.
constexpr int kIfLowPass[10] = {1'700'000, 1'600'000, 1'550'000, 1'450'000, 1'200'000,
                                900'000,   700'000,   550'000,   450'000,   350'000};

// The upper limit is excluded and is exactly twice the lower one, so no frequency fits the range
// with two different power-of-two dividers.
constexpr uint32_t kVcoMinKhz = 1'770'000;
constexpr uint32_t kVcoMaxKhz = 3'540'000;
constexpr uint32_t kV4UpConverter = 28'800'000;

// Starts at 1 so that the 0 stored by systemSetup equals no input and the first tuning sets the
// switches.
enum V4Input : uint8_t { kHf = 1, kVhf = 2, kUhf = 3 };

r82xxState& r82xxOf(zrtlDevice* dev) { return dev->r82xx; }

// Keeps only the part of a write that falls inside the shadow. Four bytes from register 0x03 give
// r = -2: the first two are dropped and the others land on 0x05 and 0x06.
void shadowStore(r82xxState& st, int reg, const uint8_t* val, int len) {
  int r = reg - kR82xxShadowStart;
  if (r < 0) {
    val -= r;
    len += r;
    r = 0;
  }
  len = std::min(len, kR82xxNumRegs - r);
  if (len > 0) std::memcpy(&st.regs[r], val, static_cast<size_t>(len));
}

bool shadowEqual(const r82xxState& st, int reg, const uint8_t* val, int len) {
  int r = reg - kR82xxShadowStart;
  // A range that is not fully shadowed counts as different, so the write goes to the chip.
  if (r < 0 || len < 0 || len > kR82xxNumRegs - r) return false;
  return std::memcmp(&st.regs[r], val, static_cast<size_t>(len)) == 0;
}

// Sends nothing when the shadow already holds these values. Longer blocks are split, each message
// starting with its register number: with maxI2cMsgLen at 8, the 30-byte image goes out as 7, 7,
// 7, 7 and 2 bytes from registers 0x05, 0x0c, 0x13, 0x1a and 0x21.
int writeBlock(r82xxState& st, int reg, const uint8_t* val, int len) {
  if (shadowEqual(st, reg, val, len)) return 0;
  shadowStore(st, reg, val, len);
  int pos = 0;
  do {
    int size = std::min(len - pos, st.cfg.maxI2cMsgLen - 1);
    st.buf[0] = static_cast<uint8_t>(reg + pos);
    std::memcpy(&st.buf[1], &val[pos], static_cast<size_t>(size));
    int rc = zrtlI2CWrite(st.dev, st.cfg.i2cAddr, st.buf, size + 1);
    // The count includes the register byte, and a short write fails like a refused one.
    if (rc != size + 1) return rc < 0 ? rc : -1;
    pos += size;
  } while (pos < len);
  return 0;
}

int writeOne(r82xxState& st, int reg, uint8_t val) { return writeBlock(st, reg, &val, 1); }

// Takes the bits outside the mask from the shadow, not from the chip. With 0x83 in register 0x05,
// value 0x10 under mask 0x10 writes 0x93.
int writeBits(r82xxState& st, int reg, uint8_t val, uint8_t mask) {
  int r = reg - kR82xxShadowStart;
  if (r < 0 || r >= kR82xxNumRegs) return -1;
  return writeOne(st, reg, static_cast<uint8_t>((st.regs[r] & ~mask) | (val & mask)));
}

// Reverses each nibble by table and swaps the two: 0x2c becomes 0x34.
uint8_t bitReverse(uint8_t b) {
  static constexpr uint8_t kNibble[16] = {0x0, 0x8, 0x4, 0xc, 0x2, 0xa, 0x6, 0xe,
                                          0x1, 0x9, 0x5, 0xd, 0x3, 0xb, 0x7, 0xf};
  return static_cast<uint8_t>((kNibble[b & 0x0f] << 4) | kNibble[b >> 4]);
}

// The status registers from 0x00, as the chip sends them bit-reversed.
int readStatus(r82xxState& st, uint8_t* out, int len) {
  // The read follows on from register 0x00, so out[n] is register n and looking at register 0x04
  // takes five bytes.
  st.buf[0] = 0x00;
  int rc = zrtlI2CWrite(st.dev, st.cfg.i2cAddr, st.buf, 1);
  if (rc < 1) return rc < 0 ? rc : -1;
  rc = zrtlI2CRead(st.dev, st.cfg.i2cAddr, out, len);
  if (rc != len) return rc < 0 ? rc : -1;
  for (int i = 0; i < len; ++i) out[i] = bitReverse(out[i]);
  return 0;
}

// Runs the writes in order and stops at the first negative result.
struct BitWrite {
  int reg;
  uint8_t val;
  uint8_t mask;
};
template <size_t N>
int writeAll(r82xxState& st, const BitWrite (&list)[N]) {
  // Order counts, since a list may name one register twice: trigger in filterCalibrate raises a
  // bit and lowers it again that way.
  for (const BitWrite& w : list) {
    int rc = writeBits(st, w.reg, w.val, w.mask);
    if (rc < 0) return rc;
  }
  return 0;
}

// lo is the oscillator frequency, IF included, not the station's. The division truncates, so
// 103,570,000 Hz is 103 MHz and ends on the row from 100 MHz.
int selectBandFilters(r82xxState& st, uint64_t lo) {
  uint64_t mhz = lo / 1'000'000;
  const BandRow* row = &kBands[0];
  for (const BandRow& b : kBands)
    if (b.fromMhz <= mhz) row = &b;
  const BitWrite writes[] = {{0x17, row->openD, 0x08}, {0x1a, row->rfMuxPoly, 0xc3}, {0x1b, row->tfC, 0xff},
                             {0x10, 0x00, 0x0b},       {0x08, 0x00, 0x3f},          {0x09, 0x00, 0x3f}};
  return writeAll(st, writes);
}

// Sets the oscillator to lo in Hz. A negative result means a failed transfer or a frequency out of
// reach; a PLL that does not lock still returns 0, so callers have to look at st.hasLock as well.
int programPll(r82xxState& st, uint64_t lo) {
  int rc = writeBits(st, 0x1a, 0x00, 0x0c);  // PLL auto-tune 128 kHz
  if (rc < 0) return rc;
  uint8_t pll[7];
  // pll[i] stands for register 0x10 + i. The edits are made on this copy and leave in one
  // writeBlock.
  std::memcpy(pll, &st.regs[0x10 - kR82xxShadowStart], 7);
  pll[0] &= static_cast<uint8_t>(~0x10);                         // reference divider 1
  pll[2] = static_cast<uint8_t>((pll[2] & 0x1f) | 0x80);         // VCO current

  // The kHz value only picks the divider; the PLL arithmetic below uses lo in full.
  uint64_t freqKhz = (lo + 500) / 1000;
  uint32_t mixDiv = 2;
  int divNum = 0;
  // Finds the power of two that brings lo into the VCO range. For 103,570 kHz, 16 gives 1,657,120,
  // too low, and 32 gives 3,314,240, which fits, so divNum is 4.
  for (; mixDiv <= 64; mixDiv <<= 1, ++divNum)
    if (freqKhz * mixDiv >= kVcoMinKhz && freqKhz * mixDiv < kVcoMaxKhz) break;
  // Below about 27.66 MHz even 64 is too small, and from 1770 MHz even 2 is too large.
  if (mixDiv > 64) return -1;

  uint8_t data[5];
  rc = readStatus(st, data, 5);
  if (rc < 0) return rc;
  int fineTune = (data[4] & 0x30) >> 4;
  // The chip's reading moves divNum by at most one step. powerRef also sets the upper limit of
  // nint below: 63 for 2, 127 for 1.
  int powerRef = st.cfg.chip == kR828D ? 1 : 2;
  if (fineTune > powerRef)
    --divNum;
  else if (fineTune < powerRef)
    ++divNum;
  pll[0] = static_cast<uint8_t>((pll[0] & 0x1f) | ((divNum & 0x07) << 5));

  uint64_t vco = lo * mixDiv;
  uint64_t xtal = st.cfg.xtal;
  if (xtal == 0) return -1;
  // vco / (2 × xtal) in units of 1/65536, rounded to nearest. With a 28.8 MHz clock and a VCO of
  // 3,314,240,000 Hz the ratio is 57.5389: nint is 57 and sdm 35317. The products need 64 bits.
  uint64_t vcoDiv = (xtal + 65536 * vco) / (2 * xtal);
  uint64_t nint = vcoDiv / 65536;
  uint64_t sdm = vcoDiv % 65536;
  if (nint > 128 / static_cast<uint64_t>(powerRef) - 1 || nint < 13) return -1;
  // Splits nint as 13 + 4 × ni + si with si from 0 to 3; 57 gives ni = 11 and si = 0. The check
  // above keeps ni within the six bits below si.
  uint64_t ni = (nint - 13) / 4;
  uint64_t si = nint - 4 * ni - 13;
  pll[4] = static_cast<uint8_t>(ni + (si << 6));
  pll[2] = static_cast<uint8_t>((pll[2] & ~0x08) | (sdm ? 0x00 : 0x08));  // sigma-delta off for integer N
  pll[5] = static_cast<uint8_t>(sdm & 0xff);
  pll[6] = static_cast<uint8_t>(sdm >> 8);
  rc = writeBlock(st, 0x10, pll, 7);
  if (rc < 0) return rc;

  // Looks for the lock bit twice at most, raising the VCO current after the first miss.
  for (int i = 0; i < 2; ++i) {
    rc = readStatus(st, data, 3);
    if (rc < 0) return rc;
    if (data[2] & 0x40) break;
    if (i == 0) {
      rc = writeBits(st, 0x12, 0x60, 0xe0);  // more VCO current, then look again
      if (rc < 0) return rc;
    }
  }
  if (!(data[2] & 0x40)) {
    st.hasLock = 0;
    return 0;
  }
  st.hasLock = 1;
  return writeBits(st, 0x1a, 0x08, 0x08);  // PLL auto-tune 8 kHz
}

// Tunes the PLL to 56 MHz, pulses a calibration bit and reads back a four-bit filter code. Copying
// the image to the shadow sends nothing; start has already written those values to the chip.
int filterCalibrate(r82xxState& st) {
  std::memcpy(st.regs, kInitImage, sizeof kInitImage);
  const BitWrite prep[] = {{0x0c, 0x00, 0x0f}, {0x13, 0x31, 0x3f}, {0x1d, 0x00, 0x38}};
  int rc = writeAll(st, prep);
  if (rc < 0) return rc;
  // setFreq adds this IF until applyBandwidth replaces it. zrtlOpen gives the demodulator the same
  // 3.57 MHz.
  st.intFreq = 3'570'000;

  for (int attempt = 0; attempt < 2; ++attempt) {
    const BitWrite start[] = {{0x0b, 0x6b, 0x60}, {0x0f, 0x04, 0x04}, {0x10, 0x00, 0x03}};
    rc = writeAll(st, start);
    if (rc < 0) return rc;
    rc = programPll(st, 56'000'000);
    // Without a lock rc is 0, so start carries on with systemSetup while the finish list stays
    // unwritten.
    if (rc < 0 || !st.hasLock) return rc;
    const BitWrite trigger[] = {{0x0b, 0x10, 0x10}, {0x0b, 0x00, 0x10}, {0x0f, 0x00, 0x04}};
    rc = writeAll(st, trigger);
    if (rc < 0) return rc;
    uint8_t data[5];
    rc = readStatus(st, data, 5);
    if (rc < 0) return rc;
    // Codes 0 and 0x0f bring a second attempt, whose result stands, except that 0x0f is then taken
    // as 0.
    st.filCalCode = data[4] & 0x0f;
    if (st.filCalCode && st.filCalCode != 0x0f) break;
  }
  if (st.filCalCode == 0x0f) st.filCalCode = 0;

  // The code goes into the low bits of register 0x0a: code 7 is written as 0x17 under 0x1f.
  const BitWrite finish[] = {{0x0a, static_cast<uint8_t>(0x10 | st.filCalCode), 0x1f},
                             {0x0b, 0x6b, 0xef},
                             {0x07, 0x00, 0x80},
                             {0x06, 0x10, 0x30},
                             {0x1e, 0x60, 0x60},
                             {0x05, 0x01, 0x80},
                             {0x1f, 0x00, 0x80},
                             {0x0f, 0x00, 0x80},
                             {0x19, 0x60, 0x60}};
  rc = writeAll(st, finish);
  if (rc < 0) return rc;
  st.bw = 3;
  st.type = 3;
  st.std = 0;
  return 0;
}

int systemSetup(r82xxState& st) {
  if (st.cfg.usePredetect) {
    int rc = writeBits(st, 0x06, 0x40, 0x40);
    if (rc < 0) return rc;
  }
  const BitWrite first[] = {{0x1d, 0xe5, 0xc7}, {0x1c, 0x24, 0xf8}, {0x0d, 0x53, 0xff}, {0x0e, 0x75, 0xff}};
  int rc = writeAll(st, first);
  if (rc < 0) return rc;
  // Makes the first tuning of a V4 set its input switches. It also agrees with register 0x05,
  // whose bits 5 and 6 the next list clears, as a plain R828D has them above 345 MHz.
  st.input = 0;
  // Registers 0x1d, 0x1c and 0x1a are each written twice with different values, so the entries
  // can't be merged or reordered.
  const BitWrite second[] = {{0x05, 0x00, 0x60}, {0x06, 0x00, 0x08}, {0x11, 0x38, 0x38},
                             {0x17, 0x30, 0x30}, {0x0a, 0x40, 0x60}, {0x1d, 0x00, 0x38},
                             {0x1c, 0x00, 0x04}, {0x06, 0x00, 0x40}, {0x1a, 0x30, 0x30},
                             {0x1d, 0x18, 0x38}, {0x1c, 0x24, 0x04}, {0x1e, 0x0e, 0x1f},
                             {0x1a, 0x20, 0x30}};
  return writeAll(st, second);
}

int start(r82xxState& st) {
  st.xtalCapSel = 4;
  // With the shadow zeroed, writeBlock finds a difference and sends the whole image, even when the
  // tuner is initialised again.
  std::memset(st.regs, 0, sizeof st.regs);
  int rc = writeBlock(st, kR82xxShadowStart, kInitImage, kR82xxNumRegs);
  if (rc < 0) return rc;
  rc = filterCalibrate(st);
  if (rc < 0) return rc;
  rc = systemSetup(st);
  // Set whatever systemSetup returned, so powerDown still writes the standby values afterwards.
  st.initDone = 1;
  return rc;
}

int setFreq(r82xxState& st, uint32_t freq) {
  bool v4 = zrtlIsDongleModel(st.dev, kBlogV4Manufacturer, kBlogV4Product);
  // On a V4, 7,100,000 Hz is tuned as 35,900,000 Hz; with an IF of 3.57 MHz, lo becomes 39,470,000
  // Hz.
  uint64_t tuneFreq = v4 && freq < kV4UpConverter ? uint64_t{freq} + kV4UpConverter : freq;
  uint64_t lo = tuneFreq + st.intFreq;
  int rc = selectBandFilters(st, lo);
  if (rc >= 0) rc = programPll(st, lo);
  // Without a lock the inputs stay as they are and the call still returns 0.
  if (rc >= 0 && st.hasLock) {
    if (v4) {
      // The board's HF up-converter, its notch filters and its three inputs
      // follow the frequency asked for, not the up-converted one.
      bool notch = freq <= 2'200'000 || (freq >= 85'000'000 && freq <= 112'000'000) ||
                   (freq >= 172'000'000 && freq <= 242'000'000);
      rc = writeBits(st, 0x17, notch ? 0x00 : 0x08, 0x08);
      uint8_t band = freq <= kV4UpConverter ? kHf : freq < 250'000'000 ? kVhf : kUhf;
      // The switches are written only when the band changes. Bits 5 and 6 of register 0x05 end up
      // as 0x20 for HF, 0x60 for VHF and 0x00 for UHF, and GPIO 5 is low only for HF.
      if (rc >= 0 && band != st.input) {
        st.input = band;
        rc = writeBits(st, 0x06, band == kHf ? 0x08 : 0x00, 0x08);
        if (rc >= 0) rc = zrtlSetGPIO(st.dev, 5, band != kHf);
        if (rc >= 0) rc = writeBits(st, 0x05, band == kVhf ? 0x40 : 0x00, 0x40);
        if (rc >= 0) rc = writeBits(st, 0x05, band == kUhf ? 0x00 : 0x20, 0x20);
      }
    } else if (st.cfg.chip == kR828D) {
      uint8_t input = freq <= 345'000'000 ? 0x60 : 0x00;
      if (input != st.input) {
        st.input = input;
        rc = writeBits(st, 0x05, input, 0x60);
      }
    }
  }
  if (rc < 0) zrtlLog(st.dev, "r82xx_set_freq: failed=" + std::to_string(rc), -1);
  return rc;
}

// gain is in tenths of a dB and is ignored when manual is 0.
int applyGain(r82xxState& st, int manual, int gain) {
  if (!manual) {
    const BitWrite autoGain[] = {{0x05, 0x00, 0x10}, {0x07, 0x10, 0x10}, {0x0c, 0x0b, 0x9f}};
    return writeAll(st, autoGain);
  }
  const BitWrite manualGain[] = {{0x05, 0x10, 0x10}, {0x07, 0x00, 0x10}};
  int rc = writeAll(st, manualGain);
  if (rc < 0) return rc;
  uint8_t data[4];
  rc = readStatus(st, data, 4);
  if (rc < 0) return rc;
  rc = writeBits(st, 0x0c, 0x08, 0x9f);
  if (rc < 0) return rc;
  int total = 0, lnaIndex = 0, mixIndex = 0;
  // Raises LNA and mixer in turn until the sum reaches the gain asked for. For 30 the sum runs 9,
  // 14, 27, 37, which leaves both indexes at 2. A gain of 0 or less leaves both at 0, and 15
  // rounds keep them within their four bits.
  for (int i = 0; i < 15; ++i) {
    if (total >= gain) break;
    total += kLnaSteps[++lnaIndex];
    if (total >= gain) break;
    total += kMixerSteps[++mixIndex];
  }
  rc = writeBits(st, 0x05, static_cast<uint8_t>(lnaIndex), 0x0f);
  if (rc < 0) return rc;
  return writeBits(st, 0x07, static_cast<uint8_t>(mixIndex), 0x0f);
}

// The IF the new bandwidth needs, or a negative code.
int applyBandwidth(r82xxState& st, uint32_t bw) {
  uint8_t reg0a, reg0b;
  if (bw > 7'000'000) {
    st.intFreq = 4'570'000;
    reg0a = 0x10;
    reg0b = 0x0b;
  } else if (bw > 6'000'000) {
    st.intFreq = 4'570'000;
    reg0a = 0x10;
    reg0b = 0x2a;
  } else if (bw > uint32_t(kIfLowPass[0] + 730'000)) {
    st.intFreq = 3'570'000;
    reg0a = 0x10;
    reg0b = 0x6b;
  } else {
    st.intFreq = 2'300'000;
    reg0a = 0x00;
    reg0b = 0xa0;
    uint32_t extra = 0;
    // Up to 2,430,000 Hz the filter is composed. For 2,400,000 both subtractions apply: bw falls
    // to 1,670,000, extra is 730,000 and i stops at 1, so reg0b is 0x8f and the IF is 3,030,000 -
    // 1,215,000 = 1,815,000 Hz.
    if (bw > uint32_t(kIfLowPass[0] + 350'000)) {
      bw -= 380'000;
      st.intFreq += 380'000;
      extra += 380'000;
      reg0b = 0x80;
    }
    if (bw > uint32_t(kIfLowPass[0])) {
      bw -= 350'000;
      st.intFreq += 350'000;
      extra += 350'000;
    } else {
      reg0b |= 0x40;
    }
    // bw is at most 1,700,000 by now, so the first entry matches and i - 1 is a valid index.
    int i = 0;
    while (i < 10 && uint32_t(kIfLowPass[i]) >= bw) ++i;
    reg0b = static_cast<uint8_t>(reg0b | (16 - i));
    st.intFreq -= (extra + kIfLowPass[i - 1]) / 2;
  }
  const BitWrite writes[] = {{0x0a, reg0a, 0x10}, {0x0b, reg0b, 0xef}};
  int rc = writeAll(st, writes);
  return rc < 0 ? rc : static_cast<int>(st.intFreq);
}

int powerDown(r82xxState& st) {
  // A tuner that never finished its start-up is left alone.
  if (!st.initDone) return 0;
  const std::pair<int, uint8_t> standby[] = {{0x06, 0xb1}, {0x05, 0xa0}, {0x07, 0x3a}, {0x08, 0x40},
                                             {0x09, 0xc0}, {0x0a, 0x36}, {0x0c, 0x35}, {0x0f, 0x68},
                                             {0x11, 0x03}, {0x17, 0xf4}, {0x19, 0x0c}};
  for (const auto& [reg, val] : standby) {
    int rc = writeOne(st, reg, val);
    if (rc < 0) return rc;
  }
  st.type = -1;
  return 0;
}

}  // namespace

// Needs dev->tunerType and the tuner clock set and the I²C repeater on, as zrtlOpen arranges. The
// addresses are those probeTuner found the chips at.
int r82xxInit(zrtlDevice* dev) {
  r82xxState& st = r82xxOf(dev);
  st.dev = dev;
  bool r828d = dev->tunerType == kTunerR828D;
  st.cfg.i2cAddr = r828d ? 0x74 : 0x34;
  st.cfg.chip = r828d ? kR828D : kR820T;
  st.cfg.xtal = zrtlCorrectedTunerClock(dev);
  st.cfg.maxI2cMsgLen = 8;
  st.cfg.usePredetect = 0;
  return start(st);
}

int r82xxExit(zrtlDevice* dev) { return powerDown(r82xxOf(dev)); }

int r82xxSetFreq(zrtlDevice* dev, uint32_t hz) { return setFreq(r82xxOf(dev), hz); }

int r82xxSetBW(zrtlDevice* dev, uint32_t hz) {
  int r = applyBandwidth(r82xxOf(dev), hz);
  if (r < 0) return r;
  // The demodulator has to follow the tuner's new IF, and the oscillator sits at frequency plus
  // IF, so the dongle is tuned again afterwards.
  r = zrtlSetIFFreq(dev, r);
  if (r) return r;
  // A dongle that was never tuned has nothing to tune back to.
  return dev->centerFreq ? zrtlsetFreq(dev, dev->centerFreq) : 0;
}

int r82xxSetGain(zrtlDevice* dev, int tenthsDb) { return applyGain(r82xxOf(dev), 1, tenthsDb); }

// Switching to manual starts at gain 0 until r82xxSetGain is called.
int r82xxSetGainMode(zrtlDevice* dev, int manual) { return applyGain(r82xxOf(dev), manual, 0); }
