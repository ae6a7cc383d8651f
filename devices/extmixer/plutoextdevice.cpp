/*
 * Extends a Pluto radio with external RX and TX mixers by holding the radio at a fixed
 * intermediate frequency and tuning separate LO devices instead. connect opens the LO devices,
 * then the radio, and only at the end clears rxDirect and txDirect and replaces the radio's limits
 * with those at the mixers' RF ports. While a direct flag is set, that direction's tuning and
 * range calls go to the radio unchanged. After that, setfLORX and setfLOTX work out the LO
 * frequency and keep it in lastLORX and lastLOTX, from which the converter getters derive the
 * offset.
 */
#include "devices/extmixer/plutoextdevice.h"

#include <algorithm>
#include <vector>

#include "devices/hfactortab.h"

namespace {

std::string numText(int64_t v) { return std::to_string(v); }

// A harmonic order below 1 in the settings would divide by zero.
int32_t order(int32_t h) { return h < 1 ? 1 : h; }

// LO times order at the mixer's RF port: the radio's converter offset with a
// fixed LO, positive when the mixer converts up.
int64_t fixedOffset(bool mixer, bool fixedLO, int64_t loFreq, int32_t h, bool up, int64_t otherwise) {
  // Without a mixer the configured converter passes through. A tunable LO gives 0 because its
  // offset changes with each tuning, and getRXConverter and getTXConverter compute it then.
  if (!mixer) return otherwise;
  if (!fixedLO) return 0;
  const int64_t offset = loFreq * order(h);
  return up ? offset : -offset;
}

// Both converters are worked out before the base class is constructed, since it takes its settings
// from this copy.
DeviceContext radioContext(const DeviceContext& c) {
  DeviceContext r = c;
  r.rxConverter = fixedOffset(c.extRXMixer, c.loRX.fixedLO, c.loRX.fixedLOFrequency, c.loRX.hfactor,
                              c.loRX.upconversion, c.rxConverter);
  r.txConverter = fixedOffset(c.extTXMixer, c.loTX.fixedLO, c.loTX.fixedLOFrequency, c.loTX.hfactor,
                              c.loTX.upconversion, c.txConverter);
  return r;
}

}  // namespace

// Copies the mixer settings and builds the LO devices without opening them; connect does that. An
// LO device that cannot be built stays null, which connect reports as kNoLODevice.
plutoextdevice::plutoextdevice(const DeviceContext& c, const extlo::Builder& buildLO)
    : plutodevice(radioContext(c)) {
  EXTRXMixer = c.extRXMixer;
  EXTTXMixer = c.extTXMixer;
  const LORXBlock& rx = c.loRX;
  const LOTXBlock& tx = c.loTX;
  hfactorTabTX = static_cast<const HFactorTab*>(c.hFactorTXMixerTab);
  hfactorTabRX = static_cast<const HFactorTab*>(c.hFactorRXMixerTab);
  IFFreq_LORX = rx.ifFreq;
  // The order range comes from the harmonic table when it has rows, otherwise from the single
  // configured order.
  const extlo::Orders rxOrders = extlo::ordersOf(rx.hfactor, hfactorTabRX);
  hfactor_LORX = rxOrders.order;
  hfactorMin_LORX = rxOrders.min;
  hfactorMax_LORX = rxOrders.max;
  txAtt_LORX = rx.txAtt;
  upconversion_LORX = rx.upconversion;
  FixedLO_LORX = rx.fixedLO;
  FixedLOFrequency_LORX = rx.fixedLOFrequency;
  IFNegative_LORX = rx.ifNegative;
  fSamplingGENRX = rx.fSamplingGEN;
  fCWMSPSDivRX = rx.fCWMSPSDiv;
  RFFreq_LOTX = tx.rfFreq;
  const extlo::Orders txOrders = extlo::ordersOf(tx.hfactor, hfactorTabTX);
  hfactor_LOTX = txOrders.order;
  hfactorMin_LOTX = txOrders.min;
  hfactorMax_LOTX = txOrders.max;
  txAtt_LOTX = tx.txAtt;
  upconversion_LOTX = tx.upconversion;
  FixedLO_LOTX = tx.fixedLO;
  FixedLOFrequency_LOTX = tx.fixedLOFrequency;
  shared_LORXTX = tx.shared;
  fSamplingGENTX = tx.fSamplingGEN;
  fCWMSPSDivTX = tx.fCWMSPSDiv;
  if (EXTRXMixer)
    loRXDevice = extlo::build(c, {rx.deviceDesc, rx.connectionOverride, rx.hzCorr, rx.refFrequency, rx.subModel},
                              buildLO);
  if (ownTXLO())
    loTXDevice = extlo::build(c, {tx.deviceDesc, tx.connectionOverride, tx.hzCorr, tx.refFrequency, tx.subModel},
                              buildLO);
}

