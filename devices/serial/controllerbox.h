#pragma once
// The main window's external serial port and the controller box behind it.
//
// One port serves two kinds of hardware: the companion controller box, which
// speaks the board protocol (level trigger, VNA bridge, noise source, RF
// switch pulse, voltage inputs, sweep-out ramp), and any plain serial
// adapter, whose RTS line gives the sync-out pulse and the noise-source power
// and whose DCD and RI lines are the two digital trigger inputs.
//
// Every exchange on the port (a command and whatever answer it has) holds one
// mutex from the first byte written to the last byte read: the spectrum
// processor's worker arms the trigger and reads its events from its own
// thread while the window thread switches the bridge or reads a voltage, and
// without the lock their bytes and answers interleave.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/serial/boardlink.h"

struct MainSettings;
struct ModemLines;
class SerialPort;
class sdrdevice;

class ControllerBox {
 public:
  // The port lives in `slot` (power control's), which may be given another
  // port later; the box always talks through the one it holds now.
  ControllerBox(const MainSettings& settings, std::unique_ptr<SerialPort>& slot);
  // A box on a port owned elsewhere.
  ControllerBox(const MainSettings& settings, SerialPort& port);
  ~ControllerBox();
  ControllerBox(const ControllerBox&) = delete;
  ControllerBox& operator=(const ControllerBox&) = delete;

  // A box function is enabled: the ramp, the box's trigger, bridge switch or
  // noise source.
  bool boxFunctionEnabled() const;
  // The port is needed at all (a box function, sync-out or a serial adapter).
  bool portNeeded() const;

  // ---- Opening and closing (window thread) ----
  // Opens the port on ComNumber at the box's or the sync-out baud rate and,
  // when a box function is enabled, makes the box's handshake: 0; -1 the port
  // did not open; -2, -3 the box stayed silent; -4 it did not identify. The
  // port stays open after -2..-4, so that its lines keep working.
  int OpenComSer();
  // Logs "CloseComSer" and closes the port; true when it was open.
  bool CloseComSer();
  bool isOpen() const;

  // ---- Box requests (each one exchange) ----
  int checkRBPICO();
  int getDeviceVer();
  int flushInBuffer();
  // 0 when the next byte within ms is 0xFF; -1 otherwise.
  int readVELTAAck(int ms);
  // Writes the command byte and, from firmware 50, the suffix.
  int sendVELTACmd(uint8_t command);
  void checkCPUSpeed();
  // Voltage input `channel`: 0 with hi * 128 + lo; -1 port closed or no box
  // function enabled; -2 flush; -3 time-out; -4 wrong header; -5, -6 a byte
  // missing.
  int readVELTAADC(int channel, double& value);
  // Pulses the RF switch for `length` (low byte, high byte): 0; -1 port closed.
  int pulseRFSwitch(int length);

  // ---- Commands other parts send over the box ----
  // The level trigger: off (0x86), or armed (0x88) on the line (external
  // false) or external input at `threshold`. 0; -1 port closed.
  int sendTriggerState(bool disarm, bool external, int threshold);
  // The VNA bridge to reflection (0x9A) or transmission (0x9B). 0; -1 port closed.
  int setVNASW(bool transmission);
  // Noise-source power (0x9C on, 0x9D off) with the box's acknowledge within
  // 32 ms: 0; -1 port closed; -2 no acknowledge.
  int setNoiseSource(bool on);
  // The RTS line (noise-source power of a plain adapter: low is on).
  int setRTS(bool high);
  int modemLines(ModemLines& lines);
  // A level-trigger event the box sent: reads one pending byte; fired is
  // true for 0x89 or 0x90. More than one pending byte is a burst (the box
  // fired faster than the sweep followed): the rest is dropped, all of it,
  // or with drainLimit >= 0 what was pending plus drainLimit bytes. Returns
  // how many bytes were pending (0 none, -1 port closed).
  int readTriggerEvent(bool& fired, int drainLimit = -1);
  // The sweep-out ramp value 0..4095 (0x81): over this port when it is open,
  // else over the first of `boards` that lends its port (with that board's
  // firmware and character time), else nowhere. 0 when sent, -1 otherwise.
  int sendSweepStep(int value, sdrdevice* const* boards, int count);

  // ---- Sync-out pulse on RTS ----
  // RTS low, SleepSync ms, high, SleepSync ms, low (only while open).
  void SyncOut();
  // Before each point of the TSA, VNA and sweeper: true when the point may be
  // measured now. With sync at the start the first point waits
  // delayAfterSyncStart / tickMs ticks after the pulse.
  bool syncOutStart(int pointIndex, int tickMs = kTSATickMs);
  void syncOutEnd();
  static constexpr int kTSATickMs = 15;

  // 0 until the box identified itself in the last opening.
  uint8_t firmwareVersion();
  // A box whose version is known without asking (a port handed over).
  void setFirmwareVersion(uint8_t version);
  bool fCPUSlow();
  int charTimeUs();

  static constexpr int kSecondReadyMs = 32;
  static constexpr int kAdcTimeoutMs = 600;
  static constexpr int kNoiseAckMs = 32;

 private:
  SerialPort* port() const;
  // The link over the port held now (rebuilt when the port was replaced).
  // Called with the mutex held.
  BoardLink& link();
  int sendDiscarding(const board::Bytes& bytes);
  void log(const std::string& text, const std::string& detail, int level) const;

  const MainSettings& s_;
  std::unique_ptr<SerialPort>* slot_ = nullptr;
  SerialPort* fixed_ = nullptr;
  std::mutex exchange_;
  std::unique_ptr<BoardLink> link_;
  SerialPort* linkPort_ = nullptr;
  int syncStartCount_ = 0;
};
