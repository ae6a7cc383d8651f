/*
 * Drives one GPIB instrument through a serial controller, with the model number choosing between a
 * table of built-in constants and an imported template. Construction loads the settings first and
 * then derives ranges and limits from them. connect opens the port, identifies the controller,
 * addresses the instrument and prepares it; unitOpen turns true only after all of that has worked.
 * Power readings run on a worker thread, started on demand, which hands back its code and level
 * through atomics that readInputs polls. The worker has to be stopped before teardown talks on the
 * link again, because both use the same port.
 */
#include "devices/gpib/gpibdevice.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "settings/cfg.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/devicecontext.h"
#include "devices/gpib/gpibregex.h"
#include "devices/serial/boardsettings.h"
#include "platform/serialport.h"

namespace {

struct Builtin {
  int32_t model;
  const char* name;
  int address;
  // Generators: defaults of the remembered state and the reference, and
  // their limits.
  double fGEN, TXAttGEN, refTXPower;
  int mstxStabilize;
  // In Hz, at the instrument itself; setDefaults passes them on together with the converter
  // frequency.
  int64_t fMin, fMax;
  double attMin, attStep;
};

// The power meter row leaves the generator fields at zero: loadDeviceSettings skips them for model
// 42, and setDefaults takes its detector limits from literals.
constexpr Builtin kBuiltins[] = {
    {38, "HP 8671B", 19, 3'000'000'000.0, -9.0, 10.0, 20, 2'000'000'000, 18'000'000'000, -123.0, 1.0},
    {39, "Marconi 2019A", 1, 1'040'000'000.0, -9.0, 13.0, 300, 80'000, 1'040'000'000, -140.0, 0.1},
    {40, "HP 3325B", 8, 1000.0, -50.0, 24.0, 32, 1000, 20'999'999, -80.0, 0.1},
    {42, "HP 3708A Power Meter", 8, 0, 0, 0, 0, 1'000'000, 200'000'000, 0, 0},
};

// Null for the template models 45 and 46 and for unknown numbers, so a caller may dereference the
// result only where the model is known to have a row.
const Builtin* builtin(int32_t model) {
  for (const Builtin& b : kBuiltins)
    if (b.model == model) return &b;
  return nullptr;
}

// Text beyond 1023 characters is cut off, which can happen with long template commands. The
// arguments go through C varargs, so a std::string has to be passed as c_str().
std::string format(const char* fmt, auto... args) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Strips blanks only, then wants the whole rest to be a number: " 42 " gives 42, while "42x",
// "+42" and a value too large for int fail. On failure out may still have been changed ("42x"
// leaves 42 in it), so use it only after true.
bool wholeInteger(std::string s, int& out) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

GPIBdevice::GPIBdevice(const DeviceContext& c)
    : sdrdevice(c),
      settingsStore(std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey)),
      comLister(boardsettings::systemComLister()),
      xoCorrection(static_cast<int32_t>(c.xoCorrection)),
      modelIndex_(c.model),
      deviceDescriptor_(c.descriptor),
      comOverride_(c.connectionOverride),
      defaultComNumber_(1),
      comNumber_(1),
      clearAtConnection_(c.gpibClear),
      saveState_(c.usedAsTX) {
  // The log callback captures this, so the link must not log through it once the device is gone.
  link_ = std::make_shared<GPIBLink>(
      getModelName(), [this](const std::string& t, const std::string& d, int l) { deviceLog(t, d, l); },
      std::shared_ptr<SerialPort>(makeSerialPort()));
  loadDeviceSettings();
  // Must follow the loading: the limits of the template models and the reference level come from
  // tpl.
  setDefaults();
  // A negative setting counts as zero; cast to unsigned as it is, it would put the deadline out of
  // reach.
  txStabilizeDeadline_ = tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, tpl.mstxStabilize));
}

GPIBdevice::~GPIBdevice() {
  // The worker goes first: its task may be in an exchange on the port.
  stopWorker();
  // Only the port is closed here. CmdEndConn, the return to local control and the saving of the
  // state belong to disconnessione.
  link_->serial().closeComSer();
}