plutoextdevice::~plutoextdevice() {
  loRXDevice.reset();
  loTXDevice.reset();
}

void plutoextdevice::trace(const char* text, const std::string& detail, int level) {
  deviceLog(getModelName() + text, detail, level);
}

// trace puts this name in front of its log lines, so they show which mixers are configured.
std::string plutoextdevice::getModelName() {
  const std::string radio = plutodevice::getModelName();
  if (EXTRXMixer && EXTTXMixer) return radio + " + EXTRXTXMixers";
  if (EXTRXMixer) return radio + " + EXTRXMixer";
  if (EXTTXMixer) return radio + " + EXTTXMixer";
  return radio;
}

// ---------------------------------------------------------------- connection

int plutoextdevice::connect() {
  if (!EXTRXMixer && !EXTTXMixer) return plutodevice::connect();
  // Checked before anything is opened, so there is nothing to undo. When both LO devices are
  // missing, the RX one is named.
  if ((EXTRXMixer && !loRXDevice) || (ownTXLO() && !loTXDevice)) {
    const bool rxMissing = EXTRXMixer && !loRXDevice;
    trace(rxMissing ? " no LO RX EXT device for its model" : " no LO TX EXT device for its model", "", -1);
    return kNoLODevice;
  }
  // A null pointer here makes connect skip that LO's steps below.
  sdrdevice* rxLO = EXTRXMixer ? loRXDevice.get() : nullptr;
  sdrdevice* txLO = ownTXLO() ? loTXDevice.get() : nullptr;

  // A failing step closes what the steps before it opened and leaves the
  // radio as it was: direct mode, the limits and the IQ swap change only
  // once every step has succeeded.
  std::vector<sdrdevice*> opened;
  bool radioOpen = false;
  const bool savedSwapIQ = swapIQ;
  // opened holds only LO devices whose connect returned 0, and they are closed last opened first,
  // followed by the radio if it was opened.
  auto fail = [&](int code) {
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) (*it)->disconnessione();
    if (radioOpen) plutodevice::disconnessione();
    swapIQ = savedSwapIQ;
    return code;
  };

  int r = 0;
  if (rxLO) {
    if ((r = rxLO->connect()) != 0) return fail(r);
    opened.push_back(rxLO);
    const extlo::Preparation prep{txAtt_LORX,   fSamplingGENRX,
                                  fCWMSPSDivRX, " the LO RX EXT device doesn't have a DDS with a fixed-value feature",
                                  IFFreq_LORX,  kNoRXLODDS,
                                  FixedLO_LORX, FixedLOFrequency_LORX};
    if ((r = extlo::prepare(*this, *rxLO, prep, rxToneOffset, rxToneSide)) != 0) return fail(r);
    // Here the RX mixer gives IF = RF + LO times order, so the IF must lie above the lowest LO
    // product or no positive RF is left. With fminTX 100 MHz and a highest order of 3, an IF of
    // 300 MHz or less is refused.
    if (upconversion_LORX) {
      const int64_t lowest = rxLO->fminTX * hfactorMax_LORX;
      if (lowest >= IFFreq_LORX) {
        trace(" IF frequency too low! <= ", numText(lowest), -1);
        return fail(kIFTooLow);
      }
    } else {
      // For a down-converter the IF has to stay below the highest LO product: with fmaxTX 4 GHz
      // and order 1, an IF of 4 GHz or more is refused.
      const int64_t highest = rxLO->fmaxTX * hfactorMax_LORX;
      if (IFFreq_LORX >= highest) {
        trace(" IF frequency too high! >= ", numText(highest), -1);
        return fail(kIFTooHigh);
      }
    }
  }
  if (txLO) {
    if ((r = txLO->connect()) != 0) return fail(r);
    opened.push_back(txLO);
    const extlo::Preparation prep{txAtt_LOTX,   fSamplingGENTX,
                                  fCWMSPSDivTX, " the LO TX EXT device doesn't have a DDS with a fixed-value feature",
                                  RFFreq_LOTX,  kNoTXLODDS,
                                  FixedLO_LOTX, FixedLOFrequency_LOTX};
    if ((r = extlo::prepare(*this, *txLO, prep, txToneOffset, txToneSide)) != 0) return fail(r);
    // The output is RFFreq_LOTX minus the LO product, which has to leave something above zero even
    // at the lowest LO and highest order.
    if (!upconversion_LOTX && txLO->fminTX * hfactorMax_LOTX >= RFFreq_LOTX) {
      trace(" RF frequency too low", numText(RFFreq_LOTX), -1);
      return fail(kRFTooLow);
    }
  }

  // The radio opens after the LO devices, so an LO that cannot do its job ends the attempt before
  // the radio is touched.
  if ((r = plutodevice::connect()) != 0) return fail(r);
  radioOpen = true;

  const bool tunableRX = EXTRXMixer && !FixedLO_LORX;
  // The results are gathered in locals so that a later failing step leaves the members as they
  // were; -1 marks a gain range that could not be found.
  double gain[2] = {-1.0, -1.0}, saGain[2] = {-1.0, -1.0};
  Limits rxLimits{}, txLimits{};
  if (tunableRX) {
    // The radio itself receives the IF, so the IF must lie in its RX range. This has to come
    // before applyRXLimits, which writes the RF-port range into the same fields.
    if (IFFreq_LORX < fminRX) {
      trace(" IF frequency too low! < ", numText(fminRX), -1);
      return fail(kIFTooLow);
    }
    if (IFFreq_LORX > fmaxRX) {
      trace(" IF frequency too high! > ", numText(fmaxRX), -1);
      return fail(kIFTooHigh);
    }
    // Set ahead of the tuning that follows; fail puts the saved value back if a later step does
    // not succeed.
    swapIQ = IFNegative_LORX;
    // The qualified call tunes the radio even if an earlier connect cleared rxDirect, when the
    // override would move the LO.
    if ((r = plutodevice::setfLORX(IFFreq_LORX)) != 0) return fail(r);
    // The radio stays at the IF, so its gain ranges are looked up once for the widest band it can
    // sample there: with a maximum rate of 60 MHz and an IF of 1 GHz, from 970 to 1030 MHz.
    const int64_t half = maxSamplingRate / 2;
    if (!plutodevice::getRXGainRangeFromFreqRange(IFFreq_LORX - half, IFFreq_LORX + half, gain[0], gain[1]))
      gain[0] = gain[1] = -1.0;
    if (!plutodevice::getSARXGainRangeFromFreqRange(IFFreq_LORX - half, IFFreq_LORX + half, saGain[0], saGain[1]))
      saGain[0] = saGain[1] = -1.0;
    rxLimits = rfRXLimits();
  }
  // With a shared TX LO txLO is null, so txDirect is not cleared here and TX tuning is not
  // redirected.
  const bool tunableTX = txLO && !FixedLO_LOTX;
  if (tunableTX) {
    // Parks the transmitter at the frequency the mixer expects; from then on only the LO moves.
    if ((r = plutodevice::setfLOTX(RFFreq_LOTX)) != 0) return fail(r);
    txLimits = rfTXLimits();
  }

  // No step below can return a failure, so the direct flags, limits and gain ranges change
  // together.
  if (tunableRX) {
    std::copy(gain, gain + 2, rxGainRange);
    std::copy(saGain, saGain + 2, saRXGainRange);
    rxDirect = false;
    applyRXLimits(rxLimits);
  }
  if (tunableTX) {
    txDirect = false;
    extlo::setTXLimits(*this, txLimits);
  }
  return 0;
}

