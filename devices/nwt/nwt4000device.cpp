/*
 * Drives serial measuring units with commands that start with 0x8F: v asks for the version, f sets
 * a frequency, m reads the levels and x starts a receive sweep. The constructor merges the model's
 * table row with stored settings and derives the frequency ranges from them. Tuning calls turn the
 * wanted frequency into a device frequency and send it through setVFO, which first asks for the
 * version to see that the unit answers. Receive and transmit share vfoFrequency and cwOn, so
 * tuning one side replaces the other's frequency. A sweep is started by startRXSweep and then
 * collected point by point with readInputsSweep.
 */
#include "devices/nwt/nwt4000device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "settings/cfg.h"
#include "base/tempo.h"
#include "devices/devicecontext.h"
#include "devices/serial/boardsettings.h"
#include "platform/serialport.h"

// One row per model. The frequency limits and sweepZeroPad are fixed here, while the values from
// FSTOPPLL to READ2DB are defaults that stored keys can replace.
struct NWT4000device::Model {
  int32_t index;
  const char* name;
  int64_t minLO, maxLO;
  bool trackingGenerator;
  // Defaults of the model's keys.
  int64_t FSTOPPLL, XO_FREQUENCY, IFRX;
  double REFGAIN0;
  bool checkafterSVFO;
  double READ2DB;
  bool sweepZeroPad;
};