bool GPIBdevice::isGenerator() const {
  return modelIndex_ == 38 || modelIndex_ == 39 || modelIndex_ == 40 || modelIndex_ == 46;
}

std::string GPIBdevice::getModelName() {
  if (const Builtin* b = builtin(modelIndex_)) return b->name;
  if (modelIndex_ == 45) return "Custom Power Meter";
  if (modelIndex_ == 46) return "Custom PLL Synthesizer";
  return "GPIB device unknown";
}

int32_t GPIBdevice::getDeviceCategory() {
  if (isGenerator()) return kCategorySynthesizer;
  if (isPowerMeter()) return kCategoryLogDetector;
  return -1;
}

void GPIBdevice::log(const std::string& op, const std::string& detail, int level) {
  deviceLog(getModelName() + op, detail, level);
}

// ---- Settings ----

void GPIBdevice::loadDeviceSettings() {
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  // Import and export point iniPath at a template file for a while; the device's own section is
  // read with it cleared.
  st.iniPath.clear();
  const Builtin* b = builtin(modelIndex_);
  // Keys shared by the built-in instruments, generators and power meter alike; only the default
  // address differs between them.
  auto readCommon = [&](int address) {
    tpl.DeviceAddr = st.readInteger(section, "DeviceAddr", address);
    tpl.CmdInit = st.readString(section, "CmdInit", "");
    tpl.CmdEndConn = st.readString(section, "CmdEndConn", "");
    tpl.CmdInitResponseToTrace = st.readBool(section, "CmdInitResponseToTrace", false);
    tpl.CmdGetDeviceStatus = st.readString(section, "CmdGetDeviceStatus", "");
    tpl.RegEx2DecodeDeviceStatus = st.readString(section, "RegEx2DecodeDeviceStatus", "");
    tpl.DeviceStatusNotAvailable = st.readBool(section, "DeviceStatusNotAvailable", false);
  };
  // fGEN and TXAttGEN are the remembered state that saveDeviceSettings writes back. They are read
  // apart from the configuration keys, outside the withAltDefaults block.
  if (isTemplateModel()) {
    gpibtemplate::readTemplateKeys(st, section, modelIndex_, tpl);
    fGEN = gpibtemplate::hz(tpl.fGEN);
    TXAttGEN = tpl.TXAttGEN;
  } else if (b && modelIndex_ != 42) {
    fGEN = boardsettings::readHz(st, section, "fGEN", static_cast<int64_t>(b->fGEN));
    TXAttGEN = st.readFloat(section, "TXAttGEN", b->TXAttGEN);
  }
  withAltDefaults(st, altDefaultsFile, [&] {
    if (b && modelIndex_ != 42) {
      tpl.XO_FREQUENCY = st.readFloat(section, "XO_FREQUENCY", 10'000'000.0);
      tpl.REFTXPWR = st.readFloat(section, "REFTXPWR", b->refTXPower);
      tpl.mstxStabilize = st.readInteger(section, "mstxStabilize", b->mstxStabilize);
      readCommon(b->address);
      BuiltinTimings& t = timings;
      if (modelIndex_ == 38) {
        t.timeoutPhaseLock_HP8671B = st.readInteger(section, "timeoutPhaseLock_HP8671B", 500);
        t.msSleepCWTurnOFF_HP8671B = st.readInteger(section, "msSleepCWTurnOFF_HP8671B", 20);
        t.usSleepPhaseLockWaitCycle_HP8671B = st.readInteger(section, "usSleepPhaseLockWaitCycle_HP8671B", 5000);
      } else if (modelIndex_ == 39) {
        t.msSleepLVCmd_Marconi2019A = st.readInteger(section, "msSleepLVCmd_Marconi2019A", 100);
        t.msSleepCFCmd_Marconi2019A = st.readInteger(section, "msSleepCFCmd_Marconi2019A", 20);
      } else {
        // Only model 40 gets here: 38 and 39 have their own branches and 42 is excluded above.
        t.timeoutDeviceBusy_HP3325B = st.readInteger(section, "timeoutDeviceBusy_HP3325B", 2000);
      }
    } else if (modelIndex_ == 42) {
      readCommon(b->address);
      tpl.REFGAIN0 = st.readFloat(section, "REFGAIN0", 0.0);
      nlettureTSA = clampReadCount(st.readInteger(section, "nlettureTSA", 1));
    }
    link_->readKeys(st, section, settingsFolder);
  });
}

