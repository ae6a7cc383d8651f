#pragma once
// The noise source of the noise-figure analyser, switched on and off between
// its measurement phases by one of three means (NFNSInterface): a command to
// the controller box, which powers the source and acknowledges; the RTS line
// of the box's serial port wired to the source's power switch; or the RF
// output of the generator while it runs noise modulation.
#include <cstdint>
#include "devices/activedevices.h"

struct MainSettings;
class ControllerBox;
class RunningModes;
class TXGenerator;
class sdrdevice;

class NoiseSource {
 public:
  NoiseSource(MainSettings& settings, RunningModes& modes, const ActiveDevices& devices)
      : s_(settings), modes_(modes), txDevice_(txRole(devices)) {}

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

  // ---- Wiring ----
  ControllerBox* box = nullptr;  // power control's
  TXGenerator* generator = nullptr;

 private:
  MainSettings& s_;
  RunningModes& modes_;
  DeviceRole txDevice_;
};
