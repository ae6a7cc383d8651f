// The SDRplay receivers: construction, listing, connection and stream set-up.
// Tuning, rates, gains and the ring operations: sdrplaydevice_rx.cpp;
// settings, defaults and model limits: sdrplaydevice_settings.cpp.
#include "devices/sdrplay/sdrplaydevice.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "settings/cfg.h"
#include "base/numformat.h"
#include "devices/rtlsdr/retuneworker.h"

namespace {

// Room for the units of one GetDevices call. The loops over the result stop here as well, should
// the reported count be larger.
constexpr uint32_t kMaxUnits = 6;

// A whole decimal number, blanks around it allowed.
bool parseIndex(const std::string& text, int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && *first == ' ') ++first;
  while (last > first && last[-1] == ' ') --last;
  // from_chars takes no plus sign and reports overflow through ec; end == last rejects trailing
  // text. " 2 " gives 2, while "2x" returns false with value already set to 2, so a caller must
  // not use value after a failure.
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last && first != last;
}

}  // namespace

DeviceContext sdrplaydevice::listingContext(int32_t configNumber, int32_t model, LogSink sink) {
  DeviceContext c;
  c.configNumber = configNumber;
  c.model = model;
  c.logSink = std::move(sink);
  return c;
}

// A missing library does not stop construction: api stays null, listDevices then finds nothing and
// connect fails. The worker is made last, so its task cannot run on a partly built object.
sdrplaydevice::sdrplaydevice(const DeviceContext& c) : sdrdevice(c) {
  modelIndex = c.model;
  api = sdrplayapi::library();
  autoTXCalib = c.autoCalib;
  maxRateOption = c.maxRxSamplingRate;
  cfgDevice = std::make_unique<cfg>(HKEY_CURRENT_USER, registryKey);
  loadSettings();
  RXConverter = c.rxConverter;
  deviceDesc = c.descriptor;
  connectionOverride = c.connectionOverride;
  defaultIndex = 0;
  ppm = static_cast<int32_t>(c.xoCorrection);
  setDefaults();
  worker = std::make_unique<RetuneWorker>([this] { asyncWorker(); });
}

// Unlike disconnessione, this releases the unit even when Uninit fails, and it saves no settings.
sdrplaydevice::~sdrplaydevice() {
  // The worker's tasks use the unit and the ring: it ends first. A unit
  // still open (a power-on that failed after connecting) is released.
  worker.reset();
  if (selected && api) {
    api->Uninit(unit.dev);
    api->ReleaseDevice(&unit);
    selected = false;
  }
}

void sdrplaydevice::log(const std::string& text, const std::string& detail, int level) {
  deviceLog("sdrplaydevice " + text, detail, level);
}

// ---------------------------------------------------------------- identity

std::string sdrplaydevice::getModelName() {
  switch (modelIndex) {
    case 8: return "RSP1";
    case 9: return "RSP1A";
    case 24: return "MSi.SDR";
    case 48: return "RSP1B";
    default: return "SDRPLAY";
  }
}

std::string sdrplaydevice::getCDeviceDesc() {
  log("getCDeviceDesc()");
  return selected ? deviceDesc : std::string();
}

bool sdrplaydevice::getSerial(std::string& serial) {
  if (!selected) {
    serial.clear();
    return false;
  }
  // This is the position in the library's list, not the serial number of the hardware: unit 2
  // gives "Id:2".
  serial = "Id:" + std::to_string(unitIndex);
  return true;
}

// Hardware version 1 passes for both model 8 and model 24, so those two cannot be told apart here;
// the configured model decides which one the unit is taken for.
bool sdrplaydevice::acceptsHardware(uint8_t hwVer) const {
  switch (modelIndex) {
    case 8:
    case 24: return hwVer == 1;
    case 9: return hwVer == 255;
    case 48: return hwVer == 6;
    default: return false;
  }
}

// The text doubles as the unit's key: findUnit compares the whole line with the descriptor, so a
// change of this format, or of the unit's position, keeps an earlier descriptor from matching.
// strnlen bounds the read in case SerNo fills its 64 bytes without a terminating zero.
std::string sdrplaydevice::unitLine(int index, const sdrplayapi::Unit& u) const {
  const std::string serial(u.SerNo, strnlen(u.SerNo, sizeof u.SerNo));
  return numformat::printf("Dev%d: SerNo=%s hwVer=%d tuner=0x%.2x", index, serial.c_str(), int(u.hwVer),
                           unsigned(u.tuner));
}

