// The transmit side of the AD936x boards beyond the sample push: the DDS
// tones, the TX LO and attenuation, temperatures, register access and the
// transceiver's calibration modes and correction registers.
#include <cmath>
#include <cstdint>
#include <string>

#include "devices/pluto/extmodthreadpluto.h"
#include "devices/pluto/plutodevice.h"

namespace {

// With these two overloads an int32_t argument is ambiguous, which is why callers widen it with
// int64_t{f} first. The double version prints six decimals: 0.5 becomes "0.500000".
std::string numText(int64_t v) { return std::to_string(v); }
std::string numText(double v) { return std::to_string(v); }

}  // namespace

// ---------------------------------------------------------------- DDS tones

int plutodevice::writeCWTones(IioChannel* i, IioChannel* q, const char* iName, const char* qName, int32_t f,
                              double phaseI, double phaseQ, double scaleI, double scaleQ) {
  const std::string in = iName, qn = qName;
  int r = 0;
  log("set scale " + in + " to", numText(scaleI));
  // The comma operator reports the error and then returns r, so the caller gets the original
  // negative code.
  if ((r = writeChannelDouble(i, "scale", scaleI)) < 0) return reportError(in + " scale", r), r;
  log("set scale " + qn + " to", numText(scaleQ));
  if ((r = writeChannelDouble(q, "scale", scaleQ)) < 0) return reportError(qn + " scale", r), r;
  log("set frequency " + in, numText(int64_t{f}));
  if ((r = iio->channelAttrWriteLongLong(i, "frequency", f)) < 0) return reportError(in + " frequency", r), r;
  log("set frequency " + qn, numText(int64_t{f}));
  if ((r = iio->channelAttrWriteLongLong(q, "frequency", f)) < 0) return reportError(qn + " frequency", r), r;
  log("set phase " + in, numText(phaseI));
  // The phase attribute is written as a whole number, so a fraction is cut off: 90000.9 is sent as
  // 90000.
  if ((r = iio->channelAttrWriteLongLong(i, "phase", static_cast<long long>(phaseI))) < 0)
    return reportError(in + " phase", r), r;
  log("set phase " + qn, numText(phaseQ));
  if ((r = iio->channelAttrWriteLongLong(q, "phase", static_cast<long long>(phaseQ))) < 0)
    return reportError(qn + " phase", r), r;
  // Non-negative results of the single writes are not passed on; success is 0.
  return 0;
}

// Acts on the tx0 pair, the channels currently in use; the two names serve only the log and error
// texts.
int plutodevice::setCW(int32_t f, double phaseI, double phaseQ, double scaleI, double scaleQ) {
  return writeCWTones(tx0_i, tx0_q, "tx0_i", "tx0_q", f, phaseI, phaseQ, scaleI, scaleQ);
}

int plutodevice::donoffCW(bool on) {
  int r = iio->channelAttrWriteBool(tx0_i, "raw", on);
  if (r < 0) return r;
  r = iio->channelAttrWriteBool(tx0_q, "raw", on);
  return r < 0 ? r : 0;
}

