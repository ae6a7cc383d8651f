#include "app/instrument.h"

#include "engine/settingschanges.h"
#include "base/levellog.h"
#include "devices/adaptui.h"
#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "engine/moderesume.h"
#include "dsp/fourierplans.h"
#include "dsp/vnaproc.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "platform/audio/audioout.h"

Instrument::Instrument(MainSettings& s, std::string dataFolder, InstrumentHosts hosts)
    : settings(s),
      windowOwned_(hosts.power != nullptr),
      power(s, hosts.power ? *hosts.power : static_cast<PowerHost&>(*this)),
      modes(s, power.devices, knobAccel, power.fastCycleDisabled),
      curves(s, modes.tx, power.devices),
      saStep(s, modes, hosts.saStep ? *hosts.saStep : static_cast<SAStepWindow&>(*this), power.devices),
      formats(s),
      netCalibration(s, modes.tx.scan, modes.state.tsa),
      tsaSweep(s, modes, netCalibration, power.devices),
      markers(s, modes, power.devices, formats),
      markerLog(s, markers.tables, modes),
      remote(s, power, modes, markers.tables, dataFolder),
      console(s, power.devices, modes, power.box),
      generator(s, modes, modes.tx, power.devices),
      receiver(s, power.devices, makeSystemAudioOutput()),
      gps(s),
      demod(s, receiver, modes, markers, power.devices, knobAccel),
      metering(s, receiver, knobAccel),
      monitorTone(MonitorTone::configFrom(s), makeSystemAudioOutput()),
      noiseSource(s, modes, power.devices),
      nfa(s, modes, power.devices, noiseSource),
      vnaElab(s, modes, modes.tsaElab, formats, *netCalibration.vnaProc, power.devices) {
  receiver.attach(power);
  modes.tx.attachGenerator(generator);
  modes.corrections = &curves;
  // The correction curves of the devices just connected, before anything
  // sets a level with them; a file that cannot be read is asked about.
  subs_ += power.devicesConnected.subscribe([this](const DevicesConnected&) {
    curves.loadCurveCorrRX(true);
    curves.loadCurveCorrTX(true);
  });
  // A device's own console login is stored enciphered.
  power.factoryContext.decipher = [this](const std::string& stored) { return credentials.decryptCredential(stored); };
  // The carrier of the new devices starts off; a failure is logged, the
  // power-on goes on to switch the device's own tone off.
  subs_ += power.devicesConnected.subscribe([this](const DevicesConnected& c) {
    if (!c.tx || !c.tx->canTX()) return;
    if (const int r = generator.genTXOff(); r != 0) mainLevelLog().traceLog("genTXOff return ", std::to_string(r), 1);
  });
  // The sweep-out ramp's correction curve comes with every connection.
  subs_ += power.devicesConnected.subscribe([this](const DevicesConnected&) { generator.loadCurveCorrRampOut(); });
  // The demodulator follows the SA's LO offset.
  subs_ += modes.events.loOffsetChanged.subscribe([this](int64_t offset) { receiver.setCenterOffset(offset); });
  // The SA's gain-mode list is the RX device's.
  subs_ += power.capabilitiesAdapted.subscribe(
      [this](const DevicesAdapted& a) { modes.proc.rxGainModes = rxGainModeItems(a.rx); });
  power.modes = &modes;
  // What "More Settings..." stopped runs again once the dialog is closed,
  // unless the changes powered the devices off.
  subs_ += power.settingsDialogClosed.subscribe([this](const SettingsDialogClosed& c) {
    if (power.powerOn && c.stopped.any()) resumeModes(modes, c.stopped);
  });
  power.capsRecompute = &modes.scanMethod;
  power.txRanges = &modes.tx;
  saStep.timerTicker = &saTimerTicks_;
  saStep.workerTicker = &saWorkerTicks_;
  modes.tsaTicker = &tsaTicks_;
  modes.sweeperTicker = &sweeperTicks_;
  modes.acquisition = &saStep;
  modes.cellulaState = &power.cellulaState;
  modes.tsaRestartDeadline = &power.delayedStartDeadline;
  modes.tx.decidedSubMode = &power.tsaSubMode;
  saStep.cellulaState = &power.cellulaState;
  saStep.box = &power.box;
  tsaSweep.box = &power.box;
  generator.box = &power.box;
  // A (re)opened port: the trigger lines' levels are learnt anew.
  subs_ += power.boxPortOpened.subscribe([this](const BoxPortOpened&) {
    saStep.lineTrigger.forget();
    saStep.extTrigger.forget();
  });
  netCalibration.attachModes(modes);
  console.vnaProc = &netCalibration.vnaProc;
  modes.tsaElab.attachCalibration(netCalibration);
  formats.buildDisplayFormats();
  tsaSweep.attachFormats(formats);
  // The markers follow every sweep and power on/off, and take the step's
  // spare sub-steps.
  markers.follow(modes.events);
  markers.follow(power);
  saStep.subStepWork = &markers;
  markerLog.follow(markers.events);
  // The reader lives from the first open until power-off.
  subs_ += power.powerOnSettled.subscribe([this](const PowerOnSettled&) { gps.openGPSPort(); });
  subs_ += power.poweredOff.subscribe([this](const PowerOffInfo&) {
    gps.CloseGPSComSer();
    gps.dropReader();
  });
  // The settings dialog's OK: the port takes its number, rate and handshake.
  subs_ += power.settingsApplied.subscribe([this](const SettingsApplied&) { gps.reopenGPSPort(); });
  markerLog.gps = [this] {
    const GpsReading& r = gps.last();
    return GpsFix{r.valid, r.data.latitude, r.data.longitude, r.data.amsl};
  };
  // The noise source switches through the box or the generator; the
  // analyser measures on the band markers with the SA's window and fast
  // cycle, and its calibration is kept in the data folder.
  noiseSource.box = &power.box;
  noiseSource.generator = &modes.tx.gen();
  nfa.calStore.nfCalFileName = dataFolder + "nfcaldata.tbl";
  nfa.windowENBW = [this] { return saStep.getWindowENBW(); };
  nfa.setFastCycle = [this](bool on) { saStep.setFastCycle(on); };
  nfa.selectedMarker = [this](NFMarkerParams& p, int& detail) { return selectedNFMarker(markers.tables, p, detail); };
  nfa.radioOn = [this] { return receiver.isDemodActive(); };
  nfa.follow(markers.events);
  nfa.follow(power);
  // The tracking sweep's VNA tick measures through the elaborator.
  vnaElab.box = &power.box;
  tsaSweep.attachVNA(vnaElab);
  // A VNA connection: the processor takes the stored 90-degree rotation and
  // the frequency of every point of the sweep (without them a VNA sweep
  // stops at its first point), and the custom display format is composed,
  // which chooses the row measured and the row the Smith chart shows.
  subs_ += power.poweredOn.subscribe([this](const PowerOnInfo&) {
    if (modes.tx.tsaSubMode() != 2) return;
    netCalibration.vnaProc->setRotate90(settings.tsa().setGammaRot90VNA);
    netCalibration.setVNAProcPoints();
    formats.composeVNADisplayFormat(
        {isVNARFSwitchMode(settings), isVNADualRXMode(settings), isVNADualRXSyncedMode(settings)},
        modes.isTSARunning());
  });
  console.noise = &noiseSource;
  console.nfa = &nfa;
  console.vna = &vnaElab;
  // The remote pushes follow the sweeps after the markers were evaluated.
  remote.markerLog = &markerLog;
  remote.follow();
  if (hosts.startRemote) remote.startFromSettings();
  // The FFT plans' wisdom: read now, so the spectrum transforms of this run
  // start with the plans the last run made at full measure; the lengths
  // it lacks are planned again without the time cap off this thread.
  if (!dataFolder.empty()) {
    fourierplans::keepWisdomIn(dataFolder);
  }
}

Instrument::~Instrument() {
  // A window that holds the instrument powers off in its own closing.
  if (!windowOwned_ && power.powerButtonDown()) powerOff();
  // No wisdom is written into the data folder once the instrument is gone.
  fourierplans::keepWisdomIn("");
}

int Instrument::powerOn() {
  power.SBPowerClick(true);
  return power.powerButtonDown() && power.cellulaState != 0 ? 0 : -1;
}

void Instrument::powerOff() { power.SBPowerClick(false); }

void Instrument::tick() {
  power.TimerCellulaTimer();
  if (saTimerTicks_.on) saStep.TimerSATimer();
  if (saWorkerTicks_.on) saStep.VrSAThreadExecute();
  if (tsaTicks_.on) tsaSweep.tick();
  if (sweeperTicks_.on) modes.tx.gen().sweeperStep();
  remote.poll();
}
