/*
 * Drives a serial sensor board by exchanging one text command and one reply line at a time.
 * connect() opens the port, checks the board's identity, configures it, takes a first reading and
 * starts a worker thread, which from then on does the exchanges. The two sides meet in fields
 * guarded by mtx_: window calls leave values with a pending flag, and the worker leaves spectra,
 * temperatures and timing. A second mutex, wakeMtx_, serves the stop handshake. sendCommand()
 * takes no lock, so code that uses or closes the port from another thread must call stopWorker()
 * first.
 */
#include "devices/sensor/spectromdevice.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "settings/cfg.h"
#include "base/tempo.h"
#include "base/uipost.h"
#include "devices/devicecontext.h"
#include "devices/serial/boardsettings.h"
#include "platform/serialport.h"

namespace {

// 255 characters followed by LF still pass; a 256th character that is not LF ends the exchange
// with -3.
constexpr int kMaxLine = 256;  // characters read for one reply, its LF included
// This is the gap between rounds, not their period: a round lasts this long plus the time its
// exchanges take.
constexpr int kWorkerPauseMs = 16;
constexpr int kStatusPeriodMs = 1000;
// How long a limited stop waits for the worker before it reports it late
// (201 rounds of 20 ms).
constexpr auto kStopLimit = std::chrono::milliseconds(201 * 20);
// 380 nm to 970 nm, which leaves 30 nm beyond the outermost channels at 410 nm and 940 nm.
constexpr int64_t kMinWavelength = 380'000'000, kMaxWavelength = 970'000'000;  // fm

// A wait that started this long ago sleeps between polls instead of spinning.
constexpr uint64_t kSpinMs = 2;

// The sizes are compared first because std::equal gets no end for the second range and would read
// past it if b were shorter.
bool sameText(const std::string& a, const char* b) {
  const std::string t(b);
  return a.size() == t.size() && std::equal(a.begin(), a.end(), t.begin(), [](char x, char y) {
           // tolower() is undefined for negative values, which a plain char above 127 can give,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The order of the body matters. link_ must exist before loadDeviceSettings() fills its settings,
// and setDefaults() needs the REFGAIN0 that was loaded.
Spectromdevice::Spectromdevice(const DeviceContext& c)
    : sdrdevice(c),
      settingsStore(std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey)),
      comLister(boardsettings::systemComLister()),
      modelIndex_(c.model) {
  link_ = std::make_unique<SerialLink>(
      getModelName(), [this](const std::string& t, const std::string& d, int l) { deviceLog(t, d, l); },
      std::shared_ptr<SerialPort>(makeSerialPort()));
  // No reset on DTR and no alive check; the board wants XON/XOFF.
  link_->dtrStep = false;
  link_->softwareFlow = true;
  // Set before loadDeviceSettings(), which passes this same settings object to
  // readSerialLinkKeys(); moved after it, these lines would overwrite what was read.
  link_->settings.COMSPEED = 115200;
  link_->settings.timeoutCharSer = 500;
  link_->description = c.descriptor;
  link_->comOverride = c.connectionOverride;
  link_->defaultCom = c.defaultUnit;
  xoCorrection = static_cast<int32_t>(c.xoCorrection);
  autoTXCalib = c.autoCalib;
  loadDeviceSettings();
  setDefaults();
  // Computed after loading because the delay is a setting. The clamp keeps a negative value from
  // turning into a huge unsigned one: -1 would become 4294967295 ms, about 49 days.
  txStabilizeDeadline = tempo().deadlineMs(static_cast<uint32_t>(std::max(0, spm.mstxStabilize)));
  statusDeadline = tempo().deadlineMs(kStatusPeriodMs);
}

// The worker is joined first, so it can post no further line once alive_ is dropped. Lines still
// queued then find their weak pointer expired and do nothing, and the port closes with no exchange
// running.
Spectromdevice::~Spectromdevice() {
  stopWorker(false);
  alive_.reset();
  link_->closeComSer();
}

std::string Spectromdevice::getModelName() { return modelIndex_ == kModel ? "AS7265X Spectrometer" : ""; }

void Spectromdevice::log(const std::string& op, const std::string& detail, int level) {
  deviceLog(getModelName() + op, detail, level);
}

int64_t Spectromdevice::xoOffset(int64_t f) const {
  return boardsettings::xoOffset(f, spm.XO_FREQUENCY, xoCorrection);
}

// ---- Settings ----

void Spectromdevice::loadDeviceSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  // The operating state always comes from the registry.
  st.iniPath.clear();
  // For this model the frequencies and span are not read: setDefaults() derives them from the
  // fixed band and would overwrite them.
  if (modelIndex_ == kModel) {
    RXGainSA = st.readFloat(section, "RXGainSA", 0.0);
    TXAttGEN = st.readFloat(section, "TXAttGEN", 1.0);
    calibModeIndex = st.readInteger(section, "CalibModeSPMSA", 0);
  } else {
    fSA = boardsettings::readHz(st, section, "fSA", 675'000'000);
    fGEN = boardsettings::readHz(st, section, "fGEN", 675'000'000);
    SpanSA = boardsettings::readHz(st, section, "SpanSA", 590'000'000);
    RXGainSA = st.readFloat(section, "RXGainSA", 0.0);
    TXAttGEN = st.readFloat(section, "TXAttGEN", 1.0);
  }
  withAltDefaults(st, altDefaultsFile, [&] {
    nlettureTSA = clampReadCount(st.readInteger(section, "nlettureTSA", 2));
    nlettureVNA = clampReadCount(st.readInteger(section, "nlettureVNA", 2));
    readSerialLinkKeys(st, section, settingsFolder, link_->settings);
    link_->settings.LogName = st.readString(section, "LogName", settingsFolder + "SPMCOM.LOG");
    // Here and below, the present value of the field is handed over as the default, so the initial
    // values in SpectromSettings are the fallbacks.
    spm.flushAllnCycle = st.readInteger(section, "flushAllnCycle", spm.flushAllnCycle);
    spm.flushAllSleepCycle = st.readInteger(section, "flushAllSleepCycle", spm.flushAllSleepCycle);
    spm.XO_FREQUENCY = boardsettings::readHz(st, section, "XO_FREQUENCY", spm.XO_FREQUENCY);
    spm.REFGAIN0 = st.readFloat(section, "REFGAIN0", spm.REFGAIN0);
    spm.mstxStabilize = st.readInteger(section, "mstxStabilize", spm.mstxStabilize);
    for (int s = 0; s < spectrom::kChannels; ++s) {
      // The longest key, "SCAL_17", takes 8 bytes with its terminator.
      char key[16];
      std::snprintf(key, sizeof key, "SCAL_%d", s);
      spm.SCAL[static_cast<size_t>(s)] = st.readFloat(section, key, 1.0);
    }
  });
}

// Writes the operating state alone. The link, flush and SCAL_ keys are read by
// loadDeviceSettings() but not written back here.
void Spectromdevice::saveDeviceSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  st.iniPath.clear();
  if (modelIndex_ != kModel) {
    st.writeFloat(section, "fSA", static_cast<double>(fSA));
    st.writeFloat(section, "fGEN", static_cast<double>(fGEN));
    st.writeFloat(section, "SpanSA", static_cast<double>(SpanSA));
  }
  st.writeFloat(section, "RXGainSA", RXGainSA);
  st.writeFloat(section, "TXAttGEN", TXAttGEN);
  st.writeInteger(section, "CalibModeSPMSA", calibModeIndex);
}

// Runs after the settings are loaded: the gain tables are filled from spm.REFGAIN0.
void Spectromdevice::setDefaults() {
  for (int i = 0; i < kRefGainEntries; ++i) refGainSA[i] = refGainAutoSA[i] = spm.REFGAIN0;
  refGainTSA = refGainAutoTSA = spm.REFGAIN0;
  if (modelIndex_ == kModel) {
    spectralChannels = spectrom::kChannels;
    spectralChannelWidth = 20'000'000;
    // 255 steps of 2.8 ms make the 714 ms maximum.
    integrationTimeMin = 2.8;
    integrationTimeMax = 714.0;
    integrationTimeStep = 2.8;
    deriveRXRange(kMinWavelength, kMaxWavelength, RXConverter, RXConverter);
    deriveTXRange(kMinWavelength, kMaxWavelength, TXConverter, TXConverter);
    fminSA = fminTSA = fminRXTSA = fminRX;
    fmaxSA = fmaxTSA = fmaxSAHarmonic = fmaxRX;
    fminTXTSA = fminGEN = fminTX;
    fmaxTXTSA = fmaxGEN = fmaxTX;
    maxSpan = fmaxRX - fminRX;
    // The whole band is the one view a spectrometer has.
    defaultSpanSA = maxSpan;
    // With a range of 380,000,000 to 970,000,000 fm the centre is 380,000,000 + 590,000,000 / 2 =
    // 675,000,000 fm, and the span is 590,000,000 fm.
    defaultCenterSA = fSA = fminRX + (fmaxRX - fminRX) / 2;
    fGEN = fminTX + (fmaxTX - fminTX) / 2;
    SpanSA = fmaxTX - fminTX;
    minSamplingRate = maxSamplingRate = minSamplingRateDefault = 2'950'000;
    // setCalibMode() recognises these same three words, in upper or lower case.
    calibModes = "OFF\rDevice\rCustom";
  }
  // Never sent to a unit: the streaming fields only need values.
  minRXBufferSize = 1;
  toneLevelMin = -90.0;
  toneLevelMax = 0.0;
  RXGainMin = RXGainMinDefault = 0.0;
  // Gain indexes 0 to 3, one for each entry of gainChoices; getRXGainRangeFromFreqRange() reports
  // the same limits and must change with them.
  RXGainMax = RXGainMaxDefault = 3.0;
  RXGainStep = 1.0;
  TXAttMin = 1.0;
  // LED current indexes 1 to 4, one for each entry of powerChoices. applyPendingRequests() drops
  // an index outside this range, so a new entry needs a change there too.
  TXAttMax = 4.0;
  TXAttStep = 1.0;
  XOCorrLabel = "XO Correction";
  XOCorrUnitLabel = "pm";
  XOCorrMin = -10000;
  XOCorrMax = 10000;
  connStringLabel = "COM number override";
  maxConnStringLength = 32;
  refFreqUnitLabel = "fm";
  gainChoices = "0,0=1X\n1,0=3,7X\n2,0=16X\n3,0=64X";
  powerChoices = "1,0=12,5mA\n2,0=25mA\n3,0=50mA\n4,0=100mA";
}

// ---- Command set ----

int Spectromdevice::flushInBuffer(bool flushAll) {
  return link_->drainCycles(flushAll, spm.flushAllnCycle, spm.flushAllSleepCycle);
}

// Emptying the input first keeps the late answer to a command that timed out from being taken as
// the answer to this one. A reply line "1, 2, 3 OK" comes back as "1, 2, 3 ", its trailing blank
// kept.
int Spectromdevice::sendCommand(const std::string& command, std::string& reply, bool okRequired) {
  if (!isConnected()) return -1;
  if (flushInBuffer(true) != 0) return -2;
  const std::string out = command + "\n\r";
  if (link_->write(std::vector<uint8_t>(out.begin(), out.end())) != 0) return -1;
  SerialLink& link = *link_;
  std::string line;
  tempo t;
  for (;;) {
    // Each character has its own deadline; a stop of the worker ends the
    // wait at once, so a disconnection never waits for a slow sensor.
    const uint64_t start = tempo::tickCountMs();
    // The timeout restarts with each character, so it does not bound the whole reply: at 500 ms, a
    // slow line of 20 characters may take close to 10 s without failing.
    const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, link.settings.timeoutCharSer)));
    while (link.port().bytesWaiting() == 0 && !t.expiredMs(deadline) && !stopRequested_.load()) {
      // At 115200 baud a character takes about 87 microseconds, so within a running line the next
      // one usually arrives while this still spins. The 1 ms sleeps serve the longer wait for the
      // sensor to start answering.
      if (link.fCPUSlow || tempo::tickCountMs() - start > kSpinMs) tempo::sleepMs(1);
      else clockSource().relax();
    }
    link.waitCharTime();
    uint8_t c = 0;
    // The wait ends on a character, on the deadline or on a stop request; looking at the port
    // again tells the first from the others. A timeout and a stop both give -2.
    if (link.port().bytesWaiting() <= 0 || link.read(&c, 1) != 0) return -2;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
    if (static_cast<int>(line.size()) >= kMaxLine) return -3;
  }
  // Without the check an empty line is a valid reply too.
  if (!okRequired) {
    reply = line;
    return 0;
  }
  // Needed before the subtraction below: size() is unsigned, so size() - 2 on a shorter line would
  // wrap and compare() would throw.
  if (line.size() < 2) return -4;
  // "OK" must be the very last text before the LF; even a CR after it gives -5.
  if (line.compare(line.size() - 2, 2, "OK") != 0) return -5;
  reply = line.substr(0, line.size() - 2);
  return 0;
}