void GPIBdevice::saveDeviceSettings() {
  // saveState_ is set from usedAsTX, so an object opened for another purpose doesn't overwrite the
  // remembered frequency and level.
  if (!saveState_) return;
  cfg& st = *settingsStore;
  const std::string section = deviceSection(modelIndex_);
  st.iniPath.clear();
  st.writeFloat(section, "fGEN", static_cast<double>(fGEN));
  st.writeFloat(section, "TXAttGEN", TXAttGEN);
}

void GPIBdevice::setDefaults() {
  connStringLabel = "COMPort, Address override";
  maxConnStringLength = 32;
  XOCorrLabel = "XO Correction";
  XOCorrUnitLabel = "Hz";
  XOCorrMin = -10000;
  XOCorrMax = 10000;
  const Builtin* b = builtin(modelIndex_);
  if (isGenerator()) {
    int64_t lo = 0, hi = 0;
    if (modelIndex_ == 46) {
      lo = gpibtemplate::hz(tpl.MINFREQTX);
      hi = gpibtemplate::hz(tpl.MAXFREQTX);
      TXAttMin = tpl.MINTXATT;
      TXAttMax = tpl.MAXTXATT;
      TXAttStep = tpl.TXATTNSTEP;
    } else {
      // b can't be null here: the generators other than 46 are 38, 39 and 40, and each has a row
      // in kBuiltins.
      lo = b->fMin;
      hi = b->fMax;
      TXAttMin = b->attMin;
      // Attenuation runs from a negative minimum up to 0 dB, for example -123 to 0 for model 38,
      // with REFTXPWR as the level at 0 dB.
      TXAttMax = 0.0;
      TXAttStep = b->attStep;
    }
    deriveTXRange(lo, hi, TXConverter, TXConverter);
    // Copied after deriveTXRange, so that the generator and tracking limits agree with the
    // transmit range.
    fminGEN = fminTXTSA = fminTX;
    fmaxGEN = fmaxTXTSA = fmaxTX;
    TXLevelAt0dB = tpl.REFTXPWR;
  } else if (isPowerMeter()) {
    int64_t lo = 0, hi = 0;
    if (modelIndex_ == 45) {
      lo = gpibtemplate::hz(tpl.MINFREQRX);
      hi = gpibtemplate::hz(tpl.MAXFREQRX);
      detectorMaxLevel = tpl.MAXINPUT;
      detectorDynamicRange = tpl.DYNAMICRANGE;
      nlettureTSA = clampReadCount(tpl.nreadsmeanTSA);
    } else {
      lo = b->fMin;
      hi = b->fMax;
      detectorMaxLevel = 6.0;
      detectorDynamicRange = 106.0;
    }
    refGainSA[0] = tpl.REFGAIN0;
    deriveRXRange(lo, hi, RXConverter, RXConverter);
    fminSA = fminTSA = fminRX;
    fmaxSA = fmaxTSA = fmaxRX;
    // A range of 1,000,000 to 200,000,000 Hz gives a centre of 100,500,000 and a span of
    // 199,000,000. Adding half the span to the lower end also avoids summing the two limits.
    fSAFullBand = defaultCenterSA = fminRX + (fmaxRX - fminRX) / 2;
    SpanSAFullBand = defaultSpanSA = fmaxRX - fminRX;
  }
}

// ---- Connection ----

bool GPIBdevice::isConnected() { return unitOpen && link_->isOpen(); }

std::string GPIBdevice::getCDeviceDesc() {
  logOp(" getCDeviceDesc()");
  return deviceDescriptor_;
}

// What identifies the connection is the port name, such as "COM5", not a serial number read from
// the instrument.
bool GPIBdevice::getSerial(std::string& serial) {
  if (!isConnected()) {
    serial.clear();
    return false;
  }
  serial = "COM" + std::to_string(comNumber_);
  return true;
}

