/*
 * Drives the log-detector boards, which report a power level as a converter count. The model table
 * supplies limits, level range and key defaults; the constructor creates the link, loads the
 * settings into it and derives the capabilities. connect() must succeed before readInputs(), which
 * asks for a voltage, converts the count with the model's slope direction and retries doubtful
 * readings. Tuning sends nothing to the board: the frequency is only checked and remembered.
 */
#include "devices/serial/logdetdevice.h"

#include "settings/cfg.h"
#include "base/tempo.h"
#include "devices/devicecontext.h"
#include "devices/serial/boardsettings.h"
#include "platform/serialport.h"

namespace {

constexpr int kFullScale = 1024;  // counts of the board's converter

}  // namespace

// One row per detector. loadSettings() takes the key defaults from it, setCapabilities() the
// frequency and level limits, and readInputs() the slope direction.
struct LOGDETdevice::Model {
  int32_t index;
  const char* name;
  int64_t fMin, fMax;        // RX limits before the converter offset
  double levelTop, levelWidth;
  bool rising;               // the count grows with the power
  // Defaults of the keys.
  double refGain0, read2dB;
  int64_t fSA, spanSA;
};

namespace {

constexpr LOGDETdevice::Model kModels[] = {
    {16, "RURUZIZOVIR/AD8318 Log Detector", 1'000'000, 8'000'000'000, 10.0, 70.0, false, -99.6, 0.0395, 432'000'000,
     7'990'000'000},
    {17, "RURUZIZOVIR/AD8317 Log Detector", 100'000'000, 11'000'000'000, 10.0, 60.0, false, -108.1, 0.046, 432'000'000,
     10'900'000'000},
    {41, "RURUZIZOVIR/AD8307 Log Detector", 10'000, 500'000'000, 20.0, 100.0, true, -84.4, 0.04, 100'000'000,
     500'000'000},
};

// Returns a pointer into the constant table, valid for the whole run, or null for an unlisted
// index, which callers must check.
const LOGDETdevice::Model* findModel(int32_t index) {
  for (const auto& m : kModels)
    if (m.index == index) return &m;
  return nullptr;
}

}  // namespace

// The order matters: loadSettings() writes into link_->settings, so the link must be attached
// first, and the COM number is resolved once the settings are loaded.
LOGDETdevice::LOGDETdevice(const DeviceContext& c) : BoardDevice(c) {
  attachLink(std::make_shared<BoardLink>(
                 getModelName(), [this](const std::string& t, const std::string& d, int l) { deviceLog(t, d, l); },
                 std::shared_ptr<SerialPort>(makeSerialPort())),
             c);
  loadSettings();
  setCapabilities();
  link_->comInUse = link_->resolveComNumber();
  link_->port().setComNumber(link_->comInUse);
}

// Closes the port without calling saveSettings(); disconnessione() is what stores the operating
// state.
LOGDETdevice::~LOGDETdevice() { link_->closeComSer(); }

const LOGDETdevice::Model* LOGDETdevice::model() const { return findModel(modelIndex_); }

std::string LOGDETdevice::getModelName() {
  const Model* m = model();
  return m ? m->name : "Unknown Log Detector";
}

// ---- Settings ----

void LOGDETdevice::loadSettings() {
  cfg& st = *settingsStore;
  const Model* m = model();
  // An unknown index still needs defaults and borrows those of the first row.
  const Model& d = m ? *m : kModels[0];
  const std::string section = deviceSection(modelIndex_);
  // The operating state always comes from the registry.
  st.iniPath.clear();
  fSA = boardsettings::readHz(st, section, "fSA", d.fSA);
  SpanSA = boardsettings::readHz(st, section, "SpanSA", d.spanSA);
  RXGainSA = st.readFloat(section, "RXGainSA", 0.0);
  refGainSA[0] = st.readFloat(section, "REFGAIN0", d.refGain0);
  // The keys above are the ones saveSettings() writes back. Those inside this block are only read
  // here.
  withAltDefaults(st, altDefaultsFile, [&] {
    READ2DB = st.readFloat(section, "READ2DB", d.read2dB);
    anCh = st.readInteger(section, "anCh", 2);
    nlettureTSA = clampReadCount(st.readInteger(section, "nlettureTSA", 2));
    nlettureVNA = clampReadCount(st.readInteger(section, "nlettureVNA", 2));
    mindBInput = st.readFloat(section, "mindBInput", -200.0);
    maxdBInput = st.readFloat(section, "maxdBInput", 40.0);
    anmVoltREF = st.readInteger(section, "anmVoltREF", 3000);
    readSerialLinkKeys(st, section, settingsFolder, link_->settings);
  });
}

void LOGDETdevice::saveSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  st.iniPath.clear();
  boardsettings::writeHz(st, section, "fSA", fSA);
  boardsettings::writeHz(st, section, "SpanSA", SpanSA);
  st.writeFloat(section, "RXGainSA", RXGainSA);
  // For an unknown model the gain started from a borrowed default, so it is not stored under that
  // model's section.
  if (model()) st.writeFloat(section, "REFGAIN0", refGainSA[0]);
}

void LOGDETdevice::setCapabilities() {
  setBoardCapabilities();
  XOCorrMin = -10000;  // offered, and ignored
  XOCorrMax = 10000;
  RXFullScale = kFullScale;
  const Model* m = model();
  // An unknown model keeps the general board capabilities and gets no frequency or level range.
  if (!m) return;
  deriveRXRange(m->fMin, m->fMax, RXConverter, RXConverter);
  fminSA = fminTSA = fminRX;
  fmaxSA = fmaxTSA = fmaxRX;
  // Limits of 1 MHz and 8 GHz give a center of 4,000,500,000 Hz and a full span of 7,999,000,000
  // Hz.
  fSAFullBand = defaultCenterSA = fminRX + (fmaxRX - fminRX) / 2;
  SpanSAFullBand = defaultSpanSA = fmaxRX - fminRX;
  detectorMaxLevel = m->levelTop;
  detectorDynamicRange = m->levelWidth;
}

// ---- Connection ----

int LOGDETdevice::listDevices() {
  // A local class of a member function has that function's access, so it can use the device's link
  // and log directly.
  struct LogDetectorClass : BoardLink::ClassListing {
    LOGDETdevice& dev;
    explicit LogDetectorClass(LOGDETdevice& d) : dev(d) {}
    std::string classEntry(int com, uint8_t version) override {
      // Any answer but 0 is a log detector.
      const int type = dev.link_->getDeviceType(dev.link_->settings.timeoutCharSer);
      if (type != 0) return BoardLink::listEntry(com, version);
      dev.log(" getDeviceLogDetector() returns", "0", 20);
      return {};
    }
  } boardClass{*this};
  return listBoards(boardClass);
}

int LOGDETdevice::connect() {
  log(" Connection", "", 10);
  // With version 0, command() adds no suffix; a version left from an earlier connection could add
  // one that this board does not expect.
  link_->firmwareVersion = 0;
  if (link_->connectPort() != 0) return connectionFailed(-1);
  if (link_->aliveCheck() != 0) return connectionFailed(-2);
  uint8_t version = 0;
  if (const int r = link_->getDeviceVer(version, link_->settings.timeoutCharSer); r != 0) {
    logConnectionFailure("getDeviceVer() returns " + std::to_string(r));
    return connectionFailed(-1);
  }
  deviceLog("Successfull connection to " + getModelName() + " COM" + std::to_string(link_->comInUse), "", 0);
  // No frequency has been set on this connection yet.
  rememberedFreq_ = -1;
  unitOpen = true;
  return 0;
}

void LOGDETdevice::disconnessione() {
  log(" disconnessione()", "", 10);
  link_->closeComSer();
  unitOpen = false;
  saveSettings();
}

// ---- Readings ----

int LOGDETdevice::readInputs(double& level, double&) {
  log(" readInputs()", "", 20);
  if (!isConnected()) return -1;
  BoardLink& link = *link_;
  SerialPort& port = link.port();
  const int attempts = link.settings.nReadInputCycle;
  for (int n = 0; n < attempts; ++n) {
    link.flushInBuffer();
    // Bytes that survive the flush would stand in front of the reply and shift its header, so the
    // request is not sent yet.
    if (const int left = port.bytesWaiting(); left > 0) {
      deviceLog("readInputs repeated due to some chars left in the RX buffer", std::to_string(left), 10);
      tempo::sleepMs(1);
      continue;
    }
    board::Bytes request = link.command(board::kReadVoltage);
    request.push_back(static_cast<uint8_t>(anCh));
    if (link.write(request) != 0) return -1;
    if (link.waitForBytes(board::kVoltageReplyLength, link.settings.timeoutCharSer) != 0) return -3;
    // The wait ensures enough bytes but not an exact number; extra ones mean that the first three
    // may not be this reply.
    if (const int pending = port.bytesWaiting(); pending != board::kVoltageReplyLength) {
      deviceLog("readInputs repeated due to wrong chars number in the RX buffer", std::to_string(pending), 10);
      tempo::sleepMs(1);
      continue;
    }
    uint8_t reply[board::kVoltageReplyLength] = {};
    if (link.read(reply, board::kVoltageReplyLength) != 0) return -3;
    int count = 0;
    if (!board::decodeVoltage(reply, count)) return -4;
    const Model* m = model();
    if (m) {
      const double mvPerCount = static_cast<double>(anmVoltREF) / kFullScale;
      // A falling detector reads from the top of the scale; a count above it
      // wraps to a huge level that the window below refuses.
      const double counts = m->rising ? count : static_cast<double>(static_cast<uint32_t>(kFullScale - 1 - count));
      // With the default keys, count 400 on the falling AD8318 gives 623 * 2.93 mV * 0.0395 =
      // 72.1, about -27.5 dBm after the -99.6 gain. Count 512 on the rising AD8307 gives 1500 mV *
      // 0.04 = 60, or -24.4 dBm.
      level = mvPerCount * counts * READ2DB;
    }
    // The reference gain is added for the window test only. The caller receives level without it,
    // and after -6 level may still hold the last refused reading.
    const double dBm = level + refGainSA[0];
    if (dBm >= mindBInput && dBm <= maxdBInput) return 0;
    deviceLog("readInputs repeated due to reading not being in the range, l=" + std::to_string(reply[2]) +
                  " h=" + std::to_string(reply[1]),
              std::to_string(n), 10);
    tempo::sleepMs(1);
  }
  deviceLog("readInputs exits due too many retries", std::to_string(attempts), 10);
  return -6;
}

// Both limits are accepted; a refused frequency leaves the remembered one unchanged.
int LOGDETdevice::setfLORX(int64_t f) {
  if (f < fminRX || f > fmaxRX) return -1;
  rememberedFreq_ = f;
  return 0;
}

// Offsets add up over calls. Each shifts the window test of the next reading and is stored by the
// next saveSettings().
bool LOGDETdevice::setDetectorOffset(double delta) {
  if (!model()) return false;
  refGainSA[0] += delta;
  return true;
}

// The link keeps ownership, so the pointer must not be deleted or used after the device is gone.
SerialPort* LOGDETdevice::getSharedComPort() { return &link_->port(); }

// Only a 1 ms pause; no byte is exchanged with the board.
int LOGDETdevice::bufferStabilize() {
  tempo::sleepMs(1);
  return 0;
}
