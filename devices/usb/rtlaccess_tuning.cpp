// The RTL2832U access layer: tuning, sample rate, ppm correction, offset
// tuning, direct sampling, gains and the tuner table.
#include <cmath>
#include <limits>

#include "devices/usb/rtlaccess.h"
#include "devices/usb/rtlregs.h"

using namespace rtlregs;

// The empty rows 2 to 4 keep the enum's values usable as the index, since it jumps from 1 to 5.
// Operations can be null, as in those rows and for setIFGain on the R82xx rows, so callers test
// the pointer first.
const zrtlTunerOps kZrtlTuners[7] = {
    {},  // none detected
    {e4000Init, e4000Exit, e4000SetFreq, e4000SetBW, e4000SetGain, e4000SetIFGain, e4000SetGainMode},
    {},
    {},
    {},
    {r82xxInit, r82xxExit, r82xxSetFreq, r82xxSetBW, r82xxSetGain, nullptr, r82xxSetGainMode},
    {r82xxInit, r82xxExit, r82xxSetFreq, r82xxSetBW, r82xxSetGain, nullptr, r82xxSetGainMode},
};

namespace {

// Fixed-point scales: 2^22 for the IF and the resampler ratio, 2^24 for the ppm correction.
constexpr double kTwoPow22 = 4194304.0;
constexpr double kTwoPow24 = 16777216.0;

// Every call into the tuner goes through the demodulator's I²C repeater.
template <class Call>
int viaRepeater(zrtlDevice* dev, Call call) {
  setI2cRepeater(dev, true);
  int r = call();
  // Switched off again whatever the call returned; the result is the call's alone.
  setI2cRepeater(dev, false);
  return r;
}

bool isR82xx(const zrtlDevice* dev) { return dev->tunerType == kTunerR820T || dev->tunerType == kTunerR828D; }

}  // namespace

namespace rtlregs {

int correctedClocks(const zrtlDevice* dev, uint32_t* rtl, uint32_t* tuner) {
  // Only the demodulator clock is tested: an unset tuner clock comes back as 0 with a result of 0.
  if (!dev || !dev->rtlClock) return -1;
  // At 28.8 MHz, 10 ppm raises the clock by about 288 Hz.
  double f = dev->ppm / 1e6 + 1.0;
  if (rtl) *rtl = static_cast<uint32_t>(f * dev->rtlClock);
  if (tuner) *tuner = static_cast<uint32_t>(f * dev->tunerClock);
  return 0;
}

int setSampleFreqCorrection(zrtlDevice* dev, int ppm) {
  // The correction is a signed 14-bit number in units of 2^-24, enough for about ±488 ppm. 10 ppm
  // gives -167, or 0xff59: 0x59 goes to 0x3f and 0x3f to 0x3e.
  auto offs = static_cast<int16_t>(static_cast<int>(-ppm * kTwoPow24 / 1e6));
  int r = demodWrite(dev, 1, 0x3f, static_cast<uint16_t>(offs & 0xff), 1);
  r |= demodWrite(dev, 1, 0x3e, static_cast<uint16_t>((offs >> 8) & 0x3f), 1);
  return r;
}

}  // namespace rtlregs

uint32_t zrtlCorrectedTunerClock(const zrtlDevice* dev) {
  uint32_t t = 0;
  return correctedClocks(dev, nullptr, &t) ? 0 : t;
}

int zrtlSetIFFreq(zrtlDevice* dev, int64_t hz) {
  uint32_t rtl = 0;
  if (correctedClocks(dev, &rtl, nullptr) || rtl == 0) return -2;
  // The IF is written negated as a 22-bit fraction of the corrected clock. 3,570,000 Hz at 28.8
  // MHz gives -519,918, written as 0x38, 0x11, 0x12. The masks drop higher bits, so frequencies a
  // whole clock apart program the same value.
  auto value = static_cast<int32_t>(static_cast<double>(-hz) * kTwoPow22 / rtl);
  int r = demodWrite(dev, 1, 0x19, static_cast<uint16_t>((value >> 16) & 0x3f), 1);
  r |= demodWrite(dev, 1, 0x1a, static_cast<uint16_t>((value >> 8) & 0xff), 1);
  r |= demodWrite(dev, 1, 0x1b, static_cast<uint16_t>(value & 0xff), 1);
  return r;
}