// Silences the tones of both chains, not only the active one, and lowers the gain of a chain that
// is idle. A board with a single chain is a normal case and returns 0.
int plutodevice::offCWDDS() {
  log("offCWDDS");
  if (!iioCtx || !txDmaDev || !phyDev) return -1;
  // Both tone pairs (F1 and F2) of one TX chain: raw off, then scale 0.
  auto toneOff = [&](const char* chain, IioChannel* i, IioChannel* q, IioChannel* i2, IioChannel* q2) {
    const std::string c = chain;
    struct Step {
      IioChannel* ch;
      std::string name;
      bool raw;
    };
    const Step steps[] = {{i, c + "_i", true},         {q, c + "_q", true},         {i, c + "_i", false},
                          {q, c + "_q", false},        {i2, c + "_i_F2", true},     {q2, c + "_q_F2", true},
                          {i2, c + "_i_F2", false},    {q2, c + "_q_F2", false}};
    for (const Step& s : steps) {
      log(std::string("set ") + (s.raw ? "raw " : "scale ") + s.name + " to 0");
      const int r = s.raw ? iio->channelAttrWriteBool(s.ch, "raw", false) : writeChannelDouble(s.ch, "scale", 0.0);
      // The remaining steps are skipped after a failure, so later tones may still be running when
      // an error is returned.
      if (r < 0) return reportError(s.name + (s.raw ? " raw a 0" : " scale a 0"), r), r;
    }
    return 0;
  };
  // A chain that is not in use is left at its lowest output.
  auto idleChainToMinimum = [&](IioChannel* chain, const char* text) {
    // The active chain keeps the level set by setTXAtt; a null pointer means the board has no such
    // chain.
    if (!chain || chain == txChain) return;
    const int r = writeChannelDouble(chain, "hardwaregain", TXAttMin);
    // A failure here is reported but does not change the result, since the tones themselves are
    // already off.
    if (r < 0) reportError(text, r);
  };
  int r = toneOff("tx1", tx1_i, tx1_q, tx1_i_F2, tx1_q_F2);
  if (r != 0) return r;
  idleChainToMinimum(tx1_chain, "TX1 hardwaregain to MINTXATT");
  // All four tone channels are needed; if one is missing, the second chain is skipped entirely.
  if (!tx2_i || !tx2_q || !tx2_i_F2 || !tx2_q_F2) {
    log(">>>>> Second channel not present <<<<<<");
    return 0;
  }
  if ((r = toneOff("tx2", tx2_i, tx2_q, tx2_i_F2, tx2_q_F2)) != 0) return r;
  idleChainToMinimum(tx2_chain, "TX2 hardwaregain to MINTXATT");
  return 0;
}

// ---------------------------------------------------------------- TX LO and level

int plutodevice::setfLOTX(int64_t f) {
  log("setfLOTX", numText(f), 20);
  // f is the wanted output frequency; the synthesizer gets it minus the converter offset.
  const int r = iio->channelAttrWriteLongLong(txLO, "frequency", f - TXConverter);
  if (r < 0) return reportError("setfLOTX", r), r;
  return 0;
}

// Negative results are errors. Otherwise this is the synthesizer's own frequency, the quantity
// setfLOTX writes after subtracting TXConverter.
int64_t plutodevice::getfLOTX() {
  log("getfLOTX", "", 20);
  if (!iioCtx || !phyDev) return -1;
  long long lo = 0;
  const int r = iio->channelAttrReadLongLong(txLO, "frequency", lo);
  if (r < 0) return reportError("getfLOTX", r), r;
  return lo;
}

// Writes to the active chain only. With interpolation on and a compensation of 6, a request of -20
// is sent as -14, while -3 would give +3 and is held at a TXAttMax of 0.
int plutodevice::setTXAtt(double att) {
  // The interpolating FIR lowers the output; the compensation makes up for
  // it without going past the chain's maximum.
  if (txInterpolation) att = std::min(att + TXAttnInterpolationCompensation, TXAttMax);
  const int r = writeChannelDouble(txChain, "hardwaregain", att);
  if (r < 0) return reportError("setTXAtt", r), r;
  return 0;
}

// Without a connection the answer is 2, as the hardware cannot be asked yet. Once connected, the
// second path counts only if I, Q and its chain were all found.
int32_t plutodevice::getRXChannels() { return !iioCtx || (rx0s_i && rx0s_q && rxChainS) ? 2 : 1; }

// Same rule as for receive, with the two DAC channels required as well.
int32_t plutodevice::getTXChannels() {
  return !iioCtx || (tx0s_i && tx0s_q && tx0s_i_dac && tx0s_q_dac && txChainS) ? 2 : 1;
}