bool GPIBdevice::getSNDevice(std::string& serial) {
  logOp(" getSNDevice()");
  serial.clear();
  return false;
}

// An override replaces the descriptor as a whole; the two are not merged. An address found in the
// text is stored in tpl.DeviceAddr, so later status polls and listings use it too. A string that
// names only a port keeps the address from the settings.
void GPIBdevice::resolveConnection(int& com, int& address) {
  const std::string& text = comOverride_.empty() ? deviceDescriptor_ : comOverride_;
  int named = -1, addr = -1;
  if (!GPIBLink::parseGPIBConnectionString(text, named, addr)) {
    comNumber_ = defaultComNumber_;
  } else {
    if (named > 0) comNumber_ = named;
    if (addr >= 0) tpl.DeviceAddr = addr;
    // A string that names neither leaves the default port.
    else if (named <= 0) comNumber_ = defaultComNumber_;
  }
  com = comNumber_;
  address = tpl.DeviceAddr;
}

// Returns 0 or a negative code telling which step failed: -1 for the template, the port, the
// controller or the XO correction, -2 to -6 for the commands that follow the controller's answer.
// The template is checked before the port is touched.
int GPIBdevice::connect() {
  deviceLog("GPIB Connection", "", 10);
  int com = 0, address = 0;
  resolveConnection(com, address);
  if (isTemplateModel()) {
    std::string message;
    if (const int code = validateTemplate(message); code != 0) {
      deviceLog(format("The device is not correctly configured, maybe a valid template should be imported first. "
                       "The first error message encountered is: %s (numeric error=%d)",
                       message.c_str(), code),
                "", 0);
      return -1;
    }
  }
  const std::string name = getModelName();
  deviceLog(format(comOverride_.empty() ? "Connecting to %s via GPIB interface COMPort=%d Address=%d"
                                        : "Connecting to %s via GPIB interface COMPort=%d Address=%d (Connection "
                                          "string override)",
                   name.c_str(), com, address),
            "", 0);
  SerialLink& serial = link_->serial();
  // An abort request left standing would make the exchanges below give up.
  link_->clearAbort();
  if (serial.openSequence(com, true) != 0) {
    deviceLog(format("Connection to GPIB interface COM%d failed", com), "", 0);
    deviceLog("No GPIB interface available?", "", 0);
    return -1;
  }
  tempo::sleepMs(std::max(0, link_->timings.msSleepAfterConnection));
  std::string version;
  if (const int r = link_->getDeviceVer(version); r != 0) {
    deviceLog(format("Connection to GPIB interface COMPort=%d failed, getDeviceVer() returns %d", com, r), "", 0);
    deviceLog("No GPIB interface present?", "", 0);
    return -1;
  }
  deviceLog(format("Successfull connection to GPIB interface COMPort%d", com), "", 0);
  // From here on the controller has answered, and a failing step closes the port before it returns
  // its code.
  auto fail = [&](int code) {
    serial.closeComSer();
    return code;
  };
  // Sent before ++addr, so that the address chosen for this instrument is set on top of the
  // controller's defaults.
  if (const int r = link_->send("++default"); r != 0) {
    deviceLog("GPIB sendCMD() returns ", std::to_string(r), 20);
    return fail(-2);
  }
  if (const int r = link_->send(format("++addr %d", address)); r != 0) {
    deviceLog("GPIB sendCMD() returns ", std::to_string(r), 20);
    return fail(-3);
  }
  // An instrument without a status byte has to skip the poll: readStatusByte would return -105 and
  // the connection would fail with -4.
  if (!tpl.DeviceStatusNotAvailable) {
    int status = 0;
    if (const int r = readStatusByte(status); r != 0) {
      deviceLog(name + format(" Error %d from response to status poll at address=%d", r, address), "", 0);
      deviceLog(format("No %s device available?", name.c_str()), "", 0);
      return fail(-4);
    }
    deviceLog(name + format(" the status poll at address=%d returns %d", address, status), "", 0);
  }
  // The HP 3708A is cleared on each connection, whatever the user's setting says.
  if (clearAtConnection_ || modelIndex_ == 42) {
    if (const int r = link_->send("++clr"); r != 0) {
      deviceLog(name + format(" Error %d sending clr command to address=%d", r, address), "", 0);
      return fail(-5);
    }
  }
  // With CmdInitResponseToTrace the command is sent as a query and its reply goes to the log;
  // otherwise no reply is read. The setting must match whether the command produces an answer.
  if (!tpl.CmdInit.empty()) {
    std::string reply;
    const int r = tpl.CmdInitResponseToTrace ? link_->query(tpl.CmdInit, reply) : link_->send(tpl.CmdInit);
    if (r != 0) {
      deviceLog(name + format(" Error %d sending CmdInit command/s %s to address=%d", r, tpl.CmdInit.c_str(), address),
                "", 0);
      return fail(-6);
    }
    if (tpl.CmdInitResponseToTrace) deviceLog(reply, "", 0);
  }
  if (setXOCorrection() < 0) return fail(-1);
  // Nothing remembered from an earlier session holds for the instrument now: -1 and -1000.0 mean
  // that no frequency or level has been set yet. A decode error count or pending reading from
  // before is dropped as well.
  lastRXFrequency_ = lastTXFrequency_ = -1;
  lastLevel = -1000.0;
  highRangeOutput = false;
  decodeErrorCount_ = 0;
  asyncPending_ = false;
  // Set last, since isConnected depends on it and readInputs refuses to start a reading until
  // then.
  unitOpen = true;
  return 0;
}