int sdrplaydevice::listDevices() {
  deviceList.clear();
  if (!api) return 0;
  sdrplayapi::Unit units[kMaxUnits] = {};
  uint32_t count = 0;
  if (int err = api->GetDevices(units, &count, kMaxUnits); err != 0) {
    deviceLog("sdrplay_api_GetDevices failed ", api->errorText(err), 1);
    return 0;
  }
  // The index counts units of other models as well: with an RSP1 at 0 and an RSP1A at 1, model 9
  // lists just "Dev1". findUnit numbers them the same way, so the lines agree.
  for (uint32_t i = 0; i < count && i < kMaxUnits; ++i)
    if (acceptsHardware(units[i].hwVer)) deviceList.push_back(unitLine(int(i), units[i]));
  return static_cast<int>(deviceList.size());
}

// ---------------------------------------------------------------- connection

int sdrplaydevice::findUnit(const std::string& lookup, int32_t index) {
  sdrplayapi::Unit units[kMaxUnits] = {};
  uint32_t count = 0;
  if (int err = api->GetDevices(units, &count, kMaxUnits); err != 0) {
    deviceLog("sdrplay_api_GetDevices failed ", api->errorText(err), 1);
    return -1;
  }
  if (count == 0) {
    deviceLog("No devices present", "", 1);
    return -1;
  }
  for (uint32_t i = 0; i < count && i < kMaxUnits; ++i) {
    if (!acceptsHardware(units[i].hwVer)) continue;
    // An empty lookup selects by index, any other by the listed line. The index must also belong
    // to an accepted unit: with model 9, index 0 is not found when an RSP1 sits there.
    if (lookup.empty() ? int32_t(i) == index : unitLine(int(i), units[i]) == lookup) {
      unit = units[i];
      return int(i);
    }
  }
  deviceLog(lookup.empty() ? numformat::printf("Device id %d not found", index)
                           : numformat::printf("Device %s not found", lookup.c_str()),
            "", 1);
  return -1;
}

int sdrplaydevice::connect() {
  if (!api) {
    deviceLogShort("Error acquiring device, connection aborted");
    return -1;
  }
  if (selected) return 0;
  // The API lock spans listing and selection, so that another program cannot take the unit in
  // between. Each return before the unlock below has to release it itself.
  api->LockDeviceApi();
  if (debuglevel != 0) api->DebugEnable(nullptr, debuglevel);
  std::string lookup;
  const bool overridden = !connectionOverride.empty();
  if (overridden) {
    // An override that is not a number falls back to defaultIndex. lookup stays empty on this
    // path, which makes findUnit go by index and ignore the descriptor.
    if (!parseIndex(connectionOverride, unitIndex)) unitIndex = defaultIndex;
  } else {
    lookup = deviceDesc;
  }
  const int found = findUnit(lookup, unitIndex);
  if (found < 0) {
    deviceLogShort("Error acquiring device, connection aborted");
    api->UnlockDeviceApi();
    return -1;
  }
  unitIndex = found;
  deviceLogShort(numformat::printf(overridden ? "Connecting to %s id %d (Connection string override)"
                                              : "Connecting to %s id %d",
                                   getModelName().c_str(), unitIndex));
  const std::string serial(unit.SerNo, strnlen(unit.SerNo, sizeof unit.SerNo));
  deviceLog(numformat::printf("deviceID=%d hwVer=%d tuner=%d rspDuoMode=%d valid=%d rspDuoSampleFreq=%f dev=%d "
                              "SerNo=%s",
                              unitIndex, int(unit.hwVer), int(unit.tuner), int(unit.rspDuoMode), int(unit.valid),
                              unit.rspDuoSampleFreq, int(reinterpret_cast<intptr_t>(unit.dev)), serial.c_str()),
            "", 20);
  if (int err = api->SelectDevice(&unit); err != 0) {
    // Nothing was selected in the library: nothing to release later.
    deviceLog("sdrplay_api_SelectDevice failed, connection aborted. Error: ", api->errorText(err), 1);
    api->UnlockDeviceApi();
    return -1;
  }
  // From here on a failure returns with the unit still selected; disconnessione or the destructor
  // releases it.
  selected = true;
  unitOpen = true;
  api->UnlockDeviceApi();
  deviceLogShort(numformat::printf("Successfull connection to %s id %d", getModelName().c_str(), unitIndex));

  applyModelLimits();
  if (initSdrplayStream() != 0) return -1;
  if (setXOCorrection() != 0) return -1;
  // The standard table is tried only when the custom one fails to load, and the connection fails
  // only when both do.
  if (loadCustomRXGainTable() != 0 && loadStandardRXGainTable() != 0) {
    deviceLogShort(numformat::printf("loadStandardRXGainTable return error %d", -1));
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    // No LO has been requested on a newly opened unit yet; -1 cannot be a real frequency.
    currentLO = -1;
  }
  storedGain = -1.0;
  return 0;
}

