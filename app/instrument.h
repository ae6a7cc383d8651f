#pragma once
// The instrument without a window: the composition root of the core. It
// builds power control (devices and the connection machine), mode control
// with its run state and options, the SA acquisition step, the network
// analysis (calibration and the tracking sweep), the display formats and the
// markers, and wires them to one another. A headless program (a test, the
// remote server, the console) runs the instrument through it; the window
// adds its panels on top.
//
// Its drivers are tickers of its own loop: tick() does one round of the
// periodic work that the window's timers do (the connection machine and,
// while their tickers run, the SA step or its worker, the tracking sweep, the
// sweeper) and the remote server's socket work; its loop calls
// remote.idleTick() once a second. Window thread (or the caller's) only.
#include "base/events.h"
#include "base/ticker.h"
#include "devices/consolecredentials.h"
#include "devices/gpsport.h"
#include "devices/plutoconsoles.h"
#include "engine/powercontrol.h"
#include "engine/curvecorrections.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "markers/markerlog.h"
#include "markers/markers.h"
#include "engine/displayformats.h"
#include "gen/generator.h"
#include "gen/demodcontrol.h"
#include "gen/modmetering.h"
#include "gen/monitortone.h"
#include "gen/receiver.h"
#include "netan/netcalibration.h"
#include "netan/nfanalyser.h"
#include "netan/noisesource.h"
#include "netan/tsasweep.h"
#include "netan/vnaelab.h"
#include "remote/console.h"
#include "remote/remotecontrol.h"

struct MainSettings;

// What a window lends the instrument: its power button and the screen the
// SA step draws on. A null host is the instrument's own, which
// shows nothing (headless).
struct InstrumentHosts {
  PowerHost* power = nullptr;
  SAStepWindow* saStep = nullptr;
  // false: the owner starts the remote server (remote.startFromSettings())
  // once it has set the server's access.
  bool startRemote = true;
};

class Instrument : private PowerHost, private SAStepWindow {
 public:
  // settings: the settings store's values, loaded by the caller. dataFolder:
  // where files named by a remote client go. With CMDSrvActive the remote
  // server starts listening here.
  explicit Instrument(MainSettings& settings, std::string dataFolder = {}, InstrumentHosts hosts = {});
  ~Instrument() override;
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Power on as the power button does; the connection machine then runs on
  // tick() until it rests (connectionIdle()). 0 or the power-on's error.
  int powerOn();
  void powerOff();
  bool powered() const { return power.powerButtonDown(); }
  bool connectionIdle() const { return power.cellulaState == 0; }
  // One round of the periodic work of whatever runs.
  void tick();

  MainSettings& settings;
  // The knobs' shared acceleration (the window's knobs count it too).
  int knobAccel = 1;

 private:
  // The window presses the power button and powers off in its own closing.
  const bool windowOwned_;

 public:
  PowerControl power;
  ModeControl modes;
  // The RX and TX correction curves, loaded at every connection; the SA's
  // points and the tracking analyser's levels take them.
  CurveCorrections curves;
  SAStep saStep;
  DisplayFormats formats;
  NetCalibration netCalibration;
  TSASweep tsaSweep;
  Markers markers;
  MarkerLog markerLog;
  RemoteControl remote;
  // The command console's interpreter (the window lends it its terminal
  // and the external scope window).
  Console console;
  // The generator's TX set-up and buffers, in the TX engine's service.
  Generator generator;
  // The demodulator on the SA processor's stream, and its audio output.
  Receiver receiver;
  // The GPS receiver's port and reader: opened when the power-on settled,
  // closed (the reader dropped) at power-off; it reads on the polls it
  // follows (the window's housekeeping), and marker logging takes its fix.
  GpsPort gps;
  // The demodulator's controls and its modulation metering.
  DemodControl demod;
  ModMetering metering;
  // The marker monitor's tone (the window's marker monitor sounds through it).
  MonitorTone monitorTone;
  // The noise source and the noise-figure analyser measuring on the band
  // markers, and the VNA elaborator the tracking sweep measures through
  // (the window adds their panels; the console reaches them here).
  NoiseSource noiseSource;
  NFAnalyser nfa;
  VNAElaborator vnaElab;
  // The cipher of the stored console credentials (this user's key) and the
  // Pluto console ports (identification, terminals, LEDs).
  CredentialCipher credentials;
  PlutoConsoles consoles{power.lister, credentials, settings, power.devices};

 private:
  ManualTicker saTimerTicks_, saWorkerTicks_, tsaTicks_, sweeperTicks_;
  Subscriptions subs_;
};