// A running reading first gets about two seconds to end by itself; after that stopWorker aborts
// it. stopWorker also withdraws the abort, which the closing commands need in order to get
// through.
void GPIBdevice::disconnessione() {
  log(" disconnessione()", "", 10);
  if (waitAsyncTaskCompletion() != 0) log(" disconnessione()", "waitAsyncTaskCompletion error", 1);
  // Whatever the task is doing, it ends before the link is used again.
  stopWorker();
  asyncPending_ = false;
  if (!tpl.CmdEndConn.empty()) {
    if (const int r = link_->send(tpl.CmdEndConn); r != 0)
      log(format("Error %d sending CmdEndConn command/s %s", r, tpl.CmdEndConn.c_str()), "", 0);
  }
  // Comes after CmdEndConn because it hands the instrument back to its front panel. The result is
  // ignored: the port is closed either way.
  link_->send("++loc");
  link_->serial().closeComSer();
  unitOpen = false;
  saveDeviceSettings();
}

// Returns the number of controllers that answered, or -1 when the ports can't be listed. The
// link's own port is closed first and stays closed afterwards, so this isn't for use during a
// connection.
int GPIBdevice::listDevices() {
  deviceList.clear();
  deviceLog("GPIB listDevices", "", 10);
  SerialLink& serial = link_->serial();
  serial.closeComSer();
  std::vector<std::string> numbers;
  if (!comLister || comLister(numbers) < 0) return -1;
  for (const std::string& text : numbers) {
    int n = 0;
    if (!wholeInteger(text, n)) continue;
    const std::string num = std::to_string(n);
    // A probe writes to whatever listens: never into a port in use.
    const std::string path = portTable().path(n);
    if (!path.empty() && (serialPathOpenHere(path) || serialPathHeldElsewhere(path))) {
      deviceLog("GPIB listDevices Port in use", num, 20);
      continue;
    }
    deviceLog("GPIB listDevices Open COM", num, 20);
    deviceLog("GPIB listDevices Open Speed", std::to_string(serial.settings.COMSPEED), 20);
    if (serial.openSequence(n, false) != 0) {
      deviceLog("GPIB listDevices Fail to open", num, 20);
      continue;
    }
    deviceLog("GPIB listDevices Probe dev", num, 20);
    tempo::sleepMs(std::max(0, link_->timings.msSleepAfterConnection));
    std::string version;
    // An entry looks like "COMPort=5, Address=19, " followed by the controller's version text.
    // Only the controller is probed: the address is the configured one, not that of an instrument
    // found on the bus.
    if (const int r = link_->getDeviceVer(version); r != 0)
      deviceLog("GPIB getDeviceVer() returns", std::to_string(r), 20);
    else
      deviceList.push_back(format("COMPort=%d, Address=%d, %s", n, tpl.DeviceAddr, version.c_str()));
    serial.closeComSer();
    deviceLog("GPIB listDevices Closed", num, 20);
  }
  return static_cast<int>(deviceList.size());
}

