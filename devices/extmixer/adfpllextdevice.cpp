/*
 * Puts an external mixer behind a synthesizer board by parking the board at RFFreq_LOTX and tuning
 * a second device as the mixer's LO. The constructor builds that device unless the LO is shared,
 * and connect opens and prepares it before the board. Until connect clears txDirect, which it does
 * for a tunable LO only, setfLOTX goes straight to the board. After that, setfLOTX turns the port
 * frequency into an LO frequency kept in lastLOTX, from which getTXConverter derives the current
 * offset.
 */
#include "devices/extmixer/adfpllextdevice.h"

#include <algorithm>

#include "devices/hfactortab.h"

namespace {

std::string num(int64_t v) { return std::to_string(v); }

int32_t atLeastOne(int32_t v) { return v < 1 ? 1 : v; }

// The board's own converter: LO times order with a fixed LO, positive when
// the mixer converts up; none while the LO is tuned.
DeviceContext boardContext(const DeviceContext& c) {
  DeviceContext b = c;
  const int64_t offset = c.loTX.fixedLOFrequency * atLeastOne(c.loTX.hfactor);
  // A fixed LO of 5 GHz at order 2 gives +10 GHz when the mixer converts up and -10 GHz when it
  // converts down.
  b.txConverter = c.loTX.fixedLO ? (c.loTX.upconversion ? offset : -offset) : 0;
  b.paired = nullptr;
  return b;
}

}  // namespace

ADFPLLextdevice::ADFPLLextdevice(const DeviceContext& c, const extlo::Builder& buildLO)
    : ADFPLLdevice(boardContext(c)) {
  const LOTXBlock& tx = c.loTX;
  hfactorTabTX = static_cast<const HFactorTab*>(c.hFactorTXMixerTab);
  RFFreq_LOTX = tx.rfFreq;
  const extlo::Orders orders = extlo::ordersOf(tx.hfactor, hfactorTabTX);
  hfactor_LOTX = orders.order;
  hfactorMin_LOTX = orders.min;
  hfactorMax_LOTX = orders.max;
  txAtt_LOTX = tx.txAtt;
  upconversion_LOTX = tx.upconversion;
  FixedLO_LOTX = tx.fixedLO;
  FixedLOFrequency_LOTX = tx.fixedLOFrequency;
  shared_LORXTX = tx.shared;
  fSamplingGENTX = tx.fSamplingGEN;
  fCWMSPSDivTX = tx.fCWMSPSDiv;
  // A stored multiplier of 0 means none; the limits need it before the
  // first tuning.
  TXMultiplier = atLeastOne(c.txMultiplier);
  // With a shared LO loDevice stays null, so connect, startTX and stopTX test shared_LORXTX before
  // they use it.
  if (!shared_LORXTX)
    loDevice = extlo::build(c, {tx.deviceDesc, tx.connectionOverride, tx.hzCorr, tx.refFrequency, tx.subModel},
                            buildLO);
}

ADFPLLextdevice::~ADFPLLextdevice() { loDevice.reset(); }

void ADFPLLextdevice::trace(const char* text, const std::string& detail, int level) {
  deviceLog(getModelName() + text, detail, level);
}

std::string ADFPLLextdevice::getModelName() { return ADFPLLdevice::getModelName() + " + EXTTXMixer"; }

