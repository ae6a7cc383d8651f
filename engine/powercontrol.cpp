/*
 * Creates, connects and releases the devices, and runs start-up, box discovery and shutdown as a
 * state machine. PowerON connects the devices and builds the SA processor, then postConnection
 * publishes their capabilities. PowerOFF stops the modes and the processor's worker before it
 * releases the devices that worker reads. TimerCellulaTimer performs one step per tick, and
 * cellulaState holds the next one. A successful power-on leads from 3 through discovery or
 * directly to the box port, then to the scope and the automatic mode starts, and ends in the idle
 * state 0.
 */
#include "engine/powercontrol.h"

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "devices/adaptui.h"
#include "devices/deviceadapt.h"
#include "devices/factorysettings.h"
#include "devices/vnasetup.h"
#include "dsp/saproc.h"

namespace {

void logAt(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}
void logLine(const std::string& text) { mainLevelLog().logLine(text); }

// Clears the re-entry flag on every way out of a step.
struct BusyGuard {
  std::atomic<uint8_t>& flag;
  ~BusyGuard() { flag = 0; }
};

}  // namespace

PowerControl::PowerControl(MainSettings& settings, PowerHost& host)
    : ApdComPort1(makeSerialPort()),
      box(settings, ApdComPort1),
      cellulaState(ownState_),
      powerOn(ownPowerOn_),
      builder(systemDeviceBuilder()),
      s_(settings),
      host_(host) {
  wireDiscovery();
}

// Takes the state and the power flag from the caller in place of the object's own pair.
PowerControl::PowerControl(MainSettings& settings, PowerHost& host, int32_t& state, bool& on)
    : ApdComPort1(makeSerialPort()),
      box(settings, ApdComPort1),
      cellulaState(state),
      powerOn(on),
      builder(systemDeviceBuilder()),
      s_(settings),
      host_(host) {
  wireDiscovery();
}

void PowerControl::wireDiscovery() {
  // A box that answers the probe is asked on the port the discovery just
  // opened, which is the box's own port.
  discovery.checkRBPICO = [this](SerialPort&) { return box.checkRBPICO(); };
}

PowerControl::~PowerControl() {
  // The spectrum processor reads the RX device and the box port: it goes first.
  saProc.reset();
}

// ------------------------------------------------------------------ factory

void PowerControl::initDeviceLibraries(bool on) {
  ::initDeviceLibraries(on, libraries, vendorLibraries ? *vendorLibraries : systemVendorLibraries(),
                        s_.frame().SDRPlayServiceName);
}

// Works on copies of the settings and the context, so the hooks filled in below do not stay behind
// in factoryContext. Hooks already supplied are kept.
int PowerControl::createDevices() {
  FactorySettings fs;
  static_cast<MainSettings&>(fs) = s_;
  fs.configNumber = configNumber;
  FactoryContext ctx = factoryContext;
  // The question is only ever put while that press is being handled.
  if (userPowerOn_ && !ctx.confirm)
    ctx.confirm = [this](const std::string& q) { return userPowerOn_ && host_.askConfirm(q); };
  if (!ctx.logLine) ctx.logLine = [](const std::string& t) { logLine(t); };
  if (!ctx.logSink) ctx.logSink = sdrdevice::mainLogSink();
  ctx.txWorkerEnded = &txWorkerEnded;
  return ::createDevices(fs, libraries, devices, builder, ctx);
}

int PowerControl::importDeviceCaps() {
  CapsRecompute none;
  return ::importDeviceCaps(devices, dualSync, s_, caps, capsRecompute ? *capsRecompute : none);
}

// ----------------------------------------------------------------- power on