// Closes the LO devices before the radio; one that was never built is skipped.
void plutoextdevice::disconnessione() {
  if (ownTXLO() && loTXDevice) loTXDevice->disconnessione();
  if (EXTRXMixer && loRXDevice) loRXDevice->disconnessione();
  plutodevice::disconnessione();
}

// ---------------------------------------------------------------- limits

plutoextdevice::Limits plutoextdevice::rfRXLimits() {
  const int64_t loMin = loRXDevice->fminTX, loMax = loRXDevice->fmaxTX;
  Limits l{};
  if (upconversion_LORX) {
    // Converting up, the RF is the IF minus the LO product, so the highest LO gives the lowest RF.
    // An IF of 5 GHz with an LO of 1 to 4 GHz at order 1 receives 1 to 4 GHz.
    l.min = IFFreq_LORX - loMax * hfactorMax_LORX;
    l.max = IFFreq_LORX - loMin * hfactorMin_LORX;
  } else {
    // With spectral inversion the LO sits above the RF by the IF.
    const int64_t iF = IFNegative_LORX ? -IFFreq_LORX : IFFreq_LORX;
    // An LO of 1 to 4 GHz at order 1 with an IF of 500 MHz covers 1.5 to 4.5 GHz, or 0.5 to 3.5
    // GHz with spectral inversion.
    l.min = loMin * hfactorMin_LORX + iF;
    l.max = loMax * hfactorMax_LORX + iF;
  }
  // The subtraction can bring the lower end to zero or below, which is no usable frequency.
  if (l.min < extlo::kRFFloor) l.min = extlo::kRFFloor;
  return l;
}

