/*
 * Turns the generator settings, the pressed tone buttons and a plan into one block of IQ samples
 * and sends it to the TX device. buildTXBuffer does the checks and brings both side offsets into
 * their limits; build then sizes the block, has the device create its buffer, fills the samples
 * and sends them. Tone types go through writeTones, which calls the replaceable writeTone once per
 * pressed button, while DC and NPR noise are filled in directly. The clamped offsets are written
 * back to the settings, so the tones and notches computed afterwards use the corrected values.
 */
#include "gen/txbufferbuilder.h"

#include <algorithm>
#include <random>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "base/levellog.h"
#include "devices/sdrdevice.h"

using namespace txsynth;

TXBufferBuilder::TXBufferBuilder(MainSettings& s, DeviceRole tx, LogFn log)
    : s_(s), tx_(tx), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string& t, const std::string& d, int l) { mainLevelLog().traceLog(t, d, l); };
  // These default functions capture this, so they stay bound to the object they were created in.
  writeTone = [this](std::span<IQ> b, const Tone& t, bool acc) { return createTone(b, t, acc, log_); };
  txRate = [this](int64_t& rate) {
    sdrdevice* d = tx_;
    return d ? d->get_sampling_frequency(rate, true) : -1;
  };
  noiseSeed = [] {
    static std::mt19937 g{std::random_device{}()};
    return std::uniform_int_distribution<uint32_t>(10000, 99998)(g);
  };
}

int TXBufferBuilder::clampOffset(int& offset) {
  sdrdevice* d = tx_;
  if (!d) return -1;
  int64_t fs = 0;
  if (txRate(fs) != 0) return -1;
  // The limits follow the modulation type stored in the settings, not the type passed to
  // buildTXBuffer. On the failure returns above, the offset keeps its old value.
  offset = toneOffsetLimits(s_.gen().typeomod, s_.gen().dGENModToneHz, fs, s_.gen().fCWMSPSDiv, s_.gen().lowminOffCGEN,
                            s_.gen().highminOffCGEN)
               .clamp(offset);
  return 0;
}

int TXBufferBuilder::clampFMinusOffCGEN() { return clampOffset(s_.gen().FMinusOffCGEN); }
int TXBufferBuilder::clampFPlusOffCGEN() { return clampOffset(s_.gen().FPlusOffCGEN); }

int TXBufferBuilder::cwBufferSize(const sdrdevice& d) const {
  // One period of highminOffCGEN at the highest rate: 20,000,000 / 1000 gives 20,000 samples, so a
  // 1000 Hz tone completes exactly one cycle. The max keeps a zero setting from dividing by zero.
  return static_cast<int>(d.maxSamplingRate / std::max(1, s_.gen().highminOffCGEN));
}

int TXBufferBuilder::buildTXBuffer(int type, const Plan& plan) {
  sdrdevice* d = tx_;
  if (!d) return -1;
  if (d->TXBufReady()) return 0;
  int64_t fs = 0;
  if (txRate(fs) != 0) return -1;
  if (clampFMinusOffCGEN() != 0 || clampFPlusOffCGEN() != 0) return -1;
  // At least one button must be pressed for every type, the carrier included; writeTones relies on
  // this when it divides by the button count.
  if (buttons.pressed() == 0) return -1;
  if (type == kExtFile) return 0;
  bool created = false;
  const int r = build(type, plan, *d, fs, created);
  // The created flag separates failures before the device had a buffer from those after it, since
  // both return -1.
  if (r != 0 && created) d->destroyTXbuf();
  return r;
}