// ---- Status byte ----

int GPIBdevice::readStatusByte(int& status) {
  if (tpl.DeviceStatusNotAvailable) return -105;
  // The default is a serial poll of the current address, for example "++spoll 19"; a configured
  // command replaces it entirely.
  const std::string command =
      tpl.CmdGetDeviceStatus.empty() ? format("++spoll %d", tpl.DeviceAddr) : tpl.CmdGetDeviceStatus;
  std::string reply;
  if (const int r = link_->query(command, reply); r != 0) return r;
  // Without an expression the whole reply must be the number: "80" is accepted, "STB 80" gives
  // -101. With one, the same test applies to the matched text.
  if (tpl.RegEx2DecodeDeviceStatus.empty()) return wholeInteger(reply, status) ? 0 : -101;
  std::string matched;
  const int m = gpibregex::search(tpl.RegEx2DecodeDeviceStatus, reply, &matched);
  if (m == gpibregex::kEngineError) return -103;
  if (m == gpibregex::kNoMatch) return -102;
  return wholeInteger(matched, status) ? 0 : -104;
}

// ---- Tuning ----

void GPIBdevice::setFreqRef(int64_t f) { logOp(" setFreqRef()", std::to_string(f)); }

void GPIBdevice::setXOCorr(int64_t value) {
  logOp(" setXOCorr()", std::to_string(value));
  // Nothing is sent to the instrument; the new value counts from the next xoOffset, and so from
  // the next tuning.
  xoCorrection = static_cast<int32_t>(value);
}

int32_t GPIBdevice::xoOffset(int64_t f) {
  const double xo = tpl.XO_FREQUENCY;
  // Written as a negation so that NaN is caught too, along with values between 0 and 1.
  if (!(xo >= 1.0)) {
    // A zero or negative reference typed into the settings: no correction
    // rather than a division by zero.
    if (!xoWarned_) log(" XO_FREQUENCY not above 0, no XO correction", std::to_string(gpibtemplate::hz(xo)), 0);
    xoWarned_ = true;
    return 0;
  }
  // With a 10 MHz reference and a correction of 5 Hz, 1,000,000,000 Hz gives 100 x 5 = 500 Hz.
  const double offset = std::trunc(static_cast<double>(f) / xo * xoCorrection);
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  // Limited before the cast, because converting a double outside the int32_t range is undefined.
  return static_cast<int32_t>(std::fmax(lo, std::fmin(hi, offset)));
}

// Takes a frequency on the user's side of the converter and returns -1 outside the transmit range.
// The correction is added first, then the converter frequency is taken off to get what the
// instrument must produce.
int GPIBdevice::setfLOTX(int64_t f) {
  log(" setfLOTX()", std::to_string(f), 20);
  if (f < fminTX || f > fmaxTX) return -1;
  int64_t fc = f + xoOffset(f);
  // Near an end of the range the correction could push the frequency out: at a limit of
  // 18,000,000,000 Hz, 1 Hz on a 10 MHz reference adds 1800 Hz. The uncorrected value is used
  // then, rather than refusing a valid request.
  if (fc < fminTX || fc > fmaxTX) fc = f;
  txFrequencyCorrected_ = fc;
  if (const int r = setVFO(fc - TXConverter); r != 0) return r;
  // Updated only on success. getfLOTX therefore returns the instrument's frequency, correction
  // included and converter removed, or -1 before the first tuning.
  lastTXFrequency_ = fc - TXConverter;
  return 0;
}

int64_t GPIBdevice::getfLOTX() {
  logOp(" getfLOTX()");
  return lastTXFrequency_;
}