plutoextdevice::Limits plutoextdevice::rfTXLimits() {
  return extlo::txRFLimits(loTXDevice->fminTX, loTXDevice->fmaxTX, RFFreq_LOTX,
                           {hfactor_LOTX, hfactorMin_LOTX, hfactorMax_LOTX}, upconversion_LOTX);
}

void plutoextdevice::applyRXLimits(const Limits& l) {
  fminRX = fminSA = fminRXTSA = l.min;
  fmaxRX = fmaxSA = fmaxTSA = fmaxSAHarmonic = l.max;
  // This lower limit sits 1 MHz above the others.
  fminTSA = l.min + 1'000'000;
  // Limits of 1 and 5 GHz give a full span of 4 GHz centred on 3 GHz.
  SpanSAFullBand = defaultSpanSA = l.max - l.min;
  fSAFullBand = defaultCenterSA = l.min + SpanSAFullBand / 2;
  deviceLog("MINFREQLORX,MAXFREQLORX", "", 0);
  deviceLog(numText(l.min), numText(l.max), 20);
}

// ---------------------------------------------------------------- RX

int plutoextdevice::setfLORX(int64_t f) {
  // Until connect clears rxDirect for a tunable LO, f is the radio's own frequency; afterwards it
  // is the one at the mixer's RF port.
  if (rxDirect) return plutodevice::setfLORX(f);
  trace(" setfLORX", numText(f), 20);
  if (!extlo::inRange(*this, " setfLORX out of range", f, fminRX, fmaxRX)) return kRXOutOfRange;
  if (!loRXDevice) return kNoLODevice;
  // Without table rows the configured order stays in force.
  if (hfactorTabRX && hfactorTabRX->count() > 0) {
    hfactor_LORX = extlo::orderAt(hfactorTabRX, f, hfactor_LORX);
    trace(" setfLORX Harmonic Order", std::to_string(hfactor_LORX), 20);
  }
  const int64_t h = hfactor_LORX;
  int64_t lo = 0;
  if (upconversion_LORX)
    lo = IFNegative_LORX ? (IFFreq_LORX + f) / h : (IFFreq_LORX - f) / h;
  else
    lo = IFNegative_LORX ? (f + IFFreq_LORX) / h : (f - IFFreq_LORX) / h;
  const int r = extlo::tune(*loRXDevice, lo, rxToneOffset, rxToneSide);
  if (r != 0) return r;
  // Stored only once the LO has accepted the tuning, so getfLORX keeps reporting the last
  // frequency that was reached.
  lastfRX = f;
  lastLORX = lo;
  return 0;
}

// With a tunable LO, analyzer tuning takes the same path as setfLORX, including its range check
// and error codes.
int plutoextdevice::setfLORXSA(int64_t f) {
  if (rxDirect) return plutodevice::setfLORXSA(f);
  trace(" setfLORXSA", numText(f), 20);
  return setfLORX(f);
}

int64_t plutoextdevice::getfLORX() {
  if (rxDirect) return plutodevice::getfLORX();
  trace(" getfLORX", "", 20);
  // Returns the frequency at the mixer's RF port, not the IF the radio is tuned to.
  return lastfRX;
}

// The -1 written by connect means the lookup failed; min and max are then left unchanged.
bool plutoextdevice::keptGainRange(const double (&kept)[2], double& min, double& max) const {
  if (kept[0] == -1.0 || kept[1] == -1.0) return false;
  min = kept[0];
  max = kept[1];
  return true;
}