namespace {

// The rows are filled by position, so a new field must keep the order of the struct. The index is
// not the position in the array, as 6, 8 and 9 have no row.
constexpr NWT4000device::Model kModels[] = {
    {2, "NWT4000-1 (EXP)", 138'000'000, 4'400'000'000, true, 0, 10'000'000, 0, -132.7, true, 0.132, false},
    {3, "NWT4000-2 (EXP)", 35'000'000, 4'400'000'000, true, 0, 10'000'000, 0, -132.7, true, 0.132, false},
    {4, "Simple Spectrum Analyzer (NO T.G.)", 35'000'000, 4'400'000'000, false, 1000, 25'000'000, 180'000, -105,
     false, 0.2, false},
    {5, "D6 JTGP-1033", 33'000'000, 4'400'000'000, true, 1000, 25'000'000, 0, -95, false, 0.2, false},
    {7, "NWT6000 (EXP)", 23'500'000, 6'000'000'000, true, 0, 10'000'000, 0, -132.7, true, 0.132, false},
    {10, "LTDZ 35-4400M", 35'000'000, 4'400'000'000, true, 1000, 25'000'000, 0, -72, false, 0.132, true},
};

constexpr int kNWT6000 = 7;
constexpr int kNoTrackingGenerator = 4;
constexpr uint8_t kLead = 0x8F;

// Gives null for an index without a row, so callers must test the result.
const NWT4000device::Model* findModel(int32_t index) {
  for (const auto& m : kModels)
    if (m.index == index) return &m;
  return nullptr;
}

}  // namespace

// The order in the body matters: loadDeviceSettings writes into link_, so the link must exist
// first, and setDefaults computes from the loaded settings and xoCorrection.
NWT4000device::NWT4000device(const DeviceContext& c)
    : sdrdevice(c),
      settingsStore(std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey)),
      comLister(boardsettings::systemComLister()),
      modelIndex_(c.model) {
  link_ = std::make_unique<SerialLink>(
      getModelName(), [this](const std::string& t, const std::string& d, int l) { deviceLog(t, d, l); },
      std::shared_ptr<SerialPort>(makeSerialPort()));
  // These units do not reset on a DTR edge: the line is left alone.
  link_->dtrStep = false;
  link_->settings.timeoutCharSer = 500;
  link_->description = c.descriptor;
  link_->comOverride = c.connectionOverride;
  link_->defaultCom = c.defaultUnit;
  xoCorrection = static_cast<int32_t>(c.xoCorrection);
  loadDeviceSettings();
  setDefaults();
  // A negative setting is raised to 0, since the cast would turn -1 into a wait of about 49 days.
  txStabilizeDeadline = tempo().deadlineMs(static_cast<uint32_t>(std::max(0, nwt.mstxStabilize)));
}

// Closes the port only; the operating state is saved by disconnessione.
NWT4000device::~NWT4000device() { link_->closeComSer(); }

const NWT4000device::Model* NWT4000device::model() const { return findModel(modelIndex_); }

std::string NWT4000device::getModelName() {
  const Model* m = model();
  return m ? m->name : "Simple SA";
}

void NWT4000device::log(const std::string& op, const std::string& detail, int level) {
  deviceLog(getModelName() + op, detail, level);
}

// The correction is added when tuning and depends on the frequency, so it is worked out anew for
// each one.
int64_t NWT4000device::xoOffset(int64_t f) const {
  return boardsettings::xoOffset(f, nwt.XO_FREQUENCY, xoCorrection);
}

// ---- Settings ----

void NWT4000device::loadDeviceSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  const Model* m = model();
  // The operating state always comes from the registry.
  st.iniPath.clear();
  // The model's values go in first because each read below passes the current value as its
  // default, so a missing key keeps the model's figure.
  if (m) {
    nwt.FSTOPPLL = m->FSTOPPLL;
    nwt.XO_FREQUENCY = m->XO_FREQUENCY;
    nwt.IFRX = m->IFRX;
    nwt.REFGAIN0 = m->REFGAIN0;
    nwt.checkafterSVFO = m->checkafterSVFO;
    nwt.READ2DB = m->READ2DB;
    nwt.sweepZeroPad = m->sweepZeroPad;
    fSA = boardsettings::readHz(st, section, "fSA", 432'000'000);
    fGEN = boardsettings::readHz(st, section, "fGEN", 432'300'000);
    SpanSA = boardsettings::readHz(st, section, "SpanSA", 10'000'000);
    RXGainSA = st.readFloat(section, "RXGainSA", 0.0);
    TXAttGEN = st.readFloat(section, "TXAttGEN", -50.0);
  }
  withAltDefaults(st, altDefaultsFile, [&] {
    if (m) {
      nwt.FSTOPPLL = boardsettings::readHz(st, section, "FSTOPPLL", nwt.FSTOPPLL);
      nwt.XO_FREQUENCY = boardsettings::readHz(st, section, "XO_FREQUENCY", nwt.XO_FREQUENCY);
      nwt.IFRX = boardsettings::readHz(st, section, "IFRX", nwt.IFRX);
      nwt.REFGAIN0 = st.readFloat(section, "REFGAIN0", nwt.REFGAIN0);
      nwt.checkafterSVFO = st.readBool(section, "checkafterSVFO", nwt.checkafterSVFO);
      nwt.NCHANNELS = st.readInteger(section, "NCHANNELS", nwt.NCHANNELS);
      nwt.READ2DB = st.readFloat(section, "READ2DB", nwt.READ2DB);
      nwt.mstxStabilize = st.readInteger(section, "mstxStabilize", nwt.mstxStabilize);
    }
    nlettureTSA = clampReadCount(st.readInteger(section, "nlettureTSA", 2));
    nlettureVNA = clampReadCount(st.readInteger(section, "nlettureVNA", 2));
    nwt.mindBInput = st.readFloat(section, "mindBInput", nwt.mindBInput);
    nwt.maxdBInput = st.readFloat(section, "maxdBInput", nwt.maxdBInput);
    nwt.REFTXPWR = st.readFloat(section, "REFTXPWR", nwt.REFTXPWR);
    nwt.mstimeoutrver = st.readInteger(section, "mstimeoutrver", nwt.mstimeoutrver);
    nwt.flushAllnCycle = st.readInteger(section, "flushAllnCycle", nwt.flushAllnCycle);
    nwt.flushAllSleepCycle = st.readInteger(section, "flushAllSleepCycle", nwt.flushAllSleepCycle);
    readSerialLinkKeys(st, section, settingsFolder, link_->settings);
  });
  // Only one and two channels are read.
  if (nwt.NCHANNELS != 1) nwt.NCHANNELS = 2;
}

void NWT4000device::saveDeviceSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  st.iniPath.clear();
  // Only the keys of a role in use are written, so a unit that just receives leaves the stored
  // generator state untouched.
  if (isRXRole) {
    boardsettings::writeHz(st, section, "fSA", fSA);
    boardsettings::writeHz(st, section, "SpanSA", SpanSA);
    st.writeFloat(section, "RXGainSA", RXGainSA);
  }
  if (isTXRole) {
    boardsettings::writeHz(st, section, "fGEN", fGEN);
    st.writeFloat(section, "TXAttGEN", TXAttGEN);
  }
}

void NWT4000device::setDefaults() {
  for (int i = 0; i < kRefGainEntries; ++i) refGainSA[i] = refGainAutoSA[i] = nwt.REFGAIN0;
  refGainTSA = refGainAutoTSA = nwt.REFGAIN0;
  TXLevelAt0dB = nwt.REFTXPWR;
  if (const Model* m = model()) {
    // Only the model without a tracking generator has IFRX included in its range offset.
    const int64_t rxOffset = RXConverter + (m->index == kNoTrackingGenerator ? nwt.IFRX : 0);
    deriveRXRange(m->minLO, m->maxLO, rxOffset - xoOffset(m->minLO), rxOffset - xoOffset(m->maxLO));
    deriveTXRange(m->minLO, m->maxLO, TXConverter - xoOffset(m->minLO), TXConverter - xoOffset(m->maxLO));
  }
  // These copies must follow the derive calls above, which set the limits they take.
  fminSA = fminTSA = fminRXTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
  fminTXTSA = fminGEN = fminTX;
  fmaxTXTSA = fmaxGEN = fmaxTX;
  maxSpan = fmaxRX - fminRX;
  defaultSpanSA = 10'000'000;
  defaultCenterSA = fminRX + (fmaxRX - fminRX) / 2;
  // Equal limits of 0 leave no room for a gain or attenuation setting.
  RXGainMin = RXGainMax = RXGainMinDefault = RXGainMaxDefault = 0;
  TXAttMin = TXAttMax = 0;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;
  // Never sent to a unit: the streaming fields only need values.
  minRXBufferSize = 1;
  minSamplingRate = minSamplingRateDefault = 100'000;
  maxSamplingRate = 10'000'000;
  XOCorrLabel = "XO Correction";
  XOCorrUnitLabel = "Hz";
  XOCorrMin = -10000;
  XOCorrMax = 10000;
  connStringLabel = "COM number override";
  maxConnStringLength = 32;
}

// ---- Connection ----

int NWT4000device::listDevices() {
  return link_->listPorts(comLister,
                          [this](int com) -> std::optional<std::string> {
                            log(" listDevices Probe dev", "", 20);
                            uint8_t version = 0;
                            // One try without a full flush keeps the scan of many ports short.
                            // getDeviceVer gives -1 unless the link is in use, so the port has to
                            // be open when this probe runs.
                            const int r = getDeviceVer(version, false, false);
                            if (r != 0) {
                              log(" getDeviceVer() returns", std::to_string(r), 20);
                              return std::string();
                            }
                            return "COM" + std::to_string(com) + " version:" + std::to_string(version);
                          },
                          deviceList);
}

int NWT4000device::connect() {
  log(" Connection", "", 10);
  if (link_->connectPort() != 0) return -1;
  uint8_t version = 0;
  if (const int r = getDeviceVer(version, false, false); r != 0) {
    deviceLog("Connection to " + getModelName() + " COM" + std::to_string(link_->comInUse) +
                  " failed, getDeviceVer() returns " + std::to_string(r),
              "", 0);
    deviceLog("No device present?", "", 0);
    deviceLog("Try to select another device with settings utility", "", 0);
    // A unit that does not answer is not left holding the port.
    link_->closeComSer();
    return -1;
  }
  link_->firmwareVersion = version;
  deviceLog("Successfull connection to " + getModelName() + " COM" + std::to_string(link_->comInUse), "", 0);
  // The value -1 marks that nothing has been tuned since this connection; getfLORX and getfLOTX
  // return it until then.
  lastRXFrequency = lastTXFrequency = -1;
  return 0;
}

void NWT4000device::disconnessione() {
  log(" disconnessione()", "", 10);
  link_->closeComSer();
  saveDeviceSettings();
}

bool NWT4000device::isConnected() { return link_->inUse(); }

std::string NWT4000device::getCDeviceDesc() { return link_->description; }

bool NWT4000device::getSerial(std::string& serial) { return link_->getSerial(serial) == 1; }

// The returned port still belongs to link_, so the caller must not delete it or keep it longer
// than this device.
SerialPort* NWT4000device::getComPort(uint8_t& firmwareVersion, int32_t& waitUs) {
  firmwareVersion = link_->firmwareVersion;
  waitUs = link_->charTimeUs();
  return &link_->port();
}

// ---- Tuning and the output ----

int64_t NWT4000device::rxDeviceFreq(int64_t vfo) const { return vfo + RXConverter + nwt.IFRX; }

int NWT4000device::setfLORX(int64_t f) {
  log(" setfLORX()", std::to_string(f), 20);
  // The check comes before any change, so a refused frequency leaves the earlier tuning in place.
  if (f < fminRX || f > fmaxRX) return -1;
  vfoFrequency = f + xoOffset(f);
  lastRXFrequency = f;
  // While the output is parked the frequency is only remembered; switchOutput sends it once the
  // output is turned on.
  return cwOn ? setVFO(rxDeviceFreq(vfoFrequency)) : 0;
}

int64_t NWT4000device::getfLORX() {
  log(" getfLORX()", "", 10);
  return lastRXFrequency;
}

int NWT4000device::setfLOTX(int64_t f) {
  log(" setfLOTX()", std::to_string(f), 20);
  if (f < fminTX || f > fmaxTX) return -1;
  vfoFrequency = f + xoOffset(f);
  if (!cwOn) return 0;
  const int64_t deviceFreq = vfoFrequency - TXConverter;
  // lastTXFrequency changes only after the unit has taken the command, and it holds the device
  // frequency with correction and converter applied.
  if (const int r = setVFO(deviceFreq); r != 0) return r;
  lastTXFrequency = deviceFreq;
  return 0;
}

int64_t NWT4000device::getfLOTX() {
  log(" getfLOTX()", "", 10);
  return lastTXFrequency;
}

int NWT4000device::switchOutput(bool on, int64_t deviceFreq) {
  if (on) {
    if (cwOn) return 0;
    // A vfoFrequency of 0 counts as not tuned, so the output cannot be started before a frequency
    // has been set.
    if (vfoFrequency == 0) return -1;
    // Sent twice: the first frequency after the output was parked may not settle.
    for (int i = 0; i < 2; ++i)
      if (setVFO(deviceFreq) != 0) return -1;
    cwOn = true;
    return 0;
  }
  if (cwOn) {
    // The output is stopped by tuning to FSTOPPLL: 1000 Hz is sent as 000000100. If that fails,
    // cwOn stays true and a later call tries again.
    if (setVFO(nwt.FSTOPPLL, true) != 0) return -1;
    cwOn = false;
  }
  return 0;
}

int NWT4000device::donoffCW(bool on) {
  log(" donoffCW()", on ? "1" : "0", 10);
  // The transmit path subtracts TXConverter, whereas the shared receive path below adds
  // RXConverter and IFRX to the same vfoFrequency.
  return switchOutput(on, vfoFrequency - TXConverter);
}

int NWT4000device::donoffCWSharedRX(bool on) {
  log(" donoffCWSharedRX()", on ? "1" : "0", 10);
  return switchOutput(on, rxDeviceFreq(vfoFrequency));
}

int NWT4000device::startRX() {
  log(" startRX()", "", 10);
  return donoffCWSharedRX(true);
}

int NWT4000device::stopRX() {
  log(" stopRX()", "", 10);
  return donoffCWSharedRX(false);
}

int32_t NWT4000device::isTXSettled() {
  // The deadline runs from the last frequency command, and a setting of 0 reports settled at once.
  return nwt.mstxStabilize == 0 || tempo().expiredMs(txStabilizeDeadline) ? 1 : 0;
}

void NWT4000device::setXOCorr(int64_t value) {
  log(" setXOCorr()", std::to_string(value), 10);
  // Nothing is sent and the ranges are not derived again; the new value takes effect with the next
  // tuning call or sweep start.
  xoCorrection = static_cast<int32_t>(value);
}

bool NWT4000device::hasTrackingGenerator() { return modelIndex_ != kNoTrackingGenerator; }

int NWT4000device::bufferStabilize() {
  logOp(" bufferStabilize()");
  tempo::sleepMs(1);
  return 0;
}

// ---- Protocol ----

int NWT4000device::flushInBuffer(bool flushAll) {
  log(" flushInBuffer()", "", 20);
  if (flushAll && nwt.flushAllnCycle > 1)
    log(" flushInBuffer() flushAllnCycle", std::to_string(nwt.flushAllnCycle), 20);
  return link_->drainCycles(flushAll, nwt.flushAllnCycle, nwt.flushAllSleepCycle);
}

// Serves as the check that a unit answers. Any result but 0 means there is no usable version, and
// the negative codes tell the failing stage apart.
int NWT4000device::getDeviceVer(uint8_t& version, bool retry, bool flushAll) {
  log(" getDeviceVer()", "", 20);
  if (!isConnected()) return -1;
  SerialLink& link = *link_;
  const int timeoutMs = link.settings.timeoutCharSer;
  // With retry the whole timeout is divided into short waits: 500 ms with mstimeoutrver at 100
  // gives 5 attempts. A setting of 0 or less gives none, which avoids a division by zero and ends
  // in -7.
  const int attempts = retry ? (nwt.mstimeoutrver > 0 ? timeoutMs / nwt.mstimeoutrver : 0) : 1;
  bool ready = false;
  for (int n = 0; n < attempts && !ready; ++n) {
    // Bytes left from an earlier exchange would otherwise be taken for the version.
    if (flushInBuffer(flushAll) != 0) return -2;
    if (link.write({kLead, 'v'}) != 0) return -1;
    // waitForBytes lets one character time pass after the byte.
    if (link.waitForBytes(1, retry ? nwt.mstimeoutrver : timeoutMs) != 0) {
      if (!retry) return -3;
      continue;
    }
    ready = link.port().bytesWaiting() > 0;
    if (!ready && !retry) return -6;
  }
  if (!ready) return -7;
  if (link.read(&version, 1) != 0) return retry ? -7 : -6;
  // This byte is the lead of the query itself, so it is an echo. It needs its own test because
  // 0x8F is 143 and would pass the lower limit below.
  if (version == kLead) return -4;
  if (version < 100) {
    log(" getDeviceVer() error ver=", std::to_string(version), 20);
    log(" getDeviceVer() InBuffUsed", std::to_string(link.port().bytesWaiting()), 20);
    return -5;
  }
  // An extra byte left in the buffer would shift the next reply, so one is read and dropped.
  if (link.port().bytesWaiting() > 0) {
    link.waitCharTime();
    uint8_t stray = 0;
    link.read(&stray, 1);
    log(" getDeviceVer() detected char left in the RX buffer, removed", std::to_string(stray), 10);
  }
  return 0;
}

int NWT4000device::setVFO(int64_t f, bool flushAll) {
  if (!isConnected()) return -1;
  log(" setVFO()", std::to_string(f), 20);
  uint8_t version = 0;
  // Only the NWT6000 gets repeated queries here; the other models have one try with the full
  // timeout.
  if (const int r = getDeviceVer(version, modelIndex_ == kNWT6000, flushAll); r != 0) {
    log(" getDeviceVer() returns", std::to_string(r), 20);
    return -1;
  }
  char digits[32];
  // The unit takes tens of Hz in nine digits: 432000000 Hz becomes 043200000, and the last digit
  // of the Hz value is dropped.
  std::snprintf(digits, sizeof digits, "%09lld", static_cast<long long>(f / 10));
  std::vector<uint8_t> command{kLead, 'f'};
  command.insert(command.end(), digits, digits + std::strlen(digits));
  if (link_->write(command) != 0) return -1;
  // Settling is counted from this point, so the deadline restarts only once the command has been
  // written.
  txStabilizeDeadline = tempo().deadlineMs(static_cast<uint32_t>(std::max(0, nwt.mstxStabilize)));
  // The second query shows that the unit still answers after the command. If it fails the result
  // is -1, although the frequency has already been sent.
  if (nwt.checkafterSVFO) {
    if (const int r = getDeviceVer(version, true, true); r != 0) {
      log(" getDeviceVer() returns", std::to_string(r), 20);
      return -1;
    }
  }
  return 0;
}

// Levels are counted upwards from REFGAIN0: with -132.7 a level of 66 stands for -66.7. With one
// channel level2 is 0, so REFGAIN0 itself must lie within the limits.
bool NWT4000device::plausible(double level, double level2) const {
  const double l1 = nwt.REFGAIN0 + level, l2 = nwt.REFGAIN0 + level2;
  return l1 >= nwt.mindBInput && l1 <= nwt.maxdBInput && l2 >= nwt.mindBInput && l2 <= nwt.maxdBInput;
}

int NWT4000device::readReading(double& level, double& level2) {
  // Each channel takes two bytes. loadDeviceSettings allows only one or two channels, so at most
  // four bytes are read, which is the size of raw.
  const int n = 2 * nwt.NCHANNELS;
  uint8_t raw[4] = {};
  if (link_->read(raw, n) != 0) return nwt.NCHANNELS == 1 ? -4 : -5;
  // The low byte comes first: F4 01 gives 500, which is 66.0 at 0.132 per step.
  level = (raw[0] | raw[1] << 8) * nwt.READ2DB;
  level2 = nwt.NCHANNELS == 1 ? 0.0 : (raw[2] | raw[3] << 8) * nwt.READ2DB;
  return 0;
}

int NWT4000device::readInputs(double& level, double& level2) {
  log(" readInputs()", "", 20);
  if (!isConnected()) return -1;
  SerialLink& link = *link_;
  // At least one attempt, whatever the setting says.
  const int attempts = std::max(1, link.settings.nReadInputCycle);
  // Only an implausible reading is repeated; a failed flush, write, wait or read ends the call at
  // once with its own code.
  for (int n = 0; n < attempts; ++n) {
    if (flushInBuffer(false) != 0) return -2;
    if (link.write({kLead, 'm'}) != 0) return -1;
    if (link.waitForBytes(2 * nwt.NCHANNELS, link.settings.timeoutCharSer) != 0) return -3;
    double l1 = 0, l2 = 0;
    if (const int r = readReading(l1, l2); r != 0) return r;
    // The outputs are written only here, after both channels have passed.
    if (plausible(l1, l2)) {
      level = l1;
      level2 = l2;
      return 0;
    }
    log(" readInputs() repeated", "", 10);
    tempo::sleepMs(1);
  }
  // No plausible reading: the outputs keep what they held.
  log(" readInputs() no plausible reading", std::to_string(attempts), 10);
  return -6;
}

int NWT4000device::startRXSweep(int64_t start, int64_t step, int32_t points) {
  log(" startRXSweep()", "", 20);
  if (!isConnected()) return -1;
  uint8_t version = 0;
  if (const int r = getDeviceVer(version, false, true); r != 0) {
    log(" getDeviceVer() returns", std::to_string(r), 20);
    return -1;
  }
  // Applies the same correction and converter terms as receive tuning, but leaves vfoFrequency as
  // it is.
  const int64_t deviceStart = start + xoOffset(start) + RXConverter + nwt.IFRX;
  char digits[64];
  // Start and step are sent in tens of Hz: 100 MHz, 100 kHz and 201 points give 010000000,
  // 00010000 and 0201. The widths are minimums, so more than 9999 points would lengthen the
  // command.
  std::snprintf(digits, sizeof digits, "%09lld%08lld%04d", static_cast<long long>(deviceStart / 10),
                static_cast<long long>(step / 10), points);
  std::vector<uint8_t> command{kLead, 'x'};
  command.insert(command.end(), digits, digits + std::strlen(digits));
  link_->waitCharTime();
  if (link_->port().bytesWaiting() > 0) {
    uint8_t stray = 0;
    link_->read(&stray, 1);
    log(" startRXSweep() detected char left in the RX buffer removed before sending the start RX sweep command",
        std::to_string(stray), 10);
  }
  // The two zero bytes follow the digits and go only to models whose row asks for them.
  if (nwt.sweepZeroPad) command.insert(command.end(), {0x00, 0x00});
  return link_->write(command) != 0 ? -1 : 0;
}

// Reads one point per call, so it has to be called once for every point the sweep was started
// with.
int NWT4000device::readInputsSweep(double* level, double* level2) {
  log(" readInputsSweep()", "", 20);
  if (!isConnected()) return -1;
  if (link_->waitForBytes(2 * nwt.NCHANNELS, link_->settings.timeoutCharSer) != 0) return -3;
  double l1 = 0, l2 = 0;
  if (const int r = readReading(l1, l2); r != 0) return r;
  // Either pointer may be null; the bytes have been consumed all the same, which keeps the
  // following points aligned.
  if (level) *level = l1;
  if (level2) *level2 = l2;
  // An implausible point returns 1 with its values already delivered. Unlike readInputs it is not
  // asked for again, as the next bytes belong to the next point.
  if (plausible(l1, l2)) return 0;
  log(" readInputsSweep() wrong read", "", 10);
  return 1;
}