// A board answering "0x4041 OK" passes, because sendCommand() cuts just the two letters and leaves
// the blank. version is set once both commands have succeeded.
int Spectromdevice::getDeviceVer(std::string& version) {
  std::string hardware;
  if (const int r = sendCommand("ATVERHW", hardware, true); r != 0) return r;
  // The blank belongs to the answer: only this exact text is the AS7265X board.
  if (hardware != "0x4041 ") return -100;
  std::string software;
  if (const int r = sendCommand("ATVERSW", software, true); r != 0) return r;
  version = software;
  return 0;
}

bool Spectromdevice::readSensorTemperatures(std::array<double, 3>& t) {
  std::string reply;
  if (sendCommand("ATTEMP", reply, true) != 0) return false;
  return spectrom::parseTemperatures(reply, t);
}

void Spectromdevice::readSpectrumData() {
  // Read once for the whole exchange: the window may change the mode meanwhile, and the reply must
  // be parsed in the mode its command was chosen for.
  const int mode = calibrationMode();
  std::string reply;
  int r = 0;
  // Modes off and custom send the same command; they differ in the parsing, which receives the
  // mode and the SCAL factors.
  if (mode == spectrom::kCalibDevice) r = sendCommand("ATCDATA", reply, true);
  else if (mode == spectrom::kCalibOff || mode == spectrom::kCalibCustom) r = sendCommand("ATDATA", reply, true);
  if (r != 0) {
    // Kept until the next status round takes it; a later good reading does not clear it.
    lastDataError_ = r;
    return;
  }
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Counted before parsing, so the pace covers each accepted reply, including one whose fields
    // then turn out bad.
    pace.count(tempo::tickCountMs());
  }
  // Parsed aside: a reply with a bad field leaves the whole spectrum as it was.
  spectrom::Spectrum values{};
  if (const int e = spectrom::parseSpectrumReply(reply, mode, spm.SCAL, values); e != 0) {
    lastDataError_ = e;
    return;
  }
  // The copy is made in one go under the lock, so readSpectrum() cannot see a mix of two readings.
  std::lock_guard<std::mutex> l(mtx_);
  spectrum = values;
}