bool plutoextdevice::getRXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
  if (rxDirect) return plutodevice::getRXGainRangeFromFreqRange(fStart, fStop, min, max);
  // fStart and fStop play no part here: whatever RF is tuned, the radio stays at the IF, so the
  // range kept by connect applies.
  return keptGainRange(rxGainRange, min, max);
}

bool plutoextdevice::getSARXGainRangeFromFreqRange(int64_t fStart, int64_t fStop, double& min, double& max) {
  if (rxDirect) return plutodevice::getSARXGainRangeFromFreqRange(fStart, fStop, min, max);
  return keptGainRange(saRXGainRange, min, max);
}

// Only the RX LO is switched here; without an RX mixer there is nothing to do and the result is 0.
// A fixed LO is switched as well, since setting its frequency does not turn its output on.
int plutoextdevice::startRX() {
  if (!EXTRXMixer) return 0;
  trace(" startRX", "", 20);
  return extlo::switchOutput(loRXDevice.get(), true);
}

int plutoextdevice::stopRX() {
  if (!EXTRXMixer) return 0;
  trace(" stopRX", "", 20);
  return extlo::switchOutput(loRXDevice.get(), false);
}

// ---------------------------------------------------------------- TX

int plutoextdevice::setfLOTX(int64_t f) {
  if (txDirect) return plutodevice::setfLOTX(f);
  trace(" setfLOTX", numText(f), 20);
  if (!extlo::inRange(*this, " setfLOTX out of range", f, fminTX, fmaxTX)) return kTXOutOfRange;
  if (!loTXDevice) return kNoLODevice;
  // The order has to be chosen first, because the LO frequency is divided by it.
  hfactor_LOTX = extlo::orderAt(hfactorTabTX, f, hfactor_LOTX);
  // Converting down with RFFreq_LOTX 10 GHz, f 4 GHz and order 2, the LO goes to 3 GHz; converting
  // up, f lies above RFFreq_LOTX and the difference is taken the other way round.
  const int64_t lo = upconversion_LOTX ? (f - RFFreq_LOTX) / hfactor_LOTX : (RFFreq_LOTX - f) / hfactor_LOTX;
  const int r = extlo::tune(*loTXDevice, lo, txToneOffset, txToneSide);
  if (r != 0) return r;
  lastLOTX = lo;
  return 0;
}

// The LO is put on before the radio transmits into the mixer, and a failing LO keeps the radio
// from starting.
int plutoextdevice::startTX() {
  if (ownTXLO()) {
    trace(" startTX", "", 20);
    const int r = extlo::switchOutput(loTXDevice.get(), true);
    if (r != 0) return r;
  }
  return plutodevice::startTX();
}

int plutoextdevice::stopTX() {
  if (!ownTXLO()) return 0;
  trace(" stopTX", "", 20);
  return extlo::switchOutput(loTXDevice.get(), false);
}

// ---------------------------------------------------------------- converters and LO devices

int64_t plutoextdevice::getRXConverter() {
  if (!EXTRXMixer || FixedLO_LORX) return RXConverter;
  // No LO has been tuned yet, so there is no offset to report.
  if (lastLORX == -1) return 0;
  // Adding the offset to the RF gives the radio's frequency: an LO of 1 GHz at order 2 converting
  // down yields -2 GHz, which takes an RF of 2.5 GHz to an IF of 500 MHz. With spectral inversion
  // the sum comes out negative.
  const int64_t offset = lastLORX * hfactor_LORX;
  return upconversion_LORX ? offset : -offset;
}

int64_t plutoextdevice::getTXConverter() {
  if (!EXTTXMixer || shared_LORXTX || FixedLO_LOTX) return TXConverter;
  if (lastLOTX == -1) return 0;
  // Here the offset is added to RFFreq_LOTX to give the output: an LO of 3 GHz at order 2
  // converting down yields -6 GHz, taking 10 GHz to 4 GHz.
  const int64_t offset = lastLOTX * hfactor_LOTX;
  return upconversion_LOTX ? offset : -offset;
}

std::string plutoextdevice::getEXTRXDesc() { return extlo::descriptionOf(loRXDevice.get()); }

int32_t plutoextdevice::getEXTRXModel() { return extlo::modelOf(loRXDevice.get()); }

// loTXDevice is null without a TX LO of its own, which gives an empty description here and -1 as
// the model.
std::string plutoextdevice::getEXTTXDesc() { return extlo::descriptionOf(loTXDevice.get()); }

int32_t plutoextdevice::getEXTTXModel() { return extlo::modelOf(loTXDevice.get()); }
