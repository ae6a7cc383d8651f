#pragma once
// The GPS receiver's serial port and the u-blox reader bound to it: opening
// and closing the port, the reopen after a settings change, the message set
// a u-blox receiver is told to send once its port opens, and the decoding
// of the navigation messages it then sends.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/mainsettings.h"
#include "devices/consoleports.h"
#include "platform/serialport.h"

// The u-blox reader on a serial port (UBX protocol). Each poll advances
// through one set of NAV-PVT, NAV-DOP and NAV-CLOCK, in that order; the
// getters read the last frame of each kind whose checksum was good.
class UbloxReceiver : public GpsReceiver {
 public:
  explicit UbloxReceiver(SerialPort& port) : port_(port) {}

  // True when this call completed a set (the NAV-CLOCK after a NAV-PVT and
  // a NAV-DOP); frames of kinds not awaited now are skipped.
  bool poll() override;
  // The gnssFixOK flag of the last NAV-PVT.
  bool isFixOk() override;
  // Degrees and metres above mean sea level; 0 until a NAV-PVT came.
  void getPosition(double& latitude, double& longitude, double& amsl) override;
  int getSatelliteCount() const;
  // ns/s.
  int getClockDrift() const;
  // Time dilution of precision in units of 0.01.
  int getTimeDop() const;
  void getUtcDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

  // Drops a partly received frame and waits for a NAV-PVT again.
  void reset();
  // Asks for NAV-CLOCK, NAV-DOP and NAV-PVT at every navigation solution
  // (three CFG-MSG frames); 0 or the first serial failure.
  int configureMessages();
  // One CFG-MSG frame setting the rate of a message on the current port.
  static std::string cfgMsgFrame(uint8_t msgClass, uint8_t msgId, uint8_t rate);

  // Class, id, length and payload of the largest frame read (NAV-PVT).
  static constexpr size_t kAreaBytes = 4 + 84;

 private:
  using Area = std::array<uint8_t, kAreaBytes>;
  // Feeds the bytes received so far to the frame parser until a good frame
  // of this id (with frameLen bytes from the class on) is complete.
  bool readFrame(uint8_t msgId, size_t frameLen, Area& copy);
  bool nextByte(uint8_t& b);

  SerialPort& port_;
  std::string pending_;
  size_t pendingPos_ = 0;
  size_t budget_ = 0;  // bytes this poll may still read from the port
  size_t count_ = 0;  // bytes of the frame taken, the sync bytes included
  int cycle_ = 0;     // 0 NAV-PVT, 1 NAV-DOP, 2 NAV-CLOCK awaited
  uint8_t ckA_ = 0, ckB_ = 0;
  Area area_{};
  Area pvt_{}, dop_{}, clock_{};
};

class GpsPort {
 public:
  explicit GpsPort(MainSettings& s);

  // Only for the u-blox model (GPSModel 1): creates the reader once and
  // opens the port when a GPS port is set (GPSComNumber not 0); 0, or a
  // serial status after logging the failure.
  int openGPSPort();
  // Opens the port with the number, baud rate and handshake of the settings.
  int OpenGPSComSer();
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
