#pragma once
// Power-on, power-off and the connection state machine of the main window.
// The logic lives here, free of the window system; what it needs of the
// window's power button and the user it asks through PowerHost, which the
// main window implements; the screen's steps it announces (PowerScreen). Every call runs on the window thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/events.h"
#include "devices/boxdiscovery.h"
#include "devices/coreports.h"
#include "devices/devicecaps.h"
#include "devices/devicefactory.h"
#include "devices/devicelibraries.h"
#include "devices/listserialcom.h"
#include "devices/serial/controllerbox.h"
#include "platform/serialport.h"

struct MainSettings;

class SAProc;
class SADemodulator;
class AdaptHost;
struct DevicesAdapted;
struct SettingsApplied;

// What power-on and power-off tell the rest of the program; each subsystem
// that keeps something per connection subscribes (the marker, calibration
// and noise-figure tables save themselves on power-off).
struct PowerOnInfo {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  const ImportedCaps* caps = nullptr;
  int multdevices = 0;
};
struct PowerOffInfo {
  // The SA marker table in use: the device's own (a spectrometer's) or the setting's.
  std::string saMarkerFile;
};
// The state machine's step after a power-on at start or a local power-on:
// the GPS port opens, the marker tables load (and, connected, the noise-figure
// calibration).
struct PowerOnSettled {
  bool localOnly = false;
};
// The devices of a power-on connected and the tracking sub-mode was decided;
// the TX device's CW output is turned off next (a generator turns its own
// output off here).
struct DevicesConnected {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  int tsaSubMode = 0;
};
// The settings dialog of the state machine closed with OK.
struct SettingsConfirmed {};
// The settings dialog of the state machine closed (after the changes of an
// OK were applied): the modes stopped to open it, to run again while the
// devices are still on.
struct SettingsDialogClosed {
  bool confirmed = false;
  StoppedModes stopped;
};
// The controller box's port was opened. The box's commands carry the suffix
// from firmwareVersion 50 on (0 until the box identified itself), and the one
// byte a box command may answer is read byteDelayUs after the command (0: the
// computer polls too slowly for character waits). boxReady: a box function is
// enabled and the box answered its handshake.
struct BoxPortOpened {
  uint8_t firmwareVersion = 0;
  int byteDelayUs = 0;
  bool boxReady = false;
};
// The power-on's last step tried the controller box's port (open or not):
// what depends on the box, the trigger buttons and the VNA's path check,
// takes its state now. tsaSubMode: the tracking sub-mode of this power-on.
struct BoxPortChecked {
  int tsaSubMode = 0;
};

// The power button's state as the screen shows it: SBPower down, and the
// modality LPower names ("Local" when local, "Power" otherwise).
struct PowerButtonShown {
  bool down = false;
  bool local = false;
};

// What the power logic asks the user. The bodies
// given here are what a window without that feature does.
class PowerHost {
 public:
  virtual ~PowerHost() = default;

  // Runs the settings dialog modally; true on OK.
  virtual bool runSettingsDialog() { return false; }
  // A modal yes/no question captioned "Confirm"; true on yes.
  virtual bool askConfirm(const std::string& /*question*/) { return false; }
  // Closing waits for the SA's own worker.
  virtual bool VrSAThreadEnabled() { return false; }
};

// The steps of the power-on, power-off and the state machine that the
// screen follows, announced where the sequence needs the screen to have
// followed (subscribers run at once, on the window thread).
struct PowerScreen {
  enum Step {
    ShowLog,         // the log memo shown, the scope title emptied
    EnableControls,  // flag: local only
    HideStatusStrip,
    LoadHarmonicTables,  // the external mixers' tables, TX then RX
    UpdateStatus,        // flag: full
    DisableControls,
    ClearLog,
    ResetScopeChannels,
    SlideSidePanel,
    Minimize,
    ShowScope,
    MinimizeIfRequested,
    Close,
  };
  Step step = ShowLog;
  bool flag = false;
};

class PowerControl : public ConnectionState, public ConnectionControl {
 public:
  // The connection state and the powered flag are the window's own fields
  // when it passes them; otherwise the object keeps them itself.
  PowerControl(MainSettings& settings, PowerHost& host);
  PowerControl(MainSettings& settings, PowerHost& host, int32_t& cellulaState, bool& powerOn);
  ~PowerControl();
  PowerControl(const PowerControl&) = delete;
  PowerControl& operator=(const PowerControl&) = delete;

  int PowerON(bool localOnly);
  int postConnection();
  // Fits the front panel to the connected devices (adaptUIToDevices) and
  // announces what it was fitted to.
  void adaptToDevices(AdaptHost& host);
  void PowerOFF();
  void disconnectDevices();
  // The power button pressed (down) or released, by the user or a remote
  // command; the button's state is this object's (powerButton shows it).
  void SBPowerClick(bool down);
  bool powerButtonDown() const { return pressed_; }
  // The modality: connected ("Power") or local only ("Local"). A click on the
  // label powers a pressed button off first, then changes it.
  bool localModality() const { return local_; }
  void LPowerClick();
  Event<PowerButtonShown> powerButton;
  int autoPowerOn();
  void stopModesWithReason(const std::string& reason);
  int createDevices();
  int importDeviceCaps();
  void initDeviceLibraries(bool on);
  // Opens the external port (ControllerBox::OpenComSer) and announces it:
  // 0; -1 the port did not open; -2, -3 the box stayed silent; -4 it did not
  // identify (the port stays open).
  int OpenComSer();
  // Closes the controller-box port; a port that was open reports it
  // (ApdComPort1PortClose).
  void CloseComSer();
  // The box port reported closed: it opens again only when a reopen was
  // asked for (comReopenPending, set by the port toggle before it closes).
  void ApdComPort1PortClose();
  uint8_t comReopenPending = 0;
  // While the box is in use: an open port is closed for a reopen (so the
  // new ComNumber takes effect from its closed event), a closed one opened.
  void toggleComSer();
  void companionPortChanged() override { toggleComSer(); }
  void powerOff() override { PowerOFF(); }