int zrtlsetFreq(zrtlDevice* dev, uint64_t hz) {
  if (!dev) return -1;
  // The tuners and the IF are programmed in 32 bits: a higher frequency
  // would tune somewhere else entirely.
  if (hz > std::numeric_limits<uint32_t>::max() || (!dev->directMode && hz < dev->offsetHz)) {
    // In tuner mode the offset is subtracted below, and a frequency under it would wrap round to
    // nearly 2^32.
    zrtlLog(dev, "zrtlsetFreq: " + std::to_string(hz) + " Hz does not fit the tuner's 32 bits, refused", -1);
    return -1;
  }
  int r = -1;
  if (dev->directMode) {
    // Without the tuner in the path, the demodulator's IF does the whole tuning.
    r = zrtlSetIFFreq(dev, static_cast<int64_t>(hz));
  } else if (dev->tuner && dev->tuner->setFreq) {
    r = viaRepeater(dev, [&] { return dev->tuner->setFreq(dev, static_cast<uint32_t>(hz - dev->offsetHz)); });
  }
  // After a failure the centre is 0, which zrtlsetFreqCorrection takes as untuned, so it does not
  // retune.
  dev->centerFreq = r ? 0 : static_cast<uint32_t>(hz);
  return r;
}

uint32_t zrtlGetCenterFreq(zrtlDevice* dev) { return dev ? dev->centerFreq : 0; }

int zrtlsetFreqCorrection(zrtlDevice* dev, int ppm) {
  if (!dev) return -1;
  if (dev->ppm == ppm) return -2;
  // Stored before the clocks are computed, because correctedClocks reads it from the handle.
  dev->ppm = ppm;
  int r = setSampleFreqCorrection(dev, ppm);
  uint32_t tunerClock = 0;
  if (correctedClocks(dev, nullptr, &tunerClock)) return -3;
  // Both driver states hold their own reference clock. They are updated before the retune below,
  // so that it works with the corrected one.
  dev->e4k.pll.fosc = tunerClock;
  dev->r82xx.cfg.xtal = tunerClock;
  if (dev->centerFreq) r |= zrtlsetFreq(dev, dev->centerFreq);
  return r;
}

int zrtlGetTunerType(zrtlDevice* dev) { return dev ? dev->tunerType : kTunerNone; }

int zrtlsetBW(zrtlDevice* dev, uint32_t hz) {
  if (!dev || !dev->tuner) return -1;
  if (!dev->tuner->setBW) return 0;
  int r = viaRepeater(dev, [&] { return dev->tuner->setBW(dev, hz ? hz : dev->sampleRate.load()); });
  // The request is kept, not the width applied: a stored 0 makes zrtlsetSampleRate go on following
  // the rate.
  if (r == 0) dev->tunerBandwidth = hz;
  return r;
}

int zrtlsetGain(zrtlDevice* dev, int tenthsDb) {
  if (!dev) return -1;
  int r = 0;
  if (dev->tuner && dev->tuner->setGain) r = viaRepeater(dev, [&] { return dev->tuner->setGain(dev, tenthsDb); });
  dev->tunerGain = r ? 0 : tenthsDb;
  return r;
}

int zrtlsetGainMode(zrtlDevice* dev, int manual) {
  if (!dev) return -1;
  if (!dev->tuner || !dev->tuner->setGainMode) return 0;
  return viaRepeater(dev, [&] { return dev->tuner->setGainMode(dev, manual); });
}

