#include "app/instrument.h"

Instrument::Instrument(MainSettings& s)
    : settings(s),
      power(s, static_cast<PowerHost&>(*this)),
      modes(s, static_cast<ModeHost&>(*this), power.rxDevice, power.txDevice, knobAccel, power.fastCycleDisabled),
      saStep(s, modes, static_cast<SAStepWindow&>(*this), power.rxDevice),
      formats(s),
      netCalibration(s, modes.tx.scan, modes.state.tsa),
      tsaSweep(s, modes, netCalibration, power.rxDevice, power.txDevice),
      markers(s, modes, power.rxDevice, formats) {
  power.modes = &modes;
  saStep.timerTicker = &saTimerTicks_;
  saStep.workerTicker = &saWorkerTicks_;
  modes.tsaTicker = &tsaTicks_;
  modes.sweeperTicker = &sweeperTicks_;
  modes.acquisition = &saStep;
  modes.cellulaState = &power.cellulaState;
  modes.tsaRestartDeadline = &power.delayedStartDeadline;
  modes.tx.decidedSubMode = &power.tsaSubMode;
  modes.tx.refRXDevice = &power.refRXDevice;
  saStep.cellulaState = &power.cellulaState;
  saStep.boxPort = power.ApdComPort1.get();
  netCalibration.attachModes(modes);
  modes.tsaElab.attachCalibration(netCalibration);
  formats.buildDisplayFormats();
  tsaSweep.attachFormats(formats);
  // The markers follow every sweep and take the step's spare sub-steps.
  subs_ += modes.events.sweepFinished.subscribe([this](const SweepResult& r) { markers.onSweepFinished(r); });
  subs_ += modes.events.modeRun.subscribe([this](const ModeRunChange& c) { markers.onModeRun(c); });
  saStep.subStepTaken = [this] { return markers.evalSAMarkersStep(false) == 0; };
  subs_ += power.powerOnSettled.subscribe([this](const PowerOnSettled&) { markers.resetPeakThreshold(); });
}

Instrument::~Instrument() {
  if (powered_) powerOff();
}

int Instrument::powerOn() {
  powered_ = true;
  power.SBPowerClick();
  return powered_ && power.cellulaState != 0 ? 0 : -1;
}

void Instrument::powerOff() {
  powered_ = false;
  power.SBPowerClick();
}

void Instrument::tick() {
  power.TimerCellulaTimer();
  if (saTimerTicks_.on) saStep.TimerSATimer();
  if (saWorkerTicks_.on) saStep.VrSAThreadExecute();
  if (tsaTicks_.on) tsaSweep.tick();
  if (sweeperTicks_.on) modes.tx.gen().sweeperStep();
}