int PowerControl::PowerON(bool localOnly) {
  logAt("*** Power ON, please wait... ***", "", 0);
  screen.emit({PowerScreen::ShowLog});
  if (runningUnderWine) logLine("Running under Wine");

  // Local operation creates no devices; it only enables the controls and counts as powered on.
  if (localOnly) {
    screen.emit({PowerScreen::EnableControls, true});
    powerOn = true;
    screen.emit({PowerScreen::HideStatusStrip});
    caps.activeSAMarkerFile = s_.markerSAFile;
    return 0;
  }

  screen.emit({PowerScreen::LoadHarmonicTables});
  // From here r carries the first failure: the later steps run only while it is 0, and its value
  // is logged at the end while the caller gets -1.
  int r = createDevices();
  if (r == 0) r = devices.sdrDevice1->connect();
  // In a multi-device setup the second device has to transmit and, with three devices, the third
  // has to receive; otherwise power-on is aborted.
  if (r == 0 && s_.frame().multdevices != kSingleDevice) {
    if (devices.sdrDevice2 && devices.sdrDevice2->canTX()) {
      r = devices.sdrDevice2->connect();
    } else {
      logLine("Device 2 is not TX capable, connection aborted");
      r = -1;
    }
  }
  if (r == 0 && s_.frame().multdevices == kTripleDevices) {
    // The factory builds no second receiver for some models.
    if (!devices.sdrDevice3) {
      logLine("Device 3 is not available, connection aborted");
      r = -1;
    } else if (devices.sdrDevice3->canRX()) {
      r = devices.sdrDevice3->connect();
    } else {
      logLine("Device 3 is not RX capable, connection aborted");
      r = -1;
    }
  }
  if (r == 0) {
    r = checkVNAMultiDeviceSetup(s_, {devices.rxDevice, devices.txDevice, devices.sdrDevice2.get(), devices.sdrDevice3.get()}, tsaSubMode);
  }
  if (r == 0) devicesConnected.emit(DevicesConnected{devices.rxDevice, devices.txDevice, tsaSubMode});
  if (r == 0 && devices.txDevice->canTX()) {
    r = devices.txDevice->offCWDDS();
    if (txRanges) txRanges->reapplyTXAttDirect();
  }
  if (r == 0) {
    const bool synced = isVNADualRXSyncedActive(s_, tsaSubMode);
    if (synced || isVNADualRXActive(s_, tsaSubMode)) {
      // The reference receiver of a dual-RX setup is the second device of two or the third of
      // three. The synchronised variant also sets dualSync, which must happen before
      // postConnection hands it to importDeviceCaps.
      devices.refRXDevice = s_.frame().multdevices == kDualDevices     ? devices.sdrDevice2.get()
                            : s_.frame().multdevices == kTripleDevices ? devices.sdrDevice3.get()
                                                                       : nullptr;
      if (synced) dualSync = true;
    }
  }
  if (r == 0) {
    if (saProc) {
      // A processor whose worker still runs must not be destroyed and replaced, so power-on gives
      // up instead.
      if (saProc->isRunning()) {
        logAt("SAProcess thread is running (PowerON())", "", -1);
        return -1;
      }
      saProc.reset();
    }
    if (s_.sa().rSAProcThread) {
      // The processor takes a 32-bit byte count. Without this clamp a setting of 5,368,709,120
      // would wrap to 1,073,741,824 in the cast; with it the limit becomes 4,294,967,295. Negative
      // settings become 0.
      int64_t cap = s_.sa().FoldingMaxMemByte;
      if (cap < 0) cap = 0;
      if (cap > UINT32_MAX) cap = UINT32_MAX;
      saProc = std::make_unique<SAProc>(devices.rxDevice, &box, s_.io().extraFlushChar, s_.io().outOfScaledB,
                                        s_.frame().offsetTuningCorrectionFactor, s_.sa().ZeroSpanBinDiv,
                                        static_cast<uint32_t>(cap), demodulator);
    }
  }
  if (r == 0) {
    // powerOn is set only after this succeeds, so a failed capability import leaves it unset.
    if (postConnection() != 0) {
      logAt("Error Completion PowerON", "postConnection() returns error", -1);
      return -1;
    }
    powerOn = true;
    return 0;
  }
  logAt("Error Completion PowerON", std::to_string(r), -1);
  return -1;
}

