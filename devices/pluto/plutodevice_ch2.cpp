// The second RX and TX path of the two-chain transceivers, the port numbers
// of both paths, the DDS rate range and the TX output stage.
#include <cstdint>
#include <string>

#include "base/parseargument.h"
#include "devices/pluto/plutodevice.h"

// Works the transceiver's second chain through the "S" handles (rxChainS, txChainS, tx0s_*), which
// parallel the main chain's. This call only sets the flag, and only on a board with two RX and two
// TX channels. The bandwidth, gain, tone and attenuation setters below return -1 until it is set,
// so it has to come first. The port getters ignore the flag and compare handles, and setTXOutput
// uses the main TX port to choose its registers.
int plutodevice::enable2ndChannel(bool on) {
  if (!iioCtx) return -1;
  if (getRXChannels() < 2 || getTXChannels() < 2) return -2;
  secondChannelEnabled = on;
  return 0;
}

int plutodevice::set_rf_bandwidthCh2nd(int64_t bandwidth, bool tx) {
  if (!secondChannelEnabled) return -1;
  log(tx ? "set_rf_bandwidth 2nd CH,out" : "set_rf_bandwidth 2nd CH,in", std::to_string(bandwidth));
  const int r = iio->channelAttrWriteLongLong(tx ? txChainS : rxChainS, "rf_bandwidth", bandwidth);
  if (r < 0) return reportError("set_rf_bandwidth 2nd CH", r), r;
  return 0;
}

int plutodevice::setRXGainCh2nd(double gain) {
  if (!secondChannelEnabled) return -1;
  log("setRXGain 2nd CH", std::to_string(gain));
  const int r = writeChannelDouble(rxChainS, "hardwaregain", gain);
  if (r < 0) return reportError("setRXGain 2nd CH", r), r;
  return 0;
}

int plutodevice::setRXGainModeCh2nd(const std::string& mode) {
  if (!secondChannelEnabled) return -1;
  log("setRXGainMode 2nd CH", mode);
  const int r = iio->channelAttrWrite(rxChainS, "gain_control_mode", mode);
  if (r < 0) return reportError("setRXGainMode 2nd CH", r), r;
  return 0;
}

int plutodevice::setCWCh2nd(int32_t f, double phaseI, double phaseQ, double scaleI, double scaleQ) {
  if (!secondChannelEnabled) return -1;
  return writeCWTones(tx0s_i, tx0s_q, "tx0s_i", "tx0s_q", f, phaseI, phaseQ, scaleI, scaleQ);
}

int plutodevice::donoffCWCh2nd(bool on) {
  if (!secondChannelEnabled) return -1;
  int r = iio->channelAttrWriteBool(tx0s_i, "raw", on);
  if (r < 0) return r;
  r = iio->channelAttrWriteBool(tx0s_q, "raw", on);
  return r < 0 ? r : 0;
}

int plutodevice::setTXAttCh2nd(double att) {
  if (!secondChannelEnabled) return -1;
  // While the chain interpolates, the compensation is added and the sum capped at TXAttMax: with
  // the default 6.0 a request of 10 is written as 16.
  if (txInterpolation) att = std::min(att + TXAttnInterpolationCompensation, TXAttMax);
  const int r = writeChannelDouble(txChainS, "hardwaregain", att);
  if (r < 0) return reportError("setTXAtt 2nd CH", r), r;
  return 0;
}

int plutodevice::setRXCalibCh2nd(double phaseI, double phaseQ, double scaleI, double scaleQ) {
  // Tests the handles, not secondChannelEnabled, so a calibration can be written while the second
  // channel is off.
  if (!rx0s_i || !rx0s_q) return -1;
  return writeRXCalib(rx0s_i, rx0s_q, "rx0s_i", "rx0s_q", phaseI, phaseQ, scaleI, scaleQ);
}

// ---------------------------------------------------------------- ports

namespace {

int32_t portOf(IioChannel* chain, IioChannel* first, IioChannel* second) {
  // The null test has to come first: a missing chain would otherwise equal a null `first` and be
  // reported as port 1.
  if (!chain) return -1;
  if (chain == first) return 1;
  if (chain == second) return 2;
  return -1;
}

}  // namespace

int32_t plutodevice::getRXPort() { return portOf(rxChain, rx1_chain, rx2_chain); }
int32_t plutodevice::getTXPort() { return portOf(txChain, tx1_chain, tx2_chain); }
int32_t plutodevice::getRXPort2() { return portOf(rxChainS, rx1_chain, rx2_chain); }
int32_t plutodevice::getTXPort2() { return portOf(txChainS, tx1_chain, tx2_chain); }

// ---------------------------------------------------------------- DDS rates and the output stage

bool plutodevice::readTwoNumbers(IioChannel* ch, const std::string& attr, double& a, double& b) {
  std::string text;
  if (!ch || iio->channelAttrRead(ch, attr, text) < 0 || text.size() > 1023) return false;
  parseargument splitter;
  FieldBuffers<16, 256> f;
  // Exactly two fields are accepted; an attribute with one or three numbers counts as unreadable.
  if (splitter.splitFields(text.c_str(), f.fields(), 16, 256, ' ', 1) != 2) return false;
  return textToDouble(f[0], a) && textToDouble(f[1], b);
}

bool plutodevice::getDDSfSamplingRange(int64_t& min, int64_t& max) {
  if (!iioCtx || !phyDev) return false;
  double first = 0, second = 0;
  if (!readTwoNumbers(tx0_i_dac, "sampling_frequency_available", first, second)) return false;
  // The attribute lists the higher rate first. "61440000 7680000" gives 7680001 to 61440000,
  // unless two TX channels replace the minimum or TSCVType 1 the maximum.
  min = getTXChannels() == 2 ? ownMinSamplingRate : static_cast<int64_t>(second + 1);
  max = TSCVType == 1 ? ownMaxSamplingRate : static_cast<int64_t>(first);
  return true;
}

int plutodevice::setTXOutput(int32_t on) {
  uint32_t value = 3;
  if (on == 1) {
    bool toneOn = false;
    iio->channelAttrReadBool(tx0_i, "raw", toneOn);
    // Three values are possible: 0 for on with the tone running, 2 for on without it, 3 for
    // anything but on == 1.
    value = toneOn ? 0 : 2;
  }
  uint32_t regs[2] = {0, 0};
  // The registers belong to the physical port, so they follow the main TX when it moves to the
  // other chain. Without a known port nothing is written.
  switch (getTXPort()) {
    case 1: regs[0] = 0x418, regs[1] = 0x458; break;
    case 2: regs[0] = 0x498, regs[1] = 0x4D8; break;
    case -1: return -1;
    default: return 0;
  }
  for (uint32_t reg : regs) {
    const int r = device_reg_write(static_cast<int32_t>(reg), value);
    if (r != 0) return r;
  }
  return 0;
}