bool zrtlSampleRateAccepted(uint64_t hz) {
  // The resampler cannot reach the gap between these ranges cleanly.
  return (hz > 225'000 && hz <= 300'000) || (hz > 900'000 && hz <= 3'200'000);
}

int zrtlsetSampleRate(zrtlDevice* dev, uint32_t hz) {
  if (!dev) return -1;
  if (!zrtlSampleRateAccepted(hz)) return -19;
  // The mask clears the two low bits and bit 28. 250,000 Hz at 28.8 MHz gives 0x1ccccccc, written
  // as 0x0ccccccc. The ppm value is left out here because setSampleFreqCorrection applies it
  // separately.
  auto ratio = static_cast<uint32_t>(dev->rtlClock * kTwoPow22 / hz) & 0x0ffffffcu;
  // Bit 28 is restored from bit 27. At 28.8 MHz the lower range of rates has both bits set and the
  // upper range has neither, so this gives back the full ratio for both.
  uint32_t realRatio = ratio | ((ratio & 0x08000000u) << 1);
  // The rate the rounded ratio really yields, which can differ slightly from the request.
  dev->sampleRate = static_cast<uint32_t>(dev->rtlClock * kTwoPow22 / realRatio);
  if (dev->tuner && dev->tuner->setBW) {
    uint32_t bw = dev->tunerBandwidth ? dev->tunerBandwidth : dev->sampleRate.load();
    viaRepeater(dev, [&] { return dev->tuner->setBW(dev, bw); });
  }
  int r = demodWrite(dev, 1, 0x9f, static_cast<uint16_t>(ratio >> 16), 2);
  r |= demodWrite(dev, 1, 0xa1, static_cast<uint16_t>(ratio & 0xffff), 2);
  r |= setSampleFreqCorrection(dev, dev->ppm);
  // Soft reset of the demodulator.
  r |= demodWrite(dev, 1, 0x01, 0x14, 1);
  r |= demodWrite(dev, 1, 0x01, 0x10, 1);
  // The offset is a share of the sample rate, so a new rate needs a new offset, IF and bandwidth.
  if (dev->offsetHz) zrtlsetOffsetTuning(dev, 1);
  return r;
}

uint32_t zrtlGetSampleRate(zrtlDevice* dev) { return dev ? dev->sampleRate.load() : 0; }

int zrtlsetOffsetTuning(zrtlDevice* dev, int on) {
  if (!dev) return -1;
  if (isR82xx(dev)) return -2;
  if (dev->directMode) return -3;
  // The ratio is kept within 0..100, so the IF stays below half the rate.
  uint64_t halfRate = dev->sampleRate / 2;
  // At 2,400,000 Hz and 50 percent the offset is 600,000 Hz. The tuner then sits that far below
  // the requested frequency and the demodulator's IF makes up the difference.
  dev->offsetHz = on ? static_cast<uint32_t>(halfRate * dev->offsetTuningRatio / 100) : 0;
  int r = zrtlSetIFFreq(dev, dev->offsetHz);
  if (dev->tuner && dev->tuner->setBW) {
    uint32_t bw = on ? 2 * dev->offsetHz : (dev->tunerBandwidth ? dev->tunerBandwidth : dev->sampleRate.load());
    viaRepeater(dev, [&] { return dev->tuner->setBW(dev, bw); });
  }
  // Retunes because zrtlsetFreq subtracts the new offset. An untuned dongle, with centre 0, is
  // passed over.
  if (dev->centerFreq > dev->offsetHz) r |= zrtlsetFreq(dev, dev->centerFreq);
  return r;
}

int zrtlGetOffsetTuning(zrtlDevice* dev) {
  if (!dev) return -1;
  return dev->offsetHz ? 1 : 0;
}

int zrtlsetOffsetTuningRatio(zrtlDevice* dev, int percent) {
  if (!dev) return -1;
  // Takes effect at the next zrtlsetOffsetTuning, or at a rate change while an offset is active.
  dev->offsetTuningRatio = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  return 0;
}

int zrtlSetDirectSampling(zrtlDevice* dev, int mode) {
  if (!dev) return -1;
  if (mode < 0 || mode > 2) return -19;
  int r = 0;
  if (mode) {
    if (dev->tuner && dev->tuner->exit) r |= viaRepeater(dev, [&] { return dev->tuner->exit(dev); });
    r |= demodWrite(dev, 0, 0x06, mode == 1 ? 0x80 : 0x90, 1);  // ADC-I or ADC-Q datapath
    r |= demodWrite(dev, 0, 0x08, 0x4d, 1);
    r |= demodWrite(dev, 1, 0x15, 0x00, 1);  // no spectrum inversion
    r |= demodWrite(dev, 1, 0xb1, 0x1a, 1);  // zero-IF off
  } else {
    if (dev->tuner && dev->tuner->init) r |= viaRepeater(dev, [&] { return dev->tuner->init(dev); });
    r |= demodWrite(dev, 0, 0x06, 0x80, 1);
    if (isR82xx(dev)) {
      // The R82xx delivers a low IF with an inverted spectrum. The other branch works at zero IF
      // and switches that mode back on.
      r |= zrtlSetIFFreq(dev, 3'570'000);
      r |= demodWrite(dev, 1, 0x15, 0x01, 1);
    } else {
      r |= zrtlSetIFFreq(dev, 0);
      r |= demodWrite(dev, 0, 0x08, 0xcd, 1);
      r |= demodWrite(dev, 1, 0xb1, 0x1b, 1);
    }
  }
  // Set before the retune, since zrtlsetFreq chooses between tuner and IF by this field.
  dev->directMode = mode;
  // Back on the tuner, a dongle that was never tuned stays untuned.
  if (mode || dev->centerFreq) r |= zrtlsetFreq(dev, dev->centerFreq);
  return r;
}

int zrtlGetDirectSampling(zrtlDevice* dev) { return dev ? dev->directMode : -1; }

int zrtlSetAGCMode(zrtlDevice* dev, int on) {
  if (!dev) return -1;
  // If the gain reset fails, the AGC register is left untouched.
  if (zrtlResetDemodGain(dev)) return -1;
  return demodWrite(dev, 0, 0x19, on ? 0x25 : 0x05, 1);
}

uint32_t zrtlGetTunerClock(zrtlDevice* dev) { return zrtlCorrectedTunerClock(dev); }