int ADFPLLextdevice::connect() {
  if (shared_LORXTX) return ADFPLLdevice::connect();
  if (!loDevice) {
    trace(" no LO TX EXT device for its model", "", -1);
    return kNoLODevice;
  }
  int r = loDevice->connect();
  if (r != 0) return r;
  // The LO device is open from here on, so each later failure has to close it; the board is closed
  // only once its own connect has succeeded.
  auto fail = [&](int code, bool board) {
    loDevice->disconnessione();
    if (board) ADFPLLdevice::disconnessione();
    return code;
  };
  const extlo::Preparation prep{txAtt_LOTX,   fSamplingGENTX,
                                fCWMSPSDivTX, " the LO TX EXT device doesn't have a DDS with a fixed-value feature",
                                RFFreq_LOTX,  kNoLODDS,
                                FixedLO_LOTX, FixedLOFrequency_LOTX};
  if ((r = extlo::prepare(*this, *loDevice, prep, txToneOffset, txToneSide)) != 0) return fail(r, false);
  // The multiplier scales the LO's reach as it does in the tuning and the
  // limits.
  if (!upconversion_LOTX && loDevice->fminTX * TXMultiplier * hfactorMax_LOTX >= RFFreq_LOTX) {
    trace(" RF frequency too low", num(RFFreq_LOTX), -1);
    return fail(kRFTooLow, false);
  }
  if ((r = ADFPLLdevice::connect()) != 0) return fail(r, false);
  // prepare has already set a fixed LO, so txDirect stays as it is and tuning remains with the
  // board.
  if (FixedLO_LOTX) return 0;
  // The qualified call reaches the board even when an earlier connect has cleared txDirect; the
  // override would tune the LO instead.
  if ((r = ADFPLLdevice::setfLOTX(RFFreq_LOTX)) != 0) return fail(r, true);
  txDirect = false;
  rebuildTXLimits();
  return 0;
}

void ADFPLLextdevice::disconnessione() {
  if (!shared_LORXTX && loDevice) loDevice->disconnessione();
  ADFPLLdevice::disconnessione();
}

void ADFPLLextdevice::rebuildTXLimits() {
  const extlo::Limits l =
      extlo::txRFLimits(loDevice->fminTX * TXMultiplier, loDevice->fmaxTX * TXMultiplier, RFFreq_LOTX,
                        {hfactor_LOTX, hfactorMin_LOTX, hfactorMax_LOTX}, upconversion_LOTX);
  extlo::setTXLimits(*this, l);
}

// The range check uses the limits at the mixer's RF port, and the order is chosen before the
// division that needs it. loDevice needs no null test here because connect clears txDirect only
// with an LO device present.
int ADFPLLextdevice::setfLOTX(int64_t f) {
  if (txDirect) return ADFPLLdevice::setfLOTX(f);
  trace(" setfLOTX", num(f), 20);
  if (!extlo::inRange(*this, " setfLOTX out of range", f, fminTX, fmaxTX)) return kTXOutOfRange;
  hfactor_LOTX = extlo::orderAt(hfactorTabTX, f, hfactor_LOTX);
  const int64_t h = hfactor_LOTX;
  // Converting up with f 10 GHz, RFFreq_LOTX 2 GHz, order 2 and multiplier 2, the LO goes to 8 / 2
  // / 2 = 2 GHz. Both divisions drop the remainder.
  const int64_t lo = (upconversion_LOTX ? (f - RFFreq_LOTX) / h : (RFFreq_LOTX - f) / h) / TXMultiplier;
  const int r = extlo::tune(*loDevice, lo, txToneOffset, txToneSide);
  if (r != 0) return r;
  lastLOTX = lo;
  return 0;
}

// Rebuilds the offset from the truncated LO, so it reflects what was tuned: a difference of 7 Hz
// at order 2 gives an LO of 3 and an offset of 6. Before the first tuning lastLOTX is -1 and the
// offset is 0.
int64_t ADFPLLextdevice::getTXConverter() {
  if (shared_LORXTX || FixedLO_LOTX) return TXConverter;
  if (lastLOTX == -1) return 0;
  const int64_t offset = lastLOTX * hfactor_LOTX * TXMultiplier;
  return upconversion_LOTX ? offset : -offset;
}

// The LO comes up before the board, and if it fails the board is not started.
int ADFPLLextdevice::startTX() {
  if (!shared_LORXTX) {
    trace(" startTX", "", 20);
    const int r = extlo::switchOutput(loDevice.get(), true);
    if (r != 0) return r;
  }
  return ADFPLLdevice::startTX();
}

int ADFPLLextdevice::stopTX() {
  if (!shared_LORXTX) {
    trace(" stopTX", "", 20);
    const int r = extlo::switchOutput(loDevice.get(), false);
    if (r != 0) return r;
  }
  return ADFPLLdevice::stopTX();
}

std::string ADFPLLextdevice::getEXTTXDesc() { return extlo::descriptionOf(loDevice.get()); }

int32_t ADFPLLextdevice::getEXTTXModel() { return extlo::modelOf(loDevice.get()); }