int PowerControl::postConnection() {
  fastCycleDisabled = 0;
  fastCycleTimeoutDisabled = 0;
  // The import comes before the events, because poweredOn hands its subscribers a pointer to caps.
  if (importDeviceCaps() != 0) return -1;
  // Requires an SDR receiver; one of the hackrf class qualifies only if it does not allow the
  // trigger.
  vfAvailable =
      devices.rxDevice && devices.rxDevice->getDeviceCategory() == kCategorySDR &&
              (deviceClassOf(s_.frame().sdrdevModel) != DeviceClass::hackrf || !devices.rxDevice->allowsTrigger())
          ? 1
          : 0;
  vfSyncActive = s_.sa().rVFSync && vfAvailable ? 1 : 0;
  // The front panel fitted to the devices, the temperature watch, the markers' threshold and unit.
  poweredOn.emit(PowerOnInfo{devices.rxDevice, devices.txDevice, &caps, s_.frame().multdevices});
  screen.emit({PowerScreen::EnableControls, false});
  screen.emit({PowerScreen::UpdateStatus, true});
  // A refused integration time is logged, but power-on still succeeds.
  if (devices.rxDevice->getDeviceCategory() == kCategorySpectrometer &&
      devices.rxDevice->setIntegrationTime(s_.sa().SPMIntegrationTime) != 0)
    logAt("Error setting Integration Time", "", -1);
  return 0;
}

// Without the flag it returns -1, which sends the state machine to idle. It does not set
// userPowerOn_, so createDevices adds no confirmation question of its own.
int PowerControl::autoPowerOn() {
  if (!autoPowerOnFlag) return -1;
  setPressed(true);
  return PowerON(false);
}

void PowerControl::setPressed(bool down) {
  pressed_ = down;
  powerButton.emit({pressed_, local_});
}

void PowerControl::LPowerClick() {
  // PowerOFF may press the button again when a stop fails; the emit below then shows that state
  // together with the new local setting.
  if (pressed_) PowerOFF();
  local_ = !local_;
  powerButton.emit({pressed_, local_});
}

void PowerControl::SBPowerClick(bool down) {
  // Power-off releases the button itself (and presses it again when it keeps the devices).
  if (!down) {
    PowerOFF();
    return;
  }
  setPressed(true);
  // A successful start continues at state 3 and a failed one goes idle. Local operation continues
  // at state 4, but only if no first device exists.
  if (!local_) {
    userPowerOn_ = true;
    const int r = PowerON(false);
    userPowerOn_ = false;
    cellulaState = r == 0 ? 3 : 0;
  } else if (!devices.sdrDevice1) {
    PowerON(true);
    cellulaState = 4;
  }
}

// ---------------------------------------------------------------- power off

void PowerControl::PowerOFF() {
  logLine("*** Power OFF ***");
  setPressed(false);
  // Drops whatever start step was pending, such as a delayed start in state 7 or 8.
  cellulaState = 0;
  // The worker is asked to stop only after the modes have stopped. If either fails, nothing below
  // runs and the devices remain connected.
  if (modes->stopAllModes() != 0 || !saProcWorkerEnded()) {
    // The devices stay open: the powered state (and with it the lock check
    // and the overheat watch) is kept until a stop succeeds.
    setPressed(true);
    return;
  }
  powerOn = false;
  disconnectDevices();
  screen.emit({PowerScreen::DisableControls});
  CloseComSer();
  screen.emit({PowerScreen::ClearLog});
  // Temperatures unread; the monitor tone, GPS port, detached panels and the
  // changed marker, calibration and noise-figure tables are their owners'.
  poweredOff.emit(PowerOffInfo{caps.activeSAMarkerFile.empty() ? s_.markerSAFile : caps.activeSAMarkerFile});
  screen.emit({PowerScreen::ResetScopeChannels});
  screen.emit({PowerScreen::UpdateStatus, true});
}

// The spectrum processor's worker reads the RX device and outlives the SA
// when a stop has given up on it: the SA is then off, so the mode stops pass
// it by, while the worker may still sit in a read. The devices go only once
// it has ended (a worker found ended has finished with them).
bool PowerControl::saProcWorkerEnded() {
  if (!saProc || !saProc->isRunning() || saProc->stop(false)) return true;
  logAt("SAProcess Stop return error (PowerOFF())", "", -1);
  return false;
}