  void TimerCellulaTimer();
  void cellulaStep();
  // The window's close request: false refuses this close (it is repeated by
  // the state machine once the SA worker has stopped).
  bool FormCloseQuery();

  // The connection as the services that depend on it read it.
  bool isPoweredOn() override { return powerOn; }
  bool fastCycleOff() override { return fastCycleDisabled; }
  bool saProcRunning() override;
  double saProcFrameTime() override;
  double saProcRefillTime() override;

  // The devices of this power-on: filled by the factory, emptied at
  // power-off; everything else reads them through a const reference.
  ActiveDevices devices;
  LibraryFlags libraries;
  std::unique_ptr<SAProc> saProc;
  // Whether dual-device reading runs (the reader itself is the dual-device
  // subsystem's).
  bool dualSync = false;
  ImportedCaps caps;

  // Serial ports and discovery.
  std::unique_ptr<SerialPort> ApdComPort1;
  // Every exchange with the controller box on ApdComPort1 goes through it.
  ControllerBox box;
  listserialCOM lister;
  BoxDiscovery discovery;
  bool fCPUSlow = false;
  // The box's firmware version and the character time of the port's baud rate.
  uint8_t boxFirmwareVersion = 0;
  int boxCharTimeUs = 0;

  // Connection state.
 private:
  int32_t ownState_ = 1;
  bool ownPowerOn_ = false;
  bool saProcWorkerEnded();
  void wireDiscovery();

 public:
  int32_t& cellulaState;
  bool& powerOn;
  static inline std::atomic<uint8_t> cellulaBusy{0};
  uint64_t tickCount = 0;
  uint8_t autoPowerOnFlag = 0;
  uint8_t startMinimizedFlag = 0;
  uint64_t delayedStartDeadline = 0;
  bool fastCycleDisabled = false;
  uint8_t fastCycleTimeoutDisabled = 0;
  uint8_t vfAvailable = 0;
  uint8_t vfSyncActive = 0;
  bool runningUnderWine = false;
  int configNumber = 0;
  // The tracking sub-mode the devices of this power-on can run (0 TSA, 1
  // two channels, 2 VNA); -1 until a power-on decided it.
  int tsaSubMode = -1;

  // Mode control and the idle service, wired once where the window is
  // assembled (without them no mode runs and idle ticks do nothing).
  RunningModes* modes = &noRunningModes();
  IdleDuties* idle = nullptr;
  // The engine's recomputations after the import (none: nothing recomputed).
  CapsRecompute* capsRecompute = nullptr;
  // The TX engine's ranges the adaptation sets (none: the TX device's own).
  TXRanges* txRanges = nullptr;

  // After the devices connected and their capabilities were imported (the
  // powered flag is set after the subscribers ran).
  Event<PowerOnInfo> poweredOn;
  Event<DevicesConnected> devicesConnected;
  Event<DevicesAdapted> capabilitiesAdapted;
  // After the devices were disconnected and the box port closed.
  Event<PowerOffInfo> poweredOff;
  Event<PowerOnSettled> powerOnSettled;
  Event<SettingsConfirmed> settingsConfirmed;
  Event<SettingsDialogClosed> settingsDialogClosed;
  // The modes "More Settings..." stopped to open the dialog.
  StoppedModes stoppedForSettings;
  // The confirmed settings are being applied (applySettingsChanges).
  Event<SettingsApplied> settingsApplied;
  Event<BoxPortOpened> boxPortOpened;
  Event<BoxPortChecked> boxPortChecked;
  // A device's TX streaming worker ended (raised on the worker's thread).
  Event<TXWorkerEnded> txWorkerEnded;
  // The screen's part of power-on, power-off and the state machine.
  Event<PowerScreen> screen;

  // What the SA processor of a power-on feeds its demodulated samples to
  // (none: it demodulates nothing); the demodulator sets it in its wiring.
  SADemodulator* demodulator = nullptr;

  // How device objects are made, and what the factory hands them.
  DeviceBuilder builder;
  FactoryContext factoryContext;
  VendorLibraries* vendorLibraries = nullptr;  // null: the system's

 private:
  void stepDelayedStart(bool tsa);
  // Set while the user's own press of the Power button powers on: only then
  // may a device ask before it changes a board.
  bool userPowerOn_ = false;
  // Whether a setting sends or takes signals through the controller box.
  bool boxPortUsed() const;
  // Whether a setting needs the box itself (not just the port's lines).
  bool boxFunctionEnabled() const;
  void state10();
  void setPressed(bool down);
  bool pressed_ = false;
  bool local_ = false;

  MainSettings& s_;
  PowerHost& host_;
};
