#pragma once
// Remote control of the spectrum analyser: owns the command server, executes
// the client's commands through the instrument's command services (power,
// the SA's start, stop, centre, span and gain, the marker log) and pushes the
// frequency range, the trace and the marker values after each shown sweep.
//
// A core object: the composition root builds it from the power control, the
// modes and the marker tables, and it follows their events (finished sweep,
// settings applied). Its owner drives poll() often and idleTick() once a
// second on the thread the instrument runs on.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/events.h"
#include "dsp/scanpoint.h"
#include "remote/tcmdsrv.h"

struct MainSettings;
class PowerControl;
class MarkerLog;
class ModeControl;
class MarkerTables;
class RecordTable;
struct SweepResult;
struct SettingsApplied;

class RemoteControl {
 public:
  // The power commands press the power button and read its modality as the
  // user would. dataFolder: where a marker log named by the client is written.
  RemoteControl(MainSettings& settings, PowerControl& power, ModeControl& modes,
                MarkerTables& markerTables, std::string dataFolder);
  ~RemoteControl();
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;

  // Follows the finished sweeps (pushes) and the applied settings (the
  // server's port and switch). Called after the markers follow the sweeps,
  // so that a marker push carries the values of the sweep it follows.
  void follow();

  // ---- Life cycle of the server ----
  // At start, after the settings are loaded: with CMDSrvActive the server is
  // built and started; a failed start is logged and leaves no server.
  void startFromSettings();
  // Builds a new server on CMDSrvPort (any old one is deleted); true when
  // one exists afterwards.
  bool createCmdSrv();
  // Stops and deletes the server.
  void deleteCmdSrv();
  tcmdsrv* server() const { return server_.get(); }
  // Where the next server listens and whom it lets in (loopback, anyone
  // there); the owner sets it from its settings.
  CmdSrvAccess access;
  // The SA marker log that commands 43 and 45 steer (none: they answer 1).
  MarkerLog* markerLog = nullptr;

  // The owner's loop: socket work (often) and the idle watchdog (1 s).
  void poll();
  void idleTick();

  // ---- Commands ----
  // The server's command callback: executes its current command.
  void execRemoteCommand();
  // The device objects the set-up needs exist (connected or not).
  bool devicesPresent() const;

  // ---- Pushes (after each shown sweep) ----
  bool tracePush = false, markerPush = false;
  void resetRemotePush() { tracePush = markerPush = false; }
  // 0; -1 no server; -2 no points; -3 a send failed.
  int sendFreqRangeToRemote(std::span<const ScanPoint> points);
  // 0; -1 no server; -2 no points or more than the client can take; -3 a send failed.
  int sendTraceToRemote(std::span<const ScanPoint> points);
  // 0 (also when no marker qualifies); -1 no server; -2 the send failed.
  int sendMarkersToRemote(std::span<const ScanPoint> points);

  // The log of the server and of the life cycle (source, text, level).
  std::function<void(const std::string&, const std::string&, int)> log;

 private:
  void sweepFinished(const SweepResult& r);
  void settingsApplied(const SettingsApplied& a);
  // Creates and starts; on failure logs and deletes. 0 or start's code.
  int createAndStart();
  void reply(int value);
  // The commands that act on the devices (power, SA start and stop, centre, span, gain).
  static bool changesDevices(int id);
  static constexpr int32_t kSettingsDialogState = 15;

  MainSettings& s_;
  PowerControl& power_;
  ModeControl& modes_;
  MarkerTables& markerTables_;
  std::string dataFolder_;
  std::unique_ptr<tcmdsrv> server_;
  // A cursor of our own over the SA markers: walking it moves no one else's.
  std::unique_ptr<RecordTable> markerWalk_;
  // The levels of the trace push, kept from one sweep to the next.
  std::vector<double> pushLevels_;
  Subscriptions subs_;
};