std::shared_ptr<extmodthreadbase> plutodevice::newextmodthread(const std::string& fileName, int32_t format, bool loop,
                                                             int32_t dcOffset) {
  if (!iioCtx) return nullptr;
  return extmodthreadbase::create<extmodthreadpluto>(
      false, iio, iioCtx, RXKernelBuffers, fileName, format, loop, EXTFileMod_DCoffset, EXTFileMod_sizebuf,
      EXTFileMod_sizetxbuf, EXTFileMod_DCoffset16, dcOffset, static_cast<int32_t>(TX_I_Offset),
      static_cast<int32_t>(TX_Q_Offset), logSink);
}

// ---------------------------------------------------------------- temperatures

bool plutodevice::getTemp(double& fpga, double& transceiver, double&, double&) {
  log("getTemp0", "", 20);
  if (!iioCtx) return false;
  IioDevice* xadc = iio->findDevice(iioCtx, "xadc");
  IioDevice* phy = iio->findDevice(iioCtx, "ad9361-phy");
  IioChannel* xt = xadc ? iio->findChannel(xadc, "temp0", false) : nullptr;
  IioChannel* pt = phy ? iio->findChannel(phy, "temp0", false) : nullptr;
  // Both sensors are required; the output arguments are left untouched whenever false is returned.
  if (!xt || !pt) return false;
  double scale = 0, raw = 0, offset = 0, input = 0;
  struct Read {
    IioChannel* ch;
    const char* attr;
    double* value;
    const char* text;
  };
  // The FPGA sensor needs three attributes to compute a temperature, while the transceiver
  // delivers a finished value in thousandths of a degree.
  const Read reads[] = {{xt, "scale", &scale, "getTemp0 scale"},
                        {xt, "raw", &raw, "getTemp0 raw"},
                        {xt, "offset", &offset, "getTemp0 offset"},
                        {pt, "input", &input, "getTemp0 ad936x input"}};
  for (const Read& rd : reads) {
    const int r = iio->channelAttrReadDouble(rd.ch, rd.attr, *rd.value);
    if (r < 0) return reportError(rd.text, r), false;
  }
  // Raw 2600, offset -2200 and scale 120 give 400 * 120 / 1000 = 48 degrees, and a FPGATempOffset
  // of -20 makes that 28. A transceiver input of 35000 is 35 degrees.
  const TempPair now{(raw + offset) * scale / 1000.0 + FPGATempOffset, input / 1000.0};
  // Both sensors must be within the limit; a jump in one is enough to fail.
  auto near = [this](const TempPair& a, const TempPair& b) {
    return std::fabs(a.fpga - b.fpga) <= maxTempJump && std::fabs(a.transceiver - b.transceiver) <= maxTempJump;
  };
  // -1000 marks that nothing has been accepted yet, so the first reading passes unchecked.
  const bool first = lastFPGATemp == -1000.0 || lastAD936xTemp == -1000.0;
  if (!first && !near(now, {lastFPGATemp, lastAD936xTemp})) {
    // A single spike is refused. A real change shows as the same reading
    // again and again; three in a row that agree become the new baseline.
    bool agrees = true;
    for (const TempPair& p : refusedTemps) agrees = agrees && near(now, p);
    // A reading that disagrees with any held one restarts the series with itself as the first
    // entry.
    if (!agrees) refusedTemps.clear();
    refusedTemps.push_back(now);
    // From a baseline of 40, readings of 60, 61 and 60 return false twice; the third fills the
    // list and is accepted as the new baseline.
    if (refusedTemps.size() < 3) return false;
  }
  // Any accepted reading also drops the held ones, so refused readings count only when they follow
  // each other directly.
  refusedTemps.clear();
  lastFPGATemp = fpga = now.fpga;
  lastAD936xTemp = transceiver = now.transceiver;
  return true;
}

// ---------------------------------------------------------------- registers

int plutodevice::device_reg_read(int32_t reg, uint32_t& value) {
  return iio->regRead(phyDev, static_cast<uint32_t>(reg), value);
}