int sdrplaydevice::initSdrplayStream() {
  sdrplayapi::Params* p = nullptr;
  if (int err = api->GetDeviceParams(unit.dev, &p); err != 0) {
    deviceLog("sdrplay_api_GetDeviceParams failed ", api->errorText(err), 1);
    return -1;
  }
  if (!p) {
    deviceLog("sdrplay_api_GetDeviceParams returned NULL deviceParams pointer", "", 1);
    return -1;
  }
  {
    // The start values go straight into the library's own records, before Init, which starts the
    // stream with them; no Update call is needed for them. The lock is let go before Init is
    // called.
    std::lock_guard<std::mutex> lock(deviceLock);
    params = p;
    if (p->device) p->device->sampleRate = 2'000'000.0;
    channel = unit.tuner == 2 ? p->channelB : p->channelA;
    if (!channel) {
      deviceLog("sdrplay_api_GetDeviceParams returned NULL chParams pointer", "", 1);
      return -1;
    }
    sdrplayapi::ChannelParams& ch = *channel;
    ch.rfHz = 220'000'000.0;
    ch.bandwidthCode = 8000;
    ch.ifType = 0;
    ch.gainReduction = 40;
    ch.lnaState = modelIndex == 9 || modelIndex == 48 ? 5 : 3;
    ch.dcCorrection = uint8_t(DCenable);
    ch.iqCorrection = uint8_t(IQenable);
    ch.agcSetPoint = setPoint_dBfs;
    ch.agcControl = 0;
  }
  callbacks = {&sdrplayStreamCallback, &sdrplayStreamBCallback, &sdrplayEventCallback};
  // The object is the callbacks' context: the stream fills its own ring.
  if (int err = api->Init(unit.dev, &callbacks, this); err != 0) {
    deviceLog("sdrplay_api_Init failed ", api->errorText(err), 1);
    return -1;
  }
  // Each connection asks for the antenna bias to be off. The result is not checked, so a failure
  // here does not stop the connection.
  biasAntenna(false);
  return 0;
}

void sdrplaydevice::sdrplayStreamCallback(int16_t* I, int16_t* Q, sdrplayapi::StreamNotes* notes, uint32_t samples,
                                          uint32_t reset, void* context) {
  auto* self = static_cast<sdrplaydevice*>(context);
  if (!self || !I || !Q) return;
  SampleBlockRing::PacketNotes n;
  n.tunerChanged = notes && notes->tunerChanged != 0;
  // A stream reset is passed on as a rate change, even when the packet comes without notes.
  n.rateChanged = (notes && notes->rateChanged != 0) || reset != 0;
  // The limit keeps a count above INT32_MAX from turning negative in the conversion.
  self->ring.write(I, Q, int32_t(std::min<uint32_t>(samples, INT32_MAX)), n);
}

void sdrplaydevice::disconnessione() {
  log("disconnessione()");
  if (waitAsyncTaskCompletion() != 0) {
    log("disconnessione()", "waitAsyncTaskCompletion error", 1);
    // The unit is never released under a running task.
    worker->waitIdle();
  }
  if (!selected) return;
  if (int err = api->Uninit(unit.dev); err != 0) {
    deviceLog("sdrplay_api_Uninit failed ", api->errorText(err), 1);
    // After a failed Uninit the unit stays selected and its pointers stay set, so a later call
    // tries the whole close again.
    return;
  }
  api->ReleaseDevice(&unit);
  {
    std::lock_guard<std::mutex> lock(deviceLock);
    // Both pointers lead into records the library owns, so they must not outlive the release; they
    // are cleared under the same lock that guards their setting.
    params = nullptr;
    channel = nullptr;
  }
  selected = false;
  unitOpen = false;
  // Settings are saved only after a completed close: a call with no unit selected, or a failed
  // Uninit, returns before this.
  saveDeviceSettings();
}