int GPIBdevice::setfLORX(int64_t f) {
  log(" setfLORX()", std::to_string(f), 20);
  if (f < fminRX || f > fmaxRX) return -1;
  // Only recorded; no command goes to the meter here.
  lastRXFrequency_ = f;
  return 0;
}

int32_t GPIBdevice::isTXSettled() {
  if (tpl.mstxStabilize == 0) return 1;
  // Settled only once the clock is past the deadline; at the very millisecond it is still 0.
  return tempo::tickCountMs() > txStabilizeDeadline_ ? 1 : 0;
}

// ---- Reading worker ----

int GPIBdevice::readInputs(double& level, double& level2) {
  log(" readInputs()", "", 20);
  if (!isConnected()) return -1;
  if (!asyncPending_) {
    // Set before the test below, so that after a -2 the next call collects the reading already
    // running instead of asking for another.
    asyncPending_ = true;
    if (enabled_) return -2;
    enableWorker();
    return 1;
  }
  const int s = getAsyncState();
  if (s == 1) return 1;
  // The result is consumed here, whether good or bad, so the next call starts a new reading.
  asyncPending_ = false;
  if (s != 0) {
    // Codes from -99 up are passed on at once. Lower ones are decode errors, tolerated while they
    // stay within the limit: with a limit of 3, the first three in a row return 1 and the fourth
    // returns its code. A good reading resets the count.
    if (s >= -99) return s;
    log(" decode error detected", std::to_string(s), 20);
    ++decodeErrorCount_;
    return decodeErrorCount_ <= tpl.MaxConsecutiveDecodeErrors ? 1 : s;
  }
  decodeErrorCount_ = 0;
  level2 = 0;
  const double reading = lastPowerReading;
  // A meter reading in watts is converted to dBm: 0.001 W gives 10 x log10(1) = 0 dBm. Zero or
  // less has no logarithm and becomes a level just under the range, for example 10 - 60 - 0.01 =
  // -50.01.
  if (modelIndex_ == 45 && tpl.WattRange)
    level = reading > 0 ? 10.0 * std::log10(reading * 1000.0) : tpl.MAXINPUT - tpl.DYNAMICRANGE - 0.01;
  else
    level = reading;
  return 0;
}

// enabled_ is tested first: the task stores its result before clearing the flag, so an idle worker
// means the result is complete.
int32_t GPIBdevice::getAsyncState() { return enabled_ ? 1 : asyncResult_.load(); }

// The thread is created at the first reading and then kept waiting for the next ones; after
// stopWorker a new one is created.
void GPIBdevice::enableWorker() {
  std::lock_guard<std::mutex> l(workerMtx_);
  if (!worker_.joinable()) {
    stopping_ = false;
    worker_ = std::thread([this] { workerLoop(); });
  }
  // Set under the mutex, so the worker can't miss it between testing its condition and going to
  // sleep.
  enabled_ = true;
  workerCv_.notify_all();
}

void GPIBdevice::workerLoop() {
  std::unique_lock<std::mutex> l(workerMtx_);
  for (;;) {
    workerCv_.wait(l, [this] { return enabled_ || stopping_; });
    // Tested before any work, so a stop wins over a reading requested at the same moment.
    if (stopping_) return;
    // Released during the reading, which may take seconds; otherwise stopWorker couldn't take the
    // mutex to request the stop.
    l.unlock();
    asyncReadTask();
    l.lock();
  }
}

void GPIBdevice::asyncReadTask() {
  int result = 0;
  {
    std::lock_guard<std::mutex> task(taskLock_);
    // Other models have no reading to make and leave the result at 0.
    if (modelIndex_ == 42) result = hp3708aReading();
    else if (modelIndex_ == 45) result = templatePowerReading();
    // finishAsyncTask: the result is there before the worker shows idle.
    asyncResult_ = result;
  }
  // Cleared last: it tells readInputs that the result is ready and sends workerLoop back to
  // waiting.
  enabled_ = false;
}

