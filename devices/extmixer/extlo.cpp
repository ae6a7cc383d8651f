/*
 * Gives the external-mixer devices one way to build, prepare, tune and switch the device that
 * feeds a mixer's LO port. build turns the owner's context into one for the LO model; once the
 * device is connected, prepare sets its level and, for a radio, starts the tone. The tone's offset
 * and side live in the caller: prepare fills them in, and tune reads them and may flip the side.
 * The remaining functions work out harmonic orders and the frequency limits at the mixer's RF
 * port.
 */
#include "devices/extmixer/extlo.h"

#include <algorithm>
#include <string>

#include "devices/deviceregistry.h"
#include "devices/sdrdevice.h"
#include "devices/hfactortab.h"

namespace extlo {

namespace {

enum class LOKind { none, radio, analyser, synthesizer, gpib };

// The kind decides which context fields loContext fills in; a model that falls to the default is
// refused there, and so by build.
LOKind kindOf(int32_t model) {
  switch (model) {
    case 0: case 18: case 19: case 23: case 25: case 30: return LOKind::radio;
    case 2: case 3: case 4: case 5: case 7: case 10: return LOKind::analyser;
    case 21: case 22: case 36: case 43: case 47: return LOKind::synthesizer;
    case 38: case 39: case 40: case 46: return LOKind::gpib;
    default: return LOKind::none;
  }
}

void logOwner(sdrdevice& owner, const std::string& text, const std::string& detail, int level) {
  owner.deviceLog(owner.getModelName() + text, detail, level);
}

}  // namespace

std::unique_ptr<sdrdevice> buildFromRegistry(const DeviceContext& lo) {
  const DeviceRegistration* row = registration(lo.model);
  return row && row->built() ? row->build(lo) : nullptr;
}

bool loContext(const DeviceContext& owner, const Identity& lo, DeviceContext& c) {
  const LOKind kind = kindOf(lo.model);
  if (kind == LOKind::none) return false;
  // Starts from a default context, so the LO device inherits only the owner's fields copied below.
  // On refusal c has not been touched.
  c = DeviceContext{};
  c.model = lo.model;
  c.role = owner.role;
  c.configNumber = owner.configNumber;
  c.logSink = owner.logSink;
  c.descriptor = lo.deviceDesc;
  c.connectionOverride = lo.connectionOverride;
  c.xoCorrection = lo.hzCorr;
  // An LO only transmits, straight at its own frequency.
  c.rxConverter = c.txConverter = 0;
  c.usedAsRX = false;
  c.usedAsTX = true;
  c.realTime = c.autoCalib = c.harmonicMode = false;
  switch (kind) {
    case LOKind::radio:
      c.refFrequency = lo.refFrequency;
      c.waIioWriteDouble = false;
      c.consoleUser = owner.consoleUser;
      c.consolePw = owner.consolePw;
      c.logFilePath = owner.logFilePath;
      // Overrides the false set above: of the LO kinds, only a radio takes over the owner's
      // setting.
      c.autoCalib = owner.autoCalib;
      c.fdisconnectedTXAttn = owner.fdisconnectedTXAttn;
      c.rxChannel = c.txChannel = 1;
      c.transceiverType = 0;
      c.iioBackend = owner.iioBackend;
      break;
    case LOKind::synthesizer:
      c.refFrequency = lo.refFrequency;
      c.txMultiplier = 1;
      break;
    case LOKind::analyser:
    case LOKind::gpib:
    case LOKind::none:
      break;
  }
  return true;
}

std::unique_ptr<sdrdevice> build(const DeviceContext& owner, const Identity& lo, const Builder& builder) {
  DeviceContext c;
  // Calling an empty std::function would throw, so an empty builder yields null like an unsuitable
  // model does.
  if (!builder || !loContext(owner, lo, c)) return nullptr;
  return builder(c);
}

int applyTone(sdrdevice& lo, int32_t toneOffset, int32_t toneSide) {
  // Phases in millidegrees: I leads Q for a tone above the carrier.
  return toneSide == 0 ? lo.setCW(toneOffset, 90000, 0, 1.0, 1.0) : lo.setCW(toneOffset, 0, 90000, 1.0, 1.0);
}

int prepare(sdrdevice& owner, sdrdevice& lo, const Preparation& p, int32_t& toneOffset, int32_t& toneSide) {
  if (lo.hasTXAtt()) {
    // TXLevelAt0dB is the output at setting 0, so a wanted -10 dBm on a device that gives 5 dBm
    // there needs -15. If TXAttMin is -12, then -12 is sent and logged, and preparation goes on.
    double att = p.txAtt - lo.TXLevelAt0dB;
    if (att < lo.TXAttMin) {
      att = lo.TXAttMin;
      logOwner(owner, " setTXAtt too low, leveled to ", std::to_string(att), 10);
    } else if (att > lo.TXAttMax) {
      att = lo.TXAttMax;
      logOwner(owner, " setTXAtt too high, leveled to ", std::to_string(att), 10);
    }
    const int r = lo.setTXAtt(att);
    if (r != 0) return r;
  }
  // Devices outside the SDR category put out the LO frequency itself, so no tone is set up and the
  // caller's offset and side stay as passed in.
  if (lo.getDeviceCategory() != kCategorySDR) return p.fixedLO ? lo.setfLOTX(p.fixedLOFrequency) : 0;
  if (!lo.hasTXModulation() || !lo.hasFixedValueDDS()) {
    logOwner(owner, p.noDDSText, std::to_string(p.noDDSDetail), -1);
    return p.noDDSCode;
  }
  int r = lo.set_sampling_frequency(p.fSamplingGEN, 1);
  if (r != 0) return r;
  if ((r = lo.set_rf_bandwidth(p.fSamplingGEN / 2, true)) != 0) return r;
  int64_t rate = 0;
  if ((r = lo.get_sampling_frequency(rate, true)) != 0) return r;
  // A divider below 1 in the settings would divide by zero.
  toneOffset = static_cast<int32_t>(rate / std::max<int32_t>(1, p.fCWMSPSDiv));
  toneSide = lo.fGEN - toneOffset < lo.fminTX ? 1 : 0;
  if ((r = applyTone(lo, toneOffset, toneSide)) != 0) return r;
  // With a fixed LO of 1 GHz and a 240 kHz offset, side 0 puts the carrier at 999.76 MHz and side
  // 1 at 1000.24 MHz; the tone lands on 1 GHz either way.
  return p.fixedLO ? lo.setfLOTX(p.fixedLOFrequency - signedOffset(toneOffset, toneSide)) : 0;
}

int followToneSide(sdrdevice& lo, int64_t loFreq, int32_t toneOffset, int32_t& toneSide) {
  const bool carrierBelowMinimum = loFreq - toneOffset < lo.fminTX;
  const int32_t side = carrierBelowMinimum ? 1 : 0;
  // While the side stays the same the tone is left running, so ordinary tuning steps do not
  // interrupt it.
  if (side == toneSide) return 0;
  toneSide = side;
  int r = lo.donoffCW(false);
  if (r != 0) return r;
  if ((r = applyTone(lo, toneOffset, toneSide)) != 0) return r;
  return lo.donoffCW(true);
}

// The side must be settled before the carrier is computed, since signedOffset depends on it. With
// fminTX 70 MHz, loFreq 70.1 MHz and a 240 kHz offset, a carrier at 69.86 MHz would be too low, so
// the side becomes 1 and the carrier goes to 70.34 MHz.
int tune(sdrdevice& lo, int64_t loFreq, int32_t toneOffset, int32_t& toneSide) {
  int r = 0;
  if (lo.getDeviceCategory() == kCategorySDR && (r = followToneSide(lo, loFreq, toneOffset, toneSide)) != 0)
    return r;
  return lo.setfLOTX(loFreq - signedOffset(toneOffset, toneSide));
}

int switchOutput(sdrdevice* lo, bool on) {
  if (!lo || !lo->isConnected() || !lo->canTX()) return -1;
  const int r = lo->donoffCW(on);
  if (r != 0) return r;
  return on ? lo->startTX() : lo->stopTX();
}

std::string descriptionOf(sdrdevice* lo) { return lo && lo->isConnected() ? lo->getCDeviceDesc() : std::string(); }

int32_t modelOf(sdrdevice* lo) { return lo && lo->isConnected() ? lo->getModelIndex() : -1; }

// Without table rows the three values are equal, so the limits rest on the configured order alone.
// A setting of 3 with a table from 2 to 6 keeps order 3 until orderAt picks another, while the
// limits span 2 to 6.
Orders ordersOf(int32_t setting, const HFactorTab* table) {
  Orders o;
  // An order below 1 would divide by zero.
  o.order = o.min = o.max = std::max(1, setting);
  if (table && table->count() > 0) {
    o.min = std::max(1, table->minOrder);
    o.max = std::max(1, table->maxOrder);
  }
  return o;
}

int32_t orderAt(const HFactorTab* table, int64_t f, int32_t current) {
  if (!table || table->count() == 0) return current;
  return std::max(1, table->getHarmonic(f));
}

// A down-converter subtracts the LO, so the highest LO gives the lowest output. With an LO of 1 to
// 4 GHz, orders 1 to 2 and rf 10 GHz, converting up reaches 11 to 18 GHz and converting down 2 to
// 9 GHz.
Limits txRFLimits(int64_t loMin, int64_t loMax, int64_t rf, const Orders& o, bool up) {
  if (up) return {loMin * o.min + rf, loMax * o.max + rf};
  return {std::max(kRFFloor, rf - loMax * o.max), rf - loMin * o.min};
}

// The setfLOTX of the mixer devices checks against fminTX and fmaxTX, so once this has run they
// take frequencies at the mixer's RF port.
void setTXLimits(sdrdevice& d, const Limits& l) {
  d.fminTX = d.fminTXTSA = d.fminGEN = l.min;
  d.fmaxTX = d.fmaxTXTSA = d.fmaxGEN = l.max;
  d.deviceLog("MINFREQLOTX,MAXFREQLOTX", "", 0);
  d.deviceLog(std::to_string(l.min), std::to_string(l.max), 20);
}

// Both bounds count as inside the range.
bool inRange(sdrdevice& owner, const char* outOfRange, int64_t f, int64_t min, int64_t max) {
  if (f >= min && f <= max) return true;
  logOwner(owner, outOfRange, std::to_string(f), -1);
  owner.deviceLog(std::to_string(min), std::to_string(max), -1);
  return false;
}

}  // namespace extlo
