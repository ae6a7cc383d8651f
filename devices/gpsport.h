#pragma once
// The GPS receiver's serial port and the u-blox reader bound to it: opening
// and closing the port, the reopen after a settings change, and the
// message set a u-blox receiver is told to send once its port opens.
#include <cstdint>
#include <memory>
#include <string>

#include "app/mainsettings.h"
#include "devices/consoleports.h"
#include "platform/serialport.h"

// The u-blox reader on a serial port (UBX protocol).
class UbloxReceiver : public GpsReceiver {
 public:
  explicit UbloxReceiver(SerialPort& port) : port_(port) {}

  bool poll() override;
  bool isFixOk() override { return false; }
  void getPosition(double& latitude, double& longitude, double& amsl) override;

  // Drops a partly received frame.
  void reset() { frame_.clear(); }
  // Asks for NAV-CLOCK, NAV-DOP and NAV-PVT at every navigation solution
  // (three CFG-MSG frames); 0 or the first serial failure.
  int configureMessages();
  // One CFG-MSG frame setting the rate of a message on the current port.
  static std::string cfgMsgFrame(uint8_t msgClass, uint8_t msgId, uint8_t rate);

 private:
  SerialPort& port_;
  std::string frame_;
};

class GpsPort {
 public:
  explicit GpsPort(MainSettings& s);

  // Creates the reader once and opens the port when a GPS port is set
  // (GPSComNumber not 0); 0, or a serial status after logging the failure.
  int openGPSPort();
  void CloseGPSComSer();
  // The port settings changed: open a closed port, or close an open one and
  // open it again once it reports closed.
  void reopenGPSPort();
  // The port's events.
  void ApdComPortGPSPortOpen();
  void ApdComPortGPSPortClose();

  std::unique_ptr<SerialPort> ApdComPortGPS;
  std::unique_ptr<UbloxReceiver> receiver;
  uint8_t gpsReopenPending = 0;

 private:
  MainSettings& s_;
};
