/*
 * Runs a synthesizer board as a transmit-only device by building command bytes and sending them
 * over a serial link. The constructor settles which port to use, then reads the settings and
 * derives the limits from them. connect checks that the board answers and is not another known
 * model, powers it up and sends the reference frequency and correction; the output methods refuse
 * to send until the link is in use. Frames depend on the firmware version read during connect.
 * disconnessione powers the board down, lets the port go and saves the settings.
 */
#include "devices/serial/adfplldevice.h"

#include <cmath>

#include "settings/cfg.h"
#include "devices/devicecontext.h"
#include "devices/serial/boardlink.h"
#include "devices/serial/boardsettings.h"
#include "devices/serial/logdetdevice.h"
#include "platform/serialport.h"

struct ADFPLLdevice::Model {
  int32_t index;
  int identifier;  // the board's answer to the type request
  const char* name;
  int64_t fMin, fMax;  // TX limits before the offset and the multiplier
  double attMin;       // the attenuation range is attMin..0 dB
  bool tenths;         // attenuation code in tenths of a dB, else whole dB
  int64_t fGEN;
  double refTXPower;
};

namespace {

constexpr ADFPLLdevice::Model kModels[] = {
    {21, 2, "RURUZIZOVIR/ADF5355", 54'000'000, 13'600'000'000, -9.0, false, 432'300'000, 5.0},
    {22, 3, "RURUZIZOVIR/ADF4351", 35'000'000, 4'400'000'000, -9.0, false, 432'300'000, 5.0},
    {36, 4, "RURUZIZOVIR/SI5351", 4'000, 200'000'000, -9.0, false, 10'000'000, 12.0},
    {43, 5, "RURUZIZOVIR/LMX2595", 10'000'000, 30'000'000'000, -13.0, true, 432'300'000, 8.0},
    {47, 6, "RURUZIZOVIR/LMX2820", 45'000'000, 22'600'000'000, -17.0, true, 432'300'000, 6.0},
};
// connect and listDevices tell a known wrong board from an unknown answer by this range, so a new
// row with an identifier outside it must widen it.
constexpr int kFirstIdentifier = 2, kLastIdentifier = 6;

const ADFPLLdevice::Model* findModel(int32_t index) {
  for (const auto& m : kModels)
    if (m.index == index) return &m;
  return nullptr;
}

// The whole dB values at which a board's output level is reliable; the
// LMX2595 is reliable at whole values from -13 to -6, the LMX2820 nowhere.
bool reliableAttenuation(int32_t model, double att) {
  // Truncation drops the fraction, so -5.5 counts as -5, matching the code setTXAtt sends to a
  // whole-dB board. The LMX2595 takes tenths, hence its extra test that there is no fraction.
  const double whole = std::trunc(att);
  auto oneOf = [&](std::initializer_list<double> values) {
    for (double v : values)
      if (whole == v) return true;
    return false;
  };
  switch (model) {
    case 21: case 22: return oneOf({0, -5, -6, -9});
    case 36: return oneOf({0, -2, -5, -9});
    case 43: return att == whole && whole >= -13 && whole <= -6;
    default: return false;
  }
}

}  // namespace

// The link must be attached before loadSettings, which fills the link's settings, and
// setCapabilities must come last because it copies REFTXPWR.
ADFPLLdevice::ADFPLLdevice(const DeviceContext& c) : BoardDevice(c) {
  auto log = [this](const std::string& t, const std::string& d, int l) { deviceLog(t, d, l); };
  refCorrection_ = static_cast<int32_t>(c.xoCorrection);
  refFrequency_ = c.refFrequency;
  txMultiplier_ = c.txMultiplier;

  // A log detector of device 1 on the same COM number lends its port.
  std::shared_ptr<BoardLink> link;
  auto* partner = dynamic_cast<LOGDETdevice*>(c.paired);
  if (partner && partner->getDeviceTypeId() == LOGDETdevice::kTypeId) {
    // This temporary link is given no port; it only works out the COM number this device would
    // use, for comparison with the one the detector's link holds.
    SerialLink probe(getModelName(), nullptr, nullptr);
    probe.description = c.descriptor;
    probe.comOverride = c.connectionOverride;
    probe.defaultCom = c.defaultUnit;
    const int com = probe.resolveComNumber();
    BoardLink& theirs = partner->boardLink();
    if (theirs.comInUse == com) {
      link = std::make_shared<BoardLink>(getModelName(), log, theirs);
      link->comInUse = com;
      sharing_ = true;
    }
  }
  if (!link) link = std::make_shared<BoardLink>(getModelName(), log, std::shared_ptr<SerialPort>(makeSerialPort()));
  attachLink(std::move(link), c);
  loadSettings();
  setCapabilities();
}

ADFPLLdevice::~ADFPLLdevice() {
  if (isConnected()) powerDown();
  link_->closeComSer();
}

const ADFPLLdevice::Model* ADFPLLdevice::model() const { return findModel(modelIndex_); }

int ADFPLLdevice::modelIdentifier() const {
  const Model* m = model();
  return m ? m->identifier : -1;
}

std::string ADFPLLdevice::getModelName() {
  const Model* m = model();
  return m ? m->name : "Unknown Synthesizer";
}

// ---- Settings ----

void ADFPLLdevice::loadSettings() {
  cfg& st = *settingsStore;
  const Model* m = model();
  const Model& d = m ? *m : kModels[1];
  const std::string section = deviceSection(modelIndex_);
  st.iniPath.clear();
  // saveSettings writes back only this frequency and the attenuation; the values read in the block
  // below are not saved there.
  fGEN = boardsettings::readHz(st, section, "fGEN", d.fGEN);
  TXAttGEN = st.readFloat(section, "TXAttGEN", -9.0);
  withAltDefaults(st, altDefaultsFile, [&] {
    REFTXPWR = st.readFloat(section, "REFTXPWR", d.refTXPower);
    if (modelIndex_ == 47) {
      // Only this board reports its temperature against limits of its own.
      tempTooHigh[0] = tempTooHigh[1] = st.readFloat(section, "MaxTempTSCV", 105.0);
      tempWarning[0] = tempWarning[1] = st.readFloat(section, "WarnTempTSCV", 100.0);
    }
    readSerialLinkKeys(st, section, settingsFolder, link_->settings);
  });
}

void ADFPLLdevice::saveSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  st.iniPath.clear();
  boardsettings::writeHz(st, section, "fGEN", fGEN);
  st.writeFloat(section, "TXAttGEN", TXAttGEN);
}

void ADFPLLdevice::setCapabilities() {
  setBoardCapabilities();
  XOCorrMin = kXOCorrMin;
  XOCorrMax = kXOCorrMax;
  TXLevelAt0dB = REFTXPWR;
  const Model* m = model();
  // Without a model there are no frequency limits to derive, and setfLOTX refuses every frequency.
  if (!m) return;
  deriveTXRange(m->fMin, m->fMax, TXConverter, TXConverter);
  // A multiplier of 0 counts as 1; otherwise both limits would collapse to zero. The limits apply
  // to the multiplied output: an upper limit of 4.4 GHz becomes 8.8 GHz with a multiplier of 2.
  const int64_t mult = std::max(1, txMultiplier_);
  fminTX *= mult;
  fmaxTX *= mult;
  fminGEN = fminTXTSA = fminTX;
  fmaxGEN = fmaxTXTSA = fmaxTX;
  TXAttMin = m->attMin;
  TXAttMax = 0.0;
  TXAttStep = m->tenths ? 0.1 : 1.0;
}

bool ADFPLLdevice::isXOCorrEditable() { return model() != nullptr; }

// ---- Connection ----

int ADFPLLdevice::powerDown() {
  if (!link_->isOpen()) return -1;
  // sendWithAck does not empty the input buffer itself, so a stale byte left there could be taken
  // for this command's acknowledge.
  link_->flushInBuffer();
  return link_->sendWithAck(link_->command(board::kPowerDown), link_->settings.waitRespOKTimeout);
}

int ADFPLLdevice::listDevices() {
  struct SynthesizerClass : BoardLink::ClassListing {
    ADFPLLdevice& dev;
    explicit SynthesizerClass(ADFPLLdevice& d) : dev(d) {}
    std::string classEntry(int com, uint8_t version) override {
      const int id = dev.link_->getDeviceType(dev.link_->settings.timeoutCharSer);
      // Only a board of this object's own model is listed. Another known model gives an empty
      // entry without a log line; an unknown identifier or a negative request error is logged.
      if (id == dev.modelIdentifier()) return BoardLink::listEntry(com, version);
      if (id < kFirstIdentifier || id > kLastIdentifier) dev.log(" getDeviceModelID() returns", std::to_string(id), 20);
      return {};
    }
    // Every board that was probed is left switched off.
    void afterProbe() override { dev.powerDown(); }
  } boardClass{*this};
  return listBoards(boardClass);
}

int ADFPLLdevice::refuseConnection(int code, const std::string& message) {
  if (!message.empty()) deviceLog(message, "", 0);
  return connectionFailed(code);
}

int ADFPLLdevice::connect() {
  log(" Connection", "", 10);
  // The version of an earlier connection must not shape the new one's frames; getDeviceVer sets it
  // again once the board has answered.
  link_->firmwareVersion = 0;
  const std::string com = " COM" + std::to_string(link_->comInUse);
  uint8_t version = 0;
  if (sharing_) {
    std::string message;
    link_->resolveComNumber(&message);
    deviceLog(message, "", 0);
    deviceLog("Using a shared connection COM port", "", 0);
    // The log detector made the alive check when it opened the port.
    if (!link_->joinOpenPort())
      return refuseConnection(-1, "Connection to " + getModelName() + com + " failed, the shared port is closed");
    link_->checkCPUSpeed();
    if (const int r = link_->getDeviceVer(version, link_->settings.timeoutCharSer); r != 0)
      return refuseConnection(-1, getModelName() + ", getDeviceVer() returns " + std::to_string(r));
  } else {
    if (link_->connectPort() != 0) return connectionFailed(-1);
    if (link_->aliveCheck() != 0) return connectionFailed(-2);
    if (const int r = link_->getDeviceVer(version, link_->settings.timeoutCharSer); r != 0) {
      logConnectionFailure("getDeviceVer() returns " + std::to_string(r));
      return connectionFailed(-1);
    }
  }
  // A board of another known model is refused; unknown answers pass.
  const int id = link_->getDeviceType(link_->settings.timeoutCharSer);
  // An SI5351 object (identifier 4) refuses a board that answers 3, but lets 7 pass, and also a
  // negative request error.
  if (id >= kFirstIdentifier && id <= kLastIdentifier && id != modelIdentifier())
    return refuseConnection(-1, getModelName() + ", the device did not respond. Connection closed!");
  if (!sharing_)
    deviceLog("Successfull connection to " + getModelName() + " COM" + std::to_string(link_->comInUse), "", 0);

  // isConnected depends on the link, not on unitOpen, so setFreqRef can already send here. Of the
  // steps below only the correction can fail the connection, when it lacks an acknowledge or the
  // stored value is out of range.
  link_->flushInBuffer();
  link_->sendWithAck(link_->command(board::kPowerUp), link_->settings.waitRespOKTimeout);
  setFreqRef(refFrequency_);
  if (setXOCorrection() != 0) return connectionFailed(-1);
  lastDeviceFreq_ = -1;
  unitOpen = true;
  return 0;
}

void ADFPLLdevice::disconnessione() {
  log(" disconnessione()", "", 10);
  if (isConnected()) powerDown();
  link_->closeComSer();
  unitOpen = false;
  saveSettings();
}

// ---- Output ----

int ADFPLLdevice::setfLOTX(int64_t f) {
  log(" setfLOTX()", std::to_string(f), 20);
  if (!model() || f < fminTX || f > fmaxTX) return -1;
  if (!isConnected()) return -2;
  BoardLink& link = *link_;
  link.flushInBuffer();
  if (txMultiplier_ == 0) txMultiplier_ = 1;
  // The board's own frequency is split because 32 bits of Hz end near 4.29 GHz, while in kHz even
  // 30 GHz fits. With no offset and a multiplier of 2, f = 8,000,001,000 gives d = 4,000,000,500,
  // sent as 4,000,000 kHz and 500 Hz.
  const int64_t d = (f - TXConverter) / txMultiplier_;
  const int64_t kHz = d / 1000;
  const int64_t rest = d - 1000 * kHz;
  const int fw = link.firmwareVersion;
  board::Bytes b;
  // Older firmware takes whole kHz only, so the remainder of up to 999 Hz is not sent.
  if (fw < board::kHzRemainderFirmware) {
    board::appendCommand(b, board::kFreqKHz, fw);
    board::appendFourByte(b, static_cast<uint32_t>(kHz), fw);
  } else {
    board::appendCommand(b, board::kFreqHz, fw);
    board::appendFourByte(b, static_cast<uint32_t>(kHz), fw);
    board::appendTwoByte(b, static_cast<int>(rest), fw);
  }
  const int ack = link.sendWithAck(b, link.settings.waitRespOKTimeout);
  if (ack == 0) lastDeviceFreq_ = d;
  // The read-back runs even without an acknowledge, and a failure there returns its own code, -5
  // to -8, in place of -4.
  if (verify_ && (modelIndex_ == 43 || modelIndex_ == 47)) {
    uint32_t setKHz = 0, setHz = 0;
    if (device_reg_read(board::kRegFrequencyKHz, setKHz) != 0) return -5;
    if (device_reg_read(board::kRegFrequencyHz, setHz) != 0) return -6;
    // The first test catches a value that the 32-bit cast would have wrapped, which could
    // otherwise match by chance.
    if (kHz > UINT32_MAX || setKHz != static_cast<uint32_t>(kHz)) return -7;
    if (setHz != static_cast<uint32_t>(rest)) return -8;
  }
  return ack != 0 ? -4 : 0;
}

int64_t ADFPLLdevice::getTXDeviceFreq(int64_t f) { return (f - TXConverter) / std::max(1, txMultiplier_); }

int ADFPLLdevice::donoffCW(bool on) {
  if (!isConnected()) return -1;
  link_->flushInBuffer();
  board::Bytes b = link_->command(board::kOutput);
  b.push_back(on ? 1 : 0);
  return link_->sendWithAck(b, link_->settings.waitRespOKTimeout) == 0 ? 0 : -3;
}

int ADFPLLdevice::setTXAtt(double att) {
  if (!isConnected()) return -1;
  link_->flushInBuffer();
  const Model* m = model();
  // The magnitude in whole dB, or in tenths of a dB, truncated.
  const double magnitude = std::fabs(att) * (m && m->tenths ? 10.0 : 1.0);
  // -12.5 dB becomes 125 on a board that takes tenths, and -9 dB becomes 9 on the others; an
  // unknown model sends 0.
  const int code = m ? static_cast<int>(magnitude) : 0;
  board::Bytes b = link_->command(board::kAttenuation);
  board::appendTwoByte(b, code, link_->firmwareVersion);
  return link_->sendWithAck(b, link_->settings.waitRespOKTimeout) == 0 ? 0 : -3;
}

bool ADFPLLdevice::isTXAttSupported(double att) {
  // The range test also stops -9.5, which reliableAttenuation would truncate to an accepted -9 on
  // the boards whose range ends at -9.
  if (!model() || att < TXAttMin || att > TXAttMax) return false;
  return reliableAttenuation(modelIndex_, att);
}

// ---- Reference ----

void ADFPLLdevice::setFreqRef(int64_t f) {
  log(" setFreqRef()", std::to_string(f), 20);
  if (!isConnected()) return;
  link_->flushInBuffer();
  board::Bytes b = link_->command(board::kRefFrequency);
  board::appendFourByte(b, static_cast<uint32_t>(f), link_->firmwareVersion);
  link_->sendWithAck(b, link_->settings.waitRespOKTimeout);
}

void ADFPLLdevice::setXOCorr(int64_t value) { refCorrection_ = static_cast<int32_t>(value); }

int ADFPLLdevice::setXOCorrection() {
  if (refCorrection_ < kXOCorrMin || refCorrection_ > kXOCorrMax) {
    // The board takes correction + 8192 in 14 bits; anything else would
    // reach it wrapped.
    log(" setXOCorrection() refused, outside -8192..8191", std::to_string(refCorrection_), -1);
    return -1;
  }
  board::Bytes b = link_->command(board::kRefCorrection);
  // The shift makes the value unsigned: -8192 is sent as 0, 0 as 8192 and 8191 as 16383.
  board::appendTwoByte(b, refCorrection_ + 8192, link_->firmwareVersion);
  return link_->sendWithAck(b, link_->settings.waitRespOKTimeout) == 0 ? 0 : -1;
}

// ---- Temperature, registers, generator state ----

bool ADFPLLdevice::getTemp(double& t0, double& t1, double&, double&) {
  if (link_->firmwareVersion < board::kTemperatureFirmware || !isConnected()) return false;
  uint32_t milli = 0;
  if (link_->readValue32(link_->command(board::kTemperature), milli) != 0) return false;
  t0 = 0.0;
  // The reply is signed thousandths: 25500 gives 25.5 and 0xFFFFFC18 gives -1.0. The last two
  // outputs are left as they were.
  t1 = static_cast<int32_t>(milli) / 1000.0;
  return true;
}

int ADFPLLdevice::device_reg_read(int32_t reg, uint32_t& value) {
  // The verification switch lives in this object, not on the board, so it can be read and set
  // without a connection.
  if (reg == board::kRegVerify) {
    value = verify_ ? 1 : 0;
    return 0;
  }
  if (link_->firmwareVersion < board::kSuffixFirmware || !isConnected()) return -1;
  board::Bytes b = link_->command(board::kRegisterRead);
  board::appendLowHigh(b, reg);
  const int r = link_->readValue32(b, value);
  return r == -1 ? -1 : r;  // -3 time-out, -4 wrong reply header
}

int ADFPLLdevice::device_reg_write(int32_t reg, uint32_t value) {
  if (reg == board::kRegVerify) {
    verify_ = value != 0;
    return 0;
  }
  // Here -1 means the firmware is too old, -3 no connection and -5 no acknowledge, which differs
  // from the codes of device_reg_read.
  if (link_->firmwareVersion < board::kSuffixFirmware) return -1;
  if (!isConnected()) return -3;
  link_->flushInBuffer();
  board::Bytes b = link_->command(board::kRegisterWrite);
  board::appendLowHigh(b, reg);
  board::appendFourByte(b, value, link_->firmwareVersion);
  return link_->sendWithAck(b, link_->settings.waitRespOKTimeout) == 0 ? 0 : -5;
}

int ADFPLLdevice::saveGENState(int32_t on) {
  if (!model()) return -1;
  return device_reg_write(board::kRegGeneratorState, on != 0 ? 1 : 0);
}

int32_t ADFPLLdevice::getGENState() {
  if (!model()) return -1;
  uint32_t v = 0;
  // A failed read of any kind becomes -1, so the caller cannot tell a time-out from firmware that
  // is too old.
  return device_reg_read(board::kRegGeneratorState, v) == 0 ? static_cast<int32_t>(v) : -1;
}

void ADFPLLdevice::overheatShutdown() {
  if (modelIndex_ == 47) powerDown();
}

int ADFPLLdevice::setfLORX(int64_t f) {
  log(" setfLORX()", std::to_string(f), 10);
  return 0;
}