// Commands acknowledged before a failure stay in effect: if the second of three fails, the first
// LED has already changed and the third has not.
int Spectromdevice::sendSequence(const char* const* commands, int n, const std::string& value) {
  std::string ignored;
  for (int i = 0; i < n; ++i)
    if (const int r = sendCommand(commands[i] + value, ignored, true); r != 0) return r;
  return 0;
}

// ---- Connection ----

int Spectromdevice::listDevices() {
  // Listing reopens the port: never under a running worker.
  stopWorker(false);
  // The worker is not restarted afterwards; polling resumes with the next connect(). A port whose
  // identity check fails yields an empty string.
  return link_->listPorts(comLister,
                          [this](int com) -> std::optional<std::string> {
                            std::string ignored, version;
                            sendCommand("AT", ignored, false);
                            if (const int r = getDeviceVer(version); r != 0) {
                              log(" getDeviceVer() returns", std::to_string(r), 20);
                              return std::string();
                            }
                            return "COM" + std::to_string(com) + " version:" + version;
                          },
                          deviceList);
}

int Spectromdevice::connect() {
  // A second connection must not open the port under the worker of the first.
  stopWorker(false);
  log(" Connection", "", 10);
  if (link_->connectPort() != 0) return -1;
  const std::string com = " COM" + std::to_string(link_->comInUse);
  std::string ignored, version;
  // The outcome is ignored on purpose of the check below: getDeviceVer() decides whether the board
  // is there, and its first exchange empties whatever input this one left.
  sendCommand("AT", ignored, false);
  if (const int r = getDeviceVer(version); r != 0) {
    deviceLog("Connection to " + getModelName() + com + " failed, getDeviceVer() returns " + std::to_string(r), "", 0);
    deviceLog("No device present?", "", 0);
    deviceLog("Try to select another device with settings utility", "", 0);
    return -2;
  }
  deviceLog("Successfull connection to " + getModelName() + com + ", ver:" + version, "", 0);
  if (sendCommand("ATINTRP=0", ignored, true) != 0) {
    deviceLog("Error disabling interrupt", "", 0);
    return -3;
  }
  if (sendCommand("ATTCSMD=2", ignored, true) != 0) {
    deviceLog("Error setting measurement mode to 2", "", 0);
    return -4;
  }
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Requests posted before this connection are dropped, so the board does not receive stale
    // settings. calibMode is kept, since it selects a command and is not a state of the board.
    gainPending = ledCurrentPending = integrationPending = ledSwitchPending = false;
    requestedGain = requestedLedCurrent = requestedIntegrationMs = -1.0;
    ledOn = false;
    pace.reset(tempo::tickCountMs());
  }
  lastDataError_ = 0;
  // The first status round comes a second after the connection, whenever
  // the object was built.
  statusDeadline = tempo().deadlineMs(kStatusPeriodMs);
  std::array<double, 3> t{};
  if (!readSensorTemperatures(t)) return 7;
  {
    std::lock_guard<std::mutex> l(mtx_);
    temperatures = t;
  }
  // Read before the worker starts, so a spectrum can be available as soon as connect() returns. A
  // failure here does not fail the connection; the first status round logs it.
  readSpectrumData();
  if (const int r = startWorker(); r != 0) {
    deviceLog("Error starting process thread", std::to_string(r), -1);
    return -6;
  }
  return 0;
}

