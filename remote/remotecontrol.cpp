/*
 * Carries out a remote client's numbered commands and pushes finished sweeps back to it. The
 * server's callback enters the dispatcher, which takes the id and first parameter from the server,
 * drives the power and mode parts and mostly answers with a small integer. Sweeps and applied
 * settings arrive by subscription instead, so follow() has to run before either has an effect
 * here. The push switches set by commands decide what a sweep sends, and a failed marker or trace
 * send leads to resetRemotePush().
 */
#include "remote/remotecontrol.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "engine/settingschanges.h"
#include "base/levellog.h"
#include "base/numformat.h"
#include "base/parseargument.h"
#include "engine/powercontrol.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "markers/markerlog.h"
#include "markers/markertables.h"

namespace {

// Command ids the server acts on.
enum : int {
  // Clients send these numbers, so changing one breaks them; an id not listed here gets no reply.
  kStartSA = 5, kPowerOn = 6, kPowerOff = 8, kStopSA = 9, kCentre = 14, kSpan = 17, kRXGain = 18,
  kMarkerLogPath = 43, kMarkerLogOn = 45, kTracePushOn = 53, kTracePushOff = 54, kMarkerPushOn = 62,
  kMarkerPushOff = 63,
};

}  // namespace

RemoteControl::RemoteControl(MainSettings& settings, PowerControl& power, ModeControl& modes,
                             MarkerTables& markerTables, std::string dataFolder)
    : s_(settings),
      power_(power),
      modes_(modes),
      markerTables_(markerTables),
      dataFolder_(std::move(dataFolder)) {
  log = [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
  // The marker walk moves a table cursor, so it works on its own clone. Without a table at
  // construction the walk stays empty and marker pushes send nothing.
  if (markerTables_.markerTableSA) markerWalk_ = RecordTable::cloneOf(*markerTables_.markerTableSA);
}

void RemoteControl::follow() {
  // Dropping the old subscriptions first keeps a second call from handling each sweep twice.
  subs_.clear();
  subs_ += modes_.events.sweepFinished.subscribe([this](const SweepResult& r) { sweepFinished(r); });
  subs_ += power_.settingsApplied.subscribe([this](const SettingsApplied& a) { settingsApplied(a); });
}

// The server's callbacks capture this object, so the server is stopped before the members go.
RemoteControl::~RemoteControl() { deleteCmdSrv(); }

// ------------------------------------------------------------- life cycle

bool RemoteControl::createCmdSrv() {
  // Released before the new one is built; a plain assignment would keep both alive for a moment,
  // possibly on the same port.
  server_.reset();
  server_ = std::make_unique<tcmdsrv>(s_.io().CMDSrvPort, access);
  server_->commandCallback = [this] { execRemoteCommand(); };
  server_->logCallback = [this](const std::string& source, const std::string& text, int level) {
    if (log) log(source, text, level);
  };
  return true;
}

void RemoteControl::deleteCmdSrv() {
  if (server_) server_->stop();
  server_.reset();
}

// Returns 0 when running, -3 when no server was created, else the server's own start code. After a
// failed start the server is dropped, so poll(), reply() and the pushes take their null branches.
int RemoteControl::createAndStart() {
  resetRemotePush();
  if (!createCmdSrv()) return -3;
  const int r = server_->start();
  if (r != 0) {
    // Without this line a bench would sit without remote control and no hint why.
    if (log)
      log("CMDSrv",
          numformat::printf("start failed on %s port %d: %d", access.bindAddress.c_str(), s_.io().CMDSrvPort, r), 0);
    server_.reset();
  }
  return r;
}

void RemoteControl::startFromSettings() {
  resetRemotePush();
  if (s_.io().CMDSrvActive) createAndStart();
}

void RemoteControl::settingsApplied(const SettingsApplied& a) {
  // Other settings leave a connected client alone. A new port with the server active replaces the
  // server.
  if (!a.diff.anyChanged({"CMDSrvActive", "CMDSrvPort"})) return;
  if (s_.io().CMDSrvActive)
    createAndStart();
  else
    deleteCmdSrv();
}

void RemoteControl::poll() {
  if (server_) server_->poll();
}

void RemoteControl::idleTick() {
  if (server_) server_->idleTick();
}

// --------------------------------------------------------------- commands

bool RemoteControl::devicesPresent() const {
  // Device 1 is needed in every setup: multdevices 0 asks for it alone, 1 also for device 2, and 2
  // for all three.
  if (!power_.devices.sdrDevice1) return false;
  if (s_.frame().multdevices != 0 && !power_.devices.sdrDevice2) return false;
  if (s_.frame().multdevices == 2 && !power_.devices.sdrDevice3) return false;
  return true;
}

// A new command that touches the devices must be added here, or it will run while the settings
// dialog is open.
bool RemoteControl::changesDevices(int id) {
  return id == kStartSA || id == kPowerOn || id == kPowerOff || id == kStopSA || id == kCentre || id == kSpan ||
         id == kRXGain;
}

void RemoteControl::reply(int value) {
  if (server_) server_->reply(value);
}

void RemoteControl::execRemoteCommand() {
  if (!server_) return;
  tcmdsrv& srv = *server_;
  const bool ready = devicesPresent();
  const bool noParam = srv.paramCount() < 1;
  const std::string p0 = noParam ? std::string() : srv.param(0);
  // While the settings dialog is open (the connection machine's state 15)
  // it decides about the devices: a command that would power, start, stop
  // or retune them gets the answer of devices that are not ready.
  if (power_.cellulaState == kSettingsDialogState && changesDevices(srv.cmdId())) return reply(1);
  switch (srv.cmdId()) {
    case kStartSA:
      if (!ready) return reply(1);
      // The order of the tests fixes the answer: a running analyser reports 2 before its device's
      // capability is looked at.
      if (modes_.isSARunning()) return reply(2);
      if (!modes_.sa.isSACapableRXDevice()) return reply(3);
      return reply(modes_.sa.start());
    case kPowerOn:
      // No reply once the power-on goes ahead: the connection machine takes it on.
      if (ready || power_.localModality()) return reply(1);
      // Pressed as the user presses it: connected modality, the connection
      // machine starts at state 3 (or rests at 0 after a failure).
      power_.SBPowerClick(true);
      return;
    case kPowerOff:
      if (!ready || power_.localModality()) return reply(1);
      power_.PowerOFF();
      return;
    case kStopSA:
      if (!ready) return reply(1);
      if (!modes_.isSARunning()) return reply(2);
      return reply(modes_.sa.stop());
    case kCentre: {
      if (noParam || !ready) return reply(1);
      // "." and "," both read as the decimal point, whatever the locale.
      double kHz = 0;
      // Text that does not convert gets no reply, while a missing parameter is answered with 1.
      // The limit keeps the product below in range: 9e15 times 1000 is 9e18, under the int64
      // maximum of about 9.22e18.
      if (!textToDouble(p0, kHz) || std::fabs(kHz) > 9e15) return;
      // The fraction is cut before scaling: "100000,7" becomes 100000 and then 100000000.
      return reply(modes_.sa.setCentre(static_cast<int64_t>(std::trunc(kHz)) * 1000));
    }
    case kSpan: {
      if (noParam || !ready) return reply(1);
      char* end = nullptr;
      // strtol sets errno on overflow but never clears it, so an old value would reject a good
      // number.
      errno = 0;
      const long mhz = std::strtol(p0.c_str(), &end, 10);
      // The whole text must be a number: "20" gives 20000000, "20.5" stops at the point and gets
      // no reply. The explicit range matters where long has 64 bits.
      if (end == p0.c_str() || *end != '\0' || errno != 0 || mhz < INT32_MIN || mhz > INT32_MAX) return;
      return reply(modes_.sa.setSpan(static_cast<int64_t>(mhz) * 1'000'000));
    }
    case kRXGain: {
      if (noParam || !ready) return reply(1);
      double dB = 0;
      if (!textToDouble(p0, dB)) return;
      return reply(modes_.sa.setRXGain(dB));
    }
    case kMarkerLogPath: {
      // Only a plain name inside the data folder: a client must not choose
      // where on the bench computer a file is written or extended.
      if (noParam || !markerLog) return reply(1);
      const auto path = MarkerLog::remoteLogPath(p0, dataFolder_);
      if (!path) return reply(1);
      // A refused name returns earlier and leaves the previous path in force.
      markerLog->remoteSAPath = *path;
      return reply(0);
    }
    case kMarkerLogOn:
      if (noParam) return reply(1);
      // Exact comparison: "ON" or any other text switches the log off and is still answered with
      // 0.
      s_.io().ActiveLogSAMarkers = p0 == "on";
      return reply(0);
    case kTracePushOn:
      // The push switches send no reply; frames start with the next displayed sweep.
      tracePush = true;
      return;
    case kTracePushOff:
      tracePush = false;
      return;
    case kMarkerPushOn:
      markerPush = true;
      return;
    case kMarkerPushOff:
      markerPush = false;
      return;
    default:
      return;
  }
}

// ------------------------------------------------------------------ pushes

void RemoteControl::sweepFinished(const SweepResult& r) {
  if (!r.displayed || (!tracePush && !markerPush)) return;
  // The markers were evaluated for this sweep by their own subscription.
  if (r.scopeUpdated && markerPush && sendMarkersToRemote(r.trace) != 0) resetRemotePush();
  if (tracePush) {
    // The range goes first because the levels carry no frequencies of their own.
    sendFreqRangeToRemote(r.trace);
    if (sendTraceToRemote(r.trace) != 0) resetRemotePush();
  }
}

int RemoteControl::sendFreqRangeToRemote(std::span<const ScanPoint> points) {
  if (!server_) return -1;
  if (points.empty()) return -2;
  if (!server_->sendInt64(remoteframe::kFirstFrequency, "0", points.front().frequency)) return -3;
  if (!server_->sendInt64(remoteframe::kLastFrequency, "0", points.back().frequency)) return -3;
  return 0;
}

int RemoteControl::sendTraceToRemote(std::span<const ScanPoint> points) {
  if (!server_) return -1;
  // An empty trace also returns non-zero, which sweepFinished() treats like a failed send.
  if (points.empty() || points.size() > remoteframe::kMaxPayload) return -2;
  // The buffer is a member, so its capacity is reused from sweep to sweep.
  pushLevels_.resize(points.size());
  for (size_t k = 0; k < points.size(); ++k) pushLevels_[k] = points[k].level;
  return server_->sendInt16Array(remoteframe::kTrace, "0", pushLevels_) ? 0 : -3;
}

// Sends one flat array with eight doubles per marker, so two markers make 16 values.
int RemoteControl::sendMarkersToRemote(std::span<const ScanPoint> points) {
  if (!server_) return -1;
  std::vector<double> values;
  if (markerWalk_) {
    RecordTable& t = *markerWalk_;
    const bool zeroSpan = modes_.zeroSpanActive != 0;
    for (bool more = t.first(); more && !t.eof(); more = t.next()) {
      auto num = [&](int field, double missing) { return fieldAsDouble(t.value(field)).value_or(missing); };
      auto whole = [&](int field) { return fieldAsInt64(t.value(field)).value_or(0); };
      if (isNull(t.value(safld::markerType))) continue;
      const int64_t type = whole(safld::markerType);
      // Time markers go out only in zero span, all other types only outside it.
      if ((type == MarkerTime) != zeroSpan) continue;
      const int64_t id = fieldAsInt64(t.value(safld::ID)).value_or(-1);
      const int64_t calcMode = whole(safld::CalcMode);
      const double missing = calcMode >= 2 && calcMode <= 4 ? s_.io().outOfScalemW : s_.io().outOfScaledB;
      const double dBm = num(safld::dBm, missing);
      // An absent level was replaced by this same value just above, so exact comparison finds it.
      if (dBm == missing) continue;
      const int64_t req = whole(safld::ReqFrequency);
      // The ends count as inside: a trace from 100 to 120 MHz keeps a marker at 120 and drops one
      // at 99. A requested frequency of 0 is not checked.
      if (req != 0 && !points.empty() && (req < points.front().frequency || req > points.back().frequency)) continue;
      const double row[] = {static_cast<double>(id),       static_cast<double>(req),
                            static_cast<double>(whole(safld::Span)), static_cast<double>(calcMode),
                            dBm,                           num(safld::IValue, missing),
                            num(safld::Peak, missing),     num(safld::PeakH, missing)};
      values.insert(values.end(), std::begin(row), std::end(row));
    }
  }
  // Having no marker to send is a success, so the push stays on.
  if (values.empty()) return 0;
  return server_->sendDoubleArray(remoteframe::kMarkerValues, "0", values) ? 0 : -2;
}
