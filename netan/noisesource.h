#pragma once
// The noise source of the noise-figure analyser, switched on and off between
// its measurement phases by one of three means (NFNSInterface): a command to
// the controller box, which powers the source and acknowledges; the RTS line
// of the box's serial port wired to the source's power switch; or the RF
// output of the generator while it runs noise modulation.
#include <cstdint>
#include "devices/activedevices.h"

struct MainSettings;
class RunningModes;
class SerialPort;
class TXGenerator;
class sdrdevice;

class NoiseSource {
 public:
  NoiseSource(MainSettings& settings, RunningModes& modes, const ActiveDevices& devices)
      : s_(settings), modes_(modes), txDevice_(txRole(devices)) {}

  static constexpr uint8_t kCmdOn = 0x9C, kCmdOff = 0x9D, kAck = 0xFF;
  static constexpr int kAckTimeoutMs = 32;

  // 0 when the switch was made; -1 for an interface of no known kind.
  int setNoiseSourcePower(int on);
  // 0; -1 the port is not open; -2 no acknowledgement within 32 ms.
  int setNoiseSourceVELTA(int on);
  // 0; -1 the port is not open or the line could not be set.
  int setNoiseSourceRTS(int on);
  // -1 no TX device, -2 the generator is off, -3 it is not modulating
  // noise; otherwise the result of switching its RF output.
  int setNoiseSourceGenerator(int on);
  bool isNoiseSourceInterfaceReady();

  // The box's command framing: the byte, followed by the trailer for newer
  // firmware. False when the write failed.
  bool sendVELTACmd(uint8_t cmd);
  // 0 when the box answered 0xFF within ms, -1 otherwise.
  int readVELTAAck(int ms);

  // ---- Wiring ----
  SerialPort* boxPort = nullptr;
  const uint8_t* boxFirmware = nullptr;  // the box's firmware version (mode control's)
  TXGenerator* generator = nullptr;

 private:
  MainSettings& s_;
  RunningModes& modes_;
  DeviceRole txDevice_;
};