int TXBufferBuilder::build(int type, const Plan& plan, sdrdevice& d, int64_t fs, bool& created) {
  int n = 0;
  if (type == kCW || type == kDC || type == kCarrier)
    n = cwBufferSize(d);
  else if (isModulatedTone(type))
    n = calcModTXBufferSize(s_.gen().dGENModToneHz, fs, std::max(1, s_.gen().fCWMSPSDiv), log_);
  else if (type == kNPR)
    n = kNPRSamples;
  else
    return -1;
  if (n <= 0) return -1;
  std::vector<IQ> main;
  // Noise is built in the member so that nprBuffer() can still show it after the send; other types
  // use a local block.
  std::vector<IQ>& out = type == kNPR ? npr_ : main;
  out.assign(static_cast<size_t>(n), IQ{});
  std::vector<IQ> second;
  if (plan.subMode != 0) second.assign(static_cast<size_t>(n), IQ{});
  // From here on the device holds a buffer: every failure destroys it
  // (buildTXBuffer), or the next carrier-on would find it "ready" and send
  // nothing.
  if (d.createTXbuf(n, true) != 0) return -1;
  created = true;

  const int fullScale = d.TXFullScale;
  if (type == kDC) {
    // For a full scale of 256 the level is trunc(90.5) = 90, giving I = 90 and Q = -90.
    const double l = dcLevel(fullScale);
    std::fill(out.begin(), out.end(), IQ{l, -l});
  } else if (type == kNPR) {
    NPRNoise noise;
    // The fallback reads the modulation tone setting as kHz, as toneOffsetLimits does for NPR.
    noise.rate = plan.nprRate > 0 ? plan.nprRate : static_cast<int64_t>(s_.gen().dGENModToneHz * 1000);
    noise.fullScale = fullScale;
    noise.lowPassPercent = s_.gen().dGENModToneAmpNPR;
    noise.minus = buttons.minus;
    noise.centre = buttons.centre;
    noise.plus = buttons.plus;
    noise.minusLevel = s_.gen().FMinusLevelGEN;
    noise.centreLevel = s_.gen().FCenterLevelGEN;
    noise.plusLevel = s_.gen().FPlusLevelGEN;
    noise.minusOffset = s_.gen().FMinusOffCGEN;
    noise.plusOffset = s_.gen().FPlusOffCGEN;
    noise.seed1 = noiseSeed();
    noise.seed2 = noiseSeed();
    noise.build(out);
  } else {
    const bool longBuild = n > kNPRSamples;
    if (longBuild) bufferWait.emit({true, kWaitText});
    const int r = writeTones(type, plan, fullScale, fs, out);
    // Emitted before the result is checked, so a failed build also ends the wait notice.
    if (longBuild) bufferWait.emit({false, {}});
    if (r != 0) return -1;
  }
  if (!second.empty() && type != kExtFile) std::copy(out.begin(), out.end(), second.begin());

  const bool twoChannels = plan.subMode == 2 && d.getTXChannels() > 1;
  const int r = twoChannels ? d.sendIQCh2nd(out, second) : d.sendIQ(out);
  return r < 0 ? -1 : 0;
}

// Tones in the order minus, centre, plus, each at its share of the full
// scale; the first one written overwrites, the others add.
int TXBufferBuilder::writeTones(int type, const Plan& plan, int fullScale, int64_t fs, std::span<IQ> main) {
  // Dividing by twice the button count keeps the summed peaks within half the full scale: with 256
  // and three tones at 100 %, each gets trunc(255 / 6) = 42, together 126.
  const int v = 2 * buttons.pressed();
  const double mf = type == kCW || type == kCarrier ? 0 : s_.gen().dGENModToneHz;
  if (type == kCarrier) {
    const Tone t{plan.centreHz, 0, 0, kCW, fs, (fullScale - 1) / 2, plan.side};
    return writeTone(main, t, false) == 0 ? 0 : -1;
  }
  struct Slot {
    bool on;
    int64_t f;
    int level;
  };
  // A minus offset that reaches the centre frequency leaves a tone below 1 Hz, which createTone
  // rejects, failing the whole build.
  const Slot slots[] = {{buttons.minus, int64_t{plan.centreHz} - s_.gen().FMinusOffCGEN, s_.gen().FMinusLevelGEN},
                        {buttons.centre, plan.centreHz, s_.gen().FCenterLevelGEN},
                        {buttons.plus, int64_t{plan.centreHz} + s_.gen().FPlusOffCGEN, s_.gen().FPlusLevelGEN}};
  bool accumulate = false;
  for (const Slot& sl : slots) {
    if (!sl.on) continue;
    const int amp = static_cast<int>(static_cast<double>(fullScale - 1) / v * 0.01 * sl.level);
    // AM and ASK swing around the tone's own amplitude, so a depth of 100 %
    // reaches zero and never below at any level.
    double msf = 0;
    switch (type) {
      case kFMNarrow:
        msf = s_.gen().dGENModToneAmpNFM;
        break;
      case kFMWide:
        msf = s_.gen().dGENModToneAmpWFM * 1000;
        break;
      case kAM:
        // Half the swing: amplitude 100 at 50 % depth gives 25, and createTone then moves the
        // envelope between 50 and 100.
        msf = amp / 2.0 * 0.01 * s_.gen().dGENModToneAmpAM;
        break;
      case kASK:
        msf = amp / 2.0 * 0.01 * s_.gen().dGENModToneAmpASK;
        break;
      case kFSK:
        msf = s_.gen().dGENModToneAmpFSK * 1000;
        break;
      default: break;
    }
    const Tone t{sl.f, msf, mf, type, fs, amp, plan.side};
    if (writeTone(main, t, accumulate) != 0) return -1;
    accumulate = true;
  }
  return 0;
}