int plutodevice::device_reg_write(int32_t reg, uint32_t value) {
  return iio->regWrite(phyDev, static_cast<uint32_t>(reg), value);
}

// The mask names the bits to keep, not the ones to change. value is not masked, so its bits are
// set whatever the mask says. A failed read returns before anything is written.
int plutodevice::modreg(int32_t reg, int32_t mask, int32_t value) {
  uint32_t old = 0;
  const int r = device_reg_read(reg, old);
  if (r != 0) return r;
  return device_reg_write(reg, (old & static_cast<uint32_t>(mask)) | static_cast<uint32_t>(value));
}

int plutodevice::modregb(int32_t reg, const std::string& command, int32_t value) {
  // Register 0 with these two commands is a special route: value is a bandwidth for the chain's
  // attribute, and no register is accessed.
  if (reg == 0 && (command == "setrfbw_in" || command == "setrfbw_out")) {
    IioChannel* chain = command == "setrfbw_in" ? rxChain : txChain;
    if (!chain) return -1;
    const int r = iio->channelAttrWriteLongLong(chain, "rf_bandwidth", value);
    if (r < 0) return reportError("set_rf_bandwidth", r), r;
    return 0;
  }
  // Only "d0" to "d7" are accepted, which keeps the shift below within one byte.
  if (command.size() != 2 || command[0] != 'd' || command[1] < '0' || command[1] > '7') return -1;
  const int32_t bit = 1 << (command[1] - '0');
  // For "d2" the bit is 4: an old value of 0x41 becomes 0x45 with a nonzero value and stays 0x41
  // with 0.
  return modreg(reg, ~bit, value != 0 ? bit : 0);
}

void plutodevice::stuneLO(uint32_t step) {
  // The synthesizer's own values are taken before this board's first nudge,
  // so a later nudge, or step 0, works from the board's value and not from
  // an earlier nudge or another board.
  if (step != 0 && !stuneSaved) {
    device_reg_read(563, stuneReg563);
    device_reg_read(561, stuneReg561);
    stuneSaved = true;
  }
  // Step 0 before any nudge has nothing to restore and leaves the registers alone.
  if (!stuneSaved) return;
  uint32_t value = stuneReg563;
  // The direction is chosen to stay within 0 to 255, which holds for steps up to 128. With step
  // 10, a saved 200 becomes 210, but 250 becomes 240.
  if (step != 0) value = stuneReg563 < 256 - step ? stuneReg563 + step : stuneReg563 - step;
  // The two value writes are enclosed by writes to 560, whose values 85 and 84 differ only in bit
  // 0; keep this order.
  device_reg_write(560, 85);
  device_reg_write(563, value);
  device_reg_write(561, stuneReg561);
  device_reg_write(560, 84);
}

// ---------------------------------------------------------------- calibration

void plutodevice::setTXQuadCalibManual() {
  // In automatic mode the calibration stays with the chip, and the call does nothing.
  if (autoTXCalib) return;
  calibMode = "manual_tx_quad";
  setCalibMode(calibMode);
}

// Undoes setTXQuadCalibManual, which works because that method leaves calibModeSaved alone.
int plutodevice::restoreCalibMode() {
  calibMode = calibModeSaved;
  return setCalibMode(calibMode);
}

// Tells the channel by comparing pointers. The null test comes first because on a board without a
// second chain a null txChain would otherwise match the null tx2_chain.
int plutodevice::txChannelNumber() const {
  if (txChain && txChain == tx1_chain) return 1;
  if (txChain && txChain == tx2_chain) return 2;
  return -1;
}

namespace {

// The TX quadrature registers of one channel and their enable bits in 159.
struct QuadRegisters {
  int32_t offsetI, offsetQ, phase, gain;
  const char* offsetBit;
  const char* phaseGainBit;
};

// Indexed by channel number minus 1. The four enable bits are distinct, so switching on one group
// leaves the other three as they were.
const QuadRegisters kQuad[2] = {{146, 147, 142, 143, "d2", "d0"}, {148, 149, 144, 145, "d3", "d1"}};

}  // namespace