void PowerControl::disconnectDevices() {
  logLine("disconnecting...");
  dualSync = false;
  for (auto* d : {&devices.sdrDevice1, &devices.sdrDevice2, &devices.sdrDevice3}) {
    if (*d) {
      (*d)->disconnessione();
      d->reset();
    }
  }
  // These pointers refer to the devices just destroyed and do not own them, so they must be
  // cleared along with them.
  devices.rxDevice = devices.txDevice = devices.refRXDevice = nullptr;
  devices.sampleRateDevice = nullptr;
}

void PowerControl::stopModesWithReason(const std::string& reason) { modes->stopModesWithReason(reason); }

int PowerControl::OpenComSer() {
  const int r = box.OpenComSer();
  boxFirmwareVersion = box.firmwareVersion();
  // The firmware version is updated even on -1, but the timing values and the event are skipped.
  // Other error codes go on, and the event then reports the box functions as disabled.
  if (r == -1) return r;
  fCPUSlow = box.fCPUSlow();
  boxCharTimeUs = box.charTimeUs();
  boxPortOpened.emit({boxFirmwareVersion, fCPUSlow ? 0 : boxCharTimeUs, box.boxFunctionEnabled() && r == 0});
  return r;
}

void PowerControl::CloseComSer() {
  // A close that returns true is followed directly by the port-closed handler, which is where a
  // requested reopening takes place.
  if (box.CloseComSer()) ApdComPort1PortClose();
}

void PowerControl::ApdComPort1PortClose() {
  if (comReopenPending == 0) return;
  // Cleared before the port is opened, so one request leads to one reopening.
  comReopenPending = 0;
  if (OpenComSer() != 0) logAt("Unable to open serial port", std::to_string(s_.io().ComNumber), 0);
}

// ------------------------------------------------------------ state machine

void PowerControl::TimerCellulaTimer() {
  tickCount = tempo::tickCountMs();
  screen.emit({PowerScreen::SlideSidePanel});
  // No step touches the devices while the spectrum worker winds down.
  if (saProc && saProc->isStopping()) return;
  cellulaStep();
}

void PowerControl::cellulaStep() {
  // exchange returns the previous value, so a call that arrives during a step, for instance from a
  // timer event inside the settings dialog, leaves at once. The guard is created after this test;
  // otherwise the nested call would clear the flag of the outer one.
  if (cellulaBusy.exchange(1) != 0) return;
  BusyGuard guard{cellulaBusy};
  switch (cellulaState) {
    case 0:
      if (idle) idle->idleHousekeeping();
      break;
    case 1:
      // No serial mapping to check on a native system.
      lister.checkWineCOMMapping();
      if (s_.frame().rAppMinTaskBar) screen.emit({PowerScreen::Minimize});
      cellulaState = 2;
      break;
    case 2:
      cellulaState = autoPowerOn() == 0 ? 3 : 0;
      break;
    case 3:
      powerOnSettled.emit(PowerOnSettled{false});
      // State 9 begins the search for the box if detection is enabled and could start; otherwise
      // state 10 opens the configured port.
      cellulaState = (s_.io().autodetectCOMRURUZIZOVIR && discovery.start(s_.io().ComNumber, lister)) ? 9 : 10;
      break;
    case 4:
      powerOnSettled.emit(PowerOnSettled{true});
      screen.emit({PowerScreen::ShowScope});
      cellulaState = 0;
      break;
    case 5:
      cellulaState = modes->autoStartModes() == 0 ? 6 : 0;
      break;
    case 6:
      screen.emit({PowerScreen::MinimizeIfRequested});
      cellulaState = 0;
      break;
    case 7:
      stepDelayedStart(true);
      break;
    case 8:
      stepDelayedStart(false);
      break;
    case 9:
    case 11:
      // State 9 sends the probe and state 11 handles the reply. Their return value is the next
      // state, so discovery itself decides how long the two alternate and when they end.
      cellulaState = cellulaState == 9 ? discovery.probe(*ApdComPort1, s_.io().ComBaudRateRURUZIZOVIR,
                                                         s_.io().waitRespOKConnectionTimeout)
                                       : discovery.reply(*ApdComPort1, fCPUSlow);
      // Saved with the main settings when the window closes.
      if (cellulaState == BoxDiscovery::doneState && discovery.foundCom > 0) s_.io().ComNumber = discovery.foundCom;
      break;
    case 10:
      state10();
      // The start continues even if the box port could not be opened.
      cellulaState = 12;
      break;
    case 12:
      screen.emit({PowerScreen::ShowScope});
      cellulaState = 5;
      break;
    case 13:
      // State 14 is in force before Close is emitted, and that is what makes FormCloseQuery accept
      // the second request.
      cellulaState = 14;
      break;
    case 14:
      screen.emit({PowerScreen::Close});
      break;
    case 15: {
      const bool confirmed = host_.runSettingsDialog();
      if (confirmed) {
        // The changes applied and saved, the processor given the new values.
        settingsConfirmed.emit({});
        screen.emit({PowerScreen::UpdateStatus, true});
      }
      // The state and the stored modes are reset before the event, so whatever a subscriber sets
      // in them is not overwritten. The stopped modes are passed on after a cancelled dialog too.
      cellulaState = 0;
      const StoppedModes stopped = stoppedForSettings;
      stoppedForSettings = {};
      settingsDialogClosed.emit({confirmed, stopped});
      break;
    }
    default:
      break;
  }
}

