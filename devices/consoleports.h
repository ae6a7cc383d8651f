#pragma once
// The serial ports the main window keeps for device management: the three
// Pluto console ports and the GPS reading.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "devices/listserialcom.h"
#include "platform/serialport.h"

// Closes the three console ports, lists the Pluto consoles and opens one
// port per listed number, in order, at `baud`; numbers beyond three are
// ignored. Returns -1 when no console is listed, else how many ports opened.
int openPlutoConsolePorts(listserialCOM& lister, std::array<SerialPort*, 3> ports, int baud);
void closePlutoConsolePorts(std::array<SerialPort*, 3> ports);

// What the GPS reading needs of the receiver object.
class GpsReceiver {
 public:
  virtual ~GpsReceiver() = default;
  // Reads what the receiver sent; true when a complete set of messages is in.
  virtual bool poll() = 0;
  virtual bool isFixOk() = 0;
  virtual void getPosition(double& latitude, double& longitude, double& amsl) = 0;
};

// The data a valid reading shows.
struct GpsData {
  double latitude = 0, longitude = 0, amsl = 0;
};

// The periodic GPS reading: a valid fix shows its position and stays valid
// for 60 s; readings without a fix show nothing new until then.
class GpsReadout {
 public:
  using ShowFn = std::function<void(bool valid, const GpsData& data)>;
  explicit GpsReadout(ShowFn show) : show_(std::move(show)) {}

  // One reading. receiver may be null; portOpen tells whether its port is open.
  void readGPS(GpsReceiver* receiver, bool portOpen);

  // The "-MGPS" switch: a valid fix always shows the built-in test position.
  bool mockGPS = false;
  static GpsData mockPosition();

  const GpsData& last() const { return data_; }
  bool valid() const { return valid_; }

 private:
  ShowFn show_;
  GpsData data_;
  uint64_t validDeadline_ = 0;  // 0: never valid
  bool valid_ = false;
};
