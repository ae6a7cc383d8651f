#pragma once
// The GPS receiver's serial port and the u-blox reader bound to it: opening
// and closing the port, the reopen after a settings change, the message set
// a u-blox receiver is told to send once its port opens, and the decoding
// of the navigation messages it then sends.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/events.h"
#include "devices/consoleports.h"
#include "platform/serialport.h"

struct MainSettings;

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

  // Class, id, length and payload of the largest frame read (the NAV-PVT
  // of current receivers, 92 payload bytes; older ones send 84, and the
  // fields read lie in those).
  static constexpr size_t kAreaBytes = 4 + 92;

 private:
  using Area = std::array<uint8_t, kAreaBytes>;
  // Feeds the bytes received so far to the frame parser until a good frame
  // of this id, with one of the payload lengths given (the first, the
  // second or 0 for none), is complete.
  bool readFrame(uint8_t msgId, size_t payload, size_t otherPayload, Area& copy);
  bool nextByte(uint8_t& b);

  SerialPort& port_;
  std::string pending_;
  size_t pendingPos_ = 0;
  size_t budget_ = 0;  // bytes this poll may still read from the port
  size_t count_ = 0;  // bytes of the frame taken, the sync bytes included
  size_t frameLen_ = 0;  // from the class on, once the length field came
  int cycle_ = 0;     // 0 NAV-PVT, 1 NAV-DOP, 2 NAV-CLOCK awaited
  uint8_t ckA_ = 0, ckB_ = 0;
  Area area_{};
  Area pvt_{}, dop_{}, clock_{};
};

// The periodic reading is due (every 300 ms of the housekeeping).
struct GpsPollDue {};

// One periodic reading: whether a fix holds (read within the last 60 s),
// its position, and the receiver's other values of the last set.
struct GpsReading {
  bool valid = false;
  GpsData data;
  int satellites = 0, clockDrift = 0, timeDop = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class GpsPort {
 public:
  explicit GpsPort(MainSettings& s);

  // The periodic reading (the u-blox model only): reads what the receiver
  // sent and reports it on `read`.
  void readGPS();
  void follow(Event<GpsPollDue>& due);
  Event<GpsReading> read;
  // The last reading, as marker logging and the panel take it.
  const GpsReading& last() const { return last_; }
  // The "-MGPS" switch: a fix always reads the built-in test position.
  bool mockGPS = false;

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
  // Power-off: the reader goes, and no fix holds any longer.
  void dropReader();
  // The port's events.
  void ApdComPortGPSPortOpen();
  void ApdComPortGPSPortClose();

  std::unique_ptr<SerialPort> ApdComPortGPS;
  std::unique_ptr<UbloxReceiver> receiver;
  uint8_t gpsReopenPending = 0;

 private:
  void readoutDone(bool valid, const GpsData& data);
  MainSettings& s_;
  GpsReadout readout_{[this](bool valid, const GpsData& d) { readoutDone(valid, d); }};
  GpsReading last_;
  Subscription due_;
};