bool PowerControl::boxFunctionEnabled() const { return box.boxFunctionEnabled(); }

bool PowerControl::boxPortUsed() const { return box.portNeeded(); }

void PowerControl::toggleComSer() {
  if (!boxPortUsed()) return;
  if (ApdComPort1->isOpen()) {
    // Set before closing, because CloseComSer may reach the handler that tests it. An open port is
    // thus closed and opened again, while a closed one is simply opened.
    comReopenPending = 1;
    CloseComSer();
  } else if (OpenComSer() != 0) {
    logAt("Unable to open serial port", std::to_string(s_.io().ComNumber), 0);
  }
}

void PowerControl::state10() {
  // A port that fails to open is only logged; boxPortChecked goes out in any case.
  if (boxPortUsed() && OpenComSer() != 0) logAt("Unable to open serial port", std::to_string(s_.io().ComNumber), 0);
  boxPortChecked.emit({tsaSubMode});
}

void PowerControl::stepDelayedStart(bool tsa) {
  // While a deadline is set, the step only does housekeeping. The tick that finds it expired
  // clears it, and the mode starts on the following tick.
  if (delayedStartDeadline != 0) {
    tempo t;
    if (t.expiredMs(delayedStartDeadline)) delayedStartDeadline = 0;
    if (idle) idle->idleHousekeeping();
    return;
  }
  if (tsa) {
    if (!modes->isTSARunning()) {
      int r = modes->tsa_start();
      if (r != 0) logAt("tsa_start return ", std::to_string(r), -1);
    }
  } else {
    if (!modes->isSweeperRunning()) {
      int r = modes->sweeper_start();
      if (r != 0) logAt("sweeper_start return ", std::to_string(r), -1);
    }
  }
  // The machine goes idle whether the start worked, failed or was not needed, so it is not
  // retried.
  cellulaState = 0;
}

// Without a processor these three answer false or 0, so callers need no check of their own.
bool PowerControl::saProcRunning() { return saProc && saProc->isRunning(); }
double PowerControl::saProcFrameTime() { return saProc ? saProc->getFrameTime() : 0; }
double PowerControl::saProcRefillTime() { return saProc ? saProc->getRefillTime() : 0; }

bool PowerControl::FormCloseQuery() {
  // With the SA thread enabled, the first request stops the SA and is refused. State 13 then leads
  // to 14, which asks for the close again, and that request passes.
  if (host_.VrSAThreadEnabled() && cellulaState != 14) {
    modes->sa_stop();
    cellulaState = 13;
    return false;
  }
  return true;
}

void PowerControl::adaptToDevices(AdaptHost& host) {
  // The event goes out only if the adaptation yields a result.
  if (const auto adapted = adaptUIToDevices({devices.rxDevice, devices.txDevice, &caps, txRanges}, s_, host)) capabilitiesAdapted.emit(*adapted);
}