void Spectromdevice::disconnessione() {
  log(" disconnessione()", "", 10);
  // A false result leads to a log line and nothing else: the thread has been joined by then, so
  // closing the port next is in order.
  if (!stopWorker(true)) deviceLog("Error stopping process thread", "", -1);
  link_->closeComSer();
  saveDeviceSettings();
}

bool Spectromdevice::isConnected() { return link_->inUse(); }

std::string Spectromdevice::getCDeviceDesc() { return link_->description; }

bool Spectromdevice::getSerial(std::string& serial) { return link_->getSerial(serial) == 1; }

// ---- Worker ----

int Spectromdevice::startWorker() {
  // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
  // worker has to be joined first.
  stopWorker(false);
  stopRequested_ = false;
  // Set before the thread exists; if the thread set it itself, a limited stop right after the
  // start could read false and take the worker for finished.
  workerRunning_ = true;
  try {
    worker_ = std::thread([this] { workerLoop(); });
  } catch (const std::system_error&) {
    // The thread constructor throws when the system cannot create a thread; the flag is put back
    // since no loop will clear it.
    workerRunning_ = false;
    return -1;
  }
  return 0;
}

// Must not be called from the worker, which would then join itself. Without a running worker it
// returns true at once, so callers need not check.
bool Spectromdevice::stopWorker(bool limited) {
  if (!worker_.joinable()) return true;
  {
    // The flag changes under wakeMtx_ so that it cannot slip in between the test and the sleep in
    // pause(), where the notification would be lost.
    std::lock_guard<std::mutex> l(wakeMtx_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  bool inTime = true;
  if (limited) {
    std::unique_lock<std::mutex> l(wakeMtx_);
    // The same condition variable carries both directions: it wakes the worker from pause(), and
    // the worker signals its end on it.
    inTime = wake_.wait_for(l, kStopLimit, [this] { return !workerRunning_.load(); });
  }
  // Joined in any case: its exchanges give up once the stop is asked.
  worker_.join();
  // The next exchanges (a new connection's) must not give up at once.
  stopRequested_ = false;
  return inTime;
}

bool Spectromdevice::pause(int ms) {
  std::unique_lock<std::mutex> l(wakeMtx_);
  // wait_for() returns the predicate's value, true when a stop was asked, hence the negation. The
  // predicate also keeps a spurious wake-up from cutting the pause short.
  return !wake_.wait_for(l, std::chrono::milliseconds(ms), [this] { return stopRequested_.load(); });
}

void Spectromdevice::workerLoop() {
  // Requests go out before the spectrum is read, so a new gain or integration time is already sent
  // when that round's data command follows. The stop tests in between avoid starting exchanges
  // that would give up immediately.
  while (pause(kWorkerPauseMs)) {
    refreshStatus();
    if (stopRequested_) break;
    applyPendingRequests();
    if (stopRequested_) break;
    readSpectrumData();
  }
  {
    // Locked for the same reason as in stopWorker(): otherwise the end could fall between its test
    // and its wait.
    std::lock_guard<std::mutex> l(wakeMtx_);
    workerRunning_ = false;
  }
  wake_.notify_all();
}

void Spectromdevice::logFromWorker(const std::string& text) {
  // A weak pointer, so that a queued line does not keep alive_ valid after the destructor has
  // dropped it.
  std::weak_ptr<char> alive = alive_;
  postToUi([this, alive, text] {
    if (alive.lock()) deviceLog(text, "", 0);
  });
}

void Spectromdevice::refreshStatus() {
  tempo t;
  if (!t.expiredMs(statusDeadline)) return;
  // Renewed before the exchange and counted from now: a slow answer does not lengthen the
  // interval, and missed seconds are not made up.
  statusDeadline = t.deadlineMs(kStatusPeriodMs);
  std::array<double, 3> temps{};
  // On failure the previous temperatures stay in place.
  if (readSensorTemperatures(temps)) {
    std::lock_guard<std::mutex> l(mtx_);
    temperatures = temps;
  }
  // Taken and cleared in one step, so an error is logged once. Several errors within a second give
  // one line with the latest code: -2, -2, 101 logs 101.
  if (const int e = lastDataError_.exchange(0); e != 0)
    logFromWorker(getModelName() + " Last getdata error:" + std::to_string(e));
  std::lock_guard<std::mutex> l(mtx_);
  pace.refresh(tempo::tickCountMs());
}

void Spectromdevice::applyPendingRequests() {
  // Taken under the lock, sent without it: a window call never waits for
  // the sensor.
  bool gain, ledCurrent, ledSwitch, integration, on;
  double gainIndex, ledIndex, integrationMs;
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Each flag is cleared as it is taken, so a call arriving during the sending sets it again and
    // is served next round. Calls between two rounds merge: gain 1 followed by gain 3 sends just
    // 3.
    gain = std::exchange(gainPending, false);
    ledCurrent = std::exchange(ledCurrentPending, false);
    ledSwitch = std::exchange(ledSwitchPending, false);
    integration = std::exchange(integrationPending, false);
    gainIndex = requestedGain;
    ledIndex = requestedLedCurrent;
    integrationMs = requestedIntegrationMs;
    on = ledOn;
  }
  std::string ignored;
  if (gain) {
    char command[48];
    // "%.0f" writes a whole number, as in "ATGAIN=2", where std::to_string would give "2.000000".
    std::snprintf(command, sizeof command, "ATGAIN=%.0f", gainIndex);
    gainResult = sendCommand(command, ignored, true);
  }
  // Indexes 1, 2, 3 and 4 become the arguments 0, 10, 20 and 30. Another index is dropped without
  // a command, and ledResult keeps its earlier value.
  if (ledCurrent && ledIndex >= 1.0 && ledIndex < 5.0) {
    static const char* const currents[] = {"ATLEDC=", "ATLEDD=", "ATLEDE="};
    ledResult = sendSequence(currents, 3, std::to_string((static_cast<int>(ledIndex) - 1) * 10));
  }
  // Comes after the current, so when both are pending the switch follows the new current.
  // ledResult then holds the outcome of the switch.
  if (ledSwitch) {
    static const char* const leds[] = {"ATLED1=", "ATLED3=", "ATLED5="};
    ledResult = sendSequence(leds, 3, on ? "1" : "0");
  }
  if (integration)
    integrationResult = sendCommand("ATINTTIME=" + std::to_string(spectrom::integrationSteps(integrationMs)), ignored, true);
}

// ---- Window operations: values under the lock, never the port ----

int Spectromdevice::calibrationMode() {
  // mtx_ is not recursive, so this must not be called with it already held.
  std::lock_guard<std::mutex> l(mtx_);
  return calibMode;
}

int Spectromdevice::readSpectrum(double* levels, int64_t* positions, int32_t count) {
  // Any count but 18 is refused instead of being cut down, so both arrays need room for all
  // channels.
  if (count != spectrom::kChannels || levels == nullptr || positions == nullptr) return -1;
  const auto& wavelengths = spectrom::slotWavelengths();
  // Levels are zero until a first good reading, and after a failed one they are those of the last
  // good reading.
  std::lock_guard<std::mutex> l(mtx_);
  for (size_t i = 0; i < spectrum.size(); ++i) {
    levels[i] = spectrum[i];
    positions[i] = wavelengths[i];
  }
  return 0;
}

// The fourth value is left untouched. The result is true even before a first reading, when the
// three temperatures are still zero.
bool Spectromdevice::getTemp(double& t0, double& t1, double& t2, double&) {
  std::lock_guard<std::mutex> l(mtx_);
  t0 = temperatures[0];
  t1 = temperatures[1];
  t2 = temperatures[2];
  return true;
}

// The value comes from pace, which readSpectrumData() feeds and refreshStatus() updates about once
// a second.
double Spectromdevice::getLevelFactor() {
  std::lock_guard<std::mutex> l(mtx_);
  return pace.periodMs();
}

// As in the other posting calls, 0 means the request was stored, not that the board accepted it;
// the board's result lands in gainResult later. Logging is done before the lock is taken, so the
// worker does not wait for it.
int Spectromdevice::setRXGain(double gainIndex) {
  log(" setRXGain()", std::to_string(static_cast<int>(gainIndex)), 10);
  std::lock_guard<std::mutex> l(mtx_);
  requestedGain = gainIndex;
  gainPending = true;
  return 0;
}

int Spectromdevice::setTXAtt(double ledCurrentIndex) {
  log(" setTXAtt()", "", 10);
  std::lock_guard<std::mutex> l(mtx_);
  requestedLedCurrent = ledCurrentIndex;
  ledCurrentPending = true;
  return 0;
}

int Spectromdevice::donoffCW(bool on) {
  log(" donoffCW()", on ? "1" : "0", 10);
  std::lock_guard<std::mutex> l(mtx_);
  // The wanted state is stored, not a toggle: on and off between two rounds send just the final
  // off.
  ledOn = on;
  ledSwitchPending = true;
  return 0;
}

int Spectromdevice::setIntegrationTime(double ms) {
  log(" setIntegrationTime()", std::to_string(ms), 10);
  std::lock_guard<std::mutex> l(mtx_);
  requestedIntegrationMs = ms;
  integrationPending = true;
  return 0;
}

// Sends nothing: the next readSpectrumData() picks its command by the new mode. Unknown text
// leaves the mode as it was and still returns 0.
int Spectromdevice::setCalibMode(const std::string& mode) {
  log(" setCalibMode", mode, 10);
  std::lock_guard<std::mutex> l(mtx_);
  if (sameText(mode, "off")) calibMode = spectrom::kCalibOff;
  else if (sameText(mode, "device")) calibMode = spectrom::kCalibDevice;
  else if (sameText(mode, "custom")) calibMode = spectrom::kCalibCustom;
  return 0;
}

bool Spectromdevice::getRXGainRangeFromFreqRange(int64_t, int64_t, double& min, double& max) {
  log(" getRXGainRangeFromFreqRange()", "", 10);
  min = 0.0;
  max = 3.0;
  return true;
}

// The deadline is set once, in the constructor, so after it has passed the answer stays 1. A
// setting of 0 gives 1 from the start.
int32_t Spectromdevice::isTXSettled() {
  return spm.mstxStabilize == 0 || tempo().expiredMs(txStabilizeDeadline) ? 1 : 0;
}

void Spectromdevice::setXOCorr(int64_t value) {
  log(" setXOCorr()", std::to_string(value), 10);
  // Nothing goes to the board; the next xoOffset() call uses the value. It is narrowed to 32 bits,
  // far wider than the -10000 to 10000 offered as its range.
  xoCorrection = static_cast<int32_t>(value);
}

// ---- Tuning: nothing to tune ----

int Spectromdevice::setfLORX(int64_t f) {
  deviceLog(getModelName() + " setfLORX() (" + std::to_string(f) + ")", "", 20);
  return 0;
}

int64_t Spectromdevice::getfLORX() {
  log(" getfLORX()", "", 10);
  return 0;
}

int Spectromdevice::setfLOTX(int64_t f) {
  log(" setfLOTX()", std::to_string(f), 20);
  return 0;
}

int64_t Spectromdevice::getfLOTX() {
  log(" getfLOTX()", "", 10);
  return 0;
}

int Spectromdevice::readInputs(double&, double&) {
  // The two outputs are left unchanged here, while readInputsSweep() sets its own to zero.
  log(" readInputs()", "", 20);
  return 0;
}

int Spectromdevice::startRXSweep(int64_t, int64_t, int32_t) {
  log(" startRXSweep()", "", 20);
  return 0;
}

int Spectromdevice::readInputsSweep(double* level, double* level2) {
  log(" readInputsSweep()", "", 20);
  // Either pointer may be null when the caller does not want that level.
  if (level) *level = 0.0;
  if (level2) *level2 = 0.0;
  return 1;
}
