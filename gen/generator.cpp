#include "gen/generator.h"

#include "devices/sdrdevice.h"

using namespace txsynth;

Generator::Generator(MainSettings& s, RunningModes& modes, TXControl& tx, const ActiveDevices& devices)
    : BasicGenerator(s, modes, tx, devices), buffers(s, txRole(devices)) {
  // A device that cannot report its TX rate runs at the rate it was given last.
  buffers.txRate = [this](int64_t& rate) {
    rate = txRate();
    return rate > 0 ? 0 : -1;
  };
}

int Generator::harmonic() const { return s_.hFactorGEN > 0 ? s_.hFactorGEN : 1; }

int Generator::buildTXBuffer(int type) {
  TXBufferBuilder::Plan plan;
  plan.centreHz = tx_.cwFreq;
  plan.side = tx_.cwSideLSB;
  plan.subMode = tx_.tsaSubMode();
  return buffers.buildTXBuffer(type, plan);
}

int64_t Generator::calcHarmonicfLO(int h, int64_t off, int64_t f) {
  switch (h) {
    case 3:
    case 7:
      return static_cast<int64_t>(static_cast<double>(f) / h + static_cast<double>(off / h));
    case 5:
    case 9:
      return static_cast<int64_t>(static_cast<double>(f) / h - static_cast<double>(off / h));
    default:
      return f - off;
  }
}

// The device reaches f itself (1); else the wanted harmonic when it brings
// f into range; else, without a TX converter, the first odd one that does.
int Generator::chooseGENHarmonic(int wanted, int64_t f) {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  const int64_t limit = d.fmaxGEN;
  if (limit >= f) return 1;
  if (wanted > 0 && f / wanted < limit) return wanted;
  if (!d.hasNoTXConverter()) return -1;
  for (int k : {3, 5, 7, 9})
    if (f / k < limit) return k;
  return -1;
}

int Generator::setGENfLOTX() {
  if (!txDevice) return -1;
  sdrdevice& d = *txDevice;
  int64_t off = 0;
  const int type = s_.typeomod;
  if (type != kDC && type != kExtFile && d.hasTXModulation()) {
    if (harmonic() == 1 && tx_.updateCWSideGEN(false, d.fGEN) != 0) return -1;
    off = tx_.cwSideLSB == 0 ? tx_.cwOffsetGEN : -int64_t{tx_.cwOffsetGEN};
  }
  if (s_.EXTGenerator) updateSweepOutGEN(harmonic(), static_cast<int>(off), static_cast<int>(d.fGEN));
  return d.setfLOTX(calcHarmonicfLO(harmonic(), off, d.fGEN));
}

int64_t Generator::predictGENfLOTX() {
  if (!txDevice) return 0;
  sdrdevice& d = *txDevice;
  int64_t off = 0;
  const int type = s_.typeomod;
  if (type != kDC && type != kExtFile && d.hasTXModulation())
    off = d.fGEN - tx_.cwOffsetGEN >= d.fminTX ? int64_t{tx_.cwOffsetGEN} : -int64_t{tx_.cwOffsetGEN};
  return calcHarmonicfLO(harmonic(), off, d.fGEN);
}

int Generator::setTXAttForGEN(int64_t f, double level) {
  if (!txDevice) return -1;
  return tx_.setTXAtt(txDevice->getTXDeviceFreq(predictGENfLOTX()), calcHarmonicfLO(harmonic(), 0, f), level);
}

int Generator::saveGeneratorState() {
  if (!txDevice) return -1;
  return txDevice->saveGENState(modes_.isGENOn() ? 1 : 0);
}