// At most 21 waits of 100 ms, about 2.1 s; -1 when the task is still running after that.
int GPIBdevice::waitAsyncTaskCompletion() {
  for (int i = 0; i < 21 && enabled_; ++i) tempo::sleepMs(100);
  return enabled_ ? -1 : 0;
}

// Returns with no thread left and the link usable again. It must not be called from the worker
// itself, which it joins.
void GPIBdevice::stopWorker() {
  {
    std::lock_guard<std::mutex> l(workerMtx_);
    if (!worker_.joinable()) return;
    stopping_ = true;
  }
  // A task in an exchange gives up at its next character wait.
  link_->abort();
  workerCv_.notify_all();
  // Joined without holding workerMtx_, since the worker has to lock it again on its way out.
  worker_.join();
  worker_ = std::thread();
  // A worker stopped before it took up a request leaves the flag set, and the device would look
  // busy for good.
  enabled_ = false;
  // Only after the join: withdrawn earlier, the abort could be missed by a task still waiting for
  // characters.
  link_->clearAbort();
}

// Sleeps in slices of at most 10 ms, so a stop is noticed quickly. The time is tested only between
// slices, so a pause can overrun by part of one.
void GPIBdevice::pauseMs(int ms) {
  tempo t;
  const uint64_t deadline = t.deadlineMs(static_cast<uint32_t>(std::max(0, ms)));
  while (!stopping_ && !t.expiredMs(deadline)) tempo::sleepMs(std::min<int64_t>(10, std::max(1, ms)));
}

// ---- Registers and sweeps: none ----

int GPIBdevice::startRXSweep(int64_t, int64_t, int32_t) {
  log(" startRXSweep()", "", 20);
  return -1;
}

int GPIBdevice::readInputsSweep(double*, double*) {
  log(" readInputsSweep()", "", 20);
  return -1;
}

int GPIBdevice::modreg(int32_t, int32_t, int32_t) {
  logOp(" modreg()");
  return -1;
}

int GPIBdevice::modregb(int32_t, const std::string&, int32_t) {
  logOp(" modregb()");
  return -1;
}

int GPIBdevice::device_reg_read(int32_t, uint32_t&) {
  // The output value is left untouched, so callers must look at the return code.
  logOp(" device_reg_read()");
  return -1;
}

int GPIBdevice::device_reg_write(int32_t, uint32_t) {
  logOp(" device_reg_write()");
  return -1;
}

// ---- Templates ----

int GPIBdevice::validateTemplate(std::string& message) const {
  return gpibtemplate::validateTemplate(tpl, modelIndex_, message);
}

int GPIBdevice::importCustomTemplate(const std::string& path, std::string& message) {
  std::error_code ec;
  // The error_code form doesn't throw; a path that can't be examined is reported as not existing.
  if (!std::filesystem::exists(path, ec)) {
    message = format("File %s not exist", path.c_str());
    return -1;
  }
  if (!isTemplateModel()) return -2;
  cfg& st = *settingsStore;
  // Read into a copy: a refused template leaves the object as it was.
  GPIBTemplate candidate;
  st.iniPath = path;
  gpibtemplate::readTemplateKeys(st, gpibtemplate::sectionOf(modelIndex_), modelIndex_, candidate);
  // Cleared before the verdict, so a refused template doesn't leave the store pointing at the file
  // and an accepted one is written to the device's own section.
  st.iniPath.clear();
  if (const int code = gpibtemplate::validateTemplate(candidate, modelIndex_, message); code != 0) return code;
  tpl = candidate;
  gpibtemplate::writeTemplateKeys(st, deviceSection(modelIndex_), modelIndex_, tpl);
  return 0;
}

int GPIBdevice::exportCustomTemplate(const std::string& path) {
  if (!isTemplateModel()) return -2;
  cfg& st = *settingsStore;
  st.iniPath = path;
  const bool written = gpibtemplate::writeTemplateKeys(st, gpibtemplate::sectionOf(modelIndex_), modelIndex_, tpl);
  // Reset whether or not the writing worked, so later settings access doesn't go to the exported
  // file.
  st.iniPath.clear();
  return written ? 0 : -3;
}