// Writes either the I/Q offsets or the phase and gain correction of the active channel. It returns
// -1 without touching a register if the device is absent, the mode does not fit or no known chain
// is active.
int plutodevice::writeTXQuad(bool offsets) {
  if (!phyDev) return -1;
  std::string mode;
  int r = iio->deviceAttrRead(phyDev, "calib_mode", mode);
  if (r < 0) return r;
  // The chip's own tracking would overwrite the registers.
  if (mode.find("manual_tx_quad") == std::string::npos) return -1;
  const int ch = txChannelNumber();
  if (ch < 0) return -1;
  const QuadRegisters& q = kQuad[ch - 1];
  struct Write {
    int32_t reg;
    const char* logText;
    double value;
    const char* errorText;
  };
  const Write pair[2] = {
      offsets ? Write{q.offsetI, "set i offset to", TX_I_Offset, "set i offset"}
              : Write{q.phase, "set Phase Calib to", TX_Phase_Calib, "set Phase Calib "},
      offsets ? Write{q.offsetQ, "set q offset to", TX_Q_Offset, "set q offset"}
              : Write{q.gain, "set Gain Calib to", TX_Gain_Calib, "set Gain Calib"}};
  if (offsets) log("setIQOffsetTX", ch == 1 ? "CH1" : "CH2");
  // The enable bit comes first; if it cannot be set, neither value is written.
  if ((r = modregb(159, offsets ? q.offsetBit : q.phaseGainBit, 1)) != 0)
    return reportError(offsets ? "enable IQ offset" : "enable Phase Gain calib", r), r;
  // The cast goes through int32_t because converting a negative double directly to unsigned is
  // undefined: -3.7 becomes -3 and is passed as 0xFFFFFFFD.
  for (const Write& w : pair) {
    log(w.logText, numText(w.value));
    // The registers take whole numbers: the stored value truncated.
    if ((r = device_reg_write(w.reg, static_cast<uint32_t>(static_cast<int32_t>(w.value)))) != 0)
      return reportError(w.errorText, r), r;
  }
  return 0;
}

int plutodevice::setIQOffsetTX() { return writeTXQuad(true); }
int plutodevice::setPhaseGainTX() { return writeTXQuad(false); }

int plutodevice::writeRXCalib(IioChannel* i, IioChannel* q, const char* iName, const char* qName, double phaseI,
                              double phaseQ, double scaleI, double scaleQ) {
  const std::string in = iName, qn = qName;
  int r = 0;
  log("set calibscale " + in + " to", numText(scaleI));
  if ((r = writeChannelDouble(i, "calibscale", scaleI)) < 0) return reportError(in + " calibscale", r), r;
  log("set calibscale " + qn + " to", numText(scaleQ));
  if ((r = writeChannelDouble(q, "calibscale", scaleQ)) < 0) return reportError(qn + " calibscale", r), r;
  log("set calibphase " + in, numText(phaseI));
  if ((r = iio->channelAttrWriteLongLong(i, "calibphase", static_cast<long long>(phaseI))) < 0)
    return reportError(in + " calibphase", r), r;
  log("set calibphase " + qn, numText(phaseQ));
  if ((r = iio->channelAttrWriteLongLong(q, "calibphase", static_cast<long long>(phaseQ))) < 0)
    return reportError(qn + " calibphase", r), r;
  return 0;
}

// Corrects the rx0 pair currently in use; the arguments list phases first although the scales are
// written first.
int plutodevice::setRXCalib(double phaseI, double phaseQ, double scaleI, double scaleQ) {
  return writeRXCalib(rx0_i, rx0_q, "rx0_i", "rx0_q", phaseI, phaseQ, scaleI, scaleQ);
}
