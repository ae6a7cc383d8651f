/*
 * Finds, opens, configures and closes a Pluto-family SDR board through an exchangeable IIO
 * backend. Opening runs from connect() to initSDRDevice(), which makes the context, works out
 * transceiver and firmware, looks up channels, derives the rate limits and then writes the
 * starting state. The cached device and channel pointers live as long as iioCtx, and
 * closeContext() drops them together. If the board reports another transceiver than the settings
 * select, connect() can, after a confirmation, change the boot environment over the serial console
 * and open again. disconnessione() is the orderly end: gain table back, context closed, settings
 * saved.
 */
#include "devices/pluto/plutodevice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "settings/cfg.h"
#include "base/parseargument.h"
#include "base/tempo.h"
#include "devices/consoleports.h"
#include "devices/pluto/plutocons.h"

namespace {

// The attribute lets GCC and Clang check the arguments against the format string at compile time.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  // Longer results are cut to 1023 characters, since vsnprintf counts the terminating zero in the
  // size it is given.
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

std::string lower(std::string s) {
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 127 may become.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

const char* onOff(bool b) { return b ? "true" : "false"; }

// "a.b.c.d" with four fields of 0 to 255 (a field of up to three digits).
bool isDottedQuad(const std::string& text) {
  parseargument splitter;
  // There is room for one field more than the four wanted, so that a fifth one can show up in the
  // count.
  FieldBuffers<5, 8> f;
  const int n = splitter.splitFields(text.c_str(), f.fields(), 5, 8, '.', 1);
  if (n != 4) return false;
  for (int i = 0; i < 4; ++i) {
    const std::string part = f[i];
    // "1..2.3" fails here on its empty field, and "1.2.3.0004" on its four digits.
    if (part.empty() || part.size() > 3) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    // One to three digits are left by now, so stoi can neither throw nor overflow. 255 passes and
    // 256 does not.
    if (std::stoi(part) > 255) return false;
  }
  return true;
}

bool fileExists(const std::string& path) {
  // The error_code overload keeps a failing lookup from throwing; such a path counts as no file.
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// "[min step max]" as the driver reports an available range.
bool plutodevice::parseAvailableRange(const std::string& text, double& min, double& max) {
  // The brackets are checked before they are cut off, and a length of at least 2 keeps size() - 2
  // below from wrapping around.
  if (text.size() > 1023 || text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  const std::string inner = text.substr(1, text.size() - 2);
  parseargument splitter;
  FieldBuffers<4, 64> f;
  if (splitter.splitFields(inner.c_str(), f.fields(), 4, 64, ' ', 1) != 3) return false;
  double step = 0;
  // "[2083333 1 61440000]" gives min 2083333 and max 61440000; the step must parse but is dropped.
  // The chain stops at the first bad number, so use min and max only after a true result.
  return textToDouble(f[0], min) && textToDouble(f[1], step) && textToDouble(f[2], max);
}

// ---------------------------------------------------------------- objects

DeviceContext plutodevice::listingContext(int32_t configNumber, int32_t model, LogSink sink,
                                          std::shared_ptr<IioBackend> backend) {
  DeviceContext c;
  c.configNumber = configNumber;
  c.model = model;
  c.logSink = std::move(sink);
  // The same value that getTSCVType() gives for a transceiver model it does not recognise.
  // listDevices() does not look at it.
  c.transceiverType = 5;
  c.iioBackend = std::move(backend);
  return c;
}

// What is set above loadSettings() and setDefaults() is in place when they run; the fields from
// deviceDesc on get their values after both, so neither can rely on them.
plutodevice::plutodevice(const DeviceContext& c) : sdrdevice(c) {
  autoTXCalib = c.autoCalib;
  harmonicMode = c.harmonicMode;
  modelIndex = c.model;
  curveCorrPath = c.rxCurve;
  realTime = c.realTime;
  fdisconnectedTXAttn = c.fdisconnectedTXAttn;
  DefaultRXCh = c.rxChannel;
  DefaultTXCh = c.txChannel;
  PTSCVType = c.transceiverType;
  confirmFirmwareChange = c.confirm;
  // A context without a backend gets the libiio one, so iio can be used from here on without a
  // null check.
  iio = c.iioBackend ? c.iioBackend : makeLibIioBackend();
  cfgDevice = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  consolePortA = makeSerialPort();
  consolePortB = makeSerialPort();
  loadSettings();
  // In harmonic mode a positive converter offset from the settings is dropped, while a negative
  // one stays. This has to follow loadSettings().
  if (harmonicMode && RXConverter > 0) RXConverter = 0;
  setDefaults();
  deviceDesc = c.descriptor;
  URIOverride = c.connectionOverride;
  WA_iio_channel_attr_write_double = c.waIioWriteDouble;
  xoCorrection = c.xoCorrection;
  refFrequency = c.refFrequency;
  consoleUser = c.consoleUser;
  consolePassword = c.consolePw;
  consoleLogPath = c.logFilePath;
}

// Releases the IIO handles but does not save settings or put back the standard gain table;
// disconnessione() does that.
plutodevice::~plutodevice() { closeContext(); }

void plutodevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog(getModelName() + " " + text, detail, level);
}

// `code` is a negative result from the backend, which also supplies its text. Unlike log(), this
// puts no model name in front.
void plutodevice::reportError(const std::string& operation, int code, int level) {
  deviceLog(format("%s return error %d (%s)", operation.c_str(), code, iio->strerror(code).c_str()), "", level);
}

// May be called repeatedly: with iioCtx null nothing is freed and the pointers are just cleared
// again.
void plutodevice::closeContext() {
  if (iioCtx) {
    // Buffers go before the context they were created on, because destroying the context
    // invalidates what hangs from it.
    if (rxBuffer) iio->destroyBuffer(rxBuffer);
    if (txBuffer) iio->destroyBuffer(txBuffer);
    iio->destroyContext(iioCtx);
  }
  iioCtx = nullptr;
  rxBuffer = txBuffer = nullptr;
  phyDev = txDmaDev = rxDmaDev = xadcDev = nullptr;
  // Channels belong to the context and are not freed one by one. A stale pointer would pass the
  // null checks elsewhere, so a newly cached channel must be added to this list as well.
  for (IioChannel** h : {&rx0_i, &rx0_q, &tx0_i, &tx0_q, &tx0_i_dac, &tx0_q_dac, &txChain, &rxChain, &txLO, &rxLO,
                         &rx0s_i, &rx0s_q, &tx0s_i, &tx0s_q, &tx0s_i_dac, &tx0s_q_dac, &txChainS, &rxChainS, &rx1_i,
                         &rx1_q, &tx1_i, &tx1_q, &tx1_i_dac, &tx1_q_dac, &tx1_i_F2, &tx1_q_F2, &tx1_chain, &rx1_chain,
                         &rx2_i, &rx2_q, &tx2_i, &tx2_q, &tx2_i_dac, &tx2_q_dac, &tx2_i_F2, &tx2_q_F2, &tx2_chain,
                         &rx2_chain})
    *h = nullptr;
}

std::string plutodevice::getModelName() {
  // The numbers are the model indexes used throughout this class. An index without a case still
  // opens with the name "unknown", but listDevices() shows no boards for it.
  switch (modelIndex) {
    case 0: return "ADALM-PLUTO";
    case 18: return "PLUTO CN";
    case 19: return "PLUTO +";
    case 23: return "ANTSDR E310 AD9363 (EXP)";
    case 25: return "LibreSDR";
    case 30: return "AntSDR e200 (iio)";
    default: return "unknown";
  }
}

// ---------------------------------------------------------------- listing

bool plutodevice::isPlutoFamilyUri(const std::string& uri) {
  // A board on USB matches by its "usb:" scheme, one on the network by the host name in its URI.
  return contains(uri, "usb:") || contains(uri, kPlutoHostName);
}

bool plutodevice::isAntSDRFamilyUri(const std::string& uri) { return contains(uri, kAntSDRHostName); }

int plutodevice::listDevices() {
  // Cleared before the scan, so a failed scan leaves an empty list and not the previous one.
  deviceList.clear();
  std::vector<IioContextInfo> found;
  const int n = iio->scanContexts(found);
  if (n < 0) {
    // A listing that cannot scan has found no board: worth a line in the
    // log, not the error level that puts the log in the scope's place.
    reportError("iio_scan_context_get_info_list", n, 1);
    return 0;
  }
  for (const IioContextInfo& c : found) {
    bool mine = false;
    switch (modelIndex) {
      case 0: case 18: case 19: mine = isPlutoFamilyUri(c.uri); break;
      // These two models accept whatever context the scan finds, since their URI is not tested.
      case 23: case 25: mine = true; break;
      case 30: mine = isAntSDRFamilyUri(c.uri); break;
      default: break;
    }
    if (mine) deviceList.push_back(c.description);
  }
  return static_cast<int>(deviceList.size());
}

// Scans again and looks for the description picked earlier. The result is empty when the scan
// fails or the board is gone, and initSDRDevice() then uses its default URI.
std::string plutodevice::getURIfromdeviceDesc() {
  std::vector<IioContextInfo> found;
  if (iio->scanContexts(found) < 0) return "";
  for (const IioContextInfo& c : found) {
    // The description must match exactly, and the first match wins if two boards share one.
    if (c.description != deviceDesc) continue;
    std::string uri = c.uri;
    log("getURIfromdeviceDesc", uri, 10);
    if (contains(uri, "ip:") && contains(uri, ".local")) {
      // An mDNS name may not resolve here; the scan put the board's address
      // at the head of its description.
      parseargument splitter;
      FieldBuffers<16, 256> f;
      const int n = splitter.splitFields(deviceDesc.c_str(), f.fields(), 16, 256, ' ', 1);
      if (n >= 2 && isDottedQuad(f[0])) {
        uri = std::string("ip:") + f[0];
        log("corrected to ", uri, 10);
      }
    }
    return uri;
  }
  return "";
}

// ---------------------------------------------------------------- identification

bool plutodevice::is_REVC(IioContext* ctx) {
  log("is_REVC");
  std::string model;
  // A board that does not tell its hw_model counts as suitable, so connect() goes on to the
  // confirmation and does not refuse the change.
  if (!ctx || !iio->contextAttrValue(ctx, "hw_model", model)) {
    deviceLog("Error retrieving hw_model. Operation is not guaranteed.", "", 0);
    return true;
  }
  log("is_REVC() hw_model=", model);
  const std::string m = lower(model);
  return contains(m, "rev.c") || contains(m, "rev.d");
}

// Gives 1 for AD9363, 2 for AD9364, 3 for AD9361, 4 for AD9361 with two chains and 5 for a model
// text that names none of them. -1 means the question could not be answered; initSDRDevice() then
// falls back to the selected type, which it does not do for 5.
int plutodevice::getTSCVType(IioContext* ctx) {
  log("getTSCVType");
  std::string phyModel;
  if (iio->contextAttrValue(ctx, "ad9361-phy,model", phyModel)) {
    log("getTSCVType() ad9361-phy,model=", phyModel);
    IioDevice* phy = iio->findDevice(ctx, "ad9361-phy");
    if (!phy) {
      deviceLog("iio_context_find_device ad9361-phy error. Operation is not guaranteed.", "", 0);
      return -1;
    }
    std::string hw;
    if (!iio->contextAttrValue(ctx, "hw_model", hw)) {
      deviceLog("Error retrieving hw_model. Operation is not guaranteed.", "", 0);
      return -1;
    }
    log("getTSCVType() hw_model=", hw);
    const std::string m = lower(phyModel);
    if (contains(m, "ad9361")) {
      // The model text is the same for types 3 and 4. The second TX and RX chains tell them apart,
      // and both must exist for 4.
      const bool twoChains = iio->findChannel(phy, tx2_chain_Ch, true) && iio->findChannel(phy, rx2_chain_Ch, false);
      return twoChains ? 4 : 3;
    }
    if (contains(m, "ad9364")) return 2;
    if (contains(m, "ad9363")) return 1;
    return 5;
  }
  // Reached when the model attribute is missing. Answering 3 or 4 here, and not -1, keeps
  // tscvDetectFailed false for this board.
  if (modelIndex == 25) {
    // The LibreSDR firmware does not name its transceiver; it carries an AD9361.
    IioDevice* phy = iio->findDevice(ctx, "ad9361-phy");
    if (phy && iio->findChannel(phy, tx2_chain_Ch, true) && iio->findChannel(phy, rx2_chain_Ch, false)) {
      deviceLog("Error retrieving ad9361-phy,model. Assuming AD93612R2T as the transceiver type", "", 0);
      return 4;
    }
    deviceLog("Error retrieving ad9361-phy,model. Assuming AD9361 as the transceiver type", "", 0);
    return 3;
  }
  deviceLog("Error retrieving ad9361-phy,model. Operation is not guaranteed.", "", 0);
  return -1;
}

// Sets fw_version, with -1.0 for no usable number, and fw_type, which selects the feature flags in
// initSDRDevice(): 0 release, 1 "dirty" build, 2 tezuka, 3 to 5 the LibreSDR builds, 6 unknown.
// The model must be settled first, as model 25 has its own branch.
void plutodevice::GetFWInformations() {
  log("GetFWInformations", "", 20);
  std::string text;
  if (!iioCtx || !iio->contextAttrValue(iioCtx, "fw_version", text)) {
    fw_version = -1.0;
    fw_type = 6;
    return;
  }
  log("fw_version_s=", text, 20);
  // Tested before the version number, so such firmware is type 2 on each model and keeps no
  // version.
  if (contains(text, "tezuka")) {
    fw_type = 2;
    fw_version = -1.0;
    return;
  }
  fw_version = -1.0;
  const size_t v = text.find('v');
  double number = 0;
  // Four characters after the first 'v' are taken: "v0.37-dirty" gives "0.37" and so 0.37.
  if (v != std::string::npos && textToDouble(text.substr(v + 1, 4), number)) fw_version = number;

  if (modelIndex == 25) {
    if (contains(text, "v0.37-dirty")) {
      fw_type = 5;
    } else if (contains(text, "v0.38-dirty")) {
      // Some builds of this firmware refuse a rate on the TX DMA channel.
      IioDevice* dds = iio->findDevice(iioCtx, "cf-ad9361-dds-core-lpc");
      IioChannel* ch = dds ? iio->findChannel(dds, tx1_i_dac_Ch, true) : nullptr;
      // The write is the test itself, so where it is accepted the channel is left at 4 MHz. A
      // missing device or channel counts as a refusal and also leads to type 4.
      const int r = ch ? iio->channelAttrWriteLongLong(ch, "sampling_frequency", 4'000'000) : -1;
      fw_type = r < 0 ? 4 : 3;
    } else {
      fw_type = 6;
    }
    return;
  }
  if (contains(text, "dirty"))
    fw_type = 1;
  else
    fw_type = fw_version != -1.0 ? 0 : 6;
}

bool plutodevice::checkE310Device() {
  log("checkE310Device", "", 20);
  std::string text;
  if (!iioCtx || !iio->contextAttrValue(iioCtx, "fw_version", text)) return false;
  log("fw_version=", text, 20);
  // rfind with position 0 tests for a prefix, and the match is case-sensitive: "E310" does not
  // count.
  return text.rfind("e310", 0) == 0;
}

std::string plutodevice::getCDeviceDesc() {
  if (!iioCtx) return "";
  std::string model, serial;
  iio->contextAttrValue(iioCtx, "hw_model", model);
  iio->contextAttrValue(iioCtx, "hw_serial", serial);
  // The results of both reads are ignored, so an attribute that cannot be read does not stop the
  // description from being built.
  return model + " " + serial + " " + URI;
}

// True means that a context is open, not that hw_serial was found; `serial` is left untouched on
// false.
bool plutodevice::getSNDevice(std::string& serial) {
  log("getSNDevice");
  if (!iioCtx) return false;
  std::string sn;
  iio->contextAttrValue(iioCtx, "hw_serial", sn);
  log("SN Device=", sn);
  serial = sn;
  return true;
}

// ---------------------------------------------------------------- open

void plutodevice::lookUpChannels() {
  // A missing device yields null channels and no error. Single-chain boards lack the second set,
  // and initSDRDevice() later checks the channels it cannot do without.
  auto find = [this](IioDevice* dev, const std::string& name, bool output) -> IioChannel* {
    return dev ? iio->findChannel(dev, name, output) : nullptr;
  };
  tx1_i = find(txDmaDev, tx1_i_Ch, true);
  tx1_q = find(txDmaDev, tx1_q_Ch, true);
  tx1_i_F2 = find(txDmaDev, tx1_i_F2_Ch, true);
  tx1_q_F2 = find(txDmaDev, tx1_q_F2_Ch, true);
  tx1_i_dac = find(txDmaDev, tx1_i_dac_Ch, true);
  tx1_q_dac = find(txDmaDev, tx1_q_dac_Ch, true);
  rx1_i = find(rxDmaDev, rx1_i_Ch, false);
  rx1_q = find(rxDmaDev, rx1_q_Ch, false);
  tx1_chain = find(phyDev, tx1_chain_Ch, true);
  rx1_chain = find(phyDev, rx1_chain_Ch, false);
  tx2_i = find(txDmaDev, tx2_i_Ch, true);
  tx2_q = find(txDmaDev, tx2_q_Ch, true);
  tx2_i_F2 = find(txDmaDev, tx2_i_F2_Ch, true);
  tx2_q_F2 = find(txDmaDev, tx2_q_F2_Ch, true);
  tx2_i_dac = find(txDmaDev, tx2_i_dac_Ch, true);
  tx2_q_dac = find(txDmaDev, tx2_q_dac_Ch, true);
  rx2_i = find(rxDmaDev, rx2_i_Ch, false);
  rx2_q = find(rxDmaDev, rx2_q_Ch, false);
  tx2_chain = find(phyDev, tx2_chain_Ch, true);
  rx2_chain = find(phyDev, rx2_chain_Ch, false);

  // The default channel serves the main path, the other one the second.
  auto assign = [](int32_t choice, IioChannel* ch1, IioChannel* ch2, IioChannel*& main, IioChannel*& second) {
    // With another choice the main and second pointers keep their value, which is null after
    // closeContext(). The open then ends at the check for missing channels.
    if (choice != 1 && choice != 2) return;
    main = choice == 1 ? ch1 : ch2;
    second = choice == 1 ? ch2 : ch1;
  };
  // With DefaultTXCh 2, tx0_i becomes tx2_i and tx0s_i becomes tx1_i. I, Q, DAC and chain pointers
  // must follow the same choice, or the main path would mix two channels.
  assign(DefaultTXCh, tx1_i, tx2_i, tx0_i, tx0s_i);
  assign(DefaultTXCh, tx1_q, tx2_q, tx0_q, tx0s_q);
  assign(DefaultTXCh, tx1_i_dac, tx2_i_dac, tx0_i_dac, tx0s_i_dac);
  assign(DefaultTXCh, tx1_q_dac, tx2_q_dac, tx0_q_dac, tx0s_q_dac);
  assign(DefaultTXCh, tx1_chain, tx2_chain, txChain, txChainS);
  assign(DefaultRXCh, rx1_i, rx2_i, rx0_i, rx0s_i);
  assign(DefaultRXCh, rx1_q, rx2_q, rx0_q, rx0s_q);
  assign(DefaultRXCh, rx1_chain, rx2_chain, rxChain, rxChainS);
  // Both local oscillators are output channels of the phy device, the receive one included, hence
  // true in both calls.
  txLO = find(phyDev, "altvoltage1", true);
  rxLO = find(phyDev, "altvoltage0", true);
}

void plutodevice::applyAD9363Limits() {
  // Has to run before deriveSamplingRanges(), which through getfSamplingRange() takes this as the
  // upper limit for type 1.
  ownMaxSamplingRate = 20'000'000;
  setDerivedLimits(325'000'000, 3'800'000'000, 325'000'000, 3'800'000'000, true);
}

// Reads the range from the RX chain and replaces its ends where the board or firmware needs a
// limit of our own. On false, min and max are untouched.
bool plutodevice::getfSamplingRange(int64_t& min, int64_t& max) {
  if (!iioCtx || !phyDev || !rxChain) return false;
  std::string text;
  double lo = 0, hi = 0;
  if (iio->channelAttrRead(rxChain, "sampling_frequency_available", text) < 0 || !parseAvailableRange(text, lo, hi))
    return false;
  // The condition covers both terms: two TX channels or the firmware flag select our own minimum.
  // Otherwise 1 is added before the cast cuts the fraction, so 2083333.3 becomes 2083334 and stays
  // above the limit reported.
  min = getTXChannels() == 2 || fForceMINCAMPSAFE ? ownMinSamplingRate : static_cast<int64_t>(lo + 1);
  // For an AD9363 the driver's maximum is not used; the limit from applyAD9363Limits() holds.
  max = TSCVType == 1 ? ownMaxSamplingRate : static_cast<int64_t>(hi);
  return true;
}

// Needs TSCVType, rxChain and the firmware flags, so it follows type detection and
// lookUpChannels(). If the board does not answer, our own limits serve for the rates and the
// spectrum values below keep what they had.
void plutodevice::deriveSamplingRanges() {
  int64_t mn = 0, mx = 0;
  const bool answered = getfSamplingRange(mn, mx);
  if (!answered) {
    mn = ownMinSamplingRate;
    mx = ownMaxSamplingRate;
  }
  minSamplingRate = mn;
  maxSamplingRate = mx;
  // Interpolation by 8 reaches lower rates: 2083334 / 8 gives 260416. Type 4 with
  // f2r2tInterpolationBug set goes without it and keeps the plain minimum.
  minSamplingRateInterp = f2r2tInterpolationBug && TSCVType == 4 ? mn : mn / 8;
  if (answered) {
    // The lower edge moves down by a quarter of the maximum rate if at least 1 MHz remains. With
    // fminRX at 325 MHz and mx at 20 MHz, fminSA is 320 MHz, and the next line takes off another
    // 1666666 Hz.
    fminSA = fminRX - mx / 4 >= 1'000'000 ? fminRX - mx / 4 : fminRX;
    fminRXTSA = fminSA - mx / 12 >= 1'000'000 ? fminSA - mx / 12 : fminSA;
    HfSamplingTSA = fBandwidthRXTSAH = fBandwidthTXTSAH = static_cast<int32_t>(mx / 2);
    fSamplingTSALSB = fBandwidthTSALSB = static_cast<int32_t>(mx);
    fOffsetLOTSALSB = static_cast<int32_t>(mx / 3 + fCW);
    // Uses HfSamplingTSA from above, so it must stay after it: mx of 20 MHz gives 10 MHz there and
    // 2.5 MHz here.
    HfOffsetLO = HfSamplingTSA / 4;
  }
  // Follows on from the interpolated minimum: 260416 gives 130208 + 1 = 130209, just above half
  // the rate.
  halfRateValue = static_cast<int64_t>(static_cast<double>(minSamplingRateInterp) / 2.0 + 1.0);
}

int plutodevice::writeChannelDouble(IioChannel* ch, const std::string& attr, double value) {
  // The same value goes out as text when the flag is set. "%f" keeps six decimals, so 1.0 is sent
  // as "1.000000".
  if (WA_iio_channel_attr_write_double) return iio->channelAttrWrite(ch, attr, format("%f", value));
  return iio->channelAttrWriteDouble(ch, attr, value);
}

// Prepares one TX/RX chain pair. The result is 0, the negative code of the step that failed, or
// -11 when a FIR filter was on and the board has to be opened again.
int plutodevice::initChains(IioChannel* tx, IioChannel* rx) {
  bool rxFir = false, txFir = false;
  int r = iio->channelAttrReadBool(rx, "filter_fir_en", rxFir);
  // The comma logs the error first and then returns r; the other one-line returns here work the
  // same way.
  if (r < 0) return reportError("rx_chain filter_fir_en read", r), r;
  r = iio->channelAttrReadBool(tx, "filter_fir_en", txFir);
  if (r < 0) return reportError("tx_chain filter_fir_en read", r), r;
  if (rxFir || txFir) {
    // A FIR left on changes the rates the chain accepts; the board needs
    // reopening with both filters off.
    iio->channelAttrWriteBool(rx, "filter_fir_en", false);
    // The results are not needed: the reopened board is asked for both flags again, and connect()
    // reopens just once for this.
    iio->channelAttrWriteBool(tx, "filter_fir_en", false);
    return -11;
  }
  // Skipped when initSDRDevice() has cleared the flag, as for model 23 or unknown firmware, so the
  // port selection stays as the board has it.
  if (fSetDefaultPortA && (r = iio->channelAttrWrite(tx, "rf_port_select", "A")) < 0)
    return reportError("tx_chain rf_port_select A", r), r;
  if ((r = iio->channelAttrWriteBool(rx, "bb_dc_offset_tracking_en", true)) < 0)
    return reportError("rx_chain bb_dc_offset_tracking_en 1", r), r;
  if ((r = iio->channelAttrWriteBool(rx, "quadrature_tracking_en", RXQuadratureTracking)) < 0)
    return reportError("rx_chain quadrature_tracking_en", r), r;
  if ((r = iio->channelAttrWriteBool(rx, "rf_dc_offset_tracking_en", true)) < 0)
    return reportError("rx_chain rf_dc_offset_tracking_en 1", r), r;
  if (fSetDefaultPortA && (r = iio->channelAttrWrite(rx, "rf_port_select", "A_BALANCED")) < 0)
    return reportError("rx_chain rf_port_select A_BALANCED", r), r;
  return 0;
}

int plutodevice::resetRXCalib(IioChannel* i, IioChannel* q) {
  struct Step {
    IioChannel* ch;
    const char* attr;
    double value;
    const char* text;
  };
  // Phase 0, scale 1 and bias 0 are the neutral values, so a correction left from an earlier
  // session does not distort reception.
  const Step steps[] = {{i, "calibphase", 0.0, "rx_i calibphase"}, {q, "calibphase", 0.0, "rx_q calibphase"},
                        {i, "calibscale", 1.0, "rx_i calibscale"}, {q, "calibscale", 1.0, "rx_q calibscale"},
                        {i, "calibbias", 0.0, "rx_i calibbias"},   {q, "calibbias", 0.0, "rx_q calibbias"}};
  for (const Step& s : steps) {
    // The first failure ends the loop, and the steps after it are not tried.
    const int r = writeChannelDouble(s.ch, s.attr, s.value);
    if (r < 0) return reportError(s.text, r), r;
  }
  return 0;
}

// Writes the starting state in order: oscillators, chains, calibration and ENSM mode, RX
// calibration, TX corrections. Failures up to the RX calibration return a non-zero code and end
// the open; later ones do not change the result.
int plutodevice::initTransceiver() {
  int r = 0;
  // Stores its result in the outer r by reference, which is why a bare `return r` after a false
  // result hands on the failing code.
  auto boolWrite = [&](IioChannel* ch, const char* attr, bool v, const char* text) {
    r = iio->channelAttrWriteBool(ch, attr, v);
    if (r < 0) reportError(text, r);
    return r >= 0;
  };
  // For an AD9363 this write is left out, and so are the three RX oscillator writes further down.
  if (TSCVType != 1 && !boolWrite(txLO, "external", false, "TX LO external 0")) return r;
  if (!boolWrite(txLO, "fastlock_store", false, "TX LO fastlock_store 0")) return r;
  if (!boolWrite(txLO, "powerdown", false, "TX LO powerdown 0")) return r;
  if (tx1_chain && rx1_chain) {
    log("initSDRDeviceChains", "CH1");
    // A -11 from either pair leaves at once; the reopened board then goes through both pairs again
    // from the start.
    if ((r = initChains(tx1_chain, rx1_chain)) != 0) return r;
  }
  if (tx2_chain && rx2_chain) {
    log("initSDRDeviceChains", "CH2");
    if ((r = initChains(tx2_chain, rx2_chain)) != 0) return r;
  }
  if (TSCVType != 1) {
    if (!boolWrite(rxLO, "external", false, "RX LO external 0")) return r;
    if (!boolWrite(rxLO, "fastlock_store", false, "RX LO fastlock_store 0")) return r;
    if (!boolWrite(rxLO, "powerdown", false, "RX LO powerdown 0")) return r;
  }
  if ((r = iio->deviceAttrWrite(phyDev, "calib_mode", calibMode)) < 0) return reportError("calib_mode ", r), r;
  if ((r = iio->deviceAttrWrite(phyDev, "ensm_mode", "fdd")) < 0) return reportError("ensm_mode fdd", r), r;
  if (rx1_i && rx1_q) {
    log("initSDRDeviceCalib", "CH1");
    if ((r = resetRXCalib(rx1_i, rx1_q)) != 0) return r;
  }
  if (rx2_i && rx2_q) {
    log("initSDRDeviceCalib", "CH2");
    if ((r = resetRXCalib(rx2_i, rx2_q)) != 0) return r;
  }
  // From here on the result of a step no longer decides the open: both calls' return values are
  // dropped and the writes below just log an error.
  setIQOffsetTX();
  setPhaseGainTX();
  if ((r = iio->channelAttrWriteBool(tx0_i, "raw", false)) < 0) reportError("tx0_i raw to 0", r);
  if ((r = iio->channelAttrWriteBool(tx0_q, "raw", false)) < 0) reportError("tx0_q raw to 0", r);
  // The oscillator gets the hardware frequency, so the converter offset is taken off: 2400 MHz on
  // the user's side with an offset of 2000 MHz means 400 MHz here.
  if ((r = iio->channelAttrWriteLongLong(txLO, "frequency", fminTX - TXConverter)) < 0)
    reportError("TX LO frequency to MINFREQLOTX", r);
  // With fdisconnectedTXAttn set, the && skips the write and r is not tested.
  if (!fdisconnectedTXAttn && (r = writeChannelDouble(txChain, "hardwaregain", TXAttMin)) < 0)
    reportError("TX hardwaregain to MINTXATT", r);
  return 0;
}

// Result 0 is a ready board, -1 a failure already logged, -2 a transceiver other than the selected
// one, and -11 a request to open again. After a failure the context stays open for the caller:
// connect() still needs it on -2 and closes it in the end.
int plutodevice::initSDRDevice() {
  const std::string model = getModelName();
  if (!URIOverride.empty()) {
    URI = URIOverride;
    deviceLog(format("Connecting to %s %s (Connection string override)", model.c_str(), URI.c_str()), "", 0);
  } else {
    URI = getURIfromdeviceDesc();
    // The description may be absent from the new scan, for instance after a change of cable; the
    // default URI is then tried.
    if (URI.empty()) URI = URIDEFctx;
    deviceLog(format("Connecting to %s %s", model.c_str(), URI.c_str()), "", 0);
  }
  int error = 0;
  IioContext* ctx = iio->createContextFromUri(URI, error);
  if (!ctx) {
    deviceLog(format("Connection to %s %s failed, retrying...", model.c_str(), URI.c_str()), "", 0);
    ctx = iio->createContextFromUri(URI, error);
  }
  if (!ctx) {
    deviceLog(format("Connection to %s %s aborted", model.c_str(), URI.c_str()), "", -1);
    deviceLog("No SDR devices present?", "", -1);
    deviceLog("Try to select another device with settings utility", "", -1);
    return -1;
  }
  // Stored before the checks below, so that closeContext() can release the context whichever of
  // them fails.
  iioCtx = ctx;
  deviceLog(format("Successfull connection to %s %s", model.c_str(), URI.c_str()), "", 0);
  const unsigned attrs = iio->contextAttrsCount(iioCtx);
  for (unsigned i = 0; i < attrs; ++i) {
    std::string name, value;
    if (iio->contextAttr(iioCtx, i, name, value) == 0) deviceLog(format("%s:%s", name.c_str(), value.c_str()), "", 0);
  }
  tscvDetectFailed = false;

  const bool antsdr = modelIndex == 30;
  int type = getTSCVType(iioCtx);
  if (type == -1) {
    tscvDetectFailed = true;
    // With the selected type taken over, the mismatch test below cannot fire. With no selection
    // (0) the type becomes 5 and the open ends as unknown.
    type = PTSCVType != 0 ? PTSCVType : 5;
  }
  TSCVType = type;
  log("TSCVType", std::to_string(TSCVType), 20);
  // 0 accepts the type found. A mismatch gives -2, the offer to change the boot environment,
  // except on model 30, where it is a plain failure.
  if (PTSCVType != 0 && PTSCVType != TSCVType) {
    if (!antsdr) return -2;
    deviceLog("Transceiver mismatch", "", -1);
    return -1;
  }
  if (TSCVType == 5) {
    deviceLog("Transceiver unknown", "", -1);
    return -1;
  }
  GetFWInformations();
  // Placed after GetFWInformations(), which thus still sees the chosen model, and before the port
  // flag below. The new index stays for later calls, such as getModelName() and the settings
  // section at close.
  if (!antsdr && checkE310Device()) modelIndex = 23;

  log("fw_version", format("%f", fw_version), 10);
  log("fw_type", std::to_string(fw_type), 10);
  fSetDefaultPortA = modelIndex != 23;
  // fw_type decides which features are used. These flags must be set before
  // deriveSamplingRanges(), initTransceiver() and setXOCorrection(), which read them.
  switch (fw_type) {
    case 0: case 1: case 5:
      // An unknown version is -1.0 and so fails this test, leaving the DMA rate alone.
      fSetDMASamplingRate = fw_version >= 0.31;
      fUseDDSCW = !tscvDetectFailed;
      fForceMINCAMPSAFE = fBypassSetxocorrection = false;
      break;
    case 2:
      fSetDMASamplingRate = true;
      fUseDDSCW = false;
      fForceMINCAMPSAFE = true;
      fBypassSetxocorrection = false;
      break;
    case 3:
      fSetDMASamplingRate = fUseDDSCW = true;
      fForceMINCAMPSAFE = fBypassSetxocorrection = false;
      break;
    case 4:
      fSetDMASamplingRate = false;
      fUseDDSCW = true;
      fForceMINCAMPSAFE = false;
      fBypassSetxocorrection = true;
      break;
    default:
      // Unknown firmware gets the most cautious set: no DMA rate, no DDS carrier, our own minimum
      // rate, no XO correction and no port selection, which overrides the value set above the
      // switch.
      fSetDMASamplingRate = fUseDDSCW = false;
      fForceMINCAMPSAFE = fBypassSetxocorrection = true;
      fSetDefaultPortA = false;
      break;
  }
  log("fSetDefaultPortA", onOff(fSetDefaultPortA));
  log("fSetDMASamplingRate", onOff(fSetDMASamplingRate));
  log("fUseDDSCW", onOff(fUseDDSCW));
  log("fForceMINCAMPSAFE", onOff(fForceMINCAMPSAFE));
  log("fBypassSetxocorrection", onOff(fBypassSetxocorrection));
  log("Devices and channels retrieving");

  phyDev = iio->findDevice(iioCtx, "ad9361-phy");
  txDmaDev = iio->findDevice(iioCtx, "cf-ad9361-dds-core-lpc");
  rxDmaDev = iio->findDevice(iioCtx, "cf-ad9361-lpc");
  xadcDev = iio->findDevice(iioCtx, "xadc");
  // Needs the device pointers from the lines above, as channels are looked up on them.
  lookUpChannels();
  if (!phyDev || !txDmaDev || !rxDmaDev || !tx0_i || !tx0_q || !rx0_i || !rx0_q) {
    deviceLog("Incorrect channels assignment or device channel not present",
              format("phy=%d,dds_core_lpc=%d,lpc=%d,tx0_i=%d,tx0_q=%d,rx0_i=%d,rx0_q=%d", phyDev != nullptr,
                     txDmaDev != nullptr, rxDmaDev != nullptr, tx0_i != nullptr, tx0_q != nullptr, rx0_i != nullptr,
                     rx0_q != nullptr),
              -1);
    return -1;
  }
  // The order matters: the type 1 limits feed the derived ranges, and those must exist before the
  // transceiver is set up.
  if (TSCVType == 1) applyAD9363Limits();
  deriveSamplingRanges();

  int r = initTransceiver();
  if (r == -11) {
    deviceLog("initSDRDevice claims a reconnection...", "", 0);
    return -11;
  }
  if (r != 0) return -1;
  if (setXOCorrection() < 0) return -1;
  r = loadCustomGainTable();
  if (r != 0) {
    deviceLog(format("loadCustomGainTable return error %d", r), "", -1);
    return -1;
  }
  // -1 stands for no value yet, so nothing remembered from an earlier open passes for the state of
  // this board.
  curLORX = prevLORX = -1;
  kernelBuffersSet = -1;
  secondChannelEnabled = false;
  minRXGain = RXGainMinDefault;
  maxRXGain = RXGainMaxDefault;
  return 0;
}

namespace {

const char* transceiverName(int type) {
  switch (type) {
    case 1: return "AD9363";
    case 2: return "AD9364";
    case 3: return "AD9361";
    case 4: return "AD9361 with two RX and two TX chains";
    default: return "an unknown transceiver";
  }
}

}  // namespace

// Returns what initSDRDevice() gave, or -1 when the offered change of the boot environment did not
// take place. After a result other than 0 no context is left open.
int plutodevice::connect() {
  // A context left from an earlier open would leak and keep the board busy.
  closeContext();
  int r = initSDRDevice();
  // The first open has switched the FIR filters off. A second -11 is not tried again and goes to
  // the caller.
  if (r == -11) {
    closeContext();
    r = initSDRDevice();
  }
  if (r == -2) {
    // Types 3 and 4 ask for a revision C or D board; for other types the revision is not read. The
    // context from the failed open must still exist here for is_REVC() and for the serial number
    // in extendPluto().
    if ((PTSCVType != 3 && PTSCVType != 4) || is_REVC(iioCtx)) {
      bool extended = false;
      const std::string question =
          format("The %s reports %s, but the settings select %s.\n\nChange the board's boot environment over its "
                 "console so that it reports %s, and reboot it?",
                 getModelName().c_str(), transceiverName(TSCVType), transceiverName(PTSCVType),
                 transceiverName(PTSCVType));
      // Without a callback there is nobody to ask, so the boot environment is left alone.
      if (!confirmFirmwareChange) {
        deviceLog("Transceiver mismatch: the board's boot environment is changed only after a confirmation from "
                  "the Power button",
                  "", -1);
      } else if (!confirmFirmwareChange(question)) {
        deviceLog("Transceiver mismatch: the change of the board's boot environment was declined", "", -1);
      } else {
        extended = extendPluto(consoleUser, consolePassword);
      }
      if (extended) {
        // The reboot takes the board off the bus, and opening before it is back would fail. Model
        // 19 has a waiting time of its own.
        tempo::sleepMs(modelIndex == 19 ? SleepAfterExtendPlus : SleepAfterExtend);
        closeContext();
        // The result is final: a mismatch that is still there comes back as -2 and does not start
        // another change.
        r = initSDRDevice();
        if (r != 0) closeContext();
        return r;
      }
      deviceLog("Extend Pluto failed", "", -1);
      closeContext();
      return -1;
    }
    // r is still -2 on this path, so the caller can tell a refused revision from a declined or
    // failed change, which gives -1.
    deviceLog("Extend Pluto failed: Hardware Revision C/D required", "", -1);
    deviceLog("Please select Autodetect or the right transceiver type from Settings->Devices->Transceiver", "", -1);
  }
  // Every failed open releases the context it made.
  if (r != 0) closeContext();
  return r;
}

// True once the boot environment commands and the reboot were answered; the context is closed by
// then and the caller has to wait and reopen. A false result may come before or after the context
// was closed.
bool plutodevice::extendPluto(const std::string& user, const std::string& password) {
  deviceLog("extendPluto, please wait...", "", 0);
  if (!iioCtx) return false;
  std::string serial;
  // Read while the context is open, as it is what the consoles are compared with.
  getSNDevice(serial);
  if (OpenComSerPluto() <= 0) {
    deviceLog("extendPluto, open COM port error, aborted!", "", -1);
    return false;
  }
  // Several boards may be attached: the console is the one whose login
  // reads back this board's serial number.
  SerialPort* chosen = nullptr;
  for (SerialPort* port : {consolePortA.get(), consolePortB.get()}) {
    // Once a port is chosen, the rest of the loop is skipped and no further login is tried.
    if (chosen || !port || !port->isOpen()) continue;
    // The login is only ever typed into a Pluto's own console.
    if (!listSerial.hasPlutoConsoleIdAt(port->openedPath())) continue;
    plutocons probe(*port, consoleLogPath);
    probe.tickMs = consoleTickMs;
    std::string sn;
    const bool answered = probe.loginDefault(user, password) == 0 && probe.readHwSerial(sn);
    // Logs out even from the chosen console, so that the next login finds a login prompt and not a
    // running shell.
    probe.logout();
    // Both the login and the serial read must have worked; an empty or partial answer alone does
    // not select a port.
    if (answered && sn == serial) chosen = port;
  }
  if (!chosen) return false;
  plutocons cons(*chosen, consoleLogPath);
  cons.tickMs = consoleTickMs;
  // A second login on the chosen port, because the probe ended its session.
  int r = cons.loginDefault(user, password);
  if (r != 0) {
    deviceLog("PlutoCons->OpenConnection", std::to_string(r), 0);
    CloseComSerPluto();
    return false;
  }
  deviceLog("extendPluto, serial auth ok...", "", 0);
  // PTSCVType is the selected type and cannot be 0 here, since connect() comes this way after a
  // mismatch with a non-zero selection.
  r = cons.setTransceiverMode(PTSCVType, modelIndex);
  if (r != 0) {
    deviceLog("PlutoCons->extendPluto", std::to_string(r), 0);
    cons.logout();
    CloseComSerPluto();
    return false;
  }
  deviceLog("extendPluto, commands sent...", "", 0);
  // The board goes away with its reboot.
  closeContext();
  // Comes after the environment commands, as the changed environment takes effect at the next
  // boot.
  r = cons.reboot();
  if (r != 0) {
    deviceLog("PlutoCons->plutoReboot", std::to_string(r), 0);
    cons.logout();
    CloseComSerPluto();
    return false;
  }
  deviceLog("extendPluto, reboot ok...", "", 0);
  return true;
}

int plutodevice::OpenComSerPluto() {
  // The array borrows the pointers and ownership stays with the two members. The third slot is
  // unused here and therefore null.
  std::array<SerialPort*, 3> ports{consolePortA.get(), consolePortB.get(), nullptr};
  return openPlutoConsolePorts(listSerial, ports, ComBaudRatePluto);
}

void plutodevice::CloseComSerPluto() { closePlutoConsolePorts({consolePortA.get(), consolePortB.get(), nullptr}); }

// ---------------------------------------------------------------- close

void plutodevice::disconnessione() {
  // Has to come before closeContext(), because writing a gain table needs the open context. An
  // error is logged and the close goes on.
  if (!PathNameCustomGainTable.empty()) {
    const int r = loadStandardGainTable();
    if (r != 0) deviceLog(format("loadStandardGainTable return error %d", r), "", -1);
  }
  closeContext();
  // Lower than a real temperature can be, so it cannot be mistaken for a reading.
  lastFPGATemp = lastAD936xTemp = -1000.0;
  refusedTemps.clear();

  cfg& st = *cfgDevice;
  const std::string section = deviceSection(modelIndex);
  st.iniPath.clear();
  st.beginUpdate();
  // Just the values of the device's own role are written, so a receiving instance does not
  // overwrite the stored transmit settings, and the other way round.
  if (isRXRole) {
    st.writeFloat(section, "I_Offset", I_Offset);
    st.writeFloat(section, "Q_Offset", Q_Offset);
    st.writeFloat(section, "fSA", static_cast<double>(fSA));
    st.writeFloat(section, "SpanSA", static_cast<double>(SpanSA));
    st.writeFloat(section, "RXGainSA", RXGainSA);
    st.writeFloat(section, "fCampZeroSpan", static_cast<double>(fCampZeroSpan));
  }
  if (isTXRole) {
    // The four TX corrections are stored as whole numbers; the cast cuts a fraction, so 12.7 would
    // be stored as 12.
    st.writeInteger(section, "TX_I_Offset", static_cast<int>(TX_I_Offset));
    st.writeInteger(section, "TX_Q_Offset", static_cast<int>(TX_Q_Offset));
    st.writeInteger(section, "TX_Phase_Calib", static_cast<int>(TX_Phase_Calib));
    st.writeInteger(section, "TX_Gain_Calib", static_cast<int>(TX_Gain_Calib));
    st.writeFloat(section, "fGEN", static_cast<double>(fGEN));
    st.writeFloat(section, "TXAttGEN", TXAttGEN);
  }
  st.endUpdate();
}

// ---------------------------------------------------------------- XO and gain tables

int plutodevice::setXOCorrection() {
  // The attribute takes the corrected frequency and not the difference: 40000000 with a correction
  // of 250 is written as 40000250.
  int64_t value = refFrequency + xoCorrection;
  // Firmware flagged this way skips the step and still reports success, so that the open can go
  // on.
  if (fBypassSetxocorrection) return 0;
  if (!phyDev) return -1;
  std::string text;
  double lo = 0, hi = 0;
  if (iio->deviceAttrRead(phyDev, "xo_correction_available", text) < 0 || !parseAvailableRange(text, lo, hi))
    return -1;
  // Out-of-range values are moved to the nearest limit and not refused. With an upper limit of
  // 40010000, a sum of 40020000 is written as 40010000; xoCorrection itself stays unchanged.
  if (static_cast<double>(value) < lo) {
    deviceLog(format("The ref_frequency+xo_correction of %lld is below the device frequency range available, "
                     "changed to %f",
                     static_cast<long long>(value), lo),
              "", 20);
    value = static_cast<int64_t>(lo);
  } else if (static_cast<double>(value) > hi) {
    deviceLog(format("The ref_frequency+xo_correction of %lld is above the device frequency range available, "
                     "changed to %f",
                     static_cast<long long>(value), hi),
              "", 20);
    value = static_cast<int64_t>(hi);
  }
  const int r = iio->deviceAttrWriteLongLong(phyDev, "xo_correction", value);
  if (r < 0) return reportError("xo_correction", r), r;
  return 0;
}

int plutodevice::loadGainTable(const std::string& path, bool custom) {
  // No path or no such file counts as success, because a gain table is optional. From here on, a
  // missing device or a file that cannot be opened gives -1, and for the custom table that ends
  // the open.
  if (path.empty() || !fileExists(path)) return 0;
  deviceLog((custom ? "Loading custom gain table " : "Loading standard gain table ") + path, "", 1);
  IioDevice* phy = iioCtx ? iio->findDevice(iioCtx, "ad9361-phy") : nullptr;
  if (!phy) return -1;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  // The table is sent in one write of at most 8192 bytes, and n below is the part really read.
  std::string bytes(8192, '\0');
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // An empty file leaves the board's table as it is.
  if (n == 0) return 0;
  const int r = iio->deviceAttrWriteRaw(phy, "gain_table_config", bytes.data(), n);
  deviceLog("load gain table returns " + std::to_string(r), "", 10);
  // A positive result is turned into 0, as callers take a non-zero value for an error; negative
  // codes pass through.
  return r < 1 ? r : 0;
}

// ---------------------------------------------------------------- offsets

int plutodevice::getRXIQOffset(double& I, double& Q) {
  std::lock_guard<std::mutex> lk(rxOffsetLock);
  I = I_Offset;
  Q = Q_Offset;
  return 0;
}

int plutodevice::setRXIQOffset(double I, double Q) {
  // Uses the same lock as getRXIQOffset(), so the pair changes as one.
  std::lock_guard<std::mutex> lk(rxOffsetLock);
  I_Offset = I;
  Q_Offset = Q;
  return 0;
}

int plutodevice::getTXIQOffset(double& I, double& Q) {
  I = TX_I_Offset;
  Q = TX_Q_Offset;
  return 0;
}

int plutodevice::getTXCalib(double& phase, double& gain) {
  phase = TX_Phase_Calib;
  gain = TX_Gain_Calib;
  return 0;
}

// The fields are stored first because setIQOffsetTX() takes no arguments. They keep the new values
// even if it returns an error.
int plutodevice::setTXIQOffset(double I, double Q) {
  TX_I_Offset = I;
  TX_Q_Offset = Q;
  return setIQOffsetTX();
}

// Works like setTXIQOffset(): store the pair, then pass on the result of applying it.
int plutodevice::setTXCalib(double phase, double gain) {
  TX_Phase_Calib = phase;
  TX_Gain_Calib = gain;
  return setPhaseGainTX();
}

